#include "app/lists/wx/PrintQueue.h"

#include <cups/cups.h>

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace kestrum {

namespace {

constexpr int kWaitMs = kPrintServiceWaitSeconds * 1000;

// The sockets of the program's own questions to a print service, which ToolkitConnections never
// cuts. Each is closed holding the lock, so that a socket number it looks at is not meanwhile
// closed and taken by another socket.
std::mutex g_ownLock;
std::set<int> g_own;

// A socket of the program's own, noted as such until it is closed.
class OwnSocket {
public:
    OwnSocket(int domain, int type, int protocol) {
        const std::lock_guard hold(g_ownLock);
        m_fd = ::socket(domain, type, protocol);
        if (m_fd >= 0) g_own.insert(m_fd);
    }
    ~OwnSocket() {
        if (m_fd < 0) return;
        const std::lock_guard hold(g_ownLock);
        g_own.erase(m_fd);
        ::close(m_fd);
    }
    OwnSocket(const OwnSocket&) = delete;
    OwnSocket& operator=(const OwnSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Why nothing answers at `server` (a socket's path, or a host and `port`); empty when something
// does. The client library says only that it could not connect, and leaves no reason behind.
std::string whyNoAnswer(const std::string& server, int port) {
    if (server.starts_with("/")) {
        // Not blocking: a stopped service whose backlog is full would hold the connect for ever.
        const OwnSocket s(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s.fd() < 0) return std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        return connected ? std::string() : std::strerror(errno);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0)
        return ::gai_strerror(failed);
    std::string why = "no answer";
    for (const addrinfo* a = found; a; a = a->ai_next) {
        int error = 0;
        {
            const OwnSocket s(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (s.fd() < 0) continue;
            error = ::connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
            if (error == EINPROGRESS) {
                pollfd p{s.fd(), POLLOUT, 0};
                socklen_t size = sizeof error;
                error = ::poll(&p, 1, kWaitMs) == 1 && ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0
                            ? error
                            : ETIMEDOUT;
            }
        }
        if (error == 0) {
            why.clear();
            break;
        }
        why = std::strerror(error);
    }
    ::freeaddrinfo(found);
    return why;
}

// The print service this thread's printing uses: the socket's path or the host, and the port.
struct Service {
    std::string server;
    int port = 0;
};

Service thisThreadsService() {
    const char* server = cupsServer();
    return {server ? server : "", ippPort()};
}

// A connection to the print service, or why there is none. A question it takes but does not
// answer within the wait ends unanswered: the library would wait a minute for each.
class Connection {
public:
    explicit Connection(const Service& service) {
        m_why = whyNoAnswer(service.server, service.port);
        if (!m_why.empty()) return;
        m_http = httpConnect2(service.server.c_str(), service.port, nullptr, AF_UNSPEC, cupsEncryption(), 1, kWaitMs,
                              nullptr);
        if (!m_http) {
            m_why = "no answer";
            return;
        }
        {
            const std::lock_guard hold(g_ownLock);
            m_fd = httpGetFd(m_http);
            g_own.insert(m_fd);
        }
        httpSetTimeout(m_http, kPrintServiceWaitSeconds, [](http_t*, void*) { return 0; }, nullptr);
    }
    ~Connection() {
        if (!m_http) return;
        const std::lock_guard hold(g_ownLock);
        g_own.erase(m_fd);
        g_own.erase(httpGetFd(m_http));   // the library may have connected it again
        httpClose(m_http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* http() const { return m_http; }
    const std::string& why() const { return m_why; }
    /// Whether the last question went unanswered for the whole wait.
    bool timedOut() const { return m_http && httpError(m_http) == ETIMEDOUT; }
    /// The status of a service that could not be asked, or did not answer the last question.
    PrinterStatus noService() const {
        if (timedOut()) return {PrinterStatus::State::NoService, "", true};
        if (!m_http) return {PrinterStatus::State::NoService, m_why};
        const char* why = cupsLastErrorString();
        return {PrinterStatus::State::NoService, why ? why : ""};
    }

private:
    http_t* m_http = nullptr;
    int m_fd = -1;
    std::string m_why;
};

// The service's answer to a request, released with it; null when there is none or it says an error.
struct Response {
    ipp_t* ipp = nullptr;
    ipp_status_t status = IPP_STATUS_OK;
    Response(const Connection& connection, ipp_t* request)
        : ipp(cupsDoRequest(connection.http(), request, "/")), status(cupsLastError()) {}
    ~Response() { ippDelete(ipp); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;
    bool ok() const { return ipp && status <= IPP_STATUS_OK_EVENTS_COMPLETE; }
};

// A printer's address as the service takes it: the queue's name (an instance, "Office/duplex", is
// one of the queue "Office"), with what a URI may not hold escaped. A class answers at the same.
std::string printerUri(const std::string& name) {
    std::string uri = "ipp://localhost/printers/";
    for (const unsigned char c : name.substr(0, name.find('/'))) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static const char* const hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

ipp_t* request(ipp_op_t op, const std::string& printer) {
    ipp_t* r = ippNewRequest(op);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return r;
}

std::string text(ipp_attribute_t* a) {
    const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
    return s ? s : "";
}

// The reasons a state gives, as keywords ("paused", "media-empty-error"), without "none".
std::string reasons(ipp_attribute_t* a) {
    std::string out;
    for (int i = 0; a && i < ippGetCount(a); ++i) {
        const char* s = ippGetString(a, i, nullptr);
        if (!s || std::strcmp(s, "none") == 0) continue;
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

// A job as a listing or a notice of the service gives it.
struct JobRecord {
    int id = 0;
    std::string name;
    int state = 0;
    std::string message, reasons;
    std::string printerMessage;   // what the service said of the printer as it ran the job
};

// The records of the attribute groups tagged `group` in an answer, their attributes read by
// `idName` (the job's id is "job-id" in a listing, "notify-job-id" in a notice).
std::vector<JobRecord> records(ipp_t* answer, ipp_tag_t group, const char* idName) {
    std::vector<JobRecord> out;
    ipp_attribute_t* a = ippFirstAttribute(answer);
    while (a) {
        while (a && ippGetGroupTag(a) != group) a = ippNextAttribute(answer);
        if (!a) break;
        JobRecord job;
        for (; a && ippGetGroupTag(a) == group; a = ippNextAttribute(answer)) {
            const char* n = ippGetName(a);
            if (!n) continue;
            if (std::strcmp(n, idName) == 0) job.id = ippGetInteger(a, 0);
            else if (std::strcmp(n, "job-name") == 0) job.name = text(a);
            else if (std::strcmp(n, "job-state") == 0) job.state = ippGetInteger(a, 0);
            else if (std::strcmp(n, "job-state-message") == 0) job.message = text(a);
            else if (std::strcmp(n, "job-state-reasons") == 0) job.reasons = reasons(a);
            else if (std::strcmp(n, "job-printer-state-message") == 0) job.printerMessage = text(a);
        }
        if (job.id > 0) out.push_back(std::move(job));
    }
    return out;
}

// This user's jobs on `printer`, finished or not, as its queue lists them.
std::optional<std::vector<JobRecord>> jobsOn(const Connection& connection, const std::string& printer) {
    ipp_t* r = request(IPP_OP_GET_JOBS, printer);
    ippAddBoolean(r, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const wanted[] = {"job-id", "job-name", "job-state", "job-state-message", "job-state-reasons",
                                         "job-printer-state-message"};
    ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, wanted);
    const Response response(connection, r);
    if (!response.ok()) return std::nullopt;
    return records(response.ipp, IPP_TAG_JOB, "job-id");
}

// What the service tells of the jobs `printer` is given, as notices it keeps for the asker, for a
// quarter of an hour at most (a program that ends without saying so leaves none behind for long).
int subscribe(const Connection& connection, const std::string& printer) {
    ipp_t* r = request(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, printer);
    ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    static const char* const events[] = {"job-created", "job-state-changed", "job-completed"};
    ippAddStrings(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", 3, nullptr, events);
    ippAddInteger(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 900);
    const Response response(connection, r);
    if (!response.ok()) return 0;
    ipp_attribute_t* id = ippFindAttribute(response.ipp, "notify-subscription-id", IPP_TAG_INTEGER);
    return id ? ippGetInteger(id, 0) : 0;
}

// The notices of the subscription `id` so far, in the order the service gave them.
std::optional<std::vector<JobRecord>> notices(const Connection& connection, const std::string& printer, int id) {
    ipp_t* r = request(IPP_OP_GET_NOTIFICATIONS, printer);
    ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", id);
    ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", 1);
    ippAddBoolean(r, IPP_TAG_OPERATION, "notify-wait", 0);
    const Response response(connection, r);
    if (!response.ok()) return std::nullopt;
    return records(response.ipp, IPP_TAG_EVENT_NOTIFICATION, "notify-job-id");
}

QueuedJob queuedJob(const JobRecord& record) {
    QueuedJob job;
    job.id = record.id;
    switch (record.state) {
        case IPP_JSTATE_PENDING: job.state = QueuedJob::State::Waiting; break;
        case IPP_JSTATE_HELD: job.state = QueuedJob::State::Held; break;
        case IPP_JSTATE_PROCESSING: job.state = QueuedJob::State::Printing; break;
        case IPP_JSTATE_STOPPED: job.state = QueuedJob::State::Stopped; break;
        case IPP_JSTATE_CANCELED: job.state = QueuedJob::State::Cancelled; break;
        case IPP_JSTATE_ABORTED: job.state = QueuedJob::State::Aborted; break;
        default: job.state = QueuedJob::State::Done; break;
    }
    // A job a driver's filter failed on has no message of its own: the printer's then says why.
    job.reason = !record.message.empty()          ? record.message
                 : !record.printerMessage.empty() ? record.printerMessage
                                                  : record.reasons;
    return job;
}

// The first record named `jobName` of a job above `after`, in its latest state: a job's notices
// come in the order its state changed.
std::optional<QueuedJob> firstNamed(const std::vector<JobRecord>& records, int after, const std::string& jobName) {
    const JobRecord* found = nullptr;
    for (const JobRecord& r : records)
        if (r.id > after && r.name == jobName && (!found || r.id <= found->id)) found = &r;
    if (!found) return std::nullopt;
    return queuedJob(*found);
}

// The state of the printer `name` as the service at the other end of `connection` tells it.
PrinterStatus statusOn(const Connection& connection, const std::string& name) {
    if (!connection.http()) return connection.noService();
    ipp_t* r = request(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    static const char* const wanted[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    const Response response(connection, r);
    if (response.status == IPP_STATUS_ERROR_NOT_FOUND) return {PrinterStatus::State::Missing, ""};
    if (!response.ok()) return connection.noService();
    ipp_attribute_t* state = ippFindAttribute(response.ipp, "printer-state", IPP_TAG_ENUM);
    ipp_attribute_t* accepting = ippFindAttribute(response.ipp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    std::string reason = text(ippFindAttribute(response.ipp, "printer-state-message", IPP_TAG_ZERO));
    if (reason.empty()) reason = reasons(ippFindAttribute(response.ipp, "printer-state-reasons", IPP_TAG_ZERO));
    if (!state || !accepting) return {PrinterStatus::State::Unknown, reason};
    if (!ippGetBoolean(accepting, 0)) return {PrinterStatus::State::Refusing, reason};
    if (ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) return {PrinterStatus::State::Stopped, reason};
    return {PrinterStatus::State::Ready, reason};
}

}  // namespace

bool jobEnded(QueuedJob::State state) {
    using State = QueuedJob::State;
    return state != State::Waiting && state != State::Held && state != State::Printing;
}

PrinterStatus printerStatus(const std::string& name) { return statusOn(Connection(thisThreadsService()), name); }

PrinterStatus serviceStatus() {
    const Connection connection(thisThreadsService());
    if (!connection.http()) return connection.noService();
    // Its default destination: any answer, "none" too, is one.
    ipp_t* r = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    const Response response(connection, r);
    if (!response.ipp) return connection.noService();
    return {PrinterStatus::State::Ready, ""};
}

namespace {

// Whether `a` is the address of `b` (a socket's path, or an IPv4 or IPv6 address and port).
bool sameAddress(const sockaddr_storage& a, socklen_t aSize, const sockaddr_storage& b, socklen_t bSize) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_UNIX) {
        const auto& x = reinterpret_cast<const sockaddr_un&>(a);
        const auto& y = reinterpret_cast<const sockaddr_un&>(b);
        const auto length = [](const sockaddr_un& u, socklen_t size) {
            const std::size_t room = size > offsetof(sockaddr_un, sun_path) ? size - offsetof(sockaddr_un, sun_path) : 0;
            return ::strnlen(u.sun_path, std::min(room, sizeof u.sun_path));
        };
        const std::size_t n = length(x, aSize);
        return n == length(y, bSize) && std::memcmp(x.sun_path, y.sun_path, n) == 0;
    }
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

}  // namespace

struct ToolkitConnections::Addresses {
    std::vector<std::pair<sockaddr_storage, socklen_t>> list;
};

ToolkitConnections::ToolkitConnections() : m_service(std::make_unique<Addresses>()) {
    const Service service = thisThreadsService();
    if (service.server.starts_with("/")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, service.server.c_str(), sizeof address.sun_path - 1);
        sockaddr_storage stored{};
        std::memcpy(&stored, &address, sizeof address);
        m_service->list.emplace_back(stored, static_cast<socklen_t>(sizeof address));
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(service.server.c_str(), std::to_string(service.port).c_str(), &hints, &found) != 0) return;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage stored{};
        std::memcpy(&stored, a->ai_addr, a->ai_addrlen);
        m_service->list.emplace_back(stored, a->ai_addrlen);
    }
    ::freeaddrinfo(found);
}

ToolkitConnections::~ToolkitConnections() = default;

std::vector<ToolkitConnections::Socket> ToolkitConnections::toolkits() const {
    std::vector<Socket> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return found;
    const int own = ::dirfd(folder);
    while (const dirent* e = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || number == own || number < 0) continue;
        const int fd = static_cast<int>(number);
        if (g_own.count(fd)) continue;
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        for (const auto& [address, addressSize] : m_service->list)
            if (sameAddress(peer, size, address, addressSize)) {
                found.push_back({fd, st.st_ino});
                break;
            }
    }
    ::closedir(folder);
    return found;
}

std::optional<PrinterStatus> ToolkitConnections::look() {
    const auto now = std::chrono::steady_clock::now();
    if (!m_unanswered) {
        std::vector<Socket> open;
        {
            const std::lock_guard hold(g_ownLock);
            open = toolkits();
        }
        // Each connection by its socket, seen open since the first look that found it.
        std::vector<std::pair<ino_t, std::chrono::steady_clock::time_point>> seen;
        bool standing = false;
        for (const Socket& s : open) {
            auto was = std::find_if(m_seen.begin(), m_seen.end(), [&](const auto& p) { return p.first == s.inode; });
            const auto since = was == m_seen.end() ? now : was->second;
            seen.emplace_back(s.inode, since);
            standing = standing || now - since >= std::chrono::seconds(kPrintServiceWaitSeconds);
        }
        m_seen = std::move(seen);
        // A service that answered the last question is asked again only a wait later.
        if (!standing || now - m_asked < std::chrono::seconds(kPrintServiceWaitSeconds)) return std::nullopt;
        m_asked = now;
        const PrinterStatus status = serviceStatus();
        if (status.state != PrinterStatus::State::NoService) return std::nullopt;
        m_unanswered = status;
    }
    // Cut, on this look and every later one: each of the toolkit's questions then ends in an error.
    const std::lock_guard hold(g_ownLock);
    for (const Socket& s : toolkits()) {
        struct stat st{};
        if (::fstat(s.fd, &st) == 0 && st.st_ino == s.inode) ::shutdown(s.fd, SHUT_RDWR);
    }
    return m_unanswered;
}

JobWatch::JobWatch(std::string printer) : m_printer(std::move(printer)) {
    const Service service = thisThreadsService();
    m_server = service.server;
    m_port = service.port;
    const Connection connection(service);
    if (!connection.http()) return;
    const auto jobs = jobsOn(connection, m_printer);
    // A service that takes the question and says nothing is asked nothing more.
    if (connection.timedOut()) {
        m_unanswered = connection.noService();
        return;
    }
    if (jobs)
        for (const JobRecord& job : *jobs) {
            m_newest = std::max(m_newest, job.id);
            if (job.state >= IPP_JSTATE_CANCELED) m_keepsFinished = true;
        }
    m_subscription = subscribe(connection, m_printer);
}

JobWatch::~JobWatch() {
    if (m_subscription == 0) return;
    const Connection connection({m_server, m_port});
    if (!connection.http()) return;
    ipp_t* r = request(IPP_OP_CANCEL_SUBSCRIPTION, m_printer);
    ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", m_subscription);
    const Response ended(connection, r);
}

JobNews JobWatch::look(const std::string& jobName) const {
    const Connection connection({m_server, m_port});
    const auto job = [&]() -> std::optional<QueuedJob> {
        if (!connection.http()) return std::nullopt;
        const auto jobs = jobsOn(connection, m_printer);
        if (!jobs) return std::nullopt;
        if (auto listed = firstNamed(*jobs, m_newest, jobName)) return listed;
        // Not listed: it never came, or it came and has gone. The notices tell which, and how it ended.
        if (m_subscription != 0) {
            if (const auto told = notices(connection, m_printer, m_subscription)) {
                std::vector<JobRecord> latest;   // each job's last notice, in the order of the first
                for (JobRecord n : *told) {
                    auto same = std::find_if(latest.begin(), latest.end(), [&](const JobRecord& j) { return j.id == n.id; });
                    if (same == latest.end()) {
                        latest.push_back(std::move(n));
                        continue;
                    }
                    if (n.name.empty()) n.name = same->name;
                    *same = std::move(n);
                }
                if (auto gone = firstNamed(latest, m_newest, jobName)) return gone;
                return QueuedJob{0, QueuedJob::State::NotQueued, {}};
            }
        }
        return QueuedJob{0, m_keepsFinished ? QueuedJob::State::NotQueued : QueuedJob::State::Unconfirmed, {}};
    };
    JobNews news;
    news.job = job();
    news.printer = connection.timedOut() ? connection.noService() : statusOn(connection, m_printer);
    return news;
}

struct JobFollow::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::optional<Answer> latest;
};

JobFollow::JobFollow(std::shared_ptr<const JobWatch> watch, std::string jobName)
    : m_shared(std::make_shared<Shared>()) {
    m_thread = std::thread([shared = m_shared, watch = std::move(watch), jobName = std::move(jobName)]() mutable {
        using namespace std::chrono_literals;
        int silences = 0;
        for (int asked = 0;; ++asked) {
            Answer answer{watch->look(jobName)};
            silences = answer.job ? 0 : silences + 1;
            answer.last = (answer.job && jobEnded(answer.job->state)) || silences >= 3;
            std::unique_lock hold(shared->lock);
            shared->latest = std::move(answer);
            if (shared->latest->last) break;
            // Most jobs end within moments; one a printer keeps may wait for hours.
            if (shared->wake.wait_for(hold, asked < 20 ? 250ms : 2000ms, [&] { return shared->stop; })) break;
        }
        // The watch's end (its question to the service) is this thread's, not the printing one's.
        watch.reset();
    });
}

JobFollow::~JobFollow() {
    {
        const std::lock_guard hold(m_shared->lock);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

std::optional<JobFollow::Answer> JobFollow::take() {
    const std::lock_guard hold(m_shared->lock);
    return std::exchange(m_shared->latest, std::nullopt);
}

std::string printServiceName() { return thisThreadsService().server; }

void usePrintService(const std::string& server) { cupsSetServer(server.empty() ? nullptr : server.c_str()); }

}  // namespace kestrum
