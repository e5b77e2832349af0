/*
 * Keeps typed objects in one file: a version and creation time, then objects that each follow an
 * eight-byte header of type and size, then a footer with the user and description. Writing appends
 * objects and numbers them from 0; Close adds the footer and goes back to fill in its size.
 * Opening for reading walks the headers up to the footer and builds an index by id, which later
 * reads use to copy from memory or straight from the file. Errors are thrown inside and turned by
 * guarded into a false return and a stored message.
 */
#include "tracfold/DataFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "mervane/ABString.h"
#include "platform/Logging.h"
#include "tracfold/FileLock.h"
#include "tracfold/TracfoldStrings.h"

namespace TRACFOLD {

namespace {
constexpr const char* kLogger = "tracfold";
constexpr std::uint32_t kCurrentVersion = 5;
constexpr std::uint32_t kFooterVersion = 1;

// End of file and a device error are treated alike: anything short of `n` bytes throws. Zero bytes
// succeed without touching the stream.
void readExactly(std::FILE* f, void* out, std::size_t n) {
    if (n && std::fread(out, 1, n, f) != n) ThrowMessage(kErrorReading);
}
void writeExactly(std::FILE* f, const void* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, f) != n) ThrowMessage(kErrorWriting);
}
// Little-endian whatever the machine's own order: bytes 05 00 00 00 give 5. The top byte is
// widened to unsigned before the shift, since a value of 128 or more shifted by 24 would not fit a
// signed int.
std::uint32_t readU32(std::FILE* f) {
    unsigned char b[4];
    readExactly(f, b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
void writeU32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    writeExactly(f, b, 4);
}
long long position(std::FILE* f) {
    const off_t p = ::ftello(f);
    if (p < 0) ThrowMessage(kErrorAccessing);
    return static_cast<long long>(p);
}
void seek(std::FILE* f, long long offset, int whence) {
    if (::fseeko(f, static_cast<off_t>(offset), whence) != 0) ThrowMessage(kErrorAccessing);
}

// Reads `n` bytes at `at` without moving the stream; fewer is a read error.
void readAt(int fd, long long at, char* out, std::size_t n) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated, while 0 means the end of the file and counts as an error.
    while (n) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) ThrowMessage(kErrorReading);
        out += got;
        at += got;
        n -= static_cast<std::size_t>(got);
    }
}

// Opening walks every object header; the headers and the small objects beside them come in
// pieces of this size, so a run costs one read per amplitude object instead of a seek and a
// read per object.
constexpr std::size_t kWalkPiece = 512;
// Objects other than amplitudes up to this size are kept from the walk: the back ends decode each
// of them once on opening, and the file holds them anyway.
constexpr std::uint32_t kKeptObjectLimit = 1u << 20;

/// A window of the file, refilled where the walk needs bytes it does not hold.
class WalkWindow {
public:
    explicit WalkWindow(int fd) : m_fd(fd), m_bytes(kWalkPiece) {}

    /// `n` bytes at `at` (n <= kWalkPiece), read if the window does not hold them.
    const unsigned char* at(long long at, std::size_t n, long long fileSize) {
        // The window must hold the whole request, not just its start. With 512 bytes held from
        // 1000, a request for 8 bytes at 1505 would end at 1513, past 1512, so the window is
        // refilled from 1505. The initial length of 0 makes the first request fill it.
        if (at < m_start || at + static_cast<long long>(n) > m_start + static_cast<long long>(m_length)) {
            if (at + static_cast<long long>(n) > fileSize) ThrowMessage(kErrorReading);
            // Cut off at the end of the file, because readAt treats a short read as an error. The
            // check above and the limit on `n` ensure that the request still fits.
            m_length = static_cast<std::size_t>(std::min<long long>(kWalkPiece, fileSize - at));
            readAt(m_fd, at, m_bytes.data(), m_length);
            m_start = at;
        }
        // The pointer goes into the window's own buffer and its contents hold only until the next
        // refill, so a caller must take what it needs before asking again.
        return reinterpret_cast<const unsigned char*>(m_bytes.data()) + (at - m_start);
    }

    /// Copies `n` bytes at `at`: from the window where it holds them, else straight from the file.
    void copy(long long at, char* out, std::size_t n, long long fileSize) {
        if (at + static_cast<long long>(n) > fileSize) ThrowMessage(kErrorReading);
        if (n == 0) return;
        if (n <= kWalkPiece) {
            std::memcpy(out, this->at(at, n, fileSize), n);
            return;
        }
        // Larger copies bypass the window and leave it as it was.
        readAt(m_fd, at, out, n);
    }

private:
    int m_fd;
    std::vector<char> m_bytes;
    long long m_start = 0;
    std::size_t m_length = 0;
};

