// mzXML runs: fixtures written here in the forms converters produce (one- or many-line scan
// elements, 32/64-bit, both byte orders, zlib), the tiny and pyteomics files, broken indexes.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "platform/BinaryInput.h"
#include "readers/PeakDecoding.h"
#include "readers/msXML.h"
#include "readers/tests/MzXmlFixture.h"
#include "readers/tests/ReaderTestSupport.h"
#include "readers/tests/CutFiles.h"
#include "readers/tests/ScanReading.h"
#include "platform/testing/Base64.h"

using kestrum_test::OpenedReader;
using kestrum_test::TempDir;
using kestrum_test::Scan;
using kestrum_test::readScan;
using kestrum_test::base64;

using kestrum_test::FixtureScan;
using kestrum_test::MzXmlFixture;
using kestrum_test::PeakForm;

TEST(msXML, OpensARunWithHeaderTicAndSpectra) {
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", MzXmlFixture{}.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.chosenReader, "msXML");
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(r->Instrument, "Model One");
    EXPECT_EQ(r->RunFileName, "run.mzXML");
    EXPECT_EQ(r->StartTime, "0.075");
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 3.0);
    EXPECT_EQ(r->TicTime[2], 4500u);
    EXPECT_DOUBLE_EQ(r->TicMax, 60.0);
    const Scan s = readScan(*r, 3);
    EXPECT_EQ(s.seconds, 4);
    EXPECT_EQ(s.hundredths, 50);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_FLOAT_EQ(s.spectrum[2].Mass, 101.0f);
    EXPECT_DOUBLE_EQ(s.spectrum[2].Abundance, 7.0);
    EXPECT_EQ(s.spectrum[2].Flags, 16);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 7.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 99.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 101.0f);
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_EQ(lines.front(), "*** mzXML Header Information ****");
    EXPECT_EQ(lines.back(), "Detector: EMT");
}

// Every stored form of the peak list decodes to the same values.
class msXMLPeakForms : public ::testing::TestWithParam<PeakForm> {};
TEST_P(msXMLPeakForms, DecodeToTheSameValues) {
    TempDir dir;
    MzXmlFixture f;
    f.form = GetParam();
    f.scans[0].peaks = {{100.25, 1e6}, {200.5, 0.5}, {1234.5678, 42}};
    OpenedReader r(dir.write("form.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r, 1);
    ASSERT_EQ(s.spectrum.size(), 3u);
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, 100.25f);
    EXPECT_DOUBLE_EQ(s.spectrum[0].Abundance, 1e6);
    EXPECT_FLOAT_EQ(s.spectrum[1].Mass, 200.5f);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 0.5);
    EXPECT_NEAR(s.spectrum[2].Mass, 1234.5678, 1e-3);
}
INSTANTIATE_TEST_SUITE_P(Forms, msXMLPeakForms,
                         ::testing::Values(PeakForm{32, false, false}, PeakForm{32, true, false},
                                           PeakForm{64, false, false}, PeakForm{64, true, false},
                                           PeakForm{32, false, true}, PeakForm{64, true, true}),
                         [](const auto& i) {
                             return platform::cformat("bits%d_%s_%s", i.param.precision,
                                                      i.param.littleEndian ? "little" : "network",
                                                      i.param.zlib ? "zlib" : "plain");
                         });

TEST(msXML, ReadsScanAttributesWrittenOnOneLineAndNeverCarriesThemOver) {
    TempDir dir;
    MzXmlFixture f;
    f.oneLine = true;
    f.scans[1].tic.reset();  // a scan without a total has its own peaks' sum, never the one before
    OpenedReader r(dir.write("oneline.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    ASSERT_EQ(r->TicAbundance.size(), 4u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 60.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 1.0 + 2.0);
    EXPECT_DOUBLE_EQ(r->TicAbundance[2], 18.0);
    EXPECT_EQ(r->TicTime[0], 1500u);
    EXPECT_EQ(r->TicTime[2], 4500u);
}

TEST(msXML, ScansAreNumberedWithinTheirMsLevel) {
    TempDir dir;
    MzXmlFixture f;
    f.scans = {FixtureScan{1, "PT1S", {{100, 1}}, 1, 1}, FixtureScan{2, "PT2S", {{50, 2}}, 2, 2},
               FixtureScan{2, "PT3S", {{51, 3}}, 3, 3}, FixtureScan{1, "PT4S", {{100, 4}, {110, 40}}, 44, 40}};
    OpenedReader r(dir.write("levels.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "2");
    r->ReadTic();
    EXPECT_EQ(r->NumFunctions, 2);
    ASSERT_EQ(r->TicAbundance.size(), 3u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[1], 44.0);
    // The second point of the MS1 trace is the second MS1 scan, not the second scan of the file.
    Scan s = readScan(*r, 2);
    EXPECT_EQ(s.seconds, 4);
    EXPECT_EQ(s.count, 2);
    ASSERT_EQ(s.spectrum.size(), 2u);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 40.0);
    std::vector<double> out(3, 0.0);
    r->ReadIonChromatogram(out, 1, 2, 100.5f, 99.5f);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 4.0);

    r->CurrentFunction = 1;
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "2");
    EXPECT_EQ(r->RunFileName, "levels.mzXML ms Level2");
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 2.0);
    s = readScan(*r, 2);
    EXPECT_EQ(s.seconds, 3);
    ASSERT_EQ(s.spectrum.size(), 1u);
    EXPECT_FLOAT_EQ(s.spectrum[0].Mass, 51.0f);
    r->ReadTic();
    EXPECT_EQ(r->RunFileName, "levels.mzXML ms Level2");  // named once, however often the TIC is read
}

