#pragma once
// What the library dialogs' tests share: a temporary folder with libraries built from entries,
// a scripted profile and user, and library kinds that stand in for ones this machine cannot open.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Profile.h"
#include "platform/Ui.h"
#include "nistsearch/ScriptedNistEngine.h"
#include "platform/testing/TestSupport.h"
#include "spectra/All_Libraries.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"
#include "spectra/testing/KratosLibraryBuilder.h"

namespace library_testing {

/// A library that opens anything and holds `entries` entries (a NIST kind in these tests).
class StubLibrary : public HP_LIBRARY {
public:
    explicit StubLibrary(int entries) : HP_LIBRARY("Nill") {
        errorFlag = 0;
        entryCount = entries;
    }
};

/// Puts the set's kind table back as it was when the test ends.
class ScopedKinds {
public:
    ScopedKinds() : m_saved(All_Libraries::Kinds()) {}
    ~ScopedKinds() { All_Libraries::Kinds() = m_saved; }
    ScopedKinds(const ScopedKinds&) = delete;
    ScopedKinds& operator=(const ScopedKinds&) = delete;
private:
    std::map<std::string, All_Libraries::Creator> m_saved;
};

/// The folders of a NIST main library `root`/mainlib and its replicate library `root`/replib under
/// `dir`, with the entry counts the engine gives them; the path of the main library's file.
inline std::string nistFolders(const kestrum_test::TempDir& dir, ScriptedNistEngine& engine, const std::string& root,
                               int mainEntries, int replicateEntries) {
    const std::string folder = dir.mkdir(root);
    dir.mkdir(root + "/mainlib");
    dir.mkdir(root + "/replib");
    engine.entryCounts[folder + "/mainlib/"] = mainEntries;
    engine.entryCounts[folder + "/replib/"] = replicateEntries;
    return folder + "/mainlib/NIST.DB";
}

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetSearchRecords(); }

    /// A ChemStation library folder of `count` generated entries (or the given ones) under the temporary folder.
    std::string chemStation(const std::string& folder, int count, std::uint32_t seed = 7) {
        spectra_testing::ChemStationLibraryBuilder b;
        for (const auto& e : spectra_testing::ChemStationLibraryBuilder::generate(count, seed)) b.add(e);
        return chemStation(folder, b);
    }
    std::string chemStation(const std::string& folder, const spectra_testing::ChemStationLibraryBuilder& b) {
        const std::string path = dir.file(folder);
        b.build().writeTo(path);
        return path;
    }
    /// A Kratos library of generated entries; the path of its .l1 file.
    std::string kratos(const std::string& folder, int count) {
        spectra_testing::KratosLibraryBuilder b;
        for (const auto& e : spectra_testing::KratosLibraryBuilder::generate(count, 11)) b.add(e);
        return b.build().writeTo(dir.file(folder));
    }
    /// Opens a library of `kind` at `path` in `slot` of the set, as the profile would.
    void open(All_Libraries& set, int slot, const std::string& kind, const std::string& path) {
        set.kindText = kind;
        set.paths[slot] = path;
        set.CreateLibrary(slot);
        ASSERT_NE(set.slots[slot], nullptr) << path;
        set.totalEntries += set.slots[slot]->entryCount;
        set.MakeShortNames();
    }

    kestrum_test::TempDir dir;
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ScopedKinds kinds;
};

}  // namespace library_testing
