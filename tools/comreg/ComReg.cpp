// kestrum-comreg: registers an in-process COM server library in the registry file, or
// unregisters it with -u (what regsvr32 does on the servers' home platform).
#include "platform/com/ComRegistry.h"
#include "platform/com/ComSupport.h"
#include "platform/DisplayText.h"
#include "platform/MappedFile.h"
#include "platform/Text.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
constexpr const char* kUsage = "usage: kestrum-comreg [-u] <server library>\n";

void say(const std::string& text) {
    const std::string line = "kestrum-comreg: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "-u") == 0)
            unregister = true;
        else
            library = argv[i];
    }
    if (!library) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    const auto path = std::filesystem::absolute(library, ec).string();
    // Names whose bytes are not UTF-8 are quoted readably, as the other tools quote them.
    const std::string shown = platform::displayText(path);
    const std::string registry = platform::displayText(platform::com::registryFilePath());
    // dlopen would wait on a FIFO for a writer: only a regular file is loaded.
    if (const std::string why = platform::whyNotRegularFile(path); !why.empty()) {
        say("cannot load " + shown + ": " + why);
        return 1;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        say("cannot load " + shown + ": " + platform::displayText(::dlerror()));
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
    if (!call) {
        say(shown + " has no " + entry);
        ::dlclose(handle);
        return 1;
    }
    const HRESULT hr = call();
    ::dlclose(handle);
    if (FAILED(hr)) {
        say(platform::cformat("%s failed with 0x%08X (%s) in %s", entry, static_cast<unsigned>(hr),
                              platform::com::hresultMessage(hr).c_str(), registry.c_str()));
        return 1;
    }
    std::printf("%s: %s succeeded (%s)\n", shown.c_str(), entry, registry.c_str());
    return 0;
}
