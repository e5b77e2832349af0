#pragma once
// A print service of the test's own: the system's scheduler (CUPS's cupsd) run from a folder of
// the test's on a socket of its own, with one printer, "KPDF", a queue that hands what it gets to
// nothing and keeps every job in its spool, where the test reads the job's name and pages back
// (unless it is set up to keep no finished jobs).
// While it lives the program's printing (the toolkit's included) uses it; the system's own print
// service, if any, is never touched. The jobs the page service follows in its queue are followed
// to their end before it ends.
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/PrintQueue.h"
#include "app/lists/wx/testing/ListDialogTesting.h"

#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_TEST_LEAK_CHECK 1
#endif
#endif
#if KESTRUM_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kestrum_test {

class PrivatePrintService {
public:
    static constexpr const char* kScheduler = "/usr/sbin/cupsd";

    /// How the service is set up beyond its defaults.
    struct Setup {
        bool keepsFinishedJobs = true;   ///< false: PreserveJobHistory No, a printed job forgotten at once
        bool tellsOfJobs = true;         ///< false: it tells a client of no job it is given
    };

    /// Whether the scheduler and its administration commands are installed (cups-daemon and
    /// cups-client, which tools/install-deps.sh installs).
    static bool installed() { return ::access(kScheduler, X_OK) == 0 && haveTool("lpadmin") && haveTool("cupsreject"); }