// The counterpart of readU32 for bytes already in memory, with the same byte order.
std::uint32_t u32At(const unsigned char* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// A wide string of the footer: byte count, then UTF-16LE units. The count must fit both the
// footer (as its header gives its size) and the file before anything is allocated for it.
std::wstring readFooterString(std::FILE* f, long long footerStart, std::uint32_t footerSize, long long fileSize) {
    // The room left in the footer is its size less what has been read since its start. For user
    // "ab" and an empty description the footer has 16 bytes; after the version and this count 8
    // are used, so 8 remain and the 4 bytes of text fit.
    const std::uint32_t bytes = readU32(f);
    const long long here = position(f);
    if (static_cast<long long>(bytes) > fileSize - here) ThrowMessage(kErrorReading);
    if (static_cast<long long>(bytes) > static_cast<long long>(footerSize) - (here - footerStart))
        ThrowMessage(kFooterSizeMismatch);
    std::vector<unsigned char> raw(bytes);
    readExactly(f, raw.data(), raw.size());
    std::wstring text(bytes / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return text;
}

void writeFooterString(std::FILE* f, const std::wstring& text) {
    // The count is stored in bytes, two per character, and must fit 32 bits: 0x7FFFFFFF characters
    // give 0xFFFFFFFE, the largest even count.
    if (text.size() > 0x7FFFFFFF) ThrowMessage(kErrorWriting);
    writeU32(f, static_cast<std::uint32_t>(text.size() * 2));
    std::vector<unsigned char> raw(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(text[i]));
        raw[2 * i] = static_cast<unsigned char>(u);
        raw[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    writeExactly(f, raw.data(), raw.size());
}
}  // namespace

// Both words are read before either member is set, so a failed read leaves the header unchanged.
void ObjectHeader::ReadInFile(std::FILE* file) {
    const std::uint32_t type = readU32(file);
    const std::uint32_t size = readU32(file);
    m_type = static_cast<Types>(type);
    m_size = size;
}

void ObjectHeader::WriteOutFile(std::FILE* file) const {
    writeU32(file, static_cast<std::uint32_t>(m_type));
    writeU32(file, m_size);
}

// Takes type and size only; the version in front of them has already been consumed by the stream
// operator.
void ObjectHeader::ReadVerCur(BinaryReader& reader) {
    std::uint32_t type = 0;
    reader >> type >> m_size;
    m_type = static_cast<Types>(type);
}

// This form carries a version word before type and size, unlike the plain eight bytes that
// WriteOutFile puts in the data file. The two are not interchangeable.
BinaryWriter& operator<<(BinaryWriter& writer, const ObjectHeader& header) {
    const std::uint32_t version = 1;
    const std::uint32_t type = header.QType();
    const std::uint32_t size = header.QSize();
    return writer << version << type << size;
}

BinaryReader& operator>>(BinaryReader& reader, ObjectHeader& header) {
    std::uint32_t version = 0;
    reader >> version;
    if (version != 1) ThrowMessage(kUnknownObjectHeaderVersion);
    header.ReadVerCur(reader);
    return reader;
}

// What DataFile knows about the file it has open. At most one of `in` and `out` is set, since both
// open calls close what was open before.
struct DataFile::State {
    struct Entry {
        ObjectHeader::Types type;
        std::uint32_t size;
        // Offset of the object's first byte, just past its eight-byte header.
        long long position;
        /// The object's bytes when the walk kept them (see kKeptObjectLimit).
        std::vector<char> kept;
        bool isKept = false;
    };
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::uint32_t version = kCurrentVersion;
    long long createTime = 0;
    std::wstring user;
    std::wstring description;
    // Keyed by object id. While reading it also holds the footer, as the last entry.
    std::map<long long, Entry> index;
    // The id that the next ReadObjHdr returns; reading an object by id does not move it.
    long long readCursor = 0;
    // Ids are numbered per file: two files open at once never disturb each other's numbering.
    long long nextId = 0;
    // File size as found on opening, the bound for the checks made during the walk.
    long long inSize = 0;

    void requireOpen() const {
        if (!in && !out) ThrowMessage(kNotOpen);
    }

    /// The object `id` that a read into `buffer` copies from.
    const Entry& objectToRead(std::span<char> buffer, long long id) const {
        // Checked in this order, so a closed file is reported as such even when the buffer or the
        // id is bad as well.
        if (!in) ThrowMessage(kNotOpenForReading);
        if (!buffer.data()) ThrowMessage(kBufferNotInitialized);
        const auto it = index.find(id);
        if (it == index.end()) ThrowMessage(kInvalidObjectId);
        return it->second;
    }

    /// Copies `n` bytes of `entry` from byte `offset` on: from the bytes the walk kept, else read in
    /// place, without the stream's buffer (amplitude objects are large and read once).
    void copyOut(const Entry& entry, char* out, std::uint32_t offset, std::size_t n) const {
        if (n == 0) return;
        if (entry.isKept)
            std::memcpy(out, entry.kept.data() + offset, n);
        else
            readAt(::fileno(in), entry.position + offset, out, n);
    }
};

// Runs the body and reports a thrown std::exception as false, with its text as the last error.
// Success does not clear an earlier text, so QLastError has meaning only after a false return.
template <class Body>
bool DataFile::guarded(const char* operation, Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        m_lastError = ABUtf8ToWide(e.what());
        // A failed write is logged as a warning, the other operations only at debug level, where
        // failing can be an ordinary answer such as a query on a closed file.
        const auto level = std::string_view(operation) == "WriteObject" ? platform::LogLevel::Warn : platform::LogLevel::Debug;
        if (platform::logEnabled(kLogger, level))
            platform::logMessage(kLogger, level, std::string("TRACFOLD::DataFile::") + operation + " " + e.what(),
                                 "DataFile", operation, __LINE__);
        return false;
    }
}

DataFile::DataFile() : m_state(std::make_unique<State>()) {}

DataFile::~DataFile() {
    // Writes the footer of a file still open for writing. The result is not needed here, because
    // guarded lets no std::exception out of the destructor.
    Close();
    // A footer that could not be written leaves the file open: let go of it all the same.
    if (m_state->out) std::fclose(m_state->out);
    if (m_state->in) std::fclose(m_state->in);
}

bool DataFile::OpenWrite(const std::wstring& path) {
    // Finishes the previous file first. If its footer cannot be written, the call stops here and
    // the new path is not touched.
    if (!Close()) return false;
    return guarded("OpenWrite", [&] {
        auto& s = *m_state;
        const int fd = openLocked(ABNativePath(path), LockKind::Exclusive);
        if (fd < 0) ThrowMessage(kErrorOpening);
        // Emptied only once the lock is ours, so a refused writer never wipes another's file.
        std::FILE* f = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!f) {
            ::close(fd);
            ThrowMessage(kErrorOpening);
        }
        // From here the state owns the stream, so when a write below throws, it is left for Close
        // or the destructor to deal with.
        s.out = f;
        s.createTime = static_cast<long long>(std::time(nullptr));
        // The file begins with 12 bytes: the version in four, then the creation time in eight,
        // lowest byte first. OpenRead starts its walk right behind them.
        writeU32(f, s.version);
        unsigned char t[8];
        for (int i = 0; i < 8; ++i) t[i] = static_cast<unsigned char>(static_cast<unsigned long long>(s.createTime) >> (8 * i));
        writeExactly(f, t, 8);
        // Pushes the first bytes out at once, so a disk that refuses them fails the open rather
        // than a later write.
        if (std::fflush(f) != 0) ThrowMessage(kErrorWriting);
    });
}

