#pragma once
// What the printing system (CUPS) says of a printer and of the jobs sent to it. The toolkit says a
// page was sent whether or not the printer took it, and waits without end for a printer while the
// print service is down: the page service asks here before and after it prints on a printer.
// Asked through the system's client library (libcups), which the toolkit's own print backend uses.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrum {

/// How long the print service's answer to one question is awaited: a service that took the
/// question and says nothing (stopped, not ended) is said not to answer, not waited for.
inline constexpr int kPrintServiceWaitSeconds = 5;

struct PrinterStatus {
    enum class State {
        Unknown,    ///< an answer that cannot be read: nothing is known
        NoService,  ///< the print service does not answer
        Missing,    ///< the print service has no printer of that name
        Refusing,   ///< the printer does not accept jobs
        Stopped,    ///< it accepts jobs and keeps them: it is stopped
        Ready,      ///< idle or printing
    };
    State state = State::Unknown;
    /// The service's own words: its message for the printer ("Paused for maintenance"), or why it
    /// could not be asked ("Connection refused"); may be empty.
    std::string reason;
    /// NoService: it took the question and gave no answer within kPrintServiceWaitSeconds.
    bool silent = false;
};

struct QueuedJob {
    /// NotQueued: the service shows that no such job came (it refused the job as it came, a format
    /// it cannot print say). Unconfirmed: its queue lists none such, and nothing else it says tells
    /// whether one came and has gone (a service that keeps no finished jobs forgets a printed one).
    enum class State { Waiting, Held, Printing, Stopped, Cancelled, Aborted, Done, NotQueued, Unconfirmed };
    int id = 0;
    State state = State::Waiting;
    /// The service's message for the job, else what it said of the printer as the job ran ("Filter
    /// failed"), else the job's state reasons; may be empty.
    std::string reason;
};

/// Whether a job in `state` has ended: printed, failed or gone, nothing the service says later
/// changes what is said of it. A stopped job stays stopped until someone starts it again.
bool jobEnded(QueuedJob::State state);

/// The state of the printer `name` as the print service tells it now.
PrinterStatus printerStatus(const std::string& name);

/// What the print service tells at one time of a job and of the printer it was sent to.
struct JobNews {
    std::optional<QueuedJob> job;   ///< nullopt: the service did not answer
    PrinterStatus printer;          ///< the printer's state as the job was asked about
};

/// Watches the printer `printer` for the jobs this user sends it while it lives: made before a
/// print, asked after it. The queue lists a job until it has printed, and then only while the
/// service keeps finished jobs; the service is also asked to tell of each job the printer is given
/// from now on, which it does whether or not it keeps them. Made on the thread whose print service
/// it watches; asked from any thread after.
class JobWatch {
public:
    explicit JobWatch(std::string printer);
    ~JobWatch();
    JobWatch(const JobWatch&) = delete;
    JobWatch& operator=(const JobWatch&) = delete;

    /// This user's first job named `jobName` given to the printer since the watch began, and the
    /// printer's state, as the service tells them now over one connection. A service that did not
    /// answer about the job is not asked about the printer: each question waits for it.
    JobNews look(const std::string& jobName) const;
    /// Why the service could not be asked as the watch began (a NoService status); nullopt when it
    /// answered. Nothing else is asked of a service that did not answer then.
    const std::optional<PrinterStatus>& unanswered() const { return m_unanswered; }
    /// Notes that the service did not answer (`status`) a question asked elsewhere: it is asked
    /// nothing more, not even to end the watch as it goes (the service ends it when its lease ends).
    void noAnswer(const PrinterStatus& status) {
        m_unanswered = status;
        m_subscription = 0;
    }

private:
    std::string m_printer;
    std::string m_server;          // the print service asked, as the thread that made it had it
    int m_port = 0;
    int m_newest = 0;              // the newest of this user's jobs the queue listed at the start
    bool m_keepsFinished = false;  // it listed a finished job then: it keeps them
    int m_subscription = 0;        // the service's id of the watch over its printer; 0: none
    std::optional<PrinterStatus> m_unanswered;
};

/// Asks a watch what became of the job `jobName` on a thread of its own, a few times a second at
/// first and every two seconds after, until the job has ended or the service has not answered
/// three times running: a slow or stopped service never holds up the thread that printed. That
/// thread takes each answer as it likes.
class JobFollow {
public:
    struct Answer : JobNews {
        bool last = false;   ///< the follow has ended with this answer
    };

    JobFollow(std::shared_ptr<const JobWatch> watch, std::string jobName);
    /// Waits for the question under way and, when the follow holds the watch last, for the watch's
    /// end (kPrintServiceWaitSeconds each at most).
    ~JobFollow();
    JobFollow(const JobFollow&) = delete;
    JobFollow& operator=(const JobFollow&) = delete;

    /// The newest answer not yet taken; nullopt when none came since the last.
    std::optional<Answer> take();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

/// Whether this thread's print service answers now, asked a question of no printer's: NoService
/// (with why) when it cannot be reached or does not answer within kPrintServiceWaitSeconds, else
/// Ready.
PrinterStatus serviceStatus();

/// The toolkit's connections to this thread's print service, as it finds a printer or sends it a
/// job: the toolkit waits on each without end, and a service that took its question and never
/// answers (stopped, not ended; a host gone from the network) would hold it, and the windows,
/// for ever. Looked at now and then while the toolkit prints, on the thread that prints: once one
/// has stood open kPrintServiceWaitSeconds, the service is asked a question of the program's own
/// (again a wait later while one stands); when that goes unanswered too, the toolkit's
/// connections to the service are cut, then and at every later look, which ends each of its
/// questions with an error. The program's own questions are never cut.
class ToolkitConnections {
public:
    ToolkitConnections();
    ~ToolkitConnections();
    ToolkitConnections(const ToolkitConnections&) = delete;
    ToolkitConnections& operator=(const ToolkitConnections&) = delete;

    /// Looks at them now; the service's NoService status once it did not answer and the
    /// connections were cut, nullopt until then.
    std::optional<PrinterStatus> look();

private:
    struct Addresses;
    struct Socket {
        int fd;
        ino_t inode;
    };
    std::vector<Socket> toolkits() const;   // with the program's sockets held still

    std::unique_ptr<Addresses> m_service;   // where the service answers
    std::vector<std::pair<ino_t, std::chrono::steady_clock::time_point>> m_seen;   // open since
    std::chrono::steady_clock::time_point m_asked;
    std::optional<PrinterStatus> m_unanswered;
};

/// The print service asked ("/run/cups/cups.sock", "localhost"), as messages name it.
std::string printServiceName();

/// Makes this thread's printing, the toolkit's included, use the print service at `server` (a
/// socket's path or a host); empty: the system's own again. For tests that run a service of their own.
void usePrintService(const std::string& server);

}  // namespace kestrum