    PrivatePrintService() : PrivatePrintService(Setup()) {}
    explicit PrivatePrintService(Setup setup) {
        if (!installed()) return;
        ::chmod(m_dir.str().c_str(), 0755);   // the scheduler's helpers run as another user when it runs as root
        for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log"}) m_dir.mkdir(sub);
        std::string files = "ServerRoot " + m_dir.file("conf") + "\nRequestRoot " + m_dir.file("spool") +
                            "\nCacheDir " + m_dir.file("cache") + "\nStateDir " + m_dir.file("state") + "\nTempDir " +
                            m_dir.file("tmp") + "\nErrorLog " + m_dir.file("log/error_log") + "\nAccessLog " +
                            m_dir.file("log/access_log") + "\nPageLog " + m_dir.file("log/page_log") +
                            "\nPrintcap " + m_dir.file("printcap") + "\n";
        m_dir.write("conf/cups-files.conf", files);
        // Anyone on the socket may do anything: the test is its only client. Jobs keep the system's
        // privacy: their names are shown to their owner alone.
        // The spool's files are written as a job comes (DirtyCleanInterval 0), not half a minute on.
        const std::string history = setup.keepsFinishedJobs ? "" : "PreserveJobHistory No\n";
        // It tells of a printer's jobs one client at a time: the service's own watch takes that place
        // below. (Its policies cannot refuse a client on this machine, which it always lets in.)
        const std::string watches = setup.tellsOfJobs ? "" : "MaxSubscriptionsPerPrinter 1\n";
        m_dir.write("conf/cupsd.conf", "LogLevel warn\nDirtyCleanInterval 0\n" + history + watches + "Listen " + socket() +
                                           "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  JobPrivateAccess default\n"
                                           "  JobPrivateValues default\n  SubscriptionPrivateAccess default\n"
                                           "  SubscriptionPrivateValues default\n"
                                           "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        if (!start()) return;
        // A raw queue into the null device: the scheduler keeps the job's file and says it printed.
        administer("lpadmin -p KPDF -v file:///dev/null -m raw -E");
        m_ready = printerHasState();
        kestrum::usePrintService(socket());
        if (!setup.tellsOfJobs) m_watch.emplace("KPDF");
    }
    ~PrivatePrintService() {
        m_watch.reset();
        // A job still followed would be said unconfirmed once the service has gone, after the test.
        EXPECT_TRUE(settlePrints()) << "a print on the test's own service was still followed as it ended";
        kestrum::usePrintService("");
        stop();
    }
    PrivatePrintService(const PrivatePrintService&) = delete;
    PrivatePrintService& operator=(const PrivatePrintService&) = delete;

    /// Whether the service runs with its printer KPDF.
    bool ready() const { return m_ready; }
    std::string socket() const { return m_dir.file("cups.sock"); }

    /// Runs an administration command ("cupsreject -r why KPDF") on this service; its output.
    std::string administer(const std::string& command) const {
        return runCommand("CUPS_SERVER='" + socket() + "' " + command + " 2>&1");
    }

    /// Gives KPDF a driver that takes PNG pictures alone, as a queue whose driver cannot take what
    /// it is sent: the service refuses such a job as it comes, and none is queued.
    std::string takeOnlyPictures() const { return giveDriver("png-only", "image/png 0 -"); }

    /// Gives KPDF a driver whose filter fails on every job it is given ("ERROR: The toner is out",
    /// and a status not 0): the service stops each job ("Filter failed").
    std::string failEveryJob() const {
        const std::string filter =
            m_dir.write("failing-filter", std::string("#!/bin/sh\necho 'ERROR: ") + kFilterSays + "' >&2\nexit 1\n");
        ::chmod(filter.c_str(), 0755);
        return giveDriver("failing", "application/pdf 0 " + filter);
    }
    /// Why the service says a job failEveryJob()'s filter failed on was stopped: the filter's own
    /// line as long as it stands, its own "Filter failed" once it has stopped the job. Both are
    /// true; which a client reads depends on when it asks, later on a loaded machine.
    static std::vector<std::string> stoppedJobReasons() { return {"Filter failed", kFilterSays}; }

    /// Gives KPDF a driver that holds each job until goAhead() (a printer that takes its time),
    /// then passes it on.
    std::string holdEveryJob() const {
        const std::string filter =
            m_dir.write("holding-filter", "#!/bin/sh\nwhile [ ! -e '" + m_dir.file("go-ahead") +
                                              "' ]; do sleep 0.1; done\ncat \"${6:-/dev/stdin}\"\n");
        ::chmod(filter.c_str(), 0755);
        return giveDriver("holding", "application/pdf 0 " + filter);
    }
    /// Lets the jobs holdEveryJob() holds go on.
    void goAhead() const { m_dir.write("go-ahead", ""); }

    /// Ends the scheduler, as a stopped print service is; the printer's settings stay for a start.
    /// The scheduler's SIGTERM only marks it to end, a mark it reads at the top of its loop before
    /// it waits for its next client, after a quiet second without end: a signal that comes between
    /// the two is lost, and the scheduler waits until a client comes. So each SIGTERM is followed
    /// by a client that comes (a connection), and one that has still not ended after the test's
    /// whole wait fails the test, is said with its process, and is killed.
    void stop() {
        if (m_pid <= 0) return;
        bool ended = false;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
             !ended && std::chrono::steady_clock::now() < end;) {
            ::kill(m_pid, SIGTERM);
            ::kill(m_pid, SIGCONT);   // a frozen one ends only once it runs again
            (void)answers();
            ended = waitFor([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 1000);
        }
        if (!ended) {
            ADD_FAILURE() << "the test's print service (cupsd, process " << m_pid << ") did not end within "
                          << kWaitMs / 1000 << " s of its SIGTERM; it is killed";
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            ::unlink(socket().c_str());   // as an ended service leaves it
        }
        m_pid = 0;
    }

    /// Stops the scheduler without ending it (SIGSTOP), as a hung service is: it takes a question
    /// and never answers. thaw() or the end of the service lets it run again.
    void freeze() const { ::kill(m_pid, SIGSTOP); }
    void thaw() const { ::kill(m_pid, SIGCONT); }

    /// Lets the page service follow the jobs it sent to their end; false when one is still followed
    /// after a test's whole wait.
    [[nodiscard]] static bool settlePrints() { return pumpUntil([] { return !kestrum::followsPrints(); }); }

    struct Job {
        int id = 0;
        std::string name;      ///< the job's name in the queue
        std::string document;  ///< the path of its file in the spool: what the printer was sent
        int copies = 1;        ///< the copies the service is to make of it
        bool collate = false;  ///< each copy whole before the next
        std::string pageSet;   ///< the sheets the service is to print of it: "odd", "even"; "" for all
    };
    /// How many jobs the service has had, finished or not, as it says itself.
    int jobCount() const {
        const std::string listed = administer("lpstat -W all -o");
        int n = 0;
        for (std::size_t at = listed.find("KPDF-"); at != std::string::npos; at = listed.find("KPDF-", at + 1))
            if (at == 0 || listed[at - 1] == '\n') ++n;
        return n;
    }

    /// The watches over its printers' jobs that clients hold (their subscriptions, the helper's own
    /// included), as the service's record of them says once it shows `expected` (it is written a
    /// moment after a watch begins or ends), or as it stands some seconds on.
    int watches(int expected) const {
        int held = -1;
        (void)waitFor(
            [&] {
                std::ifstream in(m_dir.file("conf/subscriptions.conf"));
                held = 0;
                for (std::string line; std::getline(in, line);) held += line.starts_with("<Subscription ") ? 1 : 0;
                return held == expected;
            },
            10000);   // not the whole wait of a window test for each of many prints when one fails
        return held;
    }

    /// Every job the service has had, in the order they came, as its spool keeps them, once it has
    /// written the first `count` there.
    std::vector<Job> jobs(std::size_t count) const {
        std::vector<Job> found;
        const bool written = waitFor([&] {
            found = spooled();
            return found.size() >= count &&
                   std::all_of(found.begin(), found.end(), [](const Job& j) { return !j.name.empty(); });
        });
        EXPECT_TRUE(written) << "the service wrote " << found.size() << " of " << count << " jobs";
        return found;
    }

private:
    static constexpr const char* kFilterSays = "The toner is out";

    // Gives KPDF a driver (a PPD file named `name`) whose one filter is `filter` ("type cost program").
    std::string giveDriver(const std::string& name, const std::string& filter) const {
        const std::string ppd = m_dir.write(name + ".ppd",
                                            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                                            "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                                            "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n"
                                            "*Product: \"(Test)\"\n*ModelName: \"" + name + "\"\n"
                                            "*ShortNickName: \"" + name + "\"\n*NickName: \"" + name + "\"\n"
                                            "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                                            "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n"
                                            "*Throughput: \"1\"\n*cupsFilter: \"" + filter + "\"\n"
                                            "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"\"\n"
                                            "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n"
                                            "*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
                                            "*PaperDimension A4: \"595 842\"\n");
        return administer("lpadmin -p KPDF -P '" + ppd + "'");
    }

    std::vector<Job> spooled() const {
        std::vector<Job> out;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.file("spool"))) {
            const std::string file = e.path().filename().string();
            if (file.size() < 2 || file[0] != 'c' || !std::all_of(file.begin() + 1, file.end(), ::isdigit)) continue;
            Job job;
            job.id = std::atoi(file.c_str() + 1);
            job.name = attribute(e.path().string(), "job-name");
            // An integer's value is its four bytes, big-endian; a boolean's one byte.
            if (const std::string copies = attribute(e.path().string(), "copies"); copies.size() == 4)
                job.copies = static_cast<unsigned char>(copies[2]) * 256 + static_cast<unsigned char>(copies[3]);
            job.collate = attribute(e.path().string(), "Collate") == std::string(1, '\1');
            job.pageSet = attribute(e.path().string(), "page-set");
            job.document = m_dir.file("spool/d" + file.substr(1) + "-001");
            out.push_back(std::move(job));
        }
        std::sort(out.begin(), out.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
        return out;
    }

