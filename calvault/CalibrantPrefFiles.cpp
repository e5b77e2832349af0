/*
 * Moves calibrant preferences between an object and a ".lmpref" file, asking the user for the file
 * when loading or when no path is given. Both directions go through CalibrantPrefs::Serialize on
 * an archive opened for loading or storing. Results are texts, and an empty one stands for success
 * as well as for a cancelled choice, so a caller cannot tell the two apart.
 */
#include "calvault/CalibrantPrefFiles.h"

#include <optional>
#include <stdexcept>

#include "calvault/CalvaultStrings.h"
#include "mervane/ABString.h"
#include "platform/Archive.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "outside/tunesets/Preferences.h"

namespace CALVAULT {
namespace {
// Limits the exception's part of the message alone; the prefix and the path are added outside it.
constexpr std::size_t kMaxReason = 255;

std::optional<std::string> choose(bool save) {
    platform::FileChoice choice;
    choice.save = save;
    choice.filter = "Lockmass pref (*.lmpref)|*.lmpref|";
    choice.defaultExt = "lmpref";
    choice.initialDir = CalibrantPrefsFolder();
    return platform::ui().chooseFile(choice);
}

/// The exception's own message, at most 255 characters.
std::wstring reason(const std::exception& e) { return WhatText(e.what()).substr(0, kMaxReason); }

/// Where a ".lmpref" file for `path` goes: an absolute path keeps its folder, a relative one
/// goes to the preferences folder; the extension is always ".lmpref".
std::string lmprefPath(const std::string& native) {
    const std::string base = platform::replaceExtension(platform::lastComponent(native), "");
    // Without this check a path that names no file would be saved as a bare ".lmpref".
    if (base.empty()) throw std::runtime_error("the path names no file");
    const bool absolute = !native.empty() && native.front() == '/';
    const std::string folder = absolute ? platform::parentPath(native) : CalibrantPrefsFolder();
    // "/a/b.txt" becomes "/a/b.lmpref", while "sub/b.txt" loses its folder and becomes "b.lmpref"
    // in the preferences folder. An empty parent means the file sits directly under the root.
    return platform::joinPath(folder.empty() ? "/" : folder, base + ".lmpref");
}
}  // namespace

std::string CalibrantPrefsFolder() { return platform::joinPath(platform::CommonAppDataDir(), "Zelmarin/Quorix/Prefs/"); }

std::wstring LoadCalibrantPrefs(CalibrantPrefs& prefs) {
    const auto chosen = choose(false);
    if (!chosen) return {};
    try {
        platform::Archive archive = platform::Archive::LoadingFromFile(*chosen);
        prefs.Serialize(archive);
        archive.Close();
        return {};
    } catch (const std::exception& e) {
        return L"Error loading pref " + ABUtf8ToWide(*chosen) + L". " + reason(e);
    }
}

std::wstring SaveCalibrantPrefs(const CalibrantPrefs& prefs, const std::wstring& path) {
    std::wstring given = path;
    if (given.empty()) {
        const auto chosen = choose(true);
        if (!chosen) return {};
        // A chosen path takes the same route as a given one, so its extension is normalised too.
        given = ABUtf8ToWide(*chosen);
    }
    try {
        const std::string target = lmprefPath(ABNativePath(given));
        platform::Archive archive = platform::Archive::Storing();
        CalibrantPrefs copy = prefs;  // storing leaves the object as it is; the call is not const
        copy.Serialize(archive);
        // The archive is complete before the target is replaced, so a failure in Serialize leaves
        // the old file alone.
        platform::replaceFileContents(target, std::span<const std::uint8_t>(archive.Bytes()));
        return {};
    } catch (const std::exception& e) {
        return L"Error saving " + given + L". " + reason(e);
    }
}

}  // namespace CALVAULT
