#include "app/lists/wx/PrintQueue.h"

#include <dlfcn.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrum {

namespace {

// The CUPS client library, as the toolkit's own print backend uses it. It is loaded rather than
// linked: its development files are no part of the build, and a system without it prints to files
// all the same. Only its stable C interface is used, its records through their accessors; the
// numbers below are the Internet Printing Protocol's own.
struct Http;
struct Ipp;
struct IppAttribute;

constexpr int kOpGetJobs = 0x000A;
constexpr int kOpGetPrinterAttributes = 0x000B;
constexpr int kGroupOperation = 0x01;
constexpr int kGroupJob = 0x02;
constexpr int kTagZero = 0x00;
constexpr int kTagBoolean = 0x22;
constexpr int kTagEnum = 0x23;
constexpr int kTagName = 0x42;
constexpr int kTagKeyword = 0x44;
constexpr int kTagUri = 0x45;
constexpr int kStatusNotFound = 0x0406;
constexpr int kLastSuccess = 0x00FF;   // status codes above are errors

class Cups {
public:
    static Cups* get() {
        static Cups* cups = [] {
            auto loaded = std::make_unique<Cups>();
            return loaded->load() ? loaded.release() : nullptr;
        }();
        return cups;
    }

    const char* (*server)() = nullptr;
    void (*setServer)(const char*) = nullptr;
    int (*port)() = nullptr;
    int (*encryption)() = nullptr;
    const char* (*user)() = nullptr;
    Http* (*connect)(const char*, int, void*, int, int, int, int, int*) = nullptr;
    void (*close)(Http*) = nullptr;
    Ipp* (*newRequest)(int) = nullptr;
    IppAttribute* (*addString)(Ipp*, int, int, const char*, const char*, const char*) = nullptr;
    IppAttribute* (*addStrings)(Ipp*, int, int, const char*, int, const char*, const char* const*) = nullptr;
    IppAttribute* (*addBoolean)(Ipp*, int, const char*, char) = nullptr;
    Ipp* (*doRequest)(Http*, Ipp*, const char*) = nullptr;
    int (*lastError)() = nullptr;
    const char* (*lastErrorString)() = nullptr;
    IppAttribute* (*first)(Ipp*) = nullptr;
    IppAttribute* (*next)(Ipp*) = nullptr;
    IppAttribute* (*find)(Ipp*, const char*, int) = nullptr;
    const char* (*name)(IppAttribute*) = nullptr;
    int (*groupTag)(IppAttribute*) = nullptr;
    int (*count)(IppAttribute*) = nullptr;
    int (*integer)(IppAttribute*, int) = nullptr;
    int (*boolean)(IppAttribute*, int) = nullptr;
    const char* (*string)(IppAttribute*, int, const char**) = nullptr;
    void (*destroy)(Ipp*) = nullptr;

private:
    template <class F>
    bool bind(F& f, const char* symbol) {
        f = reinterpret_cast<F>(::dlsym(m_library, symbol));
        return f != nullptr;
    }
    bool load() {
        m_library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!m_library) return false;
        return bind(server, "cupsServer") && bind(setServer, "cupsSetServer") && bind(port, "ippPort") &&
               bind(encryption, "cupsEncryption") && bind(user, "cupsUser") && bind(connect, "httpConnect2") &&
               bind(close, "httpClose") && bind(newRequest, "ippNewRequest") && bind(addString, "ippAddString") &&
               bind(addStrings, "ippAddStrings") && bind(addBoolean, "ippAddBoolean") &&
               bind(doRequest, "cupsDoRequest") && bind(lastError, "cupsLastError") &&
               bind(lastErrorString, "cupsLastErrorString") && bind(first, "ippFirstAttribute") &&
               bind(next, "ippNextAttribute") && bind(find, "ippFindAttribute") && bind(name, "ippGetName") &&
               bind(groupTag, "ippGetGroupTag") && bind(count, "ippGetCount") && bind(integer, "ippGetInteger") &&
               bind(boolean, "ippGetBoolean") && bind(string, "ippGetString") && bind(destroy, "ippDelete");
    }

