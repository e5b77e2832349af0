// The library set recognises a Linux search program as a "Nist" library and opens it in its NIST slot.
#include <gtest/gtest.h>

#include <signal.h>

#include "spectra/All_Libraries.h"
#include "spectra/NIST_LIBRARY.h"
#include "spectra/tests/nistprogram/NistProgramFixture.h"

using namespace nist_program_test;

namespace {

TEST(LibraryKinds, TheFirstTwoBytesNameTheKind) {
    // The kind is looked up from raw bytes. Strings with zero bytes inside are built with an
    // explicit length, because a plain literal would stop at the first zero.
    struct Case { std::string bytes; const char* kind; };
    // The ELF literal is split because E is a hex digit and would be read as part of \x7f. The
    // pair FF 5F and FF 5E pins the lower bound of the second byte for "Nist main", and a lone "#"
    // shows that one byte is not enough.
    for (const Case& c : {Case{std::string("\x40\x00\x00\x05", 4), "Kratos"}, Case{std::string("\x02\x32xx", 4), "HP"},
                          Case{"MZ\x90", "Nist"}, Case{"\x7f" "ELF\x02", "Nist"}, Case{"#!/bin/sh\n", "Nist"},
                          Case{"\xff\xf0KNL1\r\n", "Nist main"}, Case{"\xff\x5f", "Nist main"}, Case{"\xff\x5e", ""},
                          Case{"#", ""}, Case{"", ""}, Case{"text", ""}})
        EXPECT_EQ(All_Libraries::KindOfFileStart(c.bytes), c.kind) << c.kind;
}

TEST(LibraryKinds, TheSearchProgramOrAScriptStartingItOpensAsTheNistSlot) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ProgramFolder folder;
    const std::string wrapper = folder.file("nist-search.sh");
    // exec replaces the shell by the program under the same process id, so ending the started
    // process ends the search program and leaves no child behind.
    writeFile(wrapper, "#!/bin/sh\nexec \"" + folder.programPath + "\" \"$@\"\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);

    for (const std::string& program : {folder.programPath, wrapper}) {
        All_Libraries set;
        const auto kind = All_Libraries::SniffKind(program);
        ASSERT_TRUE(kind) << program;
        ASSERT_EQ(*kind, "Nist") << program;
        // CreateLibrary gets just the slot number, so the kind and the path have to be in the set
        // before the call.
        set.kindText = *kind;
        set.paths[2] = program;
        set.CreateLibrary(2);
        EXPECT_EQ(set.nistSlot, 2) << program;
        auto* lib = dynamic_cast<NIST_LIBRARY*>(set.slots[2].get());
        ASSERT_NE(lib, nullptr) << program;

        // The set searches through it.
        searchScan(12, "/data/run.D", "", benzeneLike());
        // The scan is set and the old hits are cleared before the search. Benzene and phenol share
        // masses 51 and 77 with the scan and water shares none, hence 2 hits.
        set.ResetHits();
        set.slots[2]->PreSearch();
        set.SearchSpectrum();
        EXPECT_EQ(set.totalHits, 2) << program;

        // Taking the slot away ends a program still running.
        folder.switches("hang 1\n");
        ASSERT_TRUE(lib->StartSearchProgram());
        // This waits until the program has written its id, so the slot is removed while the
        // program is known to be running.
        const int pid = folder.pid();
        set.RemoveLibrary(2);
        EXPECT_FALSE(alive(pid)) << program;
        // Both resets are for the next round: without them the wrapper's search would hang, and
        // pid() could return the id of the process just ended.
        folder.switches("");
        std::filesystem::remove(folder.file("fake_nist.pid"));
    }
    EXPECT_FALSE(All_Libraries::SniffKind(folder.file("missing")));
    EXPECT_TRUE(ui->messages.empty());
}

TEST(LibraryKinds, TheProfileOpensANistProgramSlot) {
    platform::ScopedMemoryProfile settings;
    platform::ScopedRecordingUi ui;
    ProgramFolder folder;
    // The profile is filled before the set is made, because the constructor is what opens the
    // slots from it.
    settings.get().write("lib4", "lib4", folder.programPath);
    settings.get().write("lib4", "Whichlibrary", "Nist");
    All_Libraries set;
    EXPECT_EQ(set.nistSlot, 4);
    EXPECT_NE(dynamic_cast<NIST_LIBRARY*>(set.slots[4].get()), nullptr);
}

}  // namespace
