// The settings file read and written as the Windows profile functions read and write it, checked
// against Wine's implementation of them: the little Windows program of wine/ProfileFunctions.c,
// built with mingw-w64, runs under Wine on the cases of WindowsProfileRules.h and on the program's
// own writes. Where mingw-w64 or Wine is not installed (neither is among the build's dependencies)
// the tests are skipped, saying so; ProfileTests.cpp checks the same cases against the program
// alone everywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/IniText.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "platform/tests/WindowsProfileRules.h"

using namespace platform;

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where the program `name` is on the PATH; "" where it is not.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// Runs `argv` in the environment `env`, its standard input read from the file `in` and its output
// and errors written to the files `out` and `err`, and waits for it to end: its exit status, -1
// where it could not be started or did not end by itself.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& in,
        const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    vars.push_back(nullptr);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, argv.front().c_str(), &io, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&io);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The little Windows program, built in the build folder where a compiler of mingw-w64 is installed
// (again only when its source is newer), and Wine to run it.
struct WindowsProgram {
    std::string exe, wine;
    std::string missing;   // why the functions cannot be had here: a reason to skip
    std::string failed;    // why the program could not be built
};

const WindowsProgram& windowsProgram() {
    static const WindowsProgram program = [] {
        WindowsProgram p;
        p.wine = onPath("wine");
        std::string compiler = onPath("x86_64-w64-mingw32-gcc");
        if (compiler.empty()) compiler = onPath("i686-w64-mingw32-gcc");
        if (compiler.empty() || p.wine.empty()) {
            p.missing = std::string("the Windows profile functions are checked under Wine, with a program built by "
                                    "mingw-w64: ") +
                        (compiler.empty() ? "no x86_64-w64-mingw32-gcc or i686-w64-mingw32-gcc" : "") +
                        (compiler.empty() && p.wine.empty() ? " and " : "") + (p.wine.empty() ? "no wine" : "") +
                        " is installed here";
            return p;
        }
        const std::filesystem::path source = std::filesystem::path(kestrum_test::sourceDir()) / "platform/tests/wine/ProfileFunctions.c";
        const std::filesystem::path folder = std::filesystem::path(kestrum_test::binaryDir()) / "windows-profile";
        std::filesystem::create_directories(folder);
        p.exe = (folder / "profile-functions.exe").string();
        std::error_code ec;
        const auto built = std::filesystem::last_write_time(p.exe, ec);
        if (!ec && built >= std::filesystem::last_write_time(source)) return p;
        // Built under a name of its own and renamed: another test run may use the one there.
        const std::string made = p.exe + "." + std::to_string(::getpid());
        const std::string errors = (folder / "build-errors.txt").string();
        const int status = run({compiler, "-O1", "-o", made, source.string()}, {"PATH=/usr/bin:/bin"}, "/dev/null",
                               "/dev/null", errors);
        if (status != 0 || std::rename(made.c_str(), p.exe.c_str()) != 0)
            p.failed = compiler + " could not build " + source.string() + ": " + contentsOf(errors);
        return p;
    }();
    return program;
}

// A field of a command: a backslash, a tab and bytes outside printable ASCII written "\\", "\xNN".
std::string field(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (b < 0x20 || b >= 0x7F) out += cformat("\\x%02X", b);
        else out += c;
    }
    return out;
}

// An answer's text, its escapes undone.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A batch of calls of the Windows profile functions, made in one start of the program under Wine
// (Wine's first start in its prefix, kept in the build folder, makes the prefix, which takes a
// while; later ones take a moment). Settings files are named by their paths here, which Wine's
// drive Z: shows as they are.
class Calls {
public:
    /// GetPrivateProfileStringA: the number of its answer.
    std::size_t read(const std::string& file, const std::string& section, const std::string& key) {
        return add("read\tZ:" + field(file) + "\t" + field(section) + "\t" + field(key));
    }
    /// WritePrivateProfileStringA, nullopt removing the key.
    std::size_t write(const std::string& file, const std::string& section, const std::string& key,
                      const std::optional<std::string>& value) {
        return add("write\tZ:" + field(file) + "\t" + field(section) + "\t" + field(key) + "\t" +
                   (value ? field(*value) : std::string("\\N")));
    }
    /// GetPrivateProfileSectionNamesA.
    std::size_t sections(const std::string& file) { return add("sections\tZ:" + field(file)); }

