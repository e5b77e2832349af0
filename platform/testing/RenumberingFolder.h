#pragma once
// A folder served again, read-only, through a file system in user space (FUSE) of the test's own,
// which numbers its files anew on demand as sshfs does once the kernel has forgotten them: the same
// files, bytes and times under new inode numbers. It speaks the kernel's FUSE protocol itself on
// /dev/fuse from a thread of its own, in a mount namespace of the test's own (the mount goes with
// the test program, whatever becomes of it). Mounting needs /dev/fuse and the right to mount.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrum_test {

class RenumberingFolder {
public:
    /// Serves `folder` at `mountPoint` (an empty folder); null, with why, where that cannot be had.
    static std::unique_ptr<RenumberingFolder> mount(const std::string& folder, const std::string& mountPoint, std::string& why) {
        const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            why = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            return nullptr;
        }
        // The mount stays in this thread's own namespace, propagated nowhere.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                    ",group_id=" + std::to_string(::getgid());
        if (::mount("kestrum", mountPoint.c_str(), "fuse.kestrum", MS_NOSUID | MS_NODEV | MS_RDONLY, options.c_str()) != 0) {
            why = std::string("a FUSE file system cannot be mounted here: ") + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<RenumberingFolder>(new RenumberingFolder(fd, folder, mountPoint));
    }

    ~RenumberingFolder() {
        // The connection ends with the mount: the thread's read says so.
        if (::umount2(m_mountPoint.c_str(), 0) != 0) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        m_server.join();
        for (const auto& [fh, open] : m_files) ::close(open);
        ::close(m_fd);
    }
    RenumberingFolder(const RenumberingFolder&) = delete;
    RenumberingFolder& operator=(const RenumberingFolder&) = delete;

    /// Every file and folder takes a new number at its next look, as sshfs gives one after the
    /// kernel let go of it.
    void renumber() {
        std::lock_guard lock(m_mutex);
        m_ids.clear();
    }

private:
    RenumberingFolder(int fd, std::string folder, std::string mountPoint)
        : m_fd(fd), m_folder(std::move(folder)), m_mountPoint(std::move(mountPoint)) {
        m_server = std::thread([this] { serve(); });
    }