TEST(msXML, OpensARunThatNamesNoInstrument) {
    TempDir dir;
    MzXmlFixture f;
    f.instrument = false;
    OpenedReader r(dir.write("bare.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument, "");
    std::vector<std::string> lines;
    r->ListHeader(lines);
    EXPECT_EQ(lines.back(), "*********Instrument details****************");
}

TEST(msXML, TakesTheInstrumentFromOlderAttributeForms) {
    TempDir dir;
    std::string t = MzXmlFixture{.instrument = false}.text();
    t.insert(t.find("  <scan"), "  <instrument manufacturer=\"Thermo\" model=\"LCQ\" ionisation=\"ESI\" msType=\"IT\"/>\n");
    OpenedReader r(dir.write("old.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument, "LCQ");
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);  // the inserted text moved the scans: the index is rebuilt
}

TEST(msXML, AnOverlongModelIsCutToTheInstrumentField) {
    TempDir dir;
    std::string t = MzXmlFixture{}.text();
    t.replace(t.find("Model One"), 9, std::string(3000, 'm'));
    OpenedReader r(dir.write("long.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument.str(), std::string(47, 'm'));
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);
}

TEST(msXML, RefusesOtherXmlWithAMessage) {
    TempDir dir;
    OpenedReader r(dir.write("page.xml", std::string("<?xml version=\"1.0\"?>\n<html><body>404</body></html>\n")));
    EXPECT_FALSE(r.opened());
    EXPECT_TRUE(r.ui().sawMessageContaining("Not mzXML file")) << r.messages();
}

class msXMLBrokenIndex : public ::testing::TestWithParam<MzXmlFixture::Index> {};
TEST_P(msXMLBrokenIndex, FindsTheScansItself) {
    TempDir dir;
    MzXmlFixture f;
    f.index = GetParam();
    OpenedReader r(dir.write("index.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "3");
    const Scan s = readScan(*r, 2);
    ASSERT_EQ(s.spectrum.size(), 2u);
    EXPECT_DOUBLE_EQ(s.spectrum[1].Abundance, 2.0);
    EXPECT_EQ(dynamic_cast<msXML&>(*r).IndexWasValid(), GetParam() == MzXmlFixture::Index::Good);
}
INSTANTIATE_TEST_SUITE_P(Index, msXMLBrokenIndex,
                         ::testing::Values(MzXmlFixture::Index::Good, MzXmlFixture::Index::PastTheEnd,
                                           MzXmlFixture::Index::WrongOffsets, MzXmlFixture::Index::None));

struct RetentionCase {
    const char* text;
    std::uint32_t ms;
};
class msXMLRetentionTimes : public ::testing::TestWithParam<RetentionCase> {};
TEST_P(msXMLRetentionTimes, ReadEveryDurationForm) {
    TempDir dir;
    MzXmlFixture f;
    f.scans[0].retention = GetParam().text;
    OpenedReader r(dir.write("rt.mzXML", f.text()));
    ASSERT_TRUE(r.opened());
    r->ReadTic();
    EXPECT_EQ(r->TicTime[0], GetParam().ms);
}
INSTANTIATE_TEST_SUITE_P(Forms, msXMLRetentionTimes,
                         ::testing::Values(RetentionCase{"PT125.43S", 125430}, RetentionCase{"PT1M5.2S", 65200},
                                           RetentionCase{"PT1H0M1S", 3601000}, RetentionCase{"P0DT2M", 120000},
                                           RetentionCase{"12.5", 12500}));

TEST(msXML, TimeOf125430MillisecondsSplitsIntoMinutesSecondsHundredths) {
    TempDir dir;
    MzXmlFixture f;
    f.scans[0].retention = "PT125.43S";
    OpenedReader r(dir.write("split.mzXML", f.text()));
    ASSERT_TRUE(r.opened());
    const Scan s = readScan(*r, 1);
    EXPECT_EQ(s.minutes, 2);
    EXPECT_EQ(s.seconds, 5);
    EXPECT_EQ(s.hundredths, 43);
}

// A scan without retentionTime has no time, not 0:00: it stands between the scans beside it, and the
// run's span and rate come from the times its scans state.
TEST(msXML, AScanWithoutRetentionTimeHasNone) {
    TempDir dir;
    MzXmlFixture f;
    f.scans[2].retention = "PT3.5S";
    std::string text = f.text();
    const std::string second = "retentionTime=\"PT3S\"";
    ASSERT_NE(text.find(second), std::string::npos);
    text.erase(text.find(second), second.size());
    OpenedReader r(dir.write("gap.mzXML", text));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->StartTime, "0.0583333");   // 3.5 s, the last time stated
    EXPECT_EQ(r->ScanRate, "1.");           // scans 1 to 3 in 2 s, as gcvt writes 1
    r->ReadTic();
    EXPECT_FALSE(r->TimesMissing());
    EXPECT_TRUE(r->HasTime(1));
    EXPECT_FALSE(r->HasTime(2));
    EXPECT_TRUE(r->HasTime(3));
    EXPECT_EQ(r->TicTime[1], 2500u);
    EXPECT_EQ(r->TimeOf(2), std::nullopt);
    EXPECT_EQ(r->TimeOf(3), 3500u);
    EXPECT_EQ(readScan(*r, 2).spectrum.size(), 2u);
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

TEST(msXML, ScanRateIsScansPerSecond) {
    TempDir dir;
    MzXmlFixture f;
    f.scans[0].retention = "PT0S";
    f.scans[1].retention = "PT2S";
    f.scans[2].retention = "PT4S";  // 3 scans in 4 s: one every 2 s
    OpenedReader r(dir.write("rate.mzXML", f.text()));
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r->ScanRate, "0.5");
}

TEST(msXML, IonWindowBoundsAreStrict) {
    TempDir dir;
    OpenedReader r(dir.write("ion.mzXML", MzXmlFixture{}.text()));
    ASSERT_TRUE(r.opened());
    std::vector<double> out(4, 0.0);
    r->ReadIonChromatogram(out, 0, 3, 101.0f, 100.0f);
    EXPECT_DOUBLE_EQ(out[0], 0.0);  // peaks at exactly 100 and 101 do not count
    r->ReadIonChromatogram(out, 0, 3, 101.5f, 99.5f);
    EXPECT_DOUBLE_EQ(out[0], 30.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_DOUBLE_EQ(out[2], 13.0);  // the last scan is included
}

TEST(msXML, ComputesTheLargestAbundanceWhenTheFileStatesNone) {
    TempDir dir;
    MzXmlFixture f;
    f.scans[0].basePeak.reset();
    OpenedReader r(dir.write("nobase.mzXML", f.text()));
    ASSERT_TRUE(r.opened());
    EXPECT_DOUBLE_EQ(readScan(*r, 1).maxAbundance, 30.0);
}

// A count larger than the list: the caller's room is sized by what the text could hold, the peaks
// that are there are delivered, and the shortfall is said.
TEST(msXML, APeakCountLargerThanTheDataDeliversWhatIsThereAndSaysSo) {
    TempDir dir;
    std::string t = MzXmlFixture{}.text();
    const std::size_t at = t.find("peaksCount=\"3\"");
    t.replace(at, 14, "peaksCount=\"2000000000\"");
    OpenedReader r(dir.write("count.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    int h, s, m, peaks, count;
    double total;
    r->ReadScanInfo(1, h, s, m, peaks, total, count);
    EXPECT_LT(peaks, 100);
    std::vector<MS_PEAK> room(static_cast<std::size_t>(peaks) + 50);
    double maxAbundance = 0;
    int delivered = peaks;
    r->ReadSpectrum(room, maxAbundance, delivered);
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining("the peak list holds 3 of the 2000000000 peaks its scan announces"))
        << r.messages();
}

// Cut at its structural places, a run is the reader's message (file and byte), never fewer scans.
TEST(msXML, CutRunsAreReported) {
    const std::string t = MzXmlFixture{}.text();
    const auto nth = [&](const std::string& what, int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) at = t.find(what, at + (i ? 1 : 0));
        return at;
    };
    kestrum_test::expectCutsAreReported(
        {t.begin(), t.end()}, "run.mzXML",
        {{"inside the header", t.find("<msInstrument") + 20},
         {"inside scan 2's start tag", nth("<scan", 2) + 20},
         {"inside scan 2's peak list", nth("<peaks", 2) + 120},
         {"between scans 2 and 3", nth("<scan", 3)},
         {"just before the end of the run", t.find("</msRun>")},
         {"inside the index", t.find("<offset id=\"2\"")},
         {"just before the end marker", t.find("</mzXML>")}});
}

TEST(msXML, ACutRunSaysWhichScansAreMissingOnceAndReadsTheRest) {
    const std::string t = MzXmlFixture{}.text();
    TempDir dir;
    std::size_t cut = t.find("<peaks");
    cut = t.find("<peaks", cut + 1) + 100;   // inside scan 2's peak list
    OpenedReader r(dir.write("run.mzXML", t.substr(0, cut)));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "1");
    EXPECT_EQ(r->ErrorFlag, 1);
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_EQ(r.ui().messages[0].text, "Error reading the run: scans 2 to 3 of the 3 the run announces are missing or "
                                       "cut at byte " + FormatByteOffset(cut) + " of run.mzXML");
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);
    EXPECT_EQ(r.ui().messages.size(), 1u);
}

// A run cut after one whole scan, followed by a great many scans whose peak lists never close: each
// is judged within its own text (searching the rest of the file for each took minutes).
TEST(msXML, ARunOfManyScansCutInTheirPeakListsKeepsTheWholeOne) {
    const std::string t = MzXmlFixture{}.text();
    std::string cut = t.substr(0, t.find("</scan>") + 8);
    for (int scan = 2; scan <= 40001; ++scan)
        cut += platform::cformat("  <scan num=\"%d\" msLevel=\"1\" peaksCount=\"1\">\n   <peaks precision=\"32\" "
                                 "byteOrder=\"network\" compressionType=\"none\">QsgAAEEgAAA=\n",
                                 scan);
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", cut));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "1");
    ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
    EXPECT_NE(r.ui().messages[0].text.find("are missing or cut"), std::string::npos) << r.messages();
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);
}

// The index names every scan: one whose offset lies past the end of the file was lost.
TEST(msXML, IndexEntriesPastTheEndNameTheLostScans) {
    MzXmlFixture f;
    std::string t = f.text();
    // Scan 3's element lost from the middle of the file; its index entry now points past the end.
    const std::size_t third = t.find("<scan num=\"3\"");
    t.erase(third - 2, t.find("</scan>", third) + 8 - (third - 2));
    const std::size_t entry = t.find("<offset id=\"3\">") + 15;
    t.replace(entry, t.find('<', entry) - entry, "900000");
    const std::size_t indexOffset = t.find("<indexOffset>") + 13;
    t.replace(indexOffset, t.find('<', indexOffset) - indexOffset, std::to_string(t.find(" <index ")));
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_TRUE(r.ui().sawMessageContaining("scans 3 to 3 of the 3 the run announces are missing or cut"))
        << r.messages();
}

// Damage is said with the line and the byte where the file stops being XML; the scans whose start
// tag and peak list come whole before it are read, the others left out, and a file that breaks
// before its first scan is refused.
struct DamageCase {
    const char* name;
    std::string from, to;   // the first `from` of the fixture replaced by `to`
    std::size_t place;      // where in `to` the file stops being XML
    std::size_t scansRead;  // 0: refused
    const char* why;        // what the message says of the place
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }
class msXMLDamage : public ::testing::TestWithParam<DamageCase> {};
TEST_P(msXMLDamage, IsSaidWithTheLineAndTheByteAndNothingPastItIsRead) {
    const DamageCase& c = GetParam();
    std::string t = MzXmlFixture{}.text();
    const std::size_t at = t.find(c.from);
    ASSERT_NE(at, std::string::npos);
    t.replace(at, c.from.size(), c.to);
    const std::size_t broken = at + c.place;
    const std::size_t line = static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(broken), '\n')) + 1;
    TempDir dir;
    const std::string path = dir.write("run.mzXML", t);
    OpenedReader r(path);
    const std::string said = platform::cformat("Error reading the run: the file is not well-formed XML from line %zu on "
                                               "(%s)",
                                               line, c.why);
    const std::string byte = " at byte " + FormatByteOffset(broken) + " of run.mzXML";
    if (c.scansRead == 0) {
        EXPECT_FALSE(r.opened());
        EXPECT_EQ(r.messages(), "[File error] " + said + ": no scan comes before it" + byte + "\n" + path + "\n");
        return;
    }
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.messages(), "");   // said when the scans are read
    r->ReadTic();
    EXPECT_EQ(r->NoScans, std::to_string(c.scansRead));
    const std::string lost = c.scansRead == 3 ? std::string(", after its last scan")
                                              : platform::cformat(": scans %zu to 3 of the 3 are not read", c.scansRead + 1);
    EXPECT_EQ(r.messages(), "[File error] " + said + lost + byte + "\n");
    EXPECT_EQ(r->ErrorFlag, 1);
    EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);
    EXPECT_EQ(r.ui().messages.size(), 1u);   // said once
}
INSTANTIATE_TEST_SUITE_P(
    Places, msXMLDamage,
    ::testing::Values(
        DamageCase{"aScanTagRunIntoItsPeaks", "totIonCurrent=\"3\">", "totIonCurrent=\"3\"X", 17, 1,
                   "a blank, \"/>\" or \">\" belongs after the value of totIonCurrent, not \"X\""},
        DamageCase{"aControlByteInAnAttribute", "retentionTime=\"PT3S\"", std::string("retentionTime=\"PT\0S\"", 20), 17, 1,
                   "byte 0x00 inside the value of retentionTime"},
        DamageCase{"aTagOpenedInAPeakList", "</peaks>\n  </scan>\n </msRun>", "<</peaks>\n  </scan>\n </msRun>", 0, 2,
                   "a \"<\" that begins no tag"},
        DamageCase{"anEndTagThatClosesAnother", "</scan>", "</scam>", 0, 1, "the end tag </scam> closes <scan>"},
        DamageCase{"theIndexAfterTheLastScan", "</index>", "</indeX>", 0, 3, "the end tag </indeX> closes <index>"},
        DamageCase{"anUnquotedValueBeforeTheScans", "scanCount=\"3\"", "scanCount=3\"", 10, 0,
                   "the value of scanCount is not in quotes"}),
    [](const auto& i) { return std::string(i.param.name); });

