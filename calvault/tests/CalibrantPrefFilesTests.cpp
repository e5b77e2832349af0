// Calibrant preference files: where a save goes, what the user's choice does, and the texts of
// a failed load or save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "calvault/CalibrantPrefFiles.h"
#include "mervane/ABString.h"
#include "platform/FileReplace.h"
#include "platform/Ui.h"
#include "outside/tunesets/Preferences.h"
#include "platform/testing/TestSupport.h"

using CALVAULT::LoadCalibrantPrefs;
using CALVAULT::SaveCalibrantPrefs;

namespace {
CalibrantPrefs someLockMasses() {
    CalibrantPrefs prefs;
    prefs.WLockmass({121.050873, 922.009798});
    prefs.WSpanAMU(0.25);
    return prefs;
}

std::string N(const std::wstring& text) { return ABWideToUtf8(text); }

std::string contents(const std::string& path) {
    // Binary mode keeps newline translation out of the byte comparison. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A temporary common application-data folder holding the preferences folder.
struct PrefsHome {
    // Declared first because env and prefs are both built from it; destruction runs backwards, so
    // the folder outlives the environment override.
    kestrum_test::TempDir dir;
    kestrum_test::ScopedEnv env {"KESTRUM_COMMON_APPDATA", dir.str().c_str()};
    std::string prefs = dir.mkdir("Zelmarin/Quorix/Prefs");
};

// The load takes no path, so the path is queued as the answer to its file dialog. The object
// starts at its defaults, which is what a failed load has to return.
CalibrantPrefs loadChosen(const std::string& path, std::wstring& error) {
    platform::ScopedRecordingUi ui;
    ui->files.push_back(path);
    CalibrantPrefs prefs;
    error = LoadCalibrantPrefs(prefs);
    return prefs;
}
}  // namespace

TEST(CalibrantPrefFiles, SavesBaseNameDotLmprefBesideAnAbsolutePathElseInThePreferencesFolder) {
    PrefsHome home;
    EXPECT_EQ(CALVAULT::CalibrantPrefsFolder(), home.dir.str() + "/Zelmarin/Quorix/Prefs/");
    const std::string cal = home.dir.mkdir("cal");
    struct Case {
        std::string given;
        std::string written;
    };
    // A relative name loses its folders and goes to the preferences folder: sub/folder/x.dat
    // becomes x.lmpref there. An absolute one keeps its folder, and a backslash separates folders
    // too, so y behind a backslash still lands in cal as y.lmpref.
    const Case cases[] = {
        {"mysettings.txt", home.prefs + "/mysettings.lmpref"},
        {"sub/folder/x.dat", home.prefs + "/x.lmpref"},
        {"noextension", home.prefs + "/noextension.lmpref"},
        {cal + "/x.dat", cal + "/x.lmpref"},
        {cal + "\\y", cal + "/y.lmpref"},
        {cal + "/z.lmpref", cal + "/z.lmpref"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(N(SaveCalibrantPrefs(someLockMasses(), ABUtf8ToWide(c.given))), "") << c.given;
        std::wstring error;
        // Loading from the expected path proves where the save went: a file written elsewhere
        // would give an error and default values.
        EXPECT_EQ(loadChosen(c.written, error), someLockMasses()) << c.given;
        EXPECT_EQ(N(error), "") << c.given;
    }
}

TEST(CalibrantPrefFiles, TheUsersChoiceAndItsCancellation) {
    PrefsHome home;
    {
        platform::ScopedRecordingUi ui;
        // No file is queued, so the dialog is answered as cancelled. That counts as no error,
        // hence the empty text.
        EXPECT_EQ(SaveCalibrantPrefs(someLockMasses(), L""), L"");
        ASSERT_EQ(ui->fileChoices.size(), 1u);
        const auto& choice = ui->fileChoices[0];
        EXPECT_TRUE(choice.save);
        EXPECT_EQ(choice.filter, "Lockmass pref (*.lmpref)|*.lmpref|");
        EXPECT_EQ(choice.defaultExt, "lmpref");
        EXPECT_EQ(choice.initialDir, home.prefs + "/");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.prefs), {}), 0);

        // Filled beforehand so that a cancelled load can be seen to leave the caller's values
        // alone.
        CalibrantPrefs prefs = someLockMasses();
        EXPECT_EQ(LoadCalibrantPrefs(prefs), L"");
        EXPECT_EQ(prefs, someLockMasses());
        EXPECT_FALSE(ui->fileChoices.back().save);
    }
    platform::ScopedRecordingUi ui;
    // The chosen path also gets its last extension replaced: chosen.anything is saved as
    // chosen.lmpref in the same folder.
    ui->files.push_back(home.dir.file("chosen.anything"));
    EXPECT_EQ(SaveCalibrantPrefs(someLockMasses(), L""), L"");
    std::wstring error;
    EXPECT_EQ(loadChosen(home.dir.file("chosen.lmpref"), error), someLockMasses());
}

TEST(CalibrantPrefFiles, FailuresNameTheFileAndTheReason) {
    PrefsHome home;
    const std::string missingFolder = home.dir.file("missing/x.lmpref");
    const std::string saveError = N(SaveCalibrantPrefs(someLockMasses(), ABUtf8ToWide(missingFolder)));
    EXPECT_TRUE(saveError.starts_with("Error saving " + missingFolder + ". cannot create a file in ")) << saveError;

    // A relative path into a preferences folder that does not exist.
    kestrum_test::TempDir bare;
    // Hides the override held by home until the test ends. The files used further down have
    // absolute paths, so they are not affected.
    kestrum_test::ScopedEnv env("KESTRUM_COMMON_APPDATA", bare.str().c_str());
    EXPECT_TRUE(N(SaveCalibrantPrefs(someLockMasses(), L"x.lmpref")).starts_with("Error saving x.lmpref. "));

    const std::string whole = home.dir.file("whole.lmpref");
    ASSERT_EQ(SaveCalibrantPrefs(someLockMasses(), ABUtf8ToWide(whole)), L"");
    const std::string bytes = contents(whole);
    // The loop stops short of the full length because the whole file loads. It starts at 0, so an
    // empty file must fail as well.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::string cut = home.dir.write("cut.lmpref", bytes.substr(0, n));
        std::wstring error;
        EXPECT_EQ(loadChosen(cut, error), CalibrantPrefs {}) << n;
        EXPECT_TRUE(N(error).starts_with("Error loading pref " + cut + ". ")) << n << ": " << N(error);
    }
    std::wstring error;
    loadChosen(home.dir.file("absent.lmpref"), error);
    EXPECT_TRUE(N(error).starts_with("Error loading pref " + home.dir.file("absent.lmpref") + ". ")) << N(error);
}

TEST(CalibrantPrefFiles, ASaveThatFailsBeforeItsRenameKeepsTheOldFile) {
    PrefsHome home;
    const std::string path = home.dir.file("keep.lmpref");
    CalibrantPrefs old;
    old.WLockmass({50.0});
    ASSERT_EQ(SaveCalibrantPrefs(old, ABUtf8ToWide(path)), L"");
    const std::string before = contents(path);
    {
        // Runs when the new content is about to replace the old file; the exception's text becomes
        // the reason in the message.
        platform::ScopedBeforeReplace failing([](const std::string&) { throw std::runtime_error("disk full"); });
        EXPECT_EQ(N(SaveCalibrantPrefs(someLockMasses(), ABUtf8ToWide(path))), "Error saving " + path + ". disk full");
    }
    EXPECT_EQ(contents(path), before);
    std::wstring error;
    EXPECT_EQ(loadChosen(path, error), old);
}