// Appends the header and as many bytes as it states; a longer `data` is accepted and its rest
// ignored. A null pointer is refused even for a size of 0. As long as writes succeed, ids run 0,
// 1, 2 in file order, the same numbers OpenRead gives when it walks the file.
bool DataFile::WriteObject(ObjectHeader& header, long long& id, std::span<const char> data) {
    return guarded("WriteObject", [&] {
        auto& s = *m_state;
        if (!s.out) ThrowMessage(kNotOpenForWriting);
        if (!data.data()) ThrowMessage(kBufferNotInitialized);
        if (data.size() < header.QSize()) ThrowMessage(kBufferTooSmall);
        const long long newId = s.nextId++;
        header.WriteOutFile(s.out);
        const long long at = position(s.out);
        writeExactly(s.out, data.data(), header.QSize());
        s.index[newId] = {header.QType(), header.QSize(), at, {}, false};
        // Set last, so the caller's id changes only when the object was written.
        id = newId;
    });
}

// Succeeds when nothing is open, which lets both open calls start with it. If writing the footer
// throws, the stream stays open and the state is kept.
bool DataFile::Close() {
    return guarded("Close", [&] {
        auto& s = *m_state;
        if (s.in) {
            std::fclose(s.in);
            s.in = nullptr;
        }
        if (s.out) {
            // The footer's size is not known before its strings are written, so a header with size
            // 0 holds the place.
            ObjectHeader(ObjectHeader::ObjFooter, 0).WriteOutFile(s.out);
            const long long a = position(s.out);
            writeU32(s.out, kFooterVersion);
            writeFooterString(s.out, s.user);
            writeFooterString(s.out, s.description);
            const long long b = position(s.out);
            const auto size = static_cast<std::uint32_t>(b - a);
            // The size is repeated behind the footer and is not counted in it.
            writeU32(s.out, size);
            const long long c = position(s.out);
            // The offset is relative to the current position and leads back to the footer's
            // header. With a = 1008 and a 12-byte footer, b is 1020 and c is 1024, so the step is
            // -24 and lands on 1000, eight bytes before a.
            seek(s.out, a - c - 8, SEEK_CUR);
            ObjectHeader(ObjectHeader::ObjFooter, size).WriteOutFile(s.out);
            // A flush that fails has lost the footer: report it instead of closing as if it were written.
            if (std::fflush(s.out) != 0) ThrowMessage(kErrorWriting);
            std::fclose(s.out);
            s.out = nullptr;
        }
        // Ids and the read cursor must start from 0 again, or the next file's objects would be
        // numbered on from this one's.
        s.createTime = 0;
        s.user.clear();
        s.description.clear();
        s.index.clear();
        s.readCursor = 0;
        s.nextId = 0;
        s.inSize = 0;
    });
}

