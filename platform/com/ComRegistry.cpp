/*
 * Keeps COM class and type library registrations in one text file, with key paths as sections and
 * named values under them. The functions that register and unregister hand a lambda to a shared
 * helper, which locks, parses the file, lets the lambda edit the parsed map and writes the whole
 * text back. Lookups take no lock and parse the file afresh on each call, so they see what other
 * processes have registered since. Write failures come back as SELFREG codes, while a failed
 * lookup gives an empty optional.
 */
#include "platform/com/ComRegistry.h"

#include "platform/FileReplace.h"
#include "platform/IniText.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace platform::com {

namespace {

// The registry's keys; none for a file that is not there, nullopt for one that cannot be read,
// which is then never written over.
std::optional<ProfileData> loadFile(const std::string& path) {
    std::error_code ec;
    // An error from exists() (a folder that may not be searched, say) is not taken for a missing
    // file: it falls through to the next test and ends as nullopt.
    if (!std::filesystem::exists(path, ec) && !ec) return ProfileData{};
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return IniText::parse(ss.str());
}

// Read, change and rewrite the file under an exclusive lock on a companion lock file, so two
// libraries registering at once (two test programs, two installers) never lose each other's keys.
// The new text replaces the old whole (platform/FileReplace), so readers never see half a file and
// a failed write leaves the old one.
template <class Change>
bool rewrite(Change change) {
    const std::string path = registryFilePath();
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code is not examined: if the folder could not be made, opening the lock file below
    // fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The lock file is never replaced or deleted here, so every writer locks the same file even
    // though the registry file itself is swapped for a new one.
    const std::string lockPath = path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) return false;
    bool ok = false;
    if (::flock(lockFd, LOCK_EX) == 0) {
        // Loaded only once the lock is held, so the change applies to what the previous writer
        // left.
        if (std::optional<ProfileData> data = loadFile(path)) {
            change(*data);
            const std::string text = IniText::format(*data);
            try {
                replaceFileContents(path, std::span<const char>(text.data(), text.size()));
                ok = true;
            } catch (const std::exception&) {
                ok = false;   // the caller answers SELFREG_E_CLASS, as for a file it cannot read
            }
        }
        ::flock(lockFd, LOCK_UN);
    }
    ::close(lockFd);
    return ok;
}

std::string clsidKey(const CLSID& clsid) { return "CLSID\\" + guidToString(clsid); }

// Removes a key and every key below it.
void removeTree(ProfileData& data, const std::string& key) {
    // The trailing backslash spares siblings that merely begin alike: removing "Lib.Obj" takes
    // "Lib.Obj\CLSID" but leaves "Lib.Obj.1".
    const std::string below = key + "\\";
    for (auto it = data.begin(); it != data.end();) {
        if (it->first == key || it->first.compare(0, below.size(), below) == 0)
            it = data.erase(it);
        else
            ++it;
    }
}

}  // namespace

std::string registryFilePath() {
    // The variable names the file itself, not a folder; set but empty, it counts as unset.
    if (const char* p = std::getenv("KESTRUM_COM_REGISTRY"); p && *p) return p;
    // Beside the settings, found as they are.
    const std::string config = userFolder("XDG_CONFIG_HOME", ".config");
    return joinPath(config.empty() ? "." : config, "kestrum/com-registry.ini");
}

HRESULT registerServer(const ServerRegistration& s) {
    const std::string clsid = guidToString(s.clsid);
    const bool ok = rewrite([&](ProfileData& d) {
        const std::string key = clsidKey(s.clsid);
        // Clears what an earlier registration left, such as a TypeLib key that this one no longer
        // sets.
        removeTree(d, key);
        d[key]["@"] = s.description;
        d[key + "\\InprocServer32"]["@"] = s.modulePath;
        d[key + "\\InprocServer32"]["ThreadingModel"] = s.threadingModel;
        // Indexing alone creates the key, with no values.
        d[key + "\\Programmable"];
        if (!s.progId.empty()) d[key + "\\ProgID"]["@"] = s.progId;
        if (!s.versionIndependentProgId.empty())
            d[key + "\\VersionIndependentProgID"]["@"] = s.versionIndependentProgId;
        if (s.typeLib) d[key + "\\TypeLib"]["@"] = guidToString(*s.typeLib);
        // The way back from name to class: the ProgID's own key leads to the CLSID.
        if (!s.progId.empty()) {
            d[s.progId]["@"] = s.description;
            d[s.progId + "\\CLSID"]["@"] = clsid;
        }
        if (!s.versionIndependentProgId.empty()) {
            d[s.versionIndependentProgId]["@"] = s.description;
            d[s.versionIndependentProgId + "\\CLSID"]["@"] = clsid;
            if (!s.progId.empty()) d[s.versionIndependentProgId + "\\CurVer"]["@"] = s.progId;
        }
    });
    return ok ? S_OK : SELFREG_E_CLASS;
}

// Keys that are not there are no error: S_OK means that the file was rewritten.
HRESULT unregisterServer(const CLSID& clsid, std::string_view progId, std::string_view viProgId) {
    const bool ok = rewrite([&](ProfileData& d) {
        removeTree(d, clsidKey(clsid));
        if (!progId.empty()) removeTree(d, std::string(progId));
        if (!viProgId.empty()) removeTree(d, std::string(viProgId));
    });
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT registerTypeLib(const GUID& libid, std::string_view version, std::string_view helpString,
                        std::string_view modulePath) {
    const bool ok = rewrite([&](ProfileData& d) {
        const std::string key = "TypeLib\\" + guidToString(libid) + "\\" + std::string(version);
        // Only this version is replaced; other versions of the same library stay.
        removeTree(d, key);
        d[key]["@"] = std::string(helpString);
        d[key + "\\0\\linux64"]["@"] = std::string(modulePath);
    });
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT unregisterTypeLib(const GUID& libid, std::string_view version) {
    const bool ok = rewrite([&](ProfileData& d) {
        const std::string lib = "TypeLib\\" + guidToString(libid);
        removeTree(d, lib + "\\" + std::string(version));
        const std::string below = lib + "\\";
        // The library's own key goes only with its last version. It lacks the trailing backslash,
        // so it does not count itself as one.
        const bool others = std::any_of(d.begin(), d.end(), [&](const auto& e) {
            return e.first.compare(0, below.size(), below) == 0;
        });
        if (!others) d.erase(lib);
    });
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

std::optional<std::string> registryValue(std::string_view keyPath, std::string_view name) {
    // An unreadable file looks the same as an empty one here: the caller gets nullopt.
    const ProfileData data = loadFile(registryFilePath()).value_or(ProfileData{});
    // Key paths compare without regard to letter case, as the registry's do.
    for (const auto& [key, values] : data) {
        // Equal lengths also keep keyPath[i] in range below.
        if (key.size() != keyPath.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) ==
                   std::tolower(static_cast<unsigned char>(keyPath[i]));
        if (!same) continue;
        const auto v = values.find(std::string(name));
        // A matching key without this value does not end the search.
        if (v != values.end()) return v->second;
    }
    return std::nullopt;
}

std::optional<std::string> inprocServerPath(const CLSID& clsid) {
    return registryValue(clsidKey(clsid) + "\\InprocServer32");
}

// Finds the loaded library that contains the address, or gives an empty string if there is none.
// The loader may know the library by a relative or linked name, so the path is made canonical
// where possible; otherwise the loader's name is returned as it is.
std::string modulePathOf(const void* addressInModule) {
    Dl_info info{};
    if (!::dladdr(addressInModule, &info) || !info.dli_fname) return {};
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : canonical.string();
}

}  // namespace platform::com
