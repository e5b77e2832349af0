/*
 * Checks RawDataFile without a reader and with one installed by ScopedLegacyReader, and the range
 * checks of MethodRecordObj. The reader tests depend on the installation being scoped: what one
 * test installs must be gone before another expects a refusal.
 */
#include <gtest/gtest.h>

#include "outside/scanbank2/Scanbank2.h"
#include "outside/scanbank2/testing/LegacyFixture.h"

using namespace scanbank2_testing;

TEST(RawDataFile, RefusesEveryFileWhileNoReaderIsInstalled) {
    RawDataFile file;
    EXPECT_FALSE(file.Open(L"/data/run.TOFdata"));
    std::wstring text;
    EXPECT_EQ(file.GetLastError(&text), RawDataFile::ERR_FAILED);
    EXPECT_EQ(text, L"Legacy TOF data files cannot be read: no legacy reader is available in this build.");
    EXPECT_EQ(file.QFileName(), L"");
    int count = 0;
    EXPECT_FALSE(file.QNTunes(count));
    // Closing succeeds though nothing was opened, and may be repeated.
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());
    SimpleTune tune;
    EXPECT_FALSE(CalDataFile::LoadExternalCalibration(L"/data/run.tofcal", tune));
}

TEST(RawDataFile, OpensThroughAnInstalledReaderAndForgetsItWhenItEnds) {
    auto fixture = std::make_shared<LegacyFixture>();
    fixture->tunes.resize(3);
    {
        ScopedLegacyReader installed(fixture);
        RawDataFile file;
        // An assertion that ends the test, since the later checks need an open file.
        ASSERT_TRUE(file.Open(L"/data/run.TOFdata"));
        EXPECT_EQ(file.QFileName(), L"/data/run.TOFdata");
        int count = 0;
        EXPECT_TRUE(file.QNTunes(count));
        EXPECT_EQ(count, 3);
        // Set after opening, yet it takes effect, because the reader shares the fixture instead of
        // copying it.
        fixture->failingCall = "Close";
        EXPECT_FALSE(file.Close());
        std::wstring text;
        file.GetLastError(&text);
        EXPECT_EQ(text, L"synthetic legacy failure");
        // A failed close keeps the file name, and the second close below succeeds once the failure
        // is lifted.
        EXPECT_EQ(file.QFileName(), L"/data/run.TOFdata");
        fixture->failingCall.clear();
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(file.QFileName(), L"");
    }
    // The scope has ended, so a new file meets the earlier factory again and is refused.
    RawDataFile file;
    EXPECT_FALSE(file.Open(L"/data/run.TOFdata"));
}

TEST(MethodRecordObj, RefusesASequenceItDoesNotHold) {
    MethodRecordObj record;
    record.AddSequence(LegacySequence {});
    std::int16_t id = 0, tunes = 0, loops = 0;
    // Starts at a value other than the expected one, so the comparison below shows that
    // GetSequence wrote it.
    COMPRESS_METHOD compress = _4ByteBin;
    bool save = false;
    EXPECT_NO_THROW(record.GetSequence(0, id, tunes, loops, compress, save));
    EXPECT_EQ(compress, _8ByteBin);
    // One sequence was added, so index 1 is the first one beyond the end.
    EXPECT_THROW(record.GetSequence(1, id, tunes, loops, compress, save), std::out_of_range);
    DWORDArray ids, counts;
    EXPECT_THROW(record.GetSequenceTunes(-1, ids, counts), std::out_of_range);
}
