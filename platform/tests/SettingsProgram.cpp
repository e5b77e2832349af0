// Another program on one settings file, as a user's second window of the program is: it holds an
// IniProfile of the file named by its argument and does what it is told on its standard input, one
// command a line, answering each with a line on its standard output (platform/testing/
// SettingsProgram.h lists the commands). Messages the settings say are recorded, not shown.
#include "platform/FileReplace.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/FileSizeLimit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) return f;
        at = tab + 1;
    }
}

// A message on one line: its own line ends as "\n".
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// The messages said, parted by " | ".
std::string said(const platform::RecordingUi& ui) {
    std::string out;
    for (const auto& m : ui.messages) {
        if (!out.empty()) out += " | ";
        out += oneLine(m.text);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: settings_program SETTINGS-FILE [LOCK-FOLDER [no-exchange]]\n";
        return 2;
    }
    const std::string path = argv[1];
    // A lock of its own, which no other program sees, as on a second mount of a network file system,
    // which may also exchange no files.
    std::optional<platform::ScopedSettingsLockFolder> ownLock;
    std::optional<platform::ScopedNoExchange> renameOnly;
    if (argc >= 3) ownLock.emplace(argv[2]);
    if (argc == 4) renameOnly.emplace();
    platform::ScopedRecordingUi ui;
    std::optional<platform::IniProfile> profile;
    std::optional<kestrum_test::ScopedFileSizeLimit> full;
    int lock = -1;
    // Started, it answers "started" once it read the settings (the lock held elsewhere waits first).
    profile.emplace(path);
    std::cout << "started" << std::endl;
    auto& p = *profile;
    for (std::string line; std::getline(std::cin, line) && !line.empty();) {
        const std::vector<std::string> f = fields(line);
        const auto saved = [&] { return p.unsaved() ? "owed" : "saved"; };
        std::string reply = "?";
        if (f[0] == "r" && (f.size() == 3 || f.size() == 4)) {
            reply = p.getString(f[1], f[2], f.size() == 4 ? f[3] : "<absent>");
        } else if (f[0] == "has" && f.size() == 3) {
            reply = p.read(f[1], f[2]) ? "present" : "absent";
        } else if (f[0] == "w" && f.size() == 4) {
            p.write(f[1], f[2], f[3]);
            reply = saved();
        } else if (f[0] == "own" && f.size() == 4) {
            p.writeOwn(f[1], f[2], f[3]);
            reply = saved();
        } else if (f[0] == "d" && f.size() == 3) {
            p.remove(f[1], f[2]);
            reply = saved();
        } else if (f[0] == "many" && f.size() == 4) {
            for (int i = 0; i < std::stoi(f[3]); ++i) p.writeInt(f[1], f[2] + std::to_string(i), i);
            reply = saved();
        } else if (f[0] == "count" && f.size() == 4) {
            for (int i = 0; i < std::stoi(f[3]); ++i)
                // Kept, while the lock is held elsewhere, to be made again at the write that saves it.
                p.updateSection(f[1], [key = f[2]](platform::SectionKeys& keys) {
                    const auto k = keys.find(key);
                    keys[key] = std::to_string((k == keys.end() ? 0 : std::stoi(k->second)) + 1);
                });
            reply = saved();
        } else if (f[0] == "full") {
            full.emplace(8);
            reply = "full";
        } else if (f[0] == "room") {
            full.reset();
            reply = "room";
        } else if (f[0] == "lock") {
            // As a process that is not the program would hold it: never removed, let go at "unlock".
            lock = ::open((path + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
            reply = lock >= 0 && ::flock(lock, LOCK_EX) == 0 ? "locked" : "not locked";
        } else if (f[0] == "unlock") {
            if (lock >= 0) ::close(lock);
            lock = -1;
            reply = "unlocked";
        } else if (f[0] == "ending") {
            p.programEnds();
            reply = "ending";
        } else if (f[0] == "end") {
            const std::string unsaved = p.saveAtEnd();
            reply = unsaved.empty() ? saved() : oneLine(unsaved);
        } else if (f[0] == "said") {
            reply = said(ui.get());
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
