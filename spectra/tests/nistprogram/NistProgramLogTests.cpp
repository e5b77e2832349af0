// Reading the search program's log: fields by their markers, the key of a scan, spectrum lines.
#include <gtest/gtest.h>

#include "spectra/NistProgramLog.h"

namespace {

struct HitCase {
    const char* name;
    // An owned string, since one case builds its line from 100000 characters at run time.
    std::string line;
    NistHitLine expected;
};

class HitLines : public ::testing::TestWithParam<HitCase> {};

// The fields are checked one by one, so a failure names the field that went wrong. Markers are
// looked up independently: a formula that is never closed leaves the name "A" in place and just
// the formula empty.
TEST_P(HitLines, GiveEachFieldByItsMarkerAndEmptyOnesWhenMarkersAreMissing) {
    const NistHitLine h = NistHitLine::parse(GetParam().line);
    const NistHitLine& e = GetParam().expected;
    // The name is compared as UTF-8 whichever encoding the line came in, so the WindowsCodePage
    // and Utf8 cases expect the same bytes.
    EXPECT_EQ(h.name, e.name);
    EXPECT_EQ(h.formula, e.formula);
    EXPECT_EQ(h.mf, e.mf);
    EXPECT_EQ(h.cas, e.cas);
    // The text after the marker is cut to 28 characters and then loses its first dot. For an
    // ordinary "1234." that drops the closing dot. In the long case "1.2." and 24 digits make 28
    // characters, and 27 remain once the first dot is gone.
    EXPECT_EQ(h.id, e.id);
    // The score is the whole part of Prob, not a rounded value: 67.3 gives 67 and 9.5 gives 9. A
    // missing marker or value gives 0.
    EXPECT_EQ(h.score, e.score);
    EXPECT_EQ(h.molWeight, e.molWeight);
}

// The expected values are listed as name, formula, MF, CAS, Id, score and molecular weight. The
// case name becomes part of the test's name, so it must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, HitLines,
    ::testing::Values(
        HitCase{"Complete", "Hit 1  : <<Benzene>>;<<C6H6>>; MF: 912; RMF: 918; Prob: 67.3; CAS:71-43-2; Mw: 78; Id: 1234.",
                {"Benzene", "C6H6", "912", "71-43-2", "1234", 67, 78}},
        // Fixed offsets after the markers would drop a digit here.
        HitCase{"NoBlanksAfterMarkers", "Hit 2  : <<Water>>;<<H2O>>; MF:805; RMF:811; Prob:9.5; CAS:7732-18-5; Mw:18; Id:77.",
                {"Water", "H2O", "805", "7732-18-5", "77", 9, 18}},
        HitCase{"WithoutAnyMarker", "Hit 3  : a line without markers", {"", "", "", "", "", 0, 0}},
        HitCase{"NameNeverClosed", "Hit 4  : <<Benz", {"", "", "", "", "", 0, 0}},
        HitCase{"FormulaNeverClosed", "Hit 5  : <<A>>;<<C6", {"A", "", "", "", "", 0, 0}},
        HitCase{"MarkersWithoutValues", "Hit 6  : <<>>;<<>>; MF: ; RMF: ; Prob: ; CAS:; Mw: ; Id: ", {"", "", "", "", "", 0, 0}},
        HitCase{"IdCutTo28AndItsFirstDotRemoved", "Hit 7  : Id: 1.2.3456789012345678901234567890123",
                {"", "", "", "", "12.345678901234567890123456", 0, 0}},
        HitCase{"VeryLong", "Hit 8  : <<" + std::string(100000, 'n') + ">>;<<C>>; MF: 1; RMF: 2; Prob: 3; CAS:4; Mw: 5; Id: 6.",
                {std::string(100000, 'n'), "C", "1", "4", "6", 3, 5}},
        // The program writes its library's texts in UTF-8 or, on Windows, in the Windows code page:
        // the name and formula come as UTF-8 either way.
        HitCase{"WindowsCodePage", "Hit 9  : <<Caf\xE9ine 15 \xB5g>>;<<C8H10N4O2>>; MF: 901; RMF: 905; Prob: 88.1; CAS:58-08-2; Mw: 194; Id: 9.",
                {"Caf\xC3\xA9ine 15 \xC2\xB5g", "C8H10N4O2", "901", "58-08-2", "9", 88, 194}},
        HitCase{"Utf8", "Hit 10  : <<Caf\xC3\xA9ine 15 \xC2\xB5g>>;<<C8H10N4O2>>; MF: 901; RMF: 905; Prob: 88.1; CAS:58-08-2; Mw: 194; Id: 9.",
                {"Caf\xC3\xA9ine 15 \xC2\xB5g", "C8H10N4O2", "901", "58-08-2", "9", 88, 194}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(NistProgramKey, FindsTheScanNumberAsAWholeNumberOnly) {
    struct Case { const char* line; bool holds; };
    // A digit right after the key means another scan, so 12 is not found in 123 or 1234. The
    // search has to go on after such a near match, as the line with 123 first and 12 later shows.
    for (const Case c : {Case{"Scan No.  12  /data/run.D", true}, Case{"Scan No.  12", true}, Case{"Scan No.  123  /data/run.D", false},
                         Case{"Scan No.  1234", false}, Case{"Scan No.  123 then Scan No.  12  x", true}, Case{"Scan No.  1", false},
                         Case{"", false}})
        EXPECT_EQ(HoldsNistKey(c.line, "Scan No.  12"), c.holds) << c.line;
    // An empty key must match nothing, though a plain substring search would find it in any text.
    EXPECT_FALSE(HoldsNistKey("anything", ""));
}

struct SpectrumCase {
    const char* name;
    const char* line;
    const char* dataPath;
    const char* retention;
    // Optional values keep a missing marker apart from a real 0.
    std::optional<int> scan;
    std::optional<double> area;
    std::optional<double> sub;
};

class SpectrumLines : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectrumLines, TakeTheirValuesFromTheHeadingOnly) {
    const SpectrumCase& c = GetParam();
    // The data path is passed in so that it can be taken off the end of the line before markers
    // are looked for. If the line does not end in that path, the heading is cut at the first two
    // blanks instead, and "Sub 3" in the unknown path is not read as a value.
    const NistSpectrumLine s = NistSpectrumLine::parse(c.line, c.dataPath);
    // The retention text runs up to the next marker and keeps the blank before it, hence "1:2.50 "
    // with Area% following but "2:00.0" at the end of a line.
    EXPECT_EQ(s.retention, c.retention);
    EXPECT_EQ(s.scan, c.scan);
    EXPECT_EQ(s.areaPercent, c.area);
    EXPECT_EQ(s.subScan, c.sub);
}

// In PathWithTwoBlanks the heading has two blanks after its empty RT and the path has two more.
// Cutting at the first pair would lose area 6 and sub 2, and searching the whole line could pick
// up the 9 from the path.
INSTANTIATE_TEST_SUITE_P(
    Lines, SpectrumLines,
    ::testing::Values(
        SpectrumCase{"WithSub", "Scan_No. 12 RT 1:2.50 Area% 40.5 Sub 10  /data/run.D", "/data/run.D", "1:2.50 ", 12, 40.5, 10.0},
        SpectrumCase{"WithoutSub", "Scan_No. 30 RT 3:10.0 Area% 35  /data/run.D", "/data/run.D", "3:10.0 ", 30, 35.0, std::nullopt},
        SpectrumCase{"PathHoldsSubAndRT", "Scan_No. 7 RT 0:40.1 Area% 5  /data/Sub1/RTx/run.D", "/data/Sub1/RTx/run.D", "0:40.1 ", 7, 5.0,
                     std::nullopt},
        // The path is known: two blanks inside it do not end the heading early, nor do they when RT is empty.
        SpectrumCase{"PathWithTwoBlanks", "Scan_No. 8 RT  Area% 6 Sub 2  /data/a  Sub 9/run.D", "/data/a  Sub 9/run.D", "", 8, 6.0, 2.0},
        SpectrumCase{"UnknownPathCutAtTwoBlanks", "Scan_No. 9 RT 1:1.00 Area% 7  /data/Sub 3/run.D", "/other", "1:1.00 ", 9, 7.0,
                     std::nullopt},
        SpectrumCase{"NoMarkers", "just some text", "", "", std::nullopt, std::nullopt, std::nullopt},
        SpectrumCase{"NoAreaMarker", "Scan_No. 4 RT 2:00.0", "", "2:00.0", 4, std::nullopt, std::nullopt}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace

// When a search program that stays running is done: the key's line, its hit lines and a line after
// them, or its hit lines and a log that stopped growing; a line still being written is no line.
TEST(NistProgramLog, TellsWhenTheBlockOfAKeyIsWhole) {
    const std::string key = "Scan No.  12";
    // The text ends in one LF. The cases that need CR or CR LF cut that last character off and add
    // their own ending.
    const std::string hit = "Hit 1  : <<A>>;<<B>>; MF: 1; RMF: 1; Prob: 5; CAS:1; Mw: 9; Id: 1.\n";
    const struct {
        const char* name;
        std::string log;
        // "settled" is the input saying that the log has stopped growing, and "whole" is the
        // expected answer.
        bool settled, whole;
    } cases[] = {
        {"empty", "", true, false},
        {"another key", "Scan No.  123  x\n" + hit + "\n", true, false},
        {"the key alone", "Scan No.  12  x\n", true, false},
        {"a hit and a line after", "Scan No.  12  x\n" + hit + hit + "\n", false, true},
        {"no hit, a line after", "Scan No.  12  x\nno hits\n", false, true},
        {"hits, still growing", "Scan No.  12  x\n" + hit, false, false},
        {"hits, settled", "Scan No.  12  x\n" + hit, true, true},
        {"a hit being written", "Scan No.  12  x\n" + hit.substr(0, 20), true, false},
        {"the key being written", "Scan No.  12", true, false},
        {"after another block", "Scan No.  11  x\n" + hit + "Scan No.  12  x\n" + hit, true, true},
        {"a hit and a line after, CR alone", "Scan No.  12  x\r" + hit.substr(0, hit.size() - 1) + "\rnext\r", false, true},
        {"hits ended by CR LF, settled", "Scan No.  12  x\r\n" + hit.substr(0, hit.size() - 1) + "\r\n", true, true},
    };
    // A finished line after the hits, or after the key when there are none, completes the block at
    // once. Hits at the end of the log count just when it is settled. The key alone is never
    // enough, and a hit cut to 20 characters has no line end, so it does not count even in a
    // settled log.
    for (const auto& c : cases) EXPECT_EQ(NistLogBlockComplete(c.log, key, c.settled), c.whole) << c.name;
}
