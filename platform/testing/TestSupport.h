#pragma once
// Helpers every test suite shares: temporary folders, the real-data folder, byte builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FalseAlarm.h"

namespace kestrum_test {

/// A fresh folder removed (with everything in it) when the test ends, even on failure.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::string file(std::string_view name) const { return (m_path / name).string(); }

    std::string write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
        const auto p = m_path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    std::string write(std::string_view name, std::string_view text) const {
        const auto p = m_path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return p.string();
    }
    std::string mkdir(std::string_view name) const {
        const auto p = m_path / name;
        std::filesystem::create_directories(p);
        return p.string();
    }

private:
    std::filesystem::path m_path;
};

/// Sets an environment variable (unsets it for nullptr) for a test's lifetime, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1); else ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

/// Puts the process in locale `name` ("C", "de_DE.UTF-8", ...) for a test's lifetime, every category
/// of it as a user's session would, then restores the old one. active() is false when the locale is
/// not installed here (nothing was changed).
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) {
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

/// The locales a typed number is tried in: C, and German, whose decimal comma users type.
inline const char* const kTypingLocales[] = {"C", "de_DE.UTF-8"};
/// A locale's name as a test or file name takes it ("C", "de_DE_UTF_8").
inline std::string localeTag(const char* locale) {
    std::string name = locale;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}
inline std::string localeTestName(const ::testing::TestParamInfo<const char*>& info) { return localeTag(info.param); }

// Where things are comes from the test's environment (set by ctest), not from the compiler, so
// that the same object file serves every checkout of the tree. A test program started by hand
// from inside the tree finds the folders by looking upward from where it runs.
inline std::string testEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

/// The nearest of the working folder and its parents that holds `marker`, or "".
inline std::string folderAbove(const char* marker) {
    std::error_code ec;
    for (auto dir = std::filesystem::current_path(ec); !ec && !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / marker, ec)) return dir.string();
        if (dir == dir.parent_path()) break;
    }
    return {};
}

/// The source tree's root (the folder of the top CMakeLists.txt).
inline std::string sourceDir() {
    const std::string dir = testEnvironmentPath("KESTRUM_SOURCE_DIR");
    return dir.empty() ? folderAbove("platform/testing/TestSupport.h") : dir;
}

/// The build folder's root.
inline std::string binaryDir() {
    const std::string dir = testEnvironmentPath("KESTRUM_BINARY_DIR");
    return dir.empty() ? folderAbove("CMakeCache.txt") : dir;
}

/// The folder of real instrument files written by others ("" when it is absent).
inline std::string realDataDir() {
    std::string dir = testEnvironmentPath("KESTRUM_REAL_DATA_DIR");
    if (dir.empty() && !sourceDir().empty()) dir = sourceDir() + "/../shared/data/real";
    if (!dir.empty() && std::filesystem::is_directory(dir)) return dir;
    return {};
}

/// Path of a real file, or "" (the caller skips) when the folder or file is absent.
inline std::string realFile(std::string_view relative) {
    const std::string dir = realDataDir();
    if (dir.empty()) return {};
    const auto p = std::filesystem::path(dir) / relative;
    return std::filesystem::exists(p) ? p.string() : std::string();
}

#define KESTRUM_REAL_FILE_OR_SKIP(var, relative)                                                  \
    const std::string var = ::kestrum_test::realFile(relative);                                    \
    if (var.empty()) GTEST_SKIP() << "real data file " << (relative) << " is not available"

/// Appends values to a byte vector in a chosen byte order (fixture writers).
KESTRUM_GCC_FALSE_ALARM_BEGIN("-Wstringop-overflow")
class Bytes {
public:
    std::vector<std::uint8_t> data;

