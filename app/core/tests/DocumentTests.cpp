/*
 * Drives a CKestrum32Doc through opening, reading, stepping, subtracting and averaging, and checks
 * what its spectrum, its readers, the host and the user are left with. Tests of scan handling pass
 * a FakeReader straight to the document through the fixture's open, while tests of opening write
 * real files to a temporary folder and go through OnOpenDocument, so that file identification and
 * the readers run too. Messages land in the recording UI, where their text and number can be
 * checked. Display settings and library hits are globals that outlive a document, so tests that
 * depend on them set them first.
 */
#include <gtest/gtest.h>

#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/DocumentFixture.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/Base64.h"
#include "platform/testing/SpecialFiles.h"
#include "platform/testing/TestSupport.h"
#include "readers/IdentifyMassSpecFile.h"
#include "readers/tests/ChemStationFixture.h"
#include "readers/tests/MassLynxFixture.h"

namespace {

using DocumentTest = DocumentFixture;

}  // namespace

TEST_F(DocumentTest, OpeningTakesTheFullRangeFromTheTic) {
    // Scan s of simpleRun holds s x 10, s x 20 and s x 30, in all s x 60. The lowest total is
    // therefore scan 1's 60 and the highest scan 5's 300.
    auto doc = open(simpleRun(5));
    EXPECT_EQ(doc->LastScan(), 5);
    EXPECT_EQ(doc->FirstScan(), 0);
    EXPECT_DOUBLE_EQ(doc->TopIntensity(), 300.0);      // scan 5: 50 + 100 + 150
    EXPECT_DOUBLE_EQ(doc->FullTopIntensity(), 300.0);
    EXPECT_EQ(doc->BottomIntensity(), 60u);
    EXPECT_EQ(doc->FullBottomIntensity(), 60u);
    // The reader's 0 means that no scan has been read yet, while the document already stands on
    // scan 1, the one ReadCurrentScan would read.
    EXPECT_EQ(doc->Reader()->CurrentScan, 0);
    EXPECT_EQ(doc->Readers().size(), 1u);
    EXPECT_EQ(doc->Title(), "fake.ms");
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 0);  // four scans or more: no spectrum until one is picked
    EXPECT_EQ(doc->CurrentScan(), 1);
}

TEST_F(DocumentTest, ASpectrumFileShowsItsFirstScanAtOnce) {
    // SpecGlobals is shared by all documents of the process. Without this reset an earlier test
    // could leave it marked as loaded, and the checks on the first load would prove nothing.
    SpecGlobals.loaded = 0;
    SpecGlobals.screenLabelFont.reset();
    auto doc = open(simpleRun(3));
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 3);
    EXPECT_EQ(doc->Reader()->CurrentScan, 1);
    EXPECT_DOUBLE_EQ(doc->Spectrum()->MaxAbundance, 30.0);
    EXPECT_EQ(SpecGlobals.loaded, 1);
    ASSERT_NE(SpecGlobals.screenLabelFont, nullptr);
    // Only the address is kept, to be compared after the second open: a reload would have put
    // another font object in its place.
    const LogFont* fontOfFirstLoad = SpecGlobals.screenLabelFont.get();
    auto second = open(simpleRun(2));
    EXPECT_EQ(SpecGlobals.screenLabelFont.get(), fontOfFirstLoad);  // not loaded again
}

TEST_F(DocumentTest, DisplaySettingsAreLoadedOnlyByTheFirstDocument) {
    // Makes the next open the first one as far as the settings are concerned, whatever tests ran
    // before.
    ChromGlobals.SettingsLoaded = 0;
    auto first = open(simpleRun(5));
    EXPECT_EQ(ChromGlobals.SettingsLoaded, 1);
    ASSERT_NE(ChromGlobals.HeaderFont, nullptr);
    EXPECT_EQ(ChromGlobals.HeaderFont, ChromGlobals.ScreenHeaderFont.get());
    ChromGlobals.NoSecondsRT = true;
    profile.get().writeInt("Chromat Globals", "No Seconds RT", 0);
    auto second = open(simpleRun(5));
    EXPECT_TRUE(ChromGlobals.NoSecondsRT);
}