bool DataFile::OpenRead(const std::wstring& path) {
    if (!Close()) return false;
    return guarded("OpenRead", [&] {
        auto& s = *m_state;
        const int fd = openLocked(ABNativePath(path), LockKind::Shared);
        struct stat st {};
        // Only a regular file is accepted, as the walk relies on a fixed size and on reads at
        // given offsets.
        std::FILE* f = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
        if (!f) {
            // Without a stream nothing else owns the descriptor, so it is closed here; fclose does
            // it in the other case.
            if (fd >= 0) ::close(fd);
            ThrowMessage(kErrorOpening);
        }
        s.in = f;
        s.inSize = static_cast<long long>(st.st_size);
        s.version = readU32(f);
        unsigned char t[8];
        readExactly(f, t, 8);
        unsigned long long time = 0;
        // Goes from the last byte to the first, since the time is stored with its lowest byte in
        // front.
        for (int i = 7; i >= 0; --i) time = (time << 8) | t[i];
        s.createTime = static_cast<long long>(time);
        // The walk ends at the footer; a header or object the file cannot hold is a read error.
        WalkWindow window(::fileno(f));
        // Offset 12, behind version and time. The walk reads with pread, so the stream itself
        // stays at this place until the footer is reached.
        long long next = position(f);
        for (;;) {
            // A file that ends without a footer fails here, because the window refuses a header
            // beyond the file size.
            const unsigned char* h = window.at(next, 8, s.inSize);
            const ObjectHeader header(static_cast<ObjectHeader::Types>(u32At(h)), u32At(h + 4));
            const long long id = s.nextId++;
            const long long at = next + 8;
            // The footer gets an id and an entry too, so ReadObjHdr hands out its header last and
            // fails only on the call after that.
            State::Entry& entry = s.index[id];
            entry = {header.QType(), header.QSize(), at, {}, false};
            if (header.QType() == ObjectHeader::ObjFooter) {
                // The footer is read through the stream, which the walk has not moved, so it is
                // placed there first.
                seek(f, at, SEEK_SET);
                const std::uint32_t version = readU32(f);
                if (version != kFooterVersion) ThrowMessage(kUnknownFileFooterVersion);
                s.user = readFooterString(f, at, header.QSize(), s.inSize);
                s.description = readFooterString(f, at, header.QSize(), s.inSize);
                // The two strings must use up the footer exactly; bytes left over mean that its
                // header and its contents disagree.
                if (position(f) - at != static_cast<long long>(header.QSize())) ThrowMessage(kFooterSizeMismatch);
                break;
            }
            if (header.QType() != ObjectHeader::ObjSpectrumData && header.QSize() <= kKeptObjectLimit) {
                // Comes before the resize, so a size that the file cannot hold is refused before
                // memory is set aside for it. Objects that are not kept are only stepped over; if
                // one runs past the end, reading the next header fails.
                if (at + static_cast<long long>(header.QSize()) > s.inSize) ThrowMessage(kErrorReading);
                entry.kept.resize(header.QSize());
                window.copy(at, entry.kept.data(), entry.kept.size(), s.inSize);
                entry.isKept = true;
            }
            // An object of 100 bytes with its header at 12 starts at 20, so the next header is at
            // 120.
            next = at + static_cast<long long>(header.QSize());
        }
    });
}

