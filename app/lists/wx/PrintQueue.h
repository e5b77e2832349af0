#pragma once
// What the printing system (CUPS) says of a printer and of the jobs sent to it. The toolkit says a
// page was sent whether or not the printer took it, and waits without end for a printer while the
// print service is down: the page service asks here before and after it prints on a printer.
// Asked through the system's client library, loaded when first needed; without it nothing can be
// told (Unknown), and printing goes on as the toolkit does it.
#include <optional>
#include <string>

namespace kestrum {

struct PrinterStatus {
    enum class State {
        Unknown,    ///< no client library, or an answer it cannot read: nothing is known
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
};

struct QueuedJob {
    /// NotQueued: the service lists this user's jobs on the printer and none is this one (it
    /// refused the job as it came, a format it cannot print say).
    enum class State { Waiting, Held, Printing, Stopped, Cancelled, Aborted, Done, NotQueued };
    int id = 0;
    State state = State::Waiting;
    std::string reason;   ///< the service's message for the job; may be empty
};

/// The state of the printer `name` as the print service tells it now.
PrinterStatus printerStatus(const std::string& name);

/// The id of the newest job this user sent to `printer`, finished or not; 0 when there is none or
/// nothing is known.
int newestJobOn(const std::string& printer);

/// This user's first job on `printer` named `jobName` whose id is above `after`; a job of state
/// NotQueued when the service has none such, nullopt when nothing is known.
std::optional<QueuedJob> jobSentTo(const std::string& printer, int after, const std::string& jobName);

/// The print service asked ("/run/cups/cups.sock", "localhost"), as messages name it.
std::string printServiceName();

/// Makes this thread's printing, the toolkit's included, use the print service at `server` (a
/// socket's path or a host); empty: the system's own again. For tests that run a service of their own.
void usePrintService(const std::string& server);

}  // namespace kestrum