    /// Makes the calls; why they could not be made, to skip: Wine could not run the program.
    std::string make(const kestrum_test::TempDir& dir) {
        const WindowsProgram& program = windowsProgram();
        const std::string in = dir.file("calls.txt"), out = dir.file("answers.txt"), err = dir.file("wine-said.txt");
        std::string text;
        for (const std::string& c : m_commands) text += c + "\n";
        dir.write("calls.txt", text);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view var(*e);
            const std::string_view name = var.substr(0, var.find('='));
            // No window of Wine's own on a display, and its prefix is the tests'.
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && !name.starts_with("WINE")) env.emplace_back(var);
        }
        env.push_back("WINEPREFIX=" + (std::filesystem::path(kestrum_test::binaryDir()) / "windows-profile/wine-prefix").string());
        env.push_back("WINEDEBUG=-all");
        // A new prefix offers no installers of Wine's .NET and HTML engines, which this program needs not.
        env.push_back("WINEDLLOVERRIDES=mscoree=;mshtml=");
        const int status = run({program.wine, program.exe}, env, in, out, err);
        std::vector<std::string> lines;
        std::ifstream answers(out, std::ios::binary);
        // Its C library ends lines in CR LF.
        for (std::string line; std::getline(answers, line);) lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
        // Wine that cannot start the program at all (a Wine without the program's word size) is
        // one that is not there; a program that started and said something else has failed.
        if (lines.empty() && status != 0)
            return "Wine could not run " + program.exe + " (status " + std::to_string(status) + "): " + contentsOf(err);
        EXPECT_TRUE(!lines.empty() && lines.front() == "ready")
            << program.exe + " under Wine (status " + std::to_string(status) + ") said " << contentsOf(out) << contentsOf(err);
        if (!lines.empty()) lines.erase(lines.begin());
        m_answers = std::move(lines);
        EXPECT_EQ(m_answers.size(), m_commands.size()) << "Wine ended before it answered every call: " << contentsOf(err);
        m_answers.resize(m_commands.size());
        return {};
    }
    /// What a read answered: the value, nullopt where the key is absent.
    std::optional<std::string> value(std::size_t call) const {
        const std::string& a = m_answers.at(call);
        if (a.starts_with("=")) return unescaped(std::string_view(a).substr(1));
        EXPECT_EQ(a, "absent") << m_commands.at(call);
        return std::nullopt;
    }
    /// What a write answered.
    const std::string& answer(std::size_t call) const { return m_answers.at(call); }
    /// The sections a call named, one for each name whatever its case, as the program tells them.
    std::set<std::string, NameLess> names(std::size_t call) const {
        std::set<std::string, NameLess> out;
        const std::string& a = m_answers.at(call);
        for (std::size_t at = a.find('\t'); at != std::string::npos;) {
            const std::size_t next = a.find('\t', at + 1);
            out.insert(unescaped(a.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1)));
            at = next;
        }
        return out;
    }

private:
    std::size_t add(std::string command) {
        m_commands.push_back(std::move(command));
        return m_commands.size() - 1;
    }
    std::vector<std::string> m_commands, m_answers;
};

// Skips a test where the functions cannot be had; fails one whose program cannot be built.
#define NEEDS_THE_WINDOWS_PROFILE_FUNCTIONS()                                  \
    do {                                                                       \
        const WindowsProgram& program = windowsProgram();                      \
        if (!program.missing.empty()) GTEST_SKIP() << program.missing;         \
        ASSERT_TRUE(program.failed.empty()) << program.failed;                 \
    } while (false)

#define MAKE_THE_CALLS(calls, dir)                                                 \
    do {                                                                           \
        if (const std::string why = (calls).make(dir); !why.empty()) GTEST_SKIP() << why; \
    } while (false)

}  // namespace

// Every settings file of the rules reads there as the table says and as the program reads it, the
// names of its sections included: a section's name runs to its line's last ']', and a section
// written twice in two cases is one.
TEST(WindowsProfileFunctions, ReadEverySettingsFileOfTheRulesAsTheProgramReadsIt) {
    NEEDS_THE_WINDOWS_PROFILE_FUNCTIONS();
    kestrum_test::TempDir dir;
    const auto& rules = kestrum_test::profileReadRules();
    Calls calls;
    std::vector<std::pair<std::size_t, std::size_t>> asked;   // the read's and the names' calls of each rule
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string path = dir.write("read-" + std::to_string(i) + ".ini", rules[i].file);
        asked.emplace_back(calls.read(path, rules[i].read.section, rules[i].read.key), calls.sections(path));
    }
    MAKE_THE_CALLS(calls, dir);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        SCOPED_TRACE(rule.name);
        const std::string path = dir.file("read-" + std::to_string(i) + ".ini");
        const auto windows = calls.value(asked[i].first);
        EXPECT_EQ(windows, rule.read.value);
        EXPECT_EQ(IniProfile(path).read(rule.read.section, rule.read.key), windows);
        std::set<std::string, NameLess> sections;
        for (const auto& [name, keys] : IniText::parse(rule.file, true))
            if (!name.empty()) sections.insert(name);
        EXPECT_EQ(calls.names(asked[i].second), sections);
    }
}