// A break in the run's description (the files it came from, the instrument, the processing, the
// separation, the spotting) costs no scan: it is said once, with its line and byte, when the scans
// are read, and every scan is read. A break in a scan after it is said as well, as ever.
struct DescriptionCase {
    const char* name;
    std::string from, to;   // the first `from` of the fixture replaced by `to`
    std::size_t place;      // where in `to` the description stops being XML
    const char* element;
    const char* why;
    std::string scanFrom = {}, scanTo = {};   // and a damage of a scan's own after it: its first `scanFrom` made `scanTo`
};
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }
class msXMLDescriptionBreak : public ::testing::TestWithParam<DescriptionCase> {};
TEST_P(msXMLDescriptionBreak, IsSaidOnceAndEveryScanIsRead) {
    const DescriptionCase& c = GetParam();
    std::string t = MzXmlFixture{.described = true}.text();
    const std::size_t at = t.find(c.from);
    ASSERT_NE(at, std::string::npos);
    t.replace(at, c.from.size(), c.to);
    const std::size_t broken = at + c.place;
    std::size_t scanBroken = std::string::npos;
    if (!c.scanFrom.empty()) {
        scanBroken = t.find(c.scanFrom);
        ASSERT_NE(scanBroken, std::string::npos);
        t.replace(scanBroken, c.scanFrom.size(), c.scanTo);
    }
    const auto lineOf = [&](std::size_t byte) {
        return static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(byte), '\n')) + 1;
    };
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r.messages(), "");   // said when the scans are read
    EXPECT_EQ(r->Instrument, c.name == std::string("anAmpersandInTheInstrument") ? "Model & One" : "Model One");
    r->ReadTic();
    std::string said = platform::cformat("[File error] Error reading the run's description: the scans are read, but its <%s> "
                                         "element is not well-formed XML on line %zu (%s) at byte %s of run.mzXML\n",
                                         c.element, lineOf(broken), c.why, FormatByteOffset(broken).c_str());
    const std::size_t scans = scanBroken == std::string::npos ? 3 : 1;
    if (scanBroken != std::string::npos)
        said += platform::cformat("[File error] Error reading the run: the file is not well-formed XML from line %zu on (the end "
                                  "tag </scam> closes <scan>): scans 2 to 3 of the 3 are not read at byte %s of run.mzXML\n",
                                  lineOf(scanBroken), FormatByteOffset(scanBroken).c_str());
    EXPECT_EQ(r.messages(), said);
    EXPECT_EQ(r->NoScans, std::to_string(scans));
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 60.0);
    for (std::size_t scan = 1; scan <= scans; ++scan) EXPECT_EQ(readScan(*r, static_cast<int>(scan)).spectrum.size(), scan == 2 ? 2u : 3u);
    EXPECT_EQ(r.messages(), said);   // said once, however often the scans are read
    // Only a scan lost is a read error (readbench's exit 3).
    EXPECT_EQ(r->ErrorFlag != 0, scanBroken != std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(
    Places, msXMLDescriptionBreak,
    ::testing::Values(
        DescriptionCase{"anAmpersandInTheParentFileName", "sample.RAW", "sample&co.RAW", 6, "parentFile",
                        "a \"&\" that begins no reference"},
        DescriptionCase{"anAmpersandInTheInstrument", "Model One", "Model & One", 6, "msInstrument",
                        "a \"&\" that begins no reference"},
        DescriptionCase{"anEndTagThatClosesAnotherInTheProcessing", "</dataProcessing>", "</dataProcesing>", 0,
                        "dataProcessing", "the end tag </dataProcesing> closes <dataProcessing>"},
        DescriptionCase{"aControlByteInTheSeparation", "value=\"LC\"", std::string("value=\"L\x01" "C\"", 10), 8, "separation",
                        "byte 0x01 inside the value of value"},
        DescriptionCase{"anUnquotedValueInTheSpotting", "spotXCount=\"8\"", "spotXCount=8\"", 11, "spotting",
                        "the value of spotXCount is not in quotes"},
        DescriptionCase{"anAmpersandInTheParentFileAndAScanBrokenAfter", "sample.RAW", "sample&co.RAW", 6, "parentFile",
                        "a \"&\" that begins no reference", "</scan>", "</scam>"}),
    [](const auto& i) { return std::string(i.param.name); });

// The tiny run with an unescaped "&" in the name of the file it came from, as writers that join
// strings leave it: its scan is read, and where the break is is said once.
TEST(msXMLReal, TheTinyRunWithAnAmpersandInItsParentFileReadsItsScan) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "mzxml/tiny1.mzXML3.0.mzXML");
    const auto bytes = platform::readWholeFile(real);
    std::string t(bytes.begin(), bytes.end());
    const std::size_t at = t.find("tiny.RAW");
    ASSERT_NE(at, std::string::npos);
    t.replace(at, 8, "tiny&co.RAW");
    TempDir dir;
    OpenedReader r(dir.write("tiny.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    const Scan s = readScan(*r, 1);
    ASSERT_EQ(s.spectrum.size(), 5u);
    EXPECT_DOUBLE_EQ(s.spectrum[4].Abundance, 10.0);
    EXPECT_EQ(r.messages(), "[File error] Error reading the run's description: the scans are read, but its <parentFile> "
                            "element is not well-formed XML on line 7 (a \"&\" that begins no reference) at byte " +
                                FormatByteOffset(at + 4) + " of tiny.mzXML\n");
}

// What XML allows in any spelling reads as the plain run does, without a word.
TEST(msXML, AWellFormedRunInEveryLegalSpellingReadsWithoutAWord) {
    std::string t = MzXmlFixture{}.text();
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
    };
    replace("<mzXML", "<!DOCTYPE mzXML [ <!ENTITY maker \"M > k\"> ]>\n<?xml-stylesheet href=\"a.xsl\"?>\n<mzXML");
    replace("value=\"Maker\"", "value='Maker &amp; Sons &#169; &#xA9; &maker;'");
    replace("  <scan", "  <!-- scans follow -- as written -->\n  <scan");
    replace("</scan>", "</scan >");
    replace(" </msRun>", " <dataProcessing><comment><![CDATA[a < b & c]]></comment></dataProcessing>\n </msRun>");
    t += "\x1A";
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->NoScans, "3");
    EXPECT_EQ(readScan(*r, 3).spectrum.size(), 3u);
    EXPECT_EQ(r->ErrorFlag, 0);
    EXPECT_EQ(r.messages(), "");
}