TEST_F(DocumentTest, ReadingAScanWidensTheMassRangeAndAppliesDisplayMasses) {
    auto doc = open(simpleRun(5));
    // ReadScan returns 0 on success and 1 on failure, so its result must not be tested as a truth
    // value.
    ASSERT_EQ(doc->ReadScan(2), 0);
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 3);
    // The range reaches 5 beyond the outer peaks: 52 + 5 = 57 above and 50 - 5 = 45 below.
    EXPECT_FLOAT_EQ(doc->Spectrum()->UpperMass, 57.0f);
    EXPECT_FLOAT_EQ(doc->Spectrum()->LowerMass, 45.0f);
    EXPECT_EQ(doc->Spectrum()->UpperBin, 57u);
    EXPECT_EQ(doc->Spectrum()->LowerBin, 45u);
    EXPECT_DOUBLE_EQ(doc->ScanTotalIntensity(), 120.0);
    EXPECT_EQ(doc->Spectrum()->Seconds, 2);
    SpectrumPropertiesData limits = doc->SpectrumProperties();
    limits.highMassEnabled = 1;
    limits.highMass = "120.5";
    doc->OnSpectrumOptions(limits);
    // The scan is read again before the limit is checked, since a read works out the mass range
    // afresh and must then put the user's limit in place of the computed end.
    doc->ReadCurrentScan();
    EXPECT_FLOAT_EQ(doc->Spectrum()->UpperMass, 120.5f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 120.5f);
    // The display limit moves only the mass end. The bin end still follows the peaks, so the two
    // may differ after a limit is set.
    EXPECT_EQ(doc->Spectrum()->UpperBin, 57u);
}

TEST_F(DocumentTest, LowMassBelowFiveKeepsItsBinAtZero) {
    auto doc = open({scanOf(0, {{2.0f, 5.0}, {3.0f, 6.0}}), scanOf(1, {}), scanOf(2, {}), scanOf(3, {})});
    doc->ReadCurrentScan();
    // 2 - 5 = -3 is kept as a mass, but bins are unsigned indexes and start at 0, so the bin end
    // is held there. Converting -3 straight to an unsigned bin would give no usable index.
    EXPECT_FLOAT_EQ(doc->Spectrum()->LowerMass, -3.0f);
    EXPECT_EQ(doc->Spectrum()->LowerBin, 0u);
}

TEST_F(DocumentTest, AScanWithoutPeaksHasNoMaximum) {
    auto doc = open({scanOf(0, {{50.0f, 5.0}}), scanOf(1000, {}), scanOf(2000, {}), scanOf(3000, {})});
    // Scan 1 is read first so that the spectrum holds a maximum of 5. The empty scan 2 must clear
    // it and not leave the earlier scan's value standing.
    doc->ReadScan(1);
    doc->ReadScan(2);
    EXPECT_EQ(doc->Spectrum()->NumPeaks, 0);
    EXPECT_DOUBLE_EQ(doc->Spectrum()->MaxAbundance, 0.0);
}

TEST_F(DocumentTest, AnImpossiblePeakCountRunsOutOfMemoryCleanly) {
    auto scans = simpleRun(5);
    // Index 1 is scan 2. It announces 20,000,000 peaks but holds three, so the failure comes from
    // making room for the announced number, before the real peaks matter.
    scans[1].announced = 20'000'000;
    auto doc = open(scans);
    EXPECT_EQ(doc->ReadScan(2), 1);
    // After the failure the spectrum has no room at all, so nothing may be written to its peaks
    // until a later read makes room again.
    EXPECT_EQ(doc->Spectrum()->Capacity(), 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, " Low memory");
    EXPECT_EQ(ui->messages[0].caption, "Mem error");
}