// A write of the program's and one of the Windows profile functions change the same lines: both read
// the same after either (the first line of a key or section written twice, a section named to its
// last ']'). The program's removal of a key written twice leaves it absent there too.
TEST(WindowsProfileFunctions, ReadAsTheProgramDoesAfterItsWritesAndTheirOwn) {
    NEEDS_THE_WINDOWS_PROFILE_FUNCTIONS();
    kestrum_test::TempDir dir;
    const auto& rules = kestrum_test::profileWriteRules();
    Calls calls;
    struct Asked {
        std::vector<std::size_t> ofTheProgramsWrite, ofTheirWrite;
        std::optional<std::size_t> write;
    };
    std::vector<Asked> asked(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        const std::string programs = dir.write("program-" + std::to_string(i) + ".ini", rule.file);
        {
            ScopedRecordingUi ui;
            IniProfile p(programs);
            if (rule.value) p.write(rule.section, rule.key, *rule.value);
            else p.remove(rule.section, rule.key);
        }
        for (const auto& read : rule.after) asked[i].ofTheProgramsWrite.push_back(calls.read(programs, read.section, read.key));
        if (!rule.value) continue;
        const std::string theirs = dir.write("windows-" + std::to_string(i) + ".ini", rule.file);
        asked[i].write = calls.write(theirs, rule.section, rule.key, rule.value);
        for (const auto& read : rule.after) asked[i].ofTheirWrite.push_back(calls.read(theirs, read.section, read.key));
    }
    MAKE_THE_CALLS(calls, dir);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        SCOPED_TRACE(rule.name);
        for (std::size_t k = 0; k < rule.after.size(); ++k) {
            const auto& read = rule.after[k];
            EXPECT_EQ(calls.value(asked[i].ofTheProgramsWrite[k]), read.value) << "the program's write, " << read.key;
            if (!asked[i].write) continue;
            EXPECT_EQ(calls.value(asked[i].ofTheirWrite[k]), read.value) << "their write, " << read.key;
            const IniProfile theirs(dir.file("windows-" + std::to_string(i) + ".ini"));
            EXPECT_EQ(theirs.read(read.section, read.key), read.value) << "their write read here, " << read.key;
        }
        if (asked[i].write) {
            EXPECT_EQ(calls.answer(*asked[i].write), "ok");
        }
    }
}

// Every kind of value the program writes reads there as it reads back here (a number without the
// blanks typed around it, a text whose blanks or quotes matter out of the quotes it was written
// in), and a value they wrote reads here as it reads there.
TEST(WindowsProfileFunctions, ReadWhatTheProgramWritesAsItReadsItAndWriteWhatItReadsAlike) {
    NEEDS_THE_WINDOWS_PROFILE_FUNCTIONS();
    kestrum_test::TempDir dir;
    const auto& rules = kestrum_test::profileValueRules();
    const std::string programs = dir.file("program.ini"), theirs = dir.file("windows.ini");
    {
        ScopedRecordingUi ui;
        IniProfile p(programs);
        for (const auto& rule : rules) p.write("Written", rule.name, rule.written);
    }
    Calls calls;
    std::vector<std::pair<std::size_t, std::size_t>> asked;   // the program's value, theirs
    for (const auto& rule : rules) {
        const std::size_t ofTheProgram = calls.read(programs, "Written", rule.name);
        calls.write(theirs, "Written", rule.name, rule.written);
        asked.emplace_back(ofTheProgram, calls.read(theirs, "Written", rule.name));
    }
    MAKE_THE_CALLS(calls, dir);
    const IniProfile read(theirs);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].name);
        EXPECT_EQ(calls.value(asked[i].first), std::optional(rules[i].read));
        EXPECT_EQ(read.read("Written", rules[i].name), calls.value(asked[i].second)) << "as they wrote it";
    }
}
