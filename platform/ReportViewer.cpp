/*
 * Turns the "Batch"/"ReportViewer" setting into an argument list, checks that its program can be
 * found, and starts it on a report without staying tied to it. reportViewerCommand builds the list
 * for both the check in reportViewerProblem and the launch, so the two judge the same command. The
 * remaining functions only word messages: one reads an end status, one makes the path absolute,
 * one joins path and reason. None of them shows anything itself; the texts go back to the caller.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

extern char** environ;

namespace platform {
namespace {

// A command line of the settings: words apart by blanks, "double quotes" keep blanks inside one.
std::vector<std::string> splitCommand(std::string_view text) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone opens a word, so a pair with nothing between yields an empty one: a ""
            // b gives three words.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(cur));
            // A moved-from string has no promised content, so it is emptied before the next word
            // begins.
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(cur));
    return words;
}

bool findProgram(const std::string& name) {
    // A setting of just "" gives an empty program name; without this test a PATH folder plus "/"
    // would pass as executable.
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        // An empty PATH entry stands for the current directory, as shells read it.
        if (::access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::string> reportViewerCommand(std::string_view path) {
    std::vector<std::string> argv = splitCommand(profile().getString("Batch", "ReportViewer", ""));
    // The list is never empty from here on, which lets the callers use front() unchecked.
    if (argv.empty()) argv.push_back("xdg-open");
    argv.emplace_back(path);
    return argv;
}

std::string reportViewerProblem(std::string_view path) {
    const std::vector<std::string> command = reportViewerCommand(path);
    if (findProgram(command.front())) return {};
    return command.front() + " was not found";
}

// A negative status carries a signal number: -11 reads "was ended by signal 11". A viewer without
// a slash keeps its whole name below, as npos + 1 wraps to 0.
std::string reportViewerFailure(std::string_view viewer, int status) {
    if (status == 0) return {};
    // xdg-open's 3 is its "no method available": the desktop has no program for the report.
    const std::string_view name = viewer.substr(viewer.find_last_of('/') + 1);
    if (name == "xdg-open" && status == 3) return "xdg-open found no program for it";
    if (status < 0) return std::string(viewer) + " was ended by signal " + std::to_string(-status);
    return std::string(viewer) + " ended with status " + std::to_string(status);
}

std::string reportFullPath(std::string_view path) {
    std::error_code error;
    // Normalising works on the text alone ("/a/../b" becomes "/b") and resolves no links.
    std::string full = std::filesystem::absolute(std::filesystem::path(path), error).lexically_normal().string();
    return error ? std::string(path) : full;
}

std::string reportNotShownText(std::string_view path, std::string_view why) {
    return "The report was written to " + reportFullPath(path) + ".\nThe report viewer could not be started: " +
           std::string(why) + " (setting \"Batch\"/\"ReportViewer\" names the viewer).";
}

bool launchReportViewer(std::string_view path) {
    const std::vector<std::string> command = reportViewerCommand(path);
    if (!findProgram(command.front())) return false;
    // A shell starts the viewer in the background and ends at once: the program neither waits for
    // the viewer nor keeps a child to reap. The words reach it as "$@", never parsed by the shell.
    std::vector<std::string> words = {"sh", "-c", "\"$@\" </dev/null >/dev/null 2>&1 &", "sh"};
    // These follow the second "sh", which becomes $0, so "$@" starts at the viewer's name.
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // The pointers reach into the strings of `words`, which must not change until the spawn is
    // done.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // This is the shell's status: it tells that the viewer was put in the background, not how the
    // viewer fared.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