    void serve() {
        std::vector<char> buffer(FUSE_MIN_READ_BUFFER + kMostRead);
        while (true) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == ENOENT)) continue;  // interrupted, or a request withdrawn
            if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // ENODEV: unmounted
            fuse_in_header in;
            std::memcpy(&in, buffer.data(), sizeof in);
            answer(in, buffer.data() + sizeof in, static_cast<std::size_t>(n) - sizeof in);
        }
    }

    void reply(const fuse_in_header& in, int error, const void* data = nullptr, std::size_t size = 0) {
        fuse_out_header out{static_cast<std::uint32_t>(sizeof(fuse_out_header) + (error ? 0 : size)), -error, in.unique};
        iovec parts[2] = {{&out, sizeof out}, {const_cast<void*>(data), error ? 0 : size}};
        static_cast<void>(::writev(m_fd, parts, data && !error ? 2 : 1));
    }

    // The path a node stands for, below the served folder.
    std::string pathOf(std::uint64_t node) {
        std::lock_guard lock(m_mutex);
        if (node == FUSE_ROOT_ID) return m_folder;
        const auto at = m_paths.find(node);
        return at == m_paths.end() ? std::string() : at->second;
    }
    // The node of a path in the current numbering: a new one once renumbered.
    std::uint64_t nodeOf(const std::string& path) {
        std::lock_guard lock(m_mutex);
        auto [at, made] = m_ids.try_emplace(path, m_next);
        if (made) m_paths[m_next++] = path;
        return at->second;
    }
    static fuse_attr attrOf(const struct stat& st, std::uint64_t node) {
        fuse_attr a{};
        a.ino = node;
        a.size = static_cast<std::uint64_t>(st.st_size);
        a.blocks = static_cast<std::uint64_t>(st.st_blocks);
        a.atime = static_cast<std::uint64_t>(st.st_atim.tv_sec);
        a.mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
        a.ctime = static_cast<std::uint64_t>(st.st_ctim.tv_sec);
        a.atimensec = static_cast<std::uint32_t>(st.st_atim.tv_nsec);
        a.mtimensec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
        a.ctimensec = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
        a.mode = st.st_mode & ~static_cast<mode_t>(0222);  // read-only
        a.nlink = static_cast<std::uint32_t>(st.st_nlink);
        a.uid = st.st_uid;
        a.gid = st.st_gid;
        a.blksize = 4096;
        return a;
    }

    void answer(const fuse_in_header& in, const char* arg, std::size_t size) {
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, arg, std::min(size, sizeof init));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kMostRead;
            out.time_gran = 1;
            reply(in, 0, &out, sizeof out);
            return;
        }
        case FUSE_LOOKUP: {
            const std::string parent = pathOf(in.nodeid);
            const std::string path = parent + "/" + std::string(arg, ::strnlen(arg, size));
            struct stat st{};
            if (parent.empty() || ::lstat(path.c_str(), &st) != 0) return reply(in, ENOENT);
            fuse_entry_out out{};
            out.nodeid = nodeOf(path);
            out.attr = attrOf(st, out.nodeid);  // no time in the cache: each look asks again
            return reply(in, 0, &out, sizeof out);
        }
        case FUSE_GETATTR: {
            struct stat st{};
            const std::string path = pathOf(in.nodeid);
            if (path.empty() || ::lstat(path.c_str(), &st) != 0) return reply(in, ENOENT);
            fuse_attr_out out{};
            out.attr = attrOf(st, in.nodeid);
            return reply(in, 0, &out, sizeof out);
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_in open{};
            std::memcpy(&open, arg, std::min(size, sizeof open));
            if ((open.flags & O_ACCMODE) != O_RDONLY) return reply(in, EROFS);
            const int fd = ::open(pathOf(in.nodeid).c_str(), O_RDONLY | O_CLOEXEC | (in.opcode == FUSE_OPENDIR ? O_DIRECTORY : 0));
            if (fd < 0) return reply(in, errno);
            fuse_open_out out{};
            out.fh = m_nextHandle++;
            m_files[out.fh] = fd;
            return reply(in, 0, &out, sizeof out);
        }
        case FUSE_READ: {
            fuse_read_in read{};
            std::memcpy(&read, arg, std::min(size, sizeof read));
            const auto file = m_files.find(read.fh);
            if (file == m_files.end()) return reply(in, EBADF);
            std::vector<char> bytes(std::min<std::size_t>(read.size, kMostRead));
            const ssize_t n = ::pread(file->second, bytes.data(), bytes.size(), static_cast<off_t>(read.offset));
            if (n < 0) return reply(in, errno);
            return reply(in, 0, bytes.data(), static_cast<std::size_t>(n));
        }
        case FUSE_READDIR: {
            fuse_read_in read{};
            std::memcpy(&read, arg, std::min(size, sizeof read));
            const auto file = m_files.find(read.fh);
            if (file == m_files.end()) return reply(in, EBADF);
            std::vector<std::pair<std::string, unsigned char>> entries;
            const int again = ::dup(file->second);
            if (DIR* d = again >= 0 ? ::fdopendir(again) : nullptr) {
                ::rewinddir(d);
                while (const dirent* e = ::readdir(d)) entries.emplace_back(e->d_name, e->d_type);
                ::closedir(d);
            }
            std::vector<char> out;
            for (std::size_t k = read.offset; k < entries.size(); ++k) {
                const std::string& name = entries[k].first;
                const std::size_t length = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
                if (out.size() + length > read.size) break;
                fuse_dirent d{};
                d.ino = 0xFFFFFFFF;  // unknown: a look at the name numbers it
                d.off = k + 1;
                d.namelen = static_cast<std::uint32_t>(name.size());
                d.type = entries[k].second;
                const std::size_t at = out.size();
                out.resize(at + length, 0);
                std::memcpy(out.data() + at, &d, FUSE_NAME_OFFSET);
                std::memcpy(out.data() + at + FUSE_NAME_OFFSET, name.data(), name.size());
            }
            return reply(in, 0, out.data(), out.size());
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR: {
            fuse_release_in release{};
            std::memcpy(&release, arg, std::min(size, sizeof release));
            if (const auto file = m_files.find(release.fh); file != m_files.end()) {
                ::close(file->second);
                m_files.erase(file);
            }
            return reply(in, 0);
        }
        case FUSE_FLUSH: return reply(in, 0);
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = out.st.frsize = 4096;
            out.st.namelen = 255;
            return reply(in, 0, &out, sizeof out);
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: return;  // answered by nothing: numbers are never given twice
        default: return reply(in, ENOSYS);
        }
    }

    static constexpr std::size_t kMostRead = 128 * 1024;
    int m_fd;
    std::string m_folder;
    std::string m_mountPoint;
    std::mutex m_mutex;
    std::map<std::string, std::uint64_t> m_ids;    // the current numbering
    std::map<std::uint64_t, std::string> m_paths;  // every number given, with its path
    std::uint64_t m_next = FUSE_ROOT_ID + 1;
    std::map<std::uint64_t, int> m_files;          // open handles (the server's thread only)
    std::uint64_t m_nextHandle = 1;
    std::thread m_server;
};

}  // namespace kestrum_test