    Bytes& u8(std::uint8_t v) { data.push_back(v); return *this; }
    Bytes& u16le(std::uint16_t v) { return le(v, 2); }
    Bytes& u16be(std::uint16_t v) { return be(v, 2); }
    Bytes& u32le(std::uint32_t v) { return le(v, 4); }
    Bytes& u32be(std::uint32_t v) { return be(v, 4); }
    Bytes& u64le(std::uint64_t v) { return le(v, 8); }
    Bytes& u64be(std::uint64_t v) { return be(v, 8); }
    Bytes& f32le(float v) { return u32le(std::bit_cast<std::uint32_t>(v)); }
    Bytes& f32be(float v) { return u32be(std::bit_cast<std::uint32_t>(v)); }
    Bytes& f64le(double v) { return u64le(std::bit_cast<std::uint64_t>(v)); }
    Bytes& f64be(double v) { return u64be(std::bit_cast<std::uint64_t>(v)); }
    Bytes& raw(std::string_view s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    Bytes& raw(const std::vector<std::uint8_t>& b) { data.insert(data.end(), b.begin(), b.end()); return *this; }
    Bytes& zeros(std::size_t n) { data.insert(data.end(), n, 0); return *this; }
    /// Pads with zeros up to an absolute size.
    Bytes& padTo(std::size_t size) { if (data.size() < size) data.resize(size, 0); return *this; }
    /// A length byte then the text.
    Bytes& pascal(std::string_view s) { u8(static_cast<std::uint8_t>(s.size())); return raw(s); }
    std::size_t size() const { return data.size(); }
    void putU16be(std::size_t at, std::uint16_t v) { data.at(at) = v >> 8; data.at(at + 1) = v & 0xFF; }
    void putU32be(std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) data.at(at + i) = (v >> (24 - 8 * i)) & 0xFF; }
    void putU16le(std::size_t at, std::uint16_t v) { data.at(at) = v & 0xFF; data.at(at + 1) = v >> 8; }
    void putU32le(std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) data.at(at + i) = (v >> (8 * i)) & 0xFF; }

private:
    Bytes& le(std::uint64_t v, int n) { for (int i = 0; i < n; ++i) data.push_back((v >> (8 * i)) & 0xFF); return *this; }
    Bytes& be(std::uint64_t v, int n) { for (int i = n - 1; i >= 0; --i) data.push_back((v >> (8 * i)) & 0xFF); return *this; }
};
KESTRUM_GCC_FALSE_ALARM_END

/// How long a test waits for what another process, a thread or the display does before it fails.
/// Generous: a wait ends as soon as its condition holds, and a loaded machine (a parallel build,
/// sanitizers) may take seconds where an idle one takes milliseconds. Well within the time ctest
/// gives a test program (KESTRUM_TEST_TIMEOUT), whose window tests' watchdog names a test that
/// stands still in spite of it (app/tests/TestWatchdog.h).
inline constexpr int kWaitMs = 60000;

/// A wait of the test's (waitFor, the window tests' pumpUntil): the place it was called from, and
/// when it began.
struct WaitPlace {
    const char* kind = nullptr;   ///< "waitFor", "pumpUntil"; null: no wait
    const char* file = nullptr;
    int line = 0;
    int timeoutMs = 0;
    std::chrono::steady_clock::time_point since;
};
/// The test's waits as they come and go, for a watchdog that names what a test that stands still
/// was doing: the one under way (nested ones restore the outer), and the last that ended.
class WaitsNoted {
public:
    static WaitsNoted& instance() {
        static WaitsNoted waits;
        return waits;
    }
    WaitPlace underWay() const {
        const std::lock_guard hold(m_lock);
        return m_underWay;
    }
    WaitPlace lastEnded() const {
        const std::lock_guard hold(m_lock);
        return m_lastEnded;
    }
    /// Notes a wait under way while it lives.
    class Note {
    public:
        Note(const char* kind, int timeoutMs, const char* file, int line) {
            WaitsNoted& w = instance();
            const std::lock_guard hold(w.m_lock);
            m_outer = w.m_underWay;
            w.m_underWay = {kind, file, line, timeoutMs, std::chrono::steady_clock::now()};
        }
        ~Note() {
            WaitsNoted& w = instance();
            const std::lock_guard hold(w.m_lock);
            w.m_lastEnded = w.m_underWay;
            w.m_lastEnded.since = std::chrono::steady_clock::now();
            w.m_underWay = m_outer;
        }
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;

    private:
        WaitPlace m_outer;
    };

private:
    mutable std::mutex m_lock;
    WaitPlace m_underWay, m_lastEnded;
};

/// Looks at `done` every 10 ms until it holds or `timeoutMs` passes; returns whether it held.
/// (`file` and `line` name the caller's place to a watchdog.)
[[nodiscard]] inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs,
                                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const WaitsNoted::Note noted("waitFor", timeoutMs, file, line);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// The what() text of the exception `f` throws, or "no error".
inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

/// The names of what `folder` holds, sorted (a temporary left behind shows here).
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Every prefix of `bytes` (lengths 0 .. size-1), for truncation sweeps.
inline std::vector<std::vector<std::uint8_t>> everyPrefixOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t n = 0; n < bytes.size(); ++n) out.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(n));
    return out;
}

/// Folder for screenshots of window tests (created on demand).
inline std::string screenshotDir() {
    const char* e = std::getenv("KESTRUM_SCREENSHOTS");
    std::filesystem::path p = e && *e ? e : "screenshots";
    std::filesystem::create_directories(p);
    return p.string();
}

}  // namespace kestrum_test
