#pragma once
// The lock-mass calibrant preferences in ".lmpref" files, chosen by the user through the
// platform's file choice (open-style to load, save-style to save), starting in the preferences
// folder: platform::CommonAppDataDir() + "/Zelmarin/Quorix/Prefs/". A file holds exactly what
// CalibrantPrefs stores through the archive.
#include <string>

#include "calvault/Export.h"

class CalibrantPrefs;

namespace CALVAULT {

/// The preferences folder, with its trailing separator; not created.
CALVAULT_API std::string CalibrantPrefsFolder();

/// Loads `prefs` from a file the user chooses. Empty on success and when the user cancels
/// (`prefs` unchanged); else "Error loading pref <path>. <reason>".
CALVAULT_API std::wstring LoadCalibrantPrefs(CalibrantPrefs& prefs);
/// Saves `prefs` as base name + ".lmpref": beside an absolute `path`, in the preferences folder
/// for a relative one; an empty path asks the user (cancel: nothing written, empty answer). The
/// file is replaced through a temporary file, so a failed save keeps the old one. Empty on
/// success; else "Error saving <path>. <reason>".
CALVAULT_API std::wstring SaveCalibrantPrefs(const CalibrantPrefs& prefs, const std::wstring& path);

}  // namespace CALVAULT