    void* m_library = nullptr;   // kept for the life of the process, as the toolkit keeps it
};

constexpr int kWaitMs = 3000;   // for a service on another host that does not answer

// Why nothing answers at `server` (a socket's path, or a host and `port`); empty when something
// does. The client library says only that it could not connect, and leaves no reason behind.
std::string whyNoAnswer(const std::string& server, int port) {
    if (server.starts_with("/")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const std::string why = connected ? std::string() : std::strerror(errno);
        ::close(fd);
        return why;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0)
        return ::gai_strerror(failed);
    std::string why = "no answer";
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            error = ::poll(&p, 1, kWaitMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error
                                                                                                            : ETIMEDOUT;
        }
        ::close(fd);
        if (error == 0) {
            why.clear();
            break;
        }
        why = std::strerror(error);
    }
    ::freeaddrinfo(found);
    return why;
}

// A connection to the print service, or why there is none.
class Connection {
public:
    explicit Connection(Cups& cups) : m_cups(cups) {
        const std::string server = cups.server() ? cups.server() : "";
        m_why = whyNoAnswer(server, cups.port());
        if (!m_why.empty()) return;
        m_http = cups.connect(server.c_str(), cups.port(), nullptr, 0, cups.encryption(), 1, kWaitMs, nullptr);
        if (!m_http) m_why = "no answer";
    }
    ~Connection() {
        if (m_http) m_cups.close(m_http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Http* http() const { return m_http; }
    const std::string& why() const { return m_why; }

private:
    Cups& m_cups;
    Http* m_http = nullptr;
    std::string m_why;
};

struct Response {
    Cups& cups;
    Ipp* ipp;
    ~Response() {
        if (ipp) cups.destroy(ipp);
    }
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

Ipp* request(Cups& cups, int op, const std::string& printer) {
    Ipp* r = cups.newRequest(op);
    cups.addString(r, kGroupOperation, kTagUri, "printer-uri", nullptr, printerUri(printer).c_str());
    cups.addString(r, kGroupOperation, kTagName, "requesting-user-name", nullptr, cups.user());
    return r;
}

std::string text(Cups& cups, IppAttribute* a) {
    const char* s = a ? cups.string(a, 0, nullptr) : nullptr;
    return s ? s : "";
}

// The reasons a state gives, as keywords ("paused", "media-empty-error"), without "none".
std::string reasons(Cups& cups, IppAttribute* a) {
    std::string out;
    for (int i = 0; a && i < cups.count(a); ++i) {
        const char* s = cups.string(a, i, nullptr);
        if (!s || std::strcmp(s, "none") == 0) continue;
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

struct JobRecord {
    int id = 0;
    std::string name;
    int state = 0;
    std::string message, reasons;
};

std::optional<std::vector<JobRecord>> jobsOn(const std::string& printer) {
    Cups* cups = Cups::get();
    if (!cups) return std::nullopt;
    const Connection connection(*cups);
    if (!connection.http()) return std::nullopt;
    Ipp* r = request(*cups, kOpGetJobs, printer);
    cups->addBoolean(r, kGroupOperation, "my-jobs", 1);
    cups->addString(r, kGroupOperation, kTagKeyword, "which-jobs", nullptr, "all");
    static const char* const wanted[] = {"job-id", "job-name", "job-state", "job-state-message", "job-state-reasons"};
    cups->addStrings(r, kGroupOperation, kTagKeyword, "requested-attributes", 5, nullptr, wanted);
    const Response response{*cups, cups->doRequest(connection.http(), r, "/")};
    if (!response.ipp || cups->lastError() > kLastSuccess) return std::nullopt;
    std::vector<JobRecord> jobs;
    IppAttribute* a = cups->first(response.ipp);
    while (a) {
        while (a && cups->groupTag(a) != kGroupJob) a = cups->next(response.ipp);
        if (!a) break;
        JobRecord job;
        for (; a && cups->groupTag(a) == kGroupJob; a = cups->next(response.ipp)) {
            const char* n = cups->name(a);
            if (!n) continue;
            if (std::strcmp(n, "job-id") == 0) job.id = cups->integer(a, 0);
            else if (std::strcmp(n, "job-name") == 0) job.name = text(*cups, a);
            else if (std::strcmp(n, "job-state") == 0) job.state = cups->integer(a, 0);
            else if (std::strcmp(n, "job-state-message") == 0) job.message = text(*cups, a);
            else if (std::strcmp(n, "job-state-reasons") == 0) job.reasons = reasons(*cups, a);
        }
        if (job.id > 0) jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace

PrinterStatus printerStatus(const std::string& name) {
    Cups* cups = Cups::get();
    if (!cups) return {};
    const Connection connection(*cups);
    if (!connection.http()) return {PrinterStatus::State::NoService, connection.why()};
    Ipp* r = request(*cups, kOpGetPrinterAttributes, name);
    static const char* const wanted[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    cups->addStrings(r, kGroupOperation, kTagKeyword, "requested-attributes", 4, nullptr, wanted);
    const Response response{*cups, cups->doRequest(connection.http(), r, "/")};
    const int status = cups->lastError();
    if (status == kStatusNotFound) return {PrinterStatus::State::Missing, ""};
    if (!response.ipp || status > kLastSuccess) {
        const char* why = cups->lastErrorString();
        return {PrinterStatus::State::NoService, why ? why : ""};
    }
    IppAttribute* state = cups->find(response.ipp, "printer-state", kTagEnum);
    IppAttribute* accepting = cups->find(response.ipp, "printer-is-accepting-jobs", kTagBoolean);
    std::string reason = text(*cups, cups->find(response.ipp, "printer-state-message", kTagZero));
    if (reason.empty()) reason = reasons(*cups, cups->find(response.ipp, "printer-state-reasons", kTagZero));
    if (!state || !accepting) return {PrinterStatus::State::Unknown, reason};
    constexpr int kPrinterStopped = 5;
    if (!cups->boolean(accepting, 0)) return {PrinterStatus::State::Refusing, reason};
    if (cups->integer(state, 0) == kPrinterStopped) return {PrinterStatus::State::Stopped, reason};
    return {PrinterStatus::State::Ready, reason};
}

int newestJobOn(const std::string& printer) {
    int newest = 0;
    if (const auto jobs = jobsOn(printer))
        for (const JobRecord& job : *jobs) newest = std::max(newest, job.id);
    return newest;
}

std::optional<QueuedJob> jobSentTo(const std::string& printer, int after, const std::string& jobName) {
    const auto jobs = jobsOn(printer);
    if (!jobs) return std::nullopt;
    const JobRecord* found = nullptr;
    for (const JobRecord& job : *jobs)
        if (job.id > after && job.name == jobName && (!found || job.id < found->id)) found = &job;
    QueuedJob job;
    if (!found) {
        job.state = QueuedJob::State::NotQueued;
        return job;
    }
    job.id = found->id;
    // The protocol's job states, 3 pending to 9 completed.
    switch (found->state) {
        case 3: job.state = QueuedJob::State::Waiting; break;
        case 4: job.state = QueuedJob::State::Held; break;
        case 5: job.state = QueuedJob::State::Printing; break;
        case 6: job.state = QueuedJob::State::Stopped; break;
        case 7: job.state = QueuedJob::State::Cancelled; break;
        case 8: job.state = QueuedJob::State::Aborted; break;
        default: job.state = QueuedJob::State::Done; break;
    }
    job.reason = !found->message.empty() ? found->message : found->reasons;
    return job;
}

std::string printServiceName() {
    Cups* cups = Cups::get();
    const char* server = cups ? cups->server() : nullptr;
    return server ? server : "";
}

void usePrintService(const std::string& server) {
    if (Cups* cups = Cups::get()) cups->setServer(server.empty() ? nullptr : server.c_str());
}

}  // namespace kestrum
