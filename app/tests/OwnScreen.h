#pragma once
// A window test program whose tests need a screen of a given size, or a window manager or a Wayland
// compositor on it (kestrum_test SCREEN, WINDOW_MANAGER and WAYLAND), runs itself on such a screen when it is started on
// another one, as by hand under a larger display: it starts again through tools/with-display.sh
// before its main runs, with its own arguments. Under ctest it runs there already (one that ctest
// runs on several desktops, KESTRUM_TEST_ANY_DESKTOP, on whichever it was given).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrum_test {

#if defined(KESTRUM_TEST_SCREEN) && defined(KESTRUM_WITH_DISPLAY)
inline const bool kOnOwnScreen = [] {
    const char* shown = std::getenv("KESTRUM_TEST_DISPLAY");  // set by tools/with-display.sh
    if (shown && std::strcmp(shown, KESTRUM_TEST_SCREEN) == 0) return true;
#ifdef KESTRUM_TEST_ANY_DESKTOP
    // A program ctest runs on several desktops runs on the one it was given.
    if (shown) return true;
#endif
    const std::string wanted = KESTRUM_TEST_SCREEN;  // "1366x768", "1366x768 openbox" or "1366x768 weston"
    std::vector<std::string> args{KESTRUM_WITH_DISPLAY, "--screen", wanted.substr(0, wanted.find(' '))};
    if (wanted.ends_with(" openbox")) args.emplace_back("--window-manager");
    if (wanted.ends_with(" weston")) args.emplace_back("--wayland");
    // This program and its own arguments, as it was started.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> own;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = line.find('\0', at);
        own.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (own.empty() || n <= 0) return false;
    own[0] = std::string(exe, static_cast<std::size_t>(n));
    args.insert(args.end(), own.begin(), own.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return false;  // not started again: the tests say what the screen lacks
}();
#endif

}  // namespace kestrum_test
