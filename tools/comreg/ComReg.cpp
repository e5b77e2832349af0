// kestrum-comreg: registers an in-process COM server library in the registry file, or
// unregisters it with -u (what regsvr32 does on the servers' home platform).
#include "platform/com/ComRegistry.h"
#include "platform/com/ComSupport.h"
#include "platform/MappedFile.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
constexpr const char* kUsage = "usage: kestrum-comreg [-u] <server library>\n";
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
    // dlopen would wait on a FIFO for a writer: only a regular file is loaded.
    if (const std::string why = platform::whyNotRegularFile(path); !why.empty()) {
        std::fprintf(stderr, "kestrum-comreg: cannot load %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "kestrum-comreg: cannot load %s: %s\n", path.c_str(), ::dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
    if (!call) {
        std::fprintf(stderr, "kestrum-comreg: %s has no %s\n", path.c_str(), entry);
        ::dlclose(handle);
        return 1;
    }
    const HRESULT hr = call();
    ::dlclose(handle);
    if (FAILED(hr)) {
        std::fprintf(stderr, "kestrum-comreg: %s failed with 0x%08X (%s) in %s\n", entry, static_cast<unsigned>(hr),
                     platform::com::hresultMessage(hr).c_str(), platform::com::registryFilePath().c_str());
        return 1;
    }
    std::printf("%s: %s succeeded (%s)\n", path.c_str(), entry, platform::com::registryFilePath().c_str());
    return 0;
}