bool DataFile::IsOpen() const { return m_state->in || m_state->out; }
bool DataFile::IsInFileOpen() const { return m_state->in != nullptr; }
bool DataFile::IsOutFileOpen() const { return m_state->out != nullptr; }

bool DataFile::QCreateTime(long long& time) {
    return guarded("QCreateTime", [&] {
        m_state->requireOpen();
        time = m_state->createTime;
    });
}

bool DataFile::QCreateUser(std::wstring& user) {
    return guarded("QCreateUser", [&] {
        m_state->requireOpen();
        user = m_state->user;
    });
}

bool DataFile::QDescription(std::wstring& description) {
    return guarded("QDescription", [&] {
        m_state->requireOpen();
        description = m_state->description;
    });
}

bool DataFile::QDataFileVersion(std::uint32_t& version) {
    return guarded("QDataFileVersion", [&] {
        m_state->requireOpen();
        version = m_state->version;
    });
}

// Only remembered here; Close puts it into the footer. A later call replaces the text, and a file
// open for reading refuses it.
bool DataFile::WCreateUser(const std::wstring& user) {
    return guarded("WCreateUser", [&] {
        if (!m_state->out) ThrowMessage(kNotOpenForWriting);
        m_state->user = user;
    });
}

bool DataFile::WDescription(const std::wstring& description) {
    return guarded("WDescription", [&] {
        if (!m_state->out) ThrowMessage(kNotOpenForWriting);
        m_state->description = description;
    });
}

// Steps through the headers in file order. The cursor moves only on success, so once past the
// footer, repeated calls keep failing with the same error.
bool DataFile::ReadObjHdr(ObjectHeader& header, long long& id) {
    return guarded("ReadObjHdr", [&] {
        auto& s = *m_state;
        if (!s.in) ThrowMessage(kNotOpenForReading);
        const auto it = s.index.find(s.readCursor);
        if (it == s.index.end()) ThrowMessage(kInvalidObjectId);
        header = ObjectHeader(it->second.type, it->second.size);
        id = s.readCursor++;
    });
}

bool DataFile::ReadObject(std::span<char> buffer, long long id) {
    return guarded("ReadObject", [&] {
        const auto& entry = m_state->objectToRead(buffer, id);
        // The buffer may be larger than the object; the bytes behind it are left as they were.
        if (buffer.size() < entry.size) ThrowMessage(kBufferTooSmall);
        m_state->copyOut(entry, buffer.data(), 0, entry.size);
    });
}

// The buffer's length decides how much is read, and the part must lie wholly inside the object.
bool DataFile::ReadObjectPart(std::span<char> buffer, long long id, std::uint64_t offset) {
    return guarded("ReadObjectPart", [&] {
        auto& s = *m_state;
        if (!s.in) ThrowMessage(kNotOpenForReading);
        // An empty buffer may be null here, whereas ReadObject refuses a null pointer whatever the
        // size.
        if (!buffer.data() && !buffer.empty()) ThrowMessage(kBufferNotInitialized);
        const auto it = s.index.find(id);
        if (it == s.index.end()) ThrowMessage(kInvalidObjectId);
        const std::uint64_t size = it->second.size;
        // Written as a subtraction so that a huge offset cannot wrap around in a sum. In an object
        // of 100 bytes, 20 bytes at offset 90 fail as 20 > 10, while an empty read at offset 100
        // passes.
        if (offset > size || buffer.size() > size - offset) ThrowMessage(kErrorReading);
        if (buffer.empty()) return;
        if (it->second.isKept) {
            std::memcpy(buffer.data(), it->second.kept.data() + offset, buffer.size());
            return;
        }
        readAt(::fileno(s.in), it->second.position + static_cast<long long>(offset), buffer.data(), buffer.size());
    });
}

std::wstring DataFile::QLastError() const { return m_lastError; }

}  // namespace TRACFOLD