    bool start() {
        const std::string log = m_dir.file("log/cupsd.out");
        std::vector<std::string> argv{kScheduler, "-f", "-c", m_dir.file("conf/cupsd.conf"), "-s",
                                      m_dir.file("conf/cups-files.conf")};
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out < 0) return false;
        const pid_t test = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // The scheduler ends with the test, however the test ends (a crash, ctest's timeout).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != test) ::_exit(1);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        ::close(out);
        if (m_pid < 0) m_pid = 0;
        return m_pid > 0 && waitFor([this] { return answers(); });
    }
    // Whether something listens on the socket (and takes a connection, which wakes a waiting
    // scheduler). Not blocking: a frozen one whose backlog is full would hold the connect for ever.
    bool answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }
    bool printerHasState() const { return administer("lpstat -p KPDF").find("printer KPDF") != std::string::npos; }

    // The first value of the attribute `name` in a job's control file, the protocol's own record:
    // a tag, the name's length and name, the value's length and value, lengths big-endian.
    static std::string attribute(const std::string& controlFile, const std::string& name) {
        std::ifstream in(controlFile, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string key = std::string(1, '\0') + static_cast<char>(name.size()) + name;
        const std::size_t at = bytes.find(key);
        if (at == std::string::npos || at + key.size() + 2 > bytes.size()) return {};
        const std::size_t from = at + key.size();
        const std::size_t length = static_cast<unsigned char>(bytes[from]) * 256u + static_cast<unsigned char>(bytes[from + 1]);
        return bytes.substr(from + 2, length);
    }

    TempDir m_dir;
    pid_t m_pid = 0;
    bool m_ready = false;
    std::optional<kestrum::JobWatch> m_watch;   // the one a service that tells no client of its jobs keeps
};

/// While it lives, what this thread allocates is not counted as leaked. GTK's CUPS print backend
/// drops copies of the printers' option lists as its print dialog lists them; their allocation
/// stacks end in GLib, where a suppression cannot name the backend.
struct PrintDialogLeaksIgnored {
    PrintDialogLeaksIgnored() { ignore(true); }
    ~PrintDialogLeaksIgnored() { ignore(false); }
    PrintDialogLeaksIgnored(const PrintDialogLeaksIgnored&) = delete;
    PrintDialogLeaksIgnored& operator=(const PrintDialogLeaksIgnored&) = delete;

private:
    static void ignore(bool leaks) {
#if KESTRUM_TEST_LEAK_CHECK
        if (leaks) __lsan_disable();
        else __lsan_enable();
#else
        (void)leaks;
#endif
    }
};

/// Answers every printer choice of the page service with the printer `printer`, unasked (the
/// print dialog would show the private service's printers too); it counts the choices.
struct ScriptedPrinterChoice {
    explicit ScriptedPrinterChoice(std::string printer) {
        previous = kestrum::setPrinterChooser([this, printer](wxWindow*, const wxPrintData& seed, int) {
            ++choices;
            wxPrintData chosen(seed);
            chosen.SetPrintMode(wxPRINT_MODE_PRINTER);
            chosen.SetPrinterName(wxString::FromUTF8(printer));
            chosen.SetFilename(wxString());
            return std::optional<wxPrintData>(chosen);
        });
    }
    ScriptedPrinterChoice(const ScriptedPrinterChoice&) = delete;
    ScriptedPrinterChoice& operator=(const ScriptedPrinterChoice&) = delete;
    ~ScriptedPrinterChoice() { kestrum::setPrinterChooser(previous); }

    int choices = 0;
    kestrum::PrinterChooser previous;
};

}  // namespace kestrum_test