// One byte of the tiny run's scan tag changed: the file is no XML from there, and its only scan
// with it; refused with where, not opened as a scan of no peaks, no total and no time.
TEST(msXMLReal, TheTinyRunWithItsScanTagDamagedIsRefusedSayingWhere) {
    KESTRUM_REAL_FILE_OR_SKIP(real, "mzxml/tiny1.mzXML3.0.mzXML");
    const auto bytes = platform::readWholeFile(real);
    std::string t(bytes.begin(), bytes.end());
    const std::size_t at = t.find("totIonCurrent=\"40\">");
    ASSERT_NE(at, std::string::npos);
    t[at + 18] = 'X';
    TempDir dir;
    const std::string path = dir.write("tiny.mzXML", t);
    OpenedReader r(path);
    EXPECT_FALSE(r.opened());
    EXPECT_EQ(r.messages(), "[File error] Error reading the run: the file is not well-formed XML from line 27 on (a "
                            "blank, \"/>\" or \">\" belongs after the value of totIonCurrent, not \"X\"): no scan "
                            "comes before it at byte " + FormatByteOffset(at + 18) + " of tiny.mzXML\n" + path + "\n");
}

// A scan that announces peaks and holds an empty peak list is short of them all.
TEST(msXML, AScanWithPeaksAnnouncedAndAnEmptyListSaysSo) {
    std::string t = MzXmlFixture{}.text();
    const std::size_t from = t.find("<peaks");
    const std::size_t gt = t.find('>', from);
    const std::size_t end = t.find("</peaks>", gt) + 8;
    t.replace(gt, end - gt, "/>");
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    const Scan s = readScan(*r, 1);
    EXPECT_TRUE(s.spectrum.empty());
    EXPECT_EQ(r.messages(), "[File error] Error reading the peaks of a scan: the scan announces 3 peaks and holds no "
                            "peak list at byte " + FormatByteOffset(from) + " of run.mzXML\n");
    EXPECT_EQ(readScan(*r, 2).spectrum.size(), 2u);
}

// A window reads its scan again at every redraw, and closing the box redraws: a damage of the scan
// is said the first time only, or the box would come back without end. Another damage is said.
TEST(msXML, SaysADamagedPeakListOnceHoweverOftenItIsRead) {
    std::string t = MzXmlFixture{}.text();
    const std::size_t count = t.find("peaksCount=\"3\"");
    t.replace(count, 14, "peaksCount=\"9\"");
    const std::string plain = "compressionType=\"none\"";
    t.replace(t.find(plain, t.find("<scan num=\"2\"")), plain.size(), "compressionType=\"lzma\"");
    TempDir dir;
    OpenedReader r(dir.write("run.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    for (int redraw = 0; redraw < 4; ++redraw) {
        EXPECT_EQ(readScan(*r, 1).spectrum.size(), 3u);
        EXPECT_EQ(r->ErrorFlag, 1);
        EXPECT_TRUE(readScan(*r, 2).spectrum.empty());
        std::vector<double> chromatogram(4);
        r->ReadIonChromatogram(chromatogram, 1, 1, 101.5f, 99.5f);
    }
    ASSERT_EQ(r.ui().messages.size(), 3u) << r.messages();
    EXPECT_NE(r.ui().messages[0].text.find("the peak list holds 3 of the 9 peaks its scan announces"), std::string::npos)
        << r.messages();
    EXPECT_NE(r.ui().messages[1].text.find("peak lists compressed as \"lzma\" cannot be read"), std::string::npos)
        << r.messages();
    EXPECT_NE(r.ui().messages[2].text.find("Error reading the peaks for an ion chromatogram"), std::string::npos)
        << r.messages();
}

TEST(msXML, EveryCutIsReportedNeverReadShorter) {
    kestrum_test::expectEveryCutIsReported(MzXmlFixture{}.bytes(), "run.mzXML", 3);
    MzXmlFixture zipped;
    zipped.form.zlib = true;
    kestrum_test::expectEveryCutIsReported(zipped.bytes(), "zip.mzXML", 5);
}

TEST(msXML, EveryPrefixOfARunIsSafe) {
    kestrum_test::expectEveryPrefixIsSafe(MzXmlFixture{}.bytes(), "run.mzXML", 3);
    MzXmlFixture zipped;
    zipped.form.zlib = true;
    kestrum_test::expectEveryPrefixIsSafe(zipped.bytes(), "zip.mzXML", 5);
}

TEST(msXML, CorruptBytesNeverCrash) {
    MzXmlFixture f;
    f.form.zlib = true;
    const auto bytes = f.bytes();
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        SCOPED_TRACE("byte " + std::to_string(at));
        for (std::uint32_t v : {'9', '<', '"', 'A'})
            kestrum_test::openAndExercise(kestrum_test::corrupted(bytes, {"byte", at, 1, v}), "run.mzXML");
    }
}

TEST(PeakDecoding, Base64OfOnePairEndsInPadding) {
    std::vector<std::uint8_t> out;
    // One 32-bit pair is 8 bytes: 12 characters ending in "=".
    const std::string text = base64({0x42, 0xC8, 0, 0, 0x41, 0x20, 0, 0});
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text.back(), '=');
    ASSERT_TRUE(peak_decoding::decodeBase64(text, out, 100));
    std::vector<double> m, i;
    ASSERT_EQ(peak_decoding::decodePairs(out, 32, true, 10, m, i), 1u);
    EXPECT_DOUBLE_EQ(m[0], 100.0);
    EXPECT_DOUBLE_EQ(i[0], 10.0);
}