struct StepCase {
    const char* name;
    int from;
    // The step as StepSpectrum takes it: 1 for the next scan and 2 for the previous one. Kinds 3
    // and 4 move through library hits instead.
    int kind;
    int to;
};
class StepSpectrum : public DocumentTest, public ::testing::WithParamInterface<StepCase> {};
TEST_P(StepSpectrum, MovesWithinTheRun) {
    auto doc = open(simpleRun(5));
    doc->ReadScan(GetParam().from);
    doc->StepSpectrum(GetParam().kind);
    EXPECT_EQ(doc->CurrentScan(), GetParam().to);
    EXPECT_EQ(doc->Reader()->CurrentScan, GetParam().to);
    // The base peak of scan s is s x 30, so this shows that the peaks were read and not just the
    // scan number changed.
    EXPECT_DOUBLE_EQ(doc->Spectrum()->MaxAbundance, GetParam().to * 30.0);
    // The views are updated once per step, also when the step stays on the first or last scan.
    EXPECT_EQ(host.updates, 1);
}
INSTANTIATE_TEST_SUITE_P(Cases, StepSpectrum,
                         ::testing::Values(StepCase{"Next", 2, 1, 3}, StepCase{"NextOnTheLastStays", 5, 1, 5},
                                           StepCase{"Previous", 3, 2, 2},
                                           StepCase{"PreviousOnTheFirstStays", 1, 2, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DocumentTest, StepsNeedTheSpectrumWindow) {
    auto doc = open(simpleRun(5));
    // Without the window a step does nothing: no scan is read and the host gets no update.
    // ReadScan itself does not depend on it.
    host.spectrumOpen = false;
    doc->ReadScan(2);
    doc->StepSpectrum(1);
    EXPECT_EQ(doc->CurrentScan(), 2);
    EXPECT_EQ(host.updates, 0);
}

TEST_F(DocumentTest, StepSubtractsTheBackground) {
    auto doc = open(simpleRun(5));
    // The background is read before the working scan and stays in place, so the step to scan 3 can
    // subtract it from the newly read peaks without being told to.
    doc->ReadBackgroundScan(1);
    doc->ReadScan(2);
    doc->StepSpectrum(1);
    EXPECT_DOUBLE_EQ(doc->Spectrum()->Peaks[0].Abundance, 20.0);  // 30 - 10
    EXPECT_DOUBLE_EQ(doc->ScanTotalIntensity(), 120.0);          // 180 - 60
}

TEST_F(DocumentTest, HitStepsFollowTheLibraryHits) {
    All_Libraries libs;
    libs.totalHits = 7;
    // TheLibraries is a global plain pointer that is about to refer to a local object. It is put
    // back at the end, or later tests would follow it to a destroyed one.
    All_Libraries* before = TheLibraries;
    TheLibraries = &libs;
    auto doc = open(simpleRun(5));
    // With 7 hits the indexes run from 0 to 6: kind 3 lands on the last and kind 4 then on the
    // first. Unlike scan steps, these leave the current scan out of account.
    doc->StepSpectrum(3);
    EXPECT_EQ(doc->HitIndex(), 6);
    doc->StepSpectrum(4);
    EXPECT_EQ(doc->HitIndex(), 0);
    TheLibraries = before;
}

TEST_F(DocumentTest, FurtherReadersBelongToTheDocument) {
    auto doc = open(simpleRun(5));
    // The document takes ownership of the reader and hands back a plain pointer for use. Adding
    // one does not make it current: Reader still gives the first.
    MS_FILE* extra = doc->AddReader(std::make_unique<FakeReader>(simpleRun(2), "second.ms"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(doc->Readers().size(), 2u);
    EXPECT_EQ(doc->Reader(), doc->Readers()[0].get());
}

TEST_F(DocumentTest, CommonIonsOnlyForCentroidData) {
    auto doc = open(simpleRun(5));
    EXPECT_TRUE(doc->CommonIonsEnabled());
    // The kind is changed on the open reader with no further call, so CommonIonsEnabled must look
    // at the reader each time and not keep an answer from the opening.
    doc->Reader()->SpectrumKind = 1;
    EXPECT_FALSE(doc->CommonIonsEnabled());
}

TEST_F(DocumentTest, UnidentifiableFileDoesNotOpen) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("junk.bin", std::string("\x7f\x7fjunkjunkjunk"));
    CKestrum32Doc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.Reader(), nullptr);
}

// A path nothing can be read from is refused with the system's reason, naming the path (or, for a
// data-set folder, the data file it lacks); a readable file the readers cannot decode gets no such
// message, its refusal being the reader's to explain.
TEST_F(DocumentTest, AnUnopenablePathSaysWhy) {
    struct Case {
        const char* name;
        const char* folder;   // made below the test's folder first ("" for none)
        const char* path;
        const char* shown;    // "" when no "Cannot open" message is expected
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", "", "nothing.ms", "nothing.ms", "No such file or directory"},
        {"plain folder", "plain", "plain", "plain", "Is a directory"},
        {"data set without its data file", "run.D", "run.D", "run.D/DATA.MS", "No such file or directory"},
        {"readable but unknown", "", "junk.bin", "", ""},
    };
    for (const Case& c : cases) {
        kestrum_test::TempDir dir;
        if (*c.folder) std::filesystem::create_directories(dir.file(c.folder));
        if (std::string(c.path) == "junk.bin") dir.write("junk.bin", std::string("\x7f\x7fjunkjunkjunk"));
        // The recording UI lives for the whole test, so each round drops the messages of the one
        // before. Otherwise an earlier "Cannot open" could satisfy or spoil this row's check.
        ui->messages.clear();
        CKestrum32Doc doc;
        EXPECT_FALSE(doc.OnOpenDocument(dir.file(c.path))) << c.name;
        EXPECT_EQ(doc.Reader(), nullptr) << c.name;
        // The path shown can differ from the one opened: opening run.D reports run.D/DATA.MS, the
        // file that is really missing.
        if (*c.shown)
            EXPECT_TRUE(ui->sawMessageContaining("Cannot open " + dir.file(c.shown) + ": " + c.reason)) << c.name;
        else
            EXPECT_FALSE(ui->sawMessageContaining("Cannot open")) << c.name;
    }
}

// Opened as a user opens a file (the command line, the open dialog, a drop): a FIFO, a device, a
// socket or a link loop is refused at once with its reason, never read until a writer comes.
TEST_F(DocumentTest, ASpecialFileIsRefusedAtOnceWithItsReason) {
    // Reading a FIFO without a writer blocks, so a lost check would show here as a test that hangs
    // rather than one that fails.
    kestrum_test::forEachSpecialFile([&](const kestrum_test::SpecialFile& file) {
        ui->messages.clear();
        CKestrum32Doc doc;
        EXPECT_FALSE(doc.OnOpenDocument(file.path));
        EXPECT_EQ(doc.Reader(), nullptr);
        EXPECT_TRUE(ui->sawMessageContaining("Cannot open " + file.path + ": " + file.reason));
    });
}

// Every refused open says why, naming the file, in one message: an empty file, a data-set folder
// whose data file no reader knows (by its first bytes, or by its name), a header that does not fit
// its file, a JCAMP-DX block without a peak table.
TEST_F(DocumentTest, ARefusedOpenSaysWhyNamingTheFile) {
    struct Case {
        const char* name;
        const char* write;      // the file written
        // A std::string and not a plain pointer, because contents may include zero bytes. The row
        // beginning with 01 00 gives its length of 6, as the text would otherwise end at the zero.
        std::string bytes;
        const char* open;       // the path opened
        std::string said;       // the message, "{}" standing for the written file's path
    };
    kestrum_test::ChemStationRun longDirectory = kestrum_test::smallChemStationRun();
    // The header now claims 4 scans while the data stays that of the small run. Only 668 - 632 =
    // 36 bytes are left for the directory, too few for 4 entries.
    longDirectory.scanCount = 4;
    const auto chemStation = longDirectory.bytes();
    // Positions in the messages count from 0. In the JCAMP-DX row the three lines before ##END=
    // take 10, 26 and 12 bytes, which puts it at byte 48. Changing a file's text or its line ends
    // moves these numbers.
    const Case cases[] = {
        {"an empty file", "empty.ms", "", "empty.ms", "Cannot open {}: the file is empty"},
        {"a .D folder whose data file no reader knows", "run.D/DATA.MS", "\x7f\x7fjunk", "run.D",
         "Unknown file format : {}"},
        {"a .raw folder whose header no reader knows", "run.raw/_HEADER.TXT", "XXjunk", "run.raw",
         "Unknown file format : {}"},
        {"a .D folder whose data file only other names make readable", "run.D/DATA.MS", std::string("\x01\x00junk", 6),
         "run.D",
         "Cannot open {}: its first bytes (01 00) begin a Finnigan ITDS file (.dat) or a Shrader (Joel) file (.lrp), "
         "and its name has none of these extensions."},
        {"a directory past the end of its file", "cut.D/data.ms", std::string(chemStation.begin(), chemStation.end()),
         "cut.D", "Error reading the run header: a directory of 4 scans at byte 632 does not fit in the file of 668 "
                  "bytes at byte 278 of data.ms\n{}"},
        {"a JCAMP-DX block without a peak table", "x.jdx", "##TITLE=x\n##DATA TYPE=MASS SPECTRUM\n##NPOINTS=3\n##END=\n",
         "x.jdx",
         "Error reading the header: the block has no peak table (##PEAK TABLE= or ##XYDATA=) before its ##END= line at "
         "byte 48 of x.jdx\n{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestrum_test::TempDir dir;
        // This is the file written, not the path opened: for a folder the message has to name the
        // data file inside it.
        const std::string file = dir.write(c.write, c.bytes);
        ui->messages.clear();
        CKestrum32Doc doc;
        EXPECT_FALSE(doc.OnOpenDocument(dir.file(c.open)));
        EXPECT_EQ(doc.Reader(), nullptr);
        std::string said = c.said;
        // Each row must contain "{}", as replace throws when find comes back without a position.
        // Only the first one is filled in.
        said.replace(said.find("{}"), 2, file);
        // The count is asserted before the first message is taken, since with none recorded the
        // index would be out of range.
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, said);
    }
}

// A MassLynx folder opens the functions whose scans it can show, saying once what it leaves out;
// with none to show it opens no window.
TEST_F(DocumentTest, AMassLynxFolderOpensOnlyFunctionsWithScansToShow) {
    using namespace kestrum_test;
    // A function that can be shown, with two scans of one point each. The argument sets the first
    // scan's total only; the second's is fixed at 2.
    const auto ms = [](float total) {
        MlFunction f;
        f.scans = {{pointType0(1, 0, 400, 0), 1, total, 1.0f}, {pointType0(2, 0, 404, 0), 1, 2.0f, 1.1f}};
        return f;
    };
    MlFunction uv;   // a diode-array trace: absorbances, some below 0
    uv.flags = 0x0C;
    uv.type = 36;
    uv.scans = {{pointType37(3, 1, 8, 6553600), 1, -192826.0f, 1.0f}};
    MlFunction undecodable;   // accurate-mass points of 4 bytes, a size no decoder reads
    undecodable.type = 45;
    // Each scan's 12 bytes make exactly the 3 points of 4 bytes it announces, so the refusal is
    // due to the point format and not to a size that does not add up.
    undecodable.scans = {{std::vector<std::uint8_t>(12, 0x41), 3, 1.0f, 1.0f}, {std::vector<std::uint8_t>(12, 0x41), 3, 1.0f, 1.1f}};
    MlFunction withoutData = ms(1.0f);
    withoutData.writeData = false;
    // Copied from withoutData, so its data file is already off and only the index has to be turned
    // off as well. With both gone the message speaks of the index files.
    MlFunction withoutFiles = withoutData;   // neither index nor data file
    withoutFiles.writeIndex = false;
    struct Case {
        const char* name;
        std::vector<MlFunction> functions;
        std::string header;
        int readers;                      // 0: the open is refused
        std::string title;
        std::vector<std::string> said;    // each message in order, "{}" standing for the folder
    };
    // Covers two functions only. A row with more must add a line for each further one, as the last
    // row does, or the message about uncalibrated masses would join those expected.
    const std::string calibrated = "$$ Cal Function 1: 0,1,0,0,0,T1\n$$ Cal Function 2: 0,1,0,0,0,T1\n";
    // Functions left out for want of the same files share one message. In the last row 2 and 4
    // lack their index files and 3 is a UV trace, which makes two messages in that order and
    // leaves 1 and 5, hence two readers. Functions that cannot be decoded get one message each,
    // naming their own data file.
    const Case cases[] = {
        {"a diode-array second function", {ms(1.0f), uv}, calibrated, 1, "RUN1.RAW",
         {"{}: function 2 holds a diode-array (UV) trace, which this program does not read; it shows the mass "
          "spectra of function 1."}},
        {"no function it can decode", {undecodable, undecodable}, calibrated, 0, "",
         {"{}/_FUNC001.DAT: function 1 holds data type 45 with 4-byte points, which this program cannot decode.",
          "{}/_FUNC002.DAT: function 2 holds data type 45 with 4-byte points, which this program cannot decode."}},
        {"no data file", {withoutData}, calibrated, 0, "",
         {"Invalid drive or directory\n{}: function 1 has no data file (_FUNC001.DAT) and is left out. No function is "
          "left to show."}},
        {"the first function without its data file", {withoutData, ms(1.0f)}, calibrated, 1, "RUN1.RAW Func1",
         {"Invalid drive or directory\n{}: function 1 has no data file (_FUNC001.DAT) and is left out."}},
        {"a header without calibration lines", {ms(1.0f), ms(1.0f)}, "$$ Sample Description: x\n", 2, "RUN1.RAW",
         {"The mass calibration of functions 1 and 2 cannot be read from {}/_HEADER.TXT: the file has no lines for "
          "them. Their masses are shown uncalibrated."}},
        {"functions without their files",
         {ms(1.0f), withoutFiles, uv, withoutFiles, ms(1.0f)},
         calibrated + "$$ Cal Function 3: 0,1,0,0,0,T1\n$$ Cal Function 4: 0,1,0,0,0,T1\n"
                      "$$ Cal Function 5: 0,1,0,0,0,T1\n",
         2,
         "RUN1.RAW",
         {"Invalid drive or directory\n{}: functions 2 and 4 have no index files (_FUNC002.IDX and the others) and are "
          "left out.",
          "{}: function 3 holds a diode-array (UV) trace, which this program does not read; it shows the mass spectra "
          "of functions 1 and 5."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MlRun run;
        run.functions = c.functions;
        run.header = c.header;
        run.write(dir);
        ui->messages.clear();
        CKestrum32Doc doc;
        doc.SetHost(&host);
        EXPECT_EQ(doc.OnOpenDocument(dir.file("RUN1.RAW")), c.readers != 0);
        // Only the functions shown get a reader, so a refused open must leave the list empty and
        // not hold readers that were tried and dropped.
        EXPECT_EQ(doc.Readers().size(), static_cast<std::size_t>(c.readers));
        if (c.readers != 0) {
            EXPECT_EQ(doc.Title(), c.title);
            for (const auto& r : doc.Readers()) EXPECT_TRUE(r->HasTic());
        }
        // Joined only to be printed when the number of messages is wrong, since the count alone
        // would not tell which one is missing or extra.
        std::string all;
        for (const auto& m : ui->messages) all += m.text + "\n";
        ASSERT_EQ(ui->messages.size(), c.said.size()) << all;
        for (std::size_t i = 0; i < c.said.size(); ++i) {
            std::string said = c.said[i];
            if (const auto at = said.find("{}"); at != std::string::npos) said.replace(at, 2, dir.file("RUN1.RAW"));
            EXPECT_EQ(ui->messages[i].text, said);
        }
    }
}

TEST_F(DocumentTest, MassListingTitleNamesAnAveragedRange) {
    auto doc = open(simpleRun(5));
    // Set by hand with no average made. The title must go by what the spectrum holds and not by
    // the reader's LastScan, or it would announce a range that was never averaged.
    doc->Reader()->LastScan = 4;
    EXPECT_EQ(doc->MassListingTitle(), "fake.ms");
    // Asking for the title has a side effect: with no average shown, it puts the reader's LastScan
    // back to 0.
    EXPECT_EQ(doc->Reader()->LastScan, 0);
    ASSERT_TRUE(doc->ShowAverage(2, 4));
    EXPECT_EQ(doc->MassListingTitle(), "fake.ms    Averaged Scan : 2 to 4");
}

TEST_F(DocumentTest, SpectraKnowTheScanTheyHold) {
    auto doc = open(simpleRun(5));
    doc->ReadScan(4);
    EXPECT_EQ(doc->Spectrum()->ScanNumber, 4);
    doc->ReadBackgroundScan(2);
    // The background is a spectrum of its own with its own number, so reading scan 2 into it
    // leaves the working spectrum's peaks to scan 4.
    EXPECT_EQ(doc->Background()->ScanNumber, 2);
}


// ---- one open path ----

namespace {
// An mzXML run whose scans alternate between MS levels 1 and 2: two acquisition functions.
std::string twoFunctionRun(int scansPerLevel) {
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<mzXML>\n <msRun scanCount=\"" +
                    std::to_string(2 * scansPerLevel) + "\">\n";
    // An even i gives level 1 and an odd i level 2, and scan i + 1 has a total of 10 x (i + 1).
    // The first function's totals thus run 10, 30, 50 and the second's 20, 40, 60, so a mix-up of
    // the two shows in the first value.
    for (int i = 0; i < 2 * scansPerLevel; ++i) {
        kestrum_test::Bytes peak;
        // The peak is an m/z and intensity pair of big-endian 32-bit floats, which is what
        // precision 32 and the network byte order declare. Its intensity equals the scan's
        // totIonCurrent, so the total is the same whether it is taken from the attribute or from
        // the peak.
        peak.f32be(100.0f + static_cast<float>(i % 2)).f32be(10.0f * static_cast<float>(i + 1));
        t += "  <scan num=\"" + std::to_string(i + 1) + "\" msLevel=\"" + std::to_string(1 + i % 2) +
             "\" peaksCount=\"1\" retentionTime=\"PT" + std::to_string(i + 1) + "S\" totIonCurrent=\"" +
             std::to_string(10 * (i + 1)) + "\">\n"
             "   <peaks precision=\"32\" byteOrder=\"network\" contentType=\"m/z-int\">" +
             kestrum_test::base64(peak.data) + "</peaks>\n  </scan>\n";
    }
    return t + " </msRun>\n</mzXML>\n";
}
}  // namespace

TEST_F(DocumentTest, OpeningAFileIdentifiesItOnceAndOpensEveryFunction) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("levels.mzXML", twoFunctionRun(6));
    CKestrum32Doc doc;
    // The counter runs on over the whole process, so only the difference across this open means
    // anything.
    const long long before = IdentifyMassSpecFile::IdentifyCalls();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(IdentifyMassSpecFile::IdentifyCalls() - before, 1);
    // Asserted before the readers are indexed, because a missing second function would make the
    // checks below read past the end.
    ASSERT_EQ(doc.Readers().size(), 2u);
    EXPECT_EQ(doc.Reader(), doc.Readers().front().get());   // the first function stays the current one
    EXPECT_EQ(doc.Readers()[0]->CurrentFunction, 0);
    EXPECT_EQ(doc.Readers()[1]->CurrentFunction, 1);
    // Each function has its own TIC: the second holds the MS2 scans' intensities.
    ASSERT_GE(doc.Readers()[1]->TicAbundance.size(), 6u);
    EXPECT_DOUBLE_EQ(doc.Readers()[1]->TicAbundance[0], 20.0);
    EXPECT_DOUBLE_EQ(doc.Readers()[0]->TicAbundance[0], 10.0);
}

TEST_F(DocumentTest, ShowScanAndShowAverageSetTheScanTheReaderAndTheAverageMark) {
    auto doc = open(simpleRun(8));
    // The average comes first on purpose: the single scan shown after it has to clear the average
    // mark, or scan 6 would still be taken for a range.
    ASSERT_TRUE(doc->ShowAverage(2, 5));
    EXPECT_EQ(doc->Spectrum()->IsAverage, 1);
    EXPECT_EQ(doc->Spectrum()->FirstScan, 2u);
    EXPECT_EQ(doc->Spectrum()->LastScan, 5u);
    // ShowScan reports success with 0, as ReadScan does, whereas ShowAverage returns true for it.
    EXPECT_EQ(doc->ShowScan(6), 0);
    EXPECT_EQ(doc->Spectrum()->IsAverage, 0);
    EXPECT_EQ(doc->CurrentScan(), 6);
    EXPECT_EQ(doc->Reader()->CurrentScan, 6);
    EXPECT_EQ(doc->Spectrum()->ScanNumber, 6);
}