TEST(PeakDecoding, AHostileZlibStreamCannotGrowPastItsLimit) {
    std::vector<std::uint8_t> zeros(1 << 20, 0);
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<std::uint8_t> z(size);
    compress2(z.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9);
    z.resize(size);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(peak_decoding::inflateZlib(z, out, 4096));
    EXPECT_EQ(out.size(), 4096u);
    // A claim far past what a stream gives (a peaksCount of 2,000,000,000) sizes nothing: room for
    // 100 KB that do not compress, not the 100 MB they could be at deflate's best.
    std::vector<std::uint8_t> small(100'000);
    std::uint32_t seed = 1;
    for (auto& byte : small) byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    size = compressBound(static_cast<uLong>(small.size()));
    std::vector<std::uint8_t> smallZ(size);
    compress2(smallZ.data(), &size, small.data(), static_cast<uLong>(small.size()), 9);
    smallZ.resize(size);
    std::vector<std::uint8_t> fresh;
    ASSERT_TRUE(peak_decoding::inflateZlib(smallZ, fresh, std::size_t{2'000'000'000} * 16));
    EXPECT_EQ(fresh, small);
    EXPECT_LE(fresh.capacity(), 2 * small.size());
    z.resize(z.size() / 2);   // a cut stream gives what it has but is no whole decode
    EXPECT_FALSE(peak_decoding::inflateZlib(z, out, 1 << 21));
}

// A stream is inflated to its end, where its check stands: one whose check fails is no data, however
// few of its bytes were asked for (the first ones come out right).
TEST(PeakDecoding, AZlibStreamWhoseCheckFailsIsDamagedHoweverLittleIsAsked) {
    std::vector<std::uint8_t> plain(4096);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> z(size);
    compress2(z.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
    z.resize(size);
    std::vector<std::uint8_t> out;
    std::string why;
    ASSERT_TRUE(peak_decoding::inflateZlib(z, out, 16, &why));
    EXPECT_EQ(out, std::vector<std::uint8_t>(plain.begin(), plain.begin() + 16));
    z.back() ^= 1;   // the stream's check (Adler-32) differs from its data
    for (const std::size_t asked : {std::size_t{16}, plain.size(), plain.size() * 2}) {
        EXPECT_FALSE(peak_decoding::inflateZlib(z, out, asked, &why)) << asked;
        EXPECT_EQ(why, "incorrect data check") << asked;
    }
    z.resize(z.size() - 4);   // no check at all: a stream cut short
    EXPECT_FALSE(peak_decoding::inflateZlib(z, out, 16, &why));
    EXPECT_EQ(why, "the stream is cut short");
}

// A peak list that cannot be read as numbers (a zlib stream whose check fails or that is cut short,
// a peaksCount that is not a number beside pairs) marks its scan damaged: said once with the scan,
// when the chromatogram is read, drawn as 0, no peaks and no total offered, and left out of ion
// chromatograms; the other scans read as in the sound run.
struct PeakListCase {
    const char* name;
    bool zlib;
    std::function<void(std::string& listOfScan2, std::string& countOfScan2)> damage;
    const char* said;   // the reason for scan 2, said where its list begins, or at its scan for a count
};
void PrintTo(const PeakListCase& c, std::ostream* out) { *out << c.name; }
class msXMLDamagedPeakList : public ::testing::TestWithParam<PeakListCase> {};
TEST_P(msXMLDamagedPeakList, IsSaidOnceWithItsScanAndNeverShownAsNumbers) {
    const PeakListCase& c = GetParam();
    MzXmlFixture f;
    f.form.zlib = c.zlib;
    const std::string sound = f.text();
    const std::size_t scan2 = sound.find("<scan num=\"2\"");
    const std::size_t countAt = sound.find("peaksCount=\"", scan2) + 12;
    const std::size_t listAt = sound.find('>', sound.find("<peaks", scan2)) + 1;
    const std::size_t listEnd = sound.find('<', listAt);
    std::string list = sound.substr(listAt, listEnd - listAt);
    const std::string stated = sound.substr(countAt, sound.find('"', countAt) - countAt);
    std::string count = stated;
    c.damage(list, count);
    std::string t = sound;
    t.replace(listAt, listEnd - listAt, list);
    t.replace(countAt, stated.size(), count);
    TempDir dir;
    const auto whole = kestrum_test::readWholeRun(dir.write("whole.mzXML", sound));
    const auto read = kestrum_test::readWholeRun(dir.write("run.mzXML", t));
    const std::size_t where = count != stated ? scan2 : listAt;
    kestrum_test::expectScanTotalJudged(
        whole, read, 2, 3,
        "[File error] Error reading the peak lists: scan 2 has a peak list that cannot be read (scan 2: " +
            std::string(c.said) + ") at byte " + FormatByteOffset(where) + " of run.mzXML\n");
    OpenedReader r(dir.file("run.mzXML"));
    r->ReadTic();
    EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Damaged);
    EXPECT_EQ(r->ScansWithoutPeaks(1, 3), 1);
}
INSTANTIATE_TEST_SUITE_P(
    Lists, msXMLDamagedPeakList,
    ::testing::Values(
        PeakListCase{"AZlibStreamWhoseCheckFails", true,
                     [](std::string& list, std::string&) {
                         std::vector<std::uint8_t> z;
                         ASSERT_TRUE(peak_decoding::decodeBase64(list, z, list.size()));
                         z.back() ^= 1;   // the stream's check (Adler-32) differs from its data
                         list = base64(z);
                     },
                     "the compressed peak list is damaged: incorrect data check"},
        PeakListCase{"AZlibStreamCutShort", true,
                     [](std::string& list, std::string&) {
                         std::vector<std::uint8_t> z;
                         ASSERT_TRUE(peak_decoding::decodeBase64(list, z, list.size()));
                         z.resize(z.size() - 4);
                         list = base64(z);
                     },
                     "the compressed peak list is damaged: the stream is cut short"},
        PeakListCase{"APeaksCountThatIsNotANumber", false, [](std::string&, std::string& count) { count = std::string("x"); },
                     "its peaksCount is \"x\", not a number, while its peak list holds pairs"},
        PeakListCase{"ANegativePeaksCountOfACompressedList", true, [](std::string&, std::string& count) { count = std::string("-2"); },
                     "its peaksCount is \"-2\", not a number, while its peak list holds pairs"}),
    [](const auto& i) { return std::string(i.param.name); });

// A peaksCount that is not a number costs nothing beside an empty list: there is nothing to show.
TEST(msXML, APeaksCountThatIsNotANumberBesideAnEmptyListIsNoDamage) {
    MzXmlFixture f;
    f.scans[1].peaks.clear();
    std::string t = f.text();
    const std::size_t count = t.find("peaksCount=\"0\"");
    ASSERT_NE(count, std::string::npos);
    t.replace(count, 14, "peaksCount=\"x\"");
    TempDir dir;
    const auto read = kestrum_test::readWholeRun(dir.write("run.mzXML", t));
    ASSERT_TRUE(read.opened);
    EXPECT_EQ(read.messages, "");
    EXPECT_TRUE(read.contents.peaks[1].empty());
    EXPECT_EQ(read.contents.ticAbundance[1], 3.0);
}

// The real compressed run with one base64 character of its peaks changed ("ABg4" to "ABy4"): zlib
// finds its check wrong. Its one scan is said damaged once, never shown as the numbers the stream
// gave; so is the real plain run, and the compressed one, whose peaksCount reads "x".
TEST(msXMLReal, TheTinyRunsWithADamagedPeakListSayItOnceAndShowNoNumbers) {
    const struct {
        const char* file;
        const char* from;
        const char* to;
        const char* said;
    } cases[] = {
        {"mzxml/tiny1-compressed.mzXML3.0.mzXML", "ABg4", "ABy4", "the compressed peak list is damaged: incorrect data check"},
        {"mzxml/tiny1.mzXML3.0.mzXML", "peaksCount=\"5\"", "peaksCount=\"x\"",
         "its peaksCount is \"x\", not a number, while its peak list holds pairs"},
        {"mzxml/tiny1-compressed.mzXML3.0.mzXML", "peaksCount=\"5\"", "peaksCount=\"x\"",
         "its peaksCount is \"x\", not a number, while its peak list holds pairs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.to);
        KESTRUM_REAL_FILE_OR_SKIP(path, c.file);
        const auto bytes = platform::readWholeFile(path);
        std::string t(bytes.begin(), bytes.end());
        const std::size_t at = t.find(c.from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(t.find(c.from, at + 1), std::string::npos);
        t.replace(at, std::strlen(c.from), c.to);
        TempDir dir;
        OpenedReader r(dir.write("tiny.mzXML", t));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        for (int redraw = 0; redraw < 3; ++redraw) {
            const Scan s = readScan(*r, 1);
            EXPECT_EQ(s.peaks, 0);
            EXPECT_EQ(s.total, 0.0);
            EXPECT_TRUE(s.spectrum.empty());
            std::vector<double> trace(2, 0.0);
            r->ReadIonChromatogram(trace, 1, 1, 1e9f, -1e9f);
            EXPECT_EQ(trace[0], 0.0);
        }
        EXPECT_EQ(r->TicAbundance[0], 0.0);
        EXPECT_EQ(r->PeaksOf(1), ScanPeaks::Damaged);
        EXPECT_EQ(r->ErrorFlag, 1);
        ASSERT_EQ(r.ui().messages.size(), 1u) << r.messages();
        EXPECT_NE(r.ui().messages[0].text.find("Error reading the peak lists: scan 1 has a peak list that cannot be read "
                                               "(scan 1: " + std::string(c.said) + ") at byte "),
                  std::string::npos)
            << r.messages();
        EXPECT_NE(r.ui().messages[0].text.find(" of tiny.mzXML"), std::string::npos) << r.messages();
    }
}

class msXMLTinyFiles : public ::testing::TestWithParam<const char*> {};
TEST_P(msXMLTinyFiles, GiveMasses1To5WithIntensities6To10) {
    KESTRUM_REAL_FILE_OR_SKIP(path, GetParam());
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->NoScans, "1");
    EXPECT_EQ(r->Instrument, "FooBar Model1");
    r->ReadTic();
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 40.0);
    // Its scan states no retentionTime: it has no time, and the header lists none.
    EXPECT_FALSE(r->HasTime(1));
    EXPECT_TRUE(r->TimesMissing());
    EXPECT_TRUE(r->StartTime.empty());
    std::vector<std::string> header;
    r->ListHeader(header);
    EXPECT_NE(std::find(header.begin(), header.end(), "Start Time    : not stated"), header.end());
    const Scan s = readScan(*r, 1);
    ASSERT_EQ(s.spectrum.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(s.spectrum[static_cast<std::size_t>(i)].Mass, static_cast<float>(i + 1));
        EXPECT_DOUBLE_EQ(s.spectrum[static_cast<std::size_t>(i)].Abundance, i + 6.0);
    }
    EXPECT_DOUBLE_EQ(s.maxAbundance, 10.0);
}
INSTANTIATE_TEST_SUITE_P(Real, msXMLTinyFiles,
                         ::testing::Values("mzxml/tiny1.mzXML3.0.mzXML", "mzxml/tiny1-compressed.mzXML3.0.mzXML",
                                           "mzxml/tiny1-centroided.mzXML3.0.mzXML"));

TEST(msXMLReal, PyteomicsRunWithANestedMs2ScanAndAnIndexPastTheEnd) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "mzxml/pyteomics-test.mzXML");
    OpenedReader r(path);
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument, "LCQ Deca");
    r->ReadTic();
    EXPECT_EQ(r->NumFunctions, 2);
    ASSERT_EQ(r->TicAbundance.size(), 2u);
    EXPECT_DOUBLE_EQ(r->TicAbundance[0], 16675500.0);
    EXPECT_EQ(r->TicTime[0], 353430u);
    const Scan s = readScan(*r, 1);
    EXPECT_EQ(s.peaks, 1313);
    ASSERT_EQ(s.spectrum.size(), 1313u);
    EXPECT_EQ(s.minutes, 5);
    EXPECT_EQ(s.seconds, 53);
    EXPECT_EQ(s.hundredths, 43);
    EXPECT_DOUBLE_EQ(s.total, 16675500.0);
    EXPECT_DOUBLE_EQ(s.maxAbundance, 120053.0);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, 400.0f);
    EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, 1800.0f);
    const auto top = std::max_element(s.spectrum.begin(), s.spectrum.end(),
                                      [](const MS_PEAK& a, const MS_PEAK& b) { return a.Abundance < b.Abundance; });
    EXPECT_NEAR(top->Mass, 445.347, 1e-3);
    EXPECT_DOUBLE_EQ(top->Abundance, 120053.0);

    r->CurrentFunction = 1;
    r->ReadTic();
    const Scan ms2 = readScan(*r, 1);
    EXPECT_EQ(ms2.peaks, 43);
    EXPECT_EQ(ms2.spectrum.size(), 43u);
    EXPECT_EQ(r->TicTime[0], 356680u);
}

// The real run cut anywhere: refused, or read with the reader's message, never fewer peaks silently.
TEST(msXMLReal, ThePyteomicsRunCutShortIsReported) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "mzxml/pyteomics-test.mzXML");
    const auto bytes = platform::readWholeFile(path);
    kestrum_test::expectEveryCutIsReported(bytes, kestrum_test::singleFile("pyteomics-test.mzXML"), 97);
}

// mzXML writers declare ISO-8859-1 and write single bytes, or write UTF-8: the instrument shows as
// UTF-8 either way, once, in the field and the header lines.
TEST(msXML, ShowsInstrumentTextInUtf8OrLatin1AsUtf8Once) {
    for (const std::string& model : {std::string("Mod\xE8le 15 \xB5m"), std::string("Mod\xC3\xA8le 15 \xC2\xB5m")}) {
        TempDir dir;
        MzXmlFixture f;
        f.model = model;
        OpenedReader r(dir.write("run.mzXML", f.text()));
        ASSERT_TRUE(r.opened()) << r.messages();
        EXPECT_EQ(r->Instrument, "Mod\xC3\xA8le 15 \xC2\xB5m");
        kestrum_test::expectHeaderTextShownOnce(*r, r->Instrument.view(), "Mod\xC3\xA8le 15 \xC2\xB5m");
        const auto lines = kestrum_test::headerLines(*r);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Model: Mod\xC3\xA8le 15 \xC2\xB5m"), lines.end());
    }
}

// A character reference to a surrogate is no character: it stays as written, never bytes that are
// no UTF-8.
TEST(msXML, ACharacterReferenceToASurrogateStaysAsWritten) {
    TempDir dir;
    MzXmlFixture f;
    f.model = "Mod&#xE8;le &#xD800;&#55296;";
    OpenedReader r(dir.write("run.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->Instrument, "Mod\xC3\xA8le &#xD800;&#55296;");
}

// A scan that states no totIonCurrent has the sum of its peaks as its total, summed when the
// chromatogram is built: drawn, offered with the scan and counted as the spectrum shows its peaks,
// in every form a list is stored in. A stated total stays as stated, however far from its peaks'.
TEST(msXML, AScanWithoutItsTotalHasTheSumOfItsPeaks) {
    for (const PeakForm form : {PeakForm{}, PeakForm{64, true, false}, PeakForm{32, false, true}}) {
        SCOPED_TRACE(platform::cformat("%d-bit%s", form.precision, form.zlib ? ", zlib" : ""));
        MzXmlFixture f;
        f.form = form;
        f.scans[1].tic.reset();
        f.scans[2].tic.reset();
        f.scans[2].peaks.clear();
        for (int i = 0; i < 400; ++i) f.scans[2].peaks.emplace_back(50.0 + i * 0.5, 1000.0 + (i * 37 % 101) * 2.75 + 0.1);
        // The truth, from the numbers written: each intensity as the list stores it.
        const auto sumOf = [&](const FixtureScan& s) {
            double sum = 0;
            for (const auto& p : s.peaks) sum += form.precision == 64 ? p.second : static_cast<double>(static_cast<float>(p.second));
            return sum;
        };
        const double second = sumOf(f.scans[1]), third = sumOf(f.scans[2]);
        ASSERT_EQ(second, 3.0);
        TempDir dir;
        OpenedReader r(dir.write("run.mzXML", f.text()));
        ASSERT_TRUE(r.opened()) << r.messages();
        r->ReadTic();
        ASSERT_EQ(r->TicAbundance.size(), 4u);
        EXPECT_EQ(r->TicAbundance[0], 60.0);   // as stated
        EXPECT_EQ(r->TicAbundance[1], second);
        EXPECT_EQ(r->TicAbundance[2], third);
        EXPECT_EQ(r->TicMax, third);
        for (int scan = 1; scan <= 3; ++scan) {
            const Scan s = readScan(*r, scan);
            EXPECT_EQ(s.total, r->TicAbundance[static_cast<std::size_t>(scan) - 1]) << scan;
        }
        EXPECT_EQ(readScan(*r, 3).spectrum.size(), 400u);
        EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
    }
    // A stated total far from its peaks' sum stays as stated.
    MzXmlFixture f;
    f.scans[1].tic = 12345.5;
    TempDir dir;
    OpenedReader r(dir.write("stated.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    r->ReadTic();
    EXPECT_EQ(r->TicAbundance[1], 12345.5);
    EXPECT_EQ(readScan(*r, 2).total, 12345.5);
}

// The real run with its totIonCurrent attributes taken out: each function's scan has the sum of its
// peaks (16,675,526 and 764,637 by an own parse of its lists), in place of the stated 1.66755e+007
// and 764637.
TEST(msXMLReal, ThePyteomicsRunWithoutItsTotalsHasItsScansPeakSums) {
    KESTRUM_REAL_FILE_OR_SKIP(path, "mzxml/pyteomics-test.mzXML");
    const auto bytes = platform::readWholeFile(path);
    std::string t(bytes.begin(), bytes.end());
    for (std::size_t at = t.find("totIonCurrent=\""); at != std::string::npos; at = t.find("totIonCurrent=\"", at))
        t.erase(at, t.find('"', at + 15) + 1 - at);
    TempDir dir;
    OpenedReader r(dir.write("pyteomics.mzXML", t));
    ASSERT_TRUE(r.opened()) << r.messages();
    for (const auto& [function, sum, peaks] : {std::tuple{0, 16675526.0, 1313}, std::tuple{1, 764637.0, 43}}) {
        r->CurrentFunction = function;
        r->ReadTic();
        EXPECT_EQ(r->TicAbundance[0], sum);
        EXPECT_EQ(r->TicMax, sum);
        const Scan s = readScan(*r, 1);
        EXPECT_EQ(s.total, sum);
        ASSERT_EQ(s.spectrum.size(), static_cast<std::size_t>(peaks));
        double own = 0;
        for (const MS_PEAK& p : s.spectrum) own += p.Abundance;
        EXPECT_EQ(own, sum);
    }
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}

// A time below zero is a writer's "not known": no time, as a missing one is; so is one that holds
// no number. Every scan of the run stating one: the run has no times, its header lists none.
class msXMLNoTime : public ::testing::TestWithParam<const char*> {};
TEST_P(msXMLNoTime, IsNoTimeInTheRunOrItsHeader) {
    MzXmlFixture f;
    for (FixtureScan& s : f.scans) s.retention = GetParam();
    TempDir dir;
    OpenedReader r(dir.write("rt.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_TRUE(r->StartTime.empty());
    EXPECT_TRUE(r->ScanRate.empty());
    r->ReadTic();
    EXPECT_TRUE(r->TimesMissing());
    for (int scan = 1; scan <= 3; ++scan) {
        EXPECT_FALSE(r->HasTime(scan));
        EXPECT_EQ(r->TimeOf(scan), std::nullopt);
    }
    const auto header = kestrum_test::headerLines(*r);
    EXPECT_NE(std::find(header.begin(), header.end(), "Start Time    : not stated"), header.end());
    EXPECT_NE(std::find(header.begin(), header.end(), "End Time      : not stated"), header.end());
    EXPECT_TRUE(r.ui().messages.empty()) << r.messages();
}
INSTANTIATE_TEST_SUITE_P(Times, msXMLNoTime, ::testing::Values("PT-1S", "-PT1S", "-0.5", "PT-0.001S", "PTS", "", "none"));

// One scan of three whose time is below zero stands between its neighbours, as one without a time.
TEST(msXML, AScanWhoseTimeIsBelowZeroStandsBetweenItsNeighbours) {
    MzXmlFixture f;
    f.scans[1].retention = "PT-1S";
    TempDir dir;
    OpenedReader r(dir.write("rt.mzXML", f.text()));
    ASSERT_TRUE(r.opened()) << r.messages();
    EXPECT_EQ(r->StartTime, "0.075");
    r->ReadTic();
    EXPECT_FALSE(r->TimesMissing());
    EXPECT_FALSE(r->HasTime(2));
    EXPECT_EQ(r->TicTime[1], 3000u);
    EXPECT_EQ(r->TimeOf(3), 4500u);
    const auto header = kestrum_test::headerLines(*r);
    EXPECT_NE(std::find(header.begin(), header.end(), "Start Time    : 0.025 min"), header.end());
}

// The count and precision of a list against its length. A scan that states no peaksCount reads the
// pairs its list holds (at the precision it states, 32 bits without one); a count or precision
// that does not pair with the list's length is damage, said once with the scan, which then offers
// no numbers. (A list shorter than its count is read and said with the scan, as a cut one.)
struct CountCase {
    const char* name;
    std::function<void(MzXmlFixture&)> form;              // the run, whole and changed alike
    std::function<void(MzXmlFixture&, std::string&)> change;
    const char* said;   // of scan 2; "" when it reads as the whole run's
    bool atPeaks;       // said at its <peaks> tag, else at its scan
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
class msXMLCounts : public ::testing::TestWithParam<CountCase> {};
TEST_P(msXMLCounts, ReadWhatTheListHoldsOrSayWhatDoesNotPair) {
    const CountCase& c = GetParam();
    MzXmlFixture f;
    if (c.form) c.form(f);
    const std::string sound = f.text();
    std::string t = sound;
    c.change(f, t);
    TempDir dir;
    const auto whole = kestrum_test::readWholeRun(dir.write("whole.mzXML", sound));
    const auto read = kestrum_test::readWholeRun(dir.write("run.mzXML", t));
    const std::size_t scan2 = t.find("<scan num=\"2\"");
    const std::size_t where = c.atPeaks ? t.find("<peaks", scan2) : scan2;
    const std::string said = *c.said ? "[File error] Error reading the peak lists: scan 2 has a peak list that cannot be "
                                       "read (scan 2: " + std::string(c.said) + ") at byte " + FormatByteOffset(where) +
                                           " of run.mzXML\n"
                                     : std::string();
    kestrum_test::expectScanTotalJudged(whole, read, 2, 3, said);
}
const auto kCountOfScan2 = [](std::string to) {
    return [to](MzXmlFixture& f, std::string& t) {
        f.scans[1].countText = to;
        t = f.text();
    };
};
INSTANTIATE_TEST_SUITE_P(
    Lists, msXMLCounts,
    ::testing::Values(
        CountCase{"NoPeaksCount", nullptr, [](MzXmlFixture& f, std::string& t) { f.leftOut = {"peaksCount"}; t = f.text(); }, "",
                  false},
        CountCase{"NoPeaksCountOf64BitPairs", [](MzXmlFixture& f) { f.form.precision = 64; },
                  [](MzXmlFixture& f, std::string& t) { f.leftOut = {"peaksCount"}; t = f.text(); }, "", false},
        CountCase{"NoPeaksCountOfACompressedList", [](MzXmlFixture& f) { f.form.zlib = true; },
                  [](MzXmlFixture& f, std::string& t) { f.leftOut = {"peaksCount"}; t = f.text(); }, "", false},
        CountCase{"NoPeaksCountAndNoWholePair", nullptr,
                  [](MzXmlFixture& f, std::string& t) {
                      f.leftOut = {"peaksCount"};
                      t = f.text();
                      // Scan 2's list of two pairs (16 bytes) cut to 12.
                      const std::size_t list = t.find('>', t.find("<peaks", t.find("<scan num=\"2\""))) + 1;
                      const std::size_t end = t.find('<', list);
                      kestrum_test::Bytes b;
                      b.f32be(100).f32be(1).f32be(105);
                      t.replace(list, end - list, base64(b.data));
                  },
                  "it states no peaksCount, and its peak list of 12 bytes holds no whole number of 32-bit peaks", false},
        CountCase{"APeaksCountOf0OverPairs", nullptr, kCountOfScan2("0"),
                  "its peaksCount is 0 while its peak list holds 16 bytes, 2 peaks of 32-bit numbers", false},
        CountCase{"APeaksCountOf0OverCompressedPairs", [](MzXmlFixture& f) { f.form.zlib = true; }, kCountOfScan2("0"),
                  "its peaksCount is 0 while its peak list holds 16 bytes, 2 peaks of 32-bit numbers", false},
        // Half the pairs: as many 64-bit ones as it announces. Which is wrong, the count or the
        // precision, no length tells: both are said.
        CountCase{"APeaksCountOfHalfThePairs", nullptr, kCountOfScan2("1"),
                  "its peak list holds 16 bytes: its 1 peak as 64-bit numbers, while its precision states 32-bit ones "
                  "(2 peaks as those, not the 1 its peaksCount announces)",
                  true},
        CountCase{"A64BitListWithoutPrecision", [](MzXmlFixture& f) { f.scans[1].form = PeakForm{64}; },
                  [](MzXmlFixture& f, std::string& t) {
                      f.scans[1].form = PeakForm{64, false, false, false};
                      t = f.text();
                  },
                  "its peak list holds 32 bytes: its 2 peaks as 64-bit numbers, while it states no precision, which "
                  "makes them 32-bit (4 peaks as those, not the 2 its peaksCount announces)",
                  true},
        CountCase{"A32BitListStatedAs64", nullptr,
                  [](MzXmlFixture&, std::string& t) {
                      const std::size_t at = t.find("precision=\"32\"", t.find("<scan num=\"2\""));
                      t.replace(at, 14, "precision=\"64\"");
                  },
                  "its peak list holds 16 bytes: its 2 peaks as 32-bit numbers, while its precision states 64-bit ones "
                  "(1 peak as those, not the 2 its peaksCount announces)",
                  true}),
    [](const auto& i) { return std::string(i.param.name); });

// A bound the scan does not state is taken from its peaks, the stated one kept: a spectrum is
// never drawn over a range that runs backwards.
TEST(msXML, ABoundTheScanLacksIsTakenFromItsPeaks) {
    const struct {
        std::vector<std::string> leftOut;
        float lower, upper;
    } cases[] = {{{"highMz"}, 99.0f, 101.0f}, {{"lowMz"}, 99.0f, 101.0f}, {{"lowMz", "highMz"}, 99.0f, 101.0f}, {{}, 99.0f, 101.0f}};
    for (const auto& c : cases) {
        MzXmlFixture f;
        f.scans[2].peaks = {{99, 5}, {100, 6}, {101, 7}};
        f.leftOut = c.leftOut;
        std::string t = f.text();
        // The stated bounds lie beyond the peaks, so that a bound read from the file tells from one taken from them.
        for (const char* bound : {"lowMz=\"99\"", "highMz=\"101\""})
            if (const std::size_t at = t.find(bound); at != std::string::npos)
                t.replace(at, std::strlen(bound), bound[0] == 'l' ? "lowMz=\"50\"" : "highMz=\"400\"");
        const bool low = std::find(c.leftOut.begin(), c.leftOut.end(), "lowMz") == c.leftOut.end();
        const bool high = std::find(c.leftOut.begin(), c.leftOut.end(), "highMz") == c.leftOut.end();
        SCOPED_TRACE(std::string(low ? "lowMz " : "") + (high ? "highMz" : ""));
        TempDir dir;
        OpenedReader r(dir.write("bounds.mzXML", t));
        ASSERT_TRUE(r.opened()) << r.messages();
        readScan(*r, 3);
        EXPECT_FLOAT_EQ(TheSpectrumMassRange.Lower, low ? 50.0f : c.lower);
        EXPECT_FLOAT_EQ(TheSpectrumMassRange.Upper, high ? 400.0f : c.upper);
    }
}

namespace {

// `t` with scan 2's <peaks> element, from its tag to its end tag, replaced by `element`; `at` gets
// where the element begins.
std::string withScan2Peaks(std::string t, const std::string& element, std::size_t* at = nullptr) {
    const std::size_t from = t.find("<peaks", t.find("<scan num=\"2\""));
    const std::size_t to = t.find("</peaks>", from) + 8;
    t.replace(from, to - from, element);
    if (at) *at = from;
    return t;
}

std::string zlibOf(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> z(size);
    compress2(z.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    z.resize(size);
    return base64(z);
}

}  // namespace

// A scan that states no peaks (peaksCount="0") over a list that holds nothing, or nothing but a
// blank pair of zeros, as writers leave a scan they found empty, is a scan of no peaks at the total
// it states: no damage, whatever its compression.
struct EmptyListCase {
    const char* name;
    std::string element;   // scan 2's <peaks> element
};
void PrintTo(const EmptyListCase& c, std::ostream* out) { *out << c.name; }
class msXMLEmptyScan : public ::testing::TestWithParam<EmptyListCase> {};
TEST_P(msXMLEmptyScan, HoldsNoPeaksAtTheTotalItStates) {
    MzXmlFixture f;
    f.scans[1].peaks.clear();
    f.scans[1].tic = 1.3243555e07;
    std::string t = withScan2Peaks(f.text(), GetParam().element);
    const std::size_t tic = t.find("totIonCurrent=\"1.32436e+07\"");   // as the fixture writes it
    ASSERT_NE(tic, std::string::npos);
    t.replace(tic, 27, "totIonCurrent=\"1.3243555e07\"");
    TempDir dir;
    const auto read = kestrum_test::readWholeRun(dir.write("run.mzXML", t));
    ASSERT_TRUE(read.opened) << read.messages;
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.errorFlag);
    ASSERT_EQ(read.contents.scans, 3);
    EXPECT_EQ(read.contents.ticAbundance[1], 1.3243555e07);
    EXPECT_EQ(read.contents.scanInfo[1][3], 0.0);            // no peaks offered
    EXPECT_EQ(read.contents.scanInfo[1][4], 1.3243555e07);   // at the total it states
    EXPECT_TRUE(read.contents.peaks[1].empty());
    EXPECT_EQ(read.contents.peaks[2].size(), 3u * 2 + 1);    // the scan after it reads as written
    OpenedReader r(dir.file("run.mzXML"));
    r->ReadTic();
    EXPECT_EQ(r->PeaksOf(2), ScanPeaks::Held);
}
INSTANTIATE_TEST_SUITE_P(
    Lists, msXMLEmptyScan,
    ::testing::Values(
        EmptyListCase{"ACompressedListOfNoBytes", "<peaks precision=\"32\" byteOrder=\"network\" contentType=\"m/z-int\" "
                                                  "compressionType=\"zlib\" compressedLen=\"0\"></peaks>"},
        EmptyListCase{"AnUncompressedListOfNoBytes",
                      "<peaks precision=\"32\" byteOrder=\"network\" compressionType=\"none\"></peaks>"},
        EmptyListCase{"OnePairOfZeros", "<peaks precision=\"32\" byteOrder=\"network\" compressionType=\"none\">"
                                        "AAAAAAAAAAA=</peaks>"},
        EmptyListCase{"ACompressedPairOfZeros", "<peaks precision=\"32\" byteOrder=\"network\" compressionType=\"zlib\">" +
                                                    zlibOf(std::vector<std::uint8_t>(8, 0)) + "</peaks>"},
        EmptyListCase{"A64BitPairOfZeros", "<peaks precision=\"64\" byteOrder=\"network\" compressionType=\"none\">" +
                                               base64(std::vector<std::uint8_t>(16, 0)) + "</peaks>"}),
    [](const auto& i) { return std::string(i.param.name); });

// No sound list holds a mass below 0 or one that is no number: a list labelled little-endian over
// numbers written in network order reads as such masses, and so does one damaged. Its scan is
// damaged, said once with the chromatogram and never shown as those numbers.
struct MassCase {
    const char* name;
    std::vector<std::pair<double, double>> peaks;   // scan 2's, as written
    PeakForm form;
    std::string byteOrder;   // as scan 2's tag states it
    const char* said;
};
void PrintTo(const MassCase& c, std::ostream* out) { *out << c.name; }
class msXMLMassesNoMz : public ::testing::TestWithParam<MassCase> {};
TEST_P(msXMLMassesNoMz, DamageTheirScan) {
    const MassCase& c = GetParam();
    MzXmlFixture f;
    f.scans[1].peaks = {{100.3, 1}, {105.7, 2}};
    const std::string sound = f.text();
    f.scans[1].peaks = c.peaks;
    f.scans[1].form = c.form;
    std::string t = f.text();
    const std::size_t tag = t.find("<peaks", t.find("<scan num=\"2\""));
    const std::size_t order = t.find("byteOrder=\"", tag) + 11;
    t.replace(order, t.find('"', order) - order, c.byteOrder);
    TempDir dir;
    const auto whole = kestrum_test::readWholeRun(dir.write("whole.mzXML", sound));
    const auto read = kestrum_test::readWholeRun(dir.write("run.mzXML", t));
    const std::size_t list = t.find('>', tag) + 1;
    kestrum_test::expectScanTotalJudged(whole, read, 2, 3,
                                        "[File error] Error reading the peak lists: scan 2 has a peak list that cannot "
                                        "be read (scan 2: " + std::string(c.said) + ") at byte " +
                                            FormatByteOffset(list) + " of run.mzXML\n");
}
INSTANTIATE_TEST_SUITE_P(
    Lists, msXMLMassesNoMz,
    ::testing::Values(
        // 100.3 as a network-order float, 42 C8 99 9A, read little-endian.
        MassCase{"LabelledLittleEndianOverNetworkOrder", {{100.3, 1}, {105.7, 2}}, PeakForm{}, "little",
                 "peak 1 of its list has the mass -6.360285e-23, below 0"},
        MassCase{"LabelledLittleEndianOverCompressedNetworkOrder", {{100.3, 1}, {105.7, 2}}, PeakForm{32, false, true},
                 "little", "peak 1 of its list has the mass -6.360285e-23, below 0"},
        MassCase{"ANegativeMass", {{100.3, 1}, {-3.3e12, 2}}, PeakForm{}, "network",
                 "peak 2 of its list has the mass -3.3e+12, below 0"},
        MassCase{"AMassThatIsNotANumber", {{std::nan(""), 1}, {105.7, 2}}, PeakForm{64}, "network",
                 "peak 1 of its list has a mass that is not a number"}),
    [](const auto& i) { return std::string(i.param.name); });
