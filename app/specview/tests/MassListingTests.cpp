// The mass-intensity listing as data: rows above a threshold, the information lines of a data
// spectrum and of a library entry, and the ion-plot requests of "Gen Ions".
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "app/specview/MassListing.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

using specview::IonRequestOutcome;
using specview::ListedSpectrum;

// Six peaks at 100, 40, 3, 4.9, 5 and 70 percent of the base peak.
const std::vector<MS_PEAK> kPeaks = {
    {41.0f, 1000.0, 16}, {43.05f, 400.0, 16}, {55.1f, 30.0, 16}, {57.0f, 49.0, 16}, {69.0f, 50.0, 16}, {85.05f, 700.0, 16},
};

// A reader of one data file with its run header, on scan 12.
struct DataFile {
    // The one scan held here has no peaks, and CurrentScan is set to 12 directly. The listing
    // takes its peaks from spectrum() below and only the header texts and scan number from the
    // reader, so the two need not agree.
    DataFile() : reader({scanOf(1000, {})}, "run.ms") {
        reader.RunTitle = "Sample A";
        reader.MiscInfo = "splitless";
        reader.DateInjected = "3 Mar 2016";
        reader.Operator = "kp";
        reader.MethodFile = "SCAN.M";
        reader.Instrument = "5973";
        reader.Inlet = "GC";
        reader.CurrentScan = 12;
    }
    // The result carries the address of this fixture's reader, so the DataFile has to outlive
    // every ListedSpectrum made from it. A listing given a null reader instead is treated as a
    // library entry, which changes how its masses are written.
    ListedSpectrum spectrum(std::span<const MS_PEAK> peaks = kPeaks, double max = 1000.0) {
        return ListedSpectrum{peaks, max, "run.ms", &reader};
    }
    FakeReader reader;
};

// Column 0 holds the peak's number as text. Hidden peaks leave no empty row, so row and number
// drift apart: at threshold 5 the third row reads "5".
std::vector<std::string> shownPeakNumbers(const kestrum::ListModel& list) {
    std::vector<std::string> out;
    for (int r = 0; r < list.rowCount(); ++r) out.push_back(list.cell(r, 0));
    return out;
}

// The threshold is the text as typed, a percentage of the base peak; the expected peaks are the
// numbers that stay visible, counted from 1.
struct ThresholdCase {
    const char* name;
    const char* threshold;
    std::vector<std::string> peaks;
};
class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, HidesSmallPeaksAndKeepsTheOthersNumbers) {
    DataFile f;
    const specview::MassListingRows rows(f.spectrum());
    kestrum::ListModel list;
    rows.fill(list, GetParam().threshold);
    EXPECT_EQ(shownPeakNumbers(list), GetParam().peaks);
    // The number shown is one more than the row's data, whatever was hidden before it: at
    // threshold 5 the third row carries data 4 and shows "5". Code that goes from a row back to
    // its peak must use the data, not the row position.
    for (int r = 0; r < list.rowCount(); ++r)
        EXPECT_EQ(list.row(r).data + 1, std::stoi(list.cell(r, 0))) << "item data is the peak's index";
    const auto lines = specview::massListingInfoLines(f.spectrum(), GetParam().threshold);
    // The threshold line depends on the text being non-empty, not on its being a number. "abc"
    // hides nothing and is still reported as "Peak Threshold: abc".
    if (*GetParam().threshold)
        EXPECT_EQ(lines.back(), std::string("Peak Threshold: ") + GetParam().threshold);
    else
        EXPECT_EQ(lines.back().rfind("Peak Threshold", 0), std::string::npos);
}

// The bound is inclusive: 50 of 1000 is exactly 5 percent and stays at "5", while 4.9 percent
// goes. "4.5%" is read up to its last digit, so it drops only peak 3 at 3 percent. A text without
// a leading number hides nothing, and 101 hides even the base peak at 100.
INSTANTIATE_TEST_SUITE_P(
    Listing, Threshold,
    ::testing::Values(ThresholdCase{"Five", "5", {"1", "2", "5", "6"}},
                      ThresholdCase{"Empty", "", {"1", "2", "3", "4", "5", "6"}},
                      ThresholdCase{"NotANumber", "abc", {"1", "2", "3", "4", "5", "6"}},
                      ThresholdCase{"LeadingNumber", "4.5%", {"1", "2", "4", "5", "6"}},
                      ThresholdCase{"AboveEveryPeak", "101", {}}),
    [](const auto& i) { return std::string(i.param.name); });

// With a reader the mass has five decimals in a field of nine; without one it is rounded to a
// whole number in a field of five, so 43.05 becomes "   43". The intensity columns are the same
// for both kinds.
TEST(MassListingRows, FormatMassesByKindAndIntensitiesToFourDecimals) {
    DataFile f;
    const specview::MassListingRows data(f.spectrum());
    EXPECT_EQ(data.cells(0), (std::array<std::string, 4>{"1", " 41.00000", "1000.0000", "100.0000"}));
    EXPECT_EQ(data.cells(5), (std::array<std::string, 4>{"6", " 85.05000", "700.0000", "70.0000"}));
    ListedSpectrum entry{kPeaks, 1000.0, "", nullptr};
    EXPECT_EQ(specview::MassListingRows(entry).cells(1), (std::array<std::string, 4>{"2", "   43", "400.0000", "40.0000"}));
}

// m/z cells have printf's shape ("%9.5f", "%5.0f") over the digits the float holds: 280.9 reads
// 280.90000, where the float widened to double would print 280.89999.
TEST(MassListingRows, CellsReadAsPrintfWritesThem) {
    DataFile f;
    // The values sit on formatting edges: zero, a mass that rounds up in its last shown place,
    // ones that end in a half, abundances too large or too small for the usual width, a negative
    // one, and NaN and infinity.
    const std::vector<MS_PEAK> peaks = {{0.0f, 0.0, 16},       {85.05f, 2.5, 16},          {1234.56789f, 0.00005, 16},
                                        {0.000005f, 1e20, 16}, {99999.5f, -3.25, 16},      {2.5f, 123456.78905, 16},
                                        {3.5f, std::nan(""), 16}, {280.9f, INFINITY, 16}};
    // 1234.56789f is stored as about 1234.56787, and its shortest decimal form is 1234.5679.
    // Padding that form gives 1234.56790, where printing the widened value would end in 787.
    const std::vector<std::string> dataMasses = {"  0.00000",   " 85.05000", "1234.56790", "  0.00001",
                                                 "99999.50000", "  2.50000", "  3.50000",  "280.90000"};
    // Halves go to the even neighbour as in printf, so 2.5 gives 2 and 3.5 gives 4. 99999.5
    // becomes 100000, which is wider than the field of five and is not cut.
    const std::vector<std::string> entryMasses = {"    0", "   85", " 1235", "    0", "100000", "    2", "    4", "  281"};
    for (bool data : {true, false}) {
        ListedSpectrum s{peaks, 1.0, "run.ms", data ? &f.reader : nullptr};
        const specview::MassListingRows rows(s);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows.cells(i)[1], (data ? dataMasses : entryMasses)[i]);
            EXPECT_EQ(rows.cells(i)[2], platform::cformat("%6.4f", peaks[i].Abundance));
            // The expected text is built from relativeIntensity itself, so this checks the
            // formatting of the column and not the arithmetic behind it.
            EXPECT_EQ(rows.cells(i)[3],
                      platform::cformat("%6.4f", static_cast<double>(specview::relativeIntensity(peaks[i].Abundance, 1.0))));
        }
    }
}

// Cells are formatted when first read, a block of neighbours at a time: read from the last peak
// back to the first, across block edges, each row still shows its own peak.
TEST(MassListingRows, CellsReadInAnyOrderAreTheirOwnPeaks) {
    DataFile f;
    std::vector<MS_PEAK> peaks;
    // Steps of 0.25 are exact in a float, so here the widened mass prints the same digits as the
    // cell and plain cformat can serve as the expected value.
    for (int i = 0; i < 200; ++i) peaks.push_back({50.0f + 0.25f * static_cast<float>(i), 10.0 * i, 16});
    const specview::MassListingRows rows(f.spectrum(peaks, 1990.0));
    // The test is made before the decrement, so the unsigned index runs from 199 down to 0 and the
    // loop ends without using a wrapped value.
    for (std::size_t i = peaks.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.cells(i)[0], std::to_string(i + 1));
        EXPECT_EQ(rows.cells(i)[1], platform::cformat("%9.5f", static_cast<double>(peaks[i].Mass)));
        EXPECT_EQ(rows.cells(i)[2], platform::cformat("%6.4f", peaks[i].Abundance));
    }
    // The two accessors differ outside the table: cells() throws for an index past the last peak,
    // while cell() answers an empty text for a row of -1 or 200 and for column 4, one past the
    // last column.
    EXPECT_THROW(rows.cells(peaks.size()), std::out_of_range);
    EXPECT_EQ(rows.cell(200, 0), "");
    EXPECT_EQ(rows.cell(-1, 0), "");
    EXPECT_EQ(rows.cell(0, 4), "");
}

TEST(MassListingRows, ABasePeakOfZeroGivesEveryPeakARelativeIntensityOfZero) {
    DataFile f;
    // Dividing by the base peak of 0 would give NaN for the first peak and infinity for the
    // second. Both must read "0.0000", and with an empty threshold both rows stay in the list.
    const std::vector<MS_PEAK> peaks = {{50.0f, 0.0, 16}, {51.0f, 20.0, 16}};
    const specview::MassListingRows rows(f.spectrum(peaks, 0.0));
    kestrum::ListModel list;
    rows.fill(list, "");
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.cell(0, 3), "0.0000");
    EXPECT_EQ(list.cell(1, 3), "0.0000");
}

// The scan number is the reader's CurrentScan, but the count of 6 is that of the listed peaks; the
// reader's own scan is empty. Without a threshold text the scan line is the last one.
TEST(MassListingInfo, DataSpectrumListsItsRunHeaderAndScan) {
    DataFile f;
    EXPECT_EQ(specview::massListingInfoLines(f.spectrum(), ""),
              (std::vector<std::string>{"File : /data/run.ms", "Title : Sample A", "Misc Info : splitless",
                                        "Date Run : 3 Mar 2016", "Operator : kp", "Method   : SCAN.M",
                                        "Instrument: 5973", "Inlet     : GC",
                                        "Scan # : 12      No of Peaks : 6"}));
}

// A spectrum less a background says so on its scan line, as the spectrum header does, so a listing
// saved as text or CSV says what it holds.
struct SubtractedCase {
    const char* name;
    int averageLast;          // the reader's last scan of an average (0: one scan)
    // The title replaces "Scan # : 12" only for an average. For a single scan it is set but must
    // not appear in the line.
    const char* title;
    const char* subtracted;
    const char* scanLine;
};

class SubtractedListing : public ::testing::TestWithParam<SubtractedCase> {};

TEST_P(SubtractedListing, NamesTheBackgroundOnItsScanLine) {
    DataFile f;
    // A LastScan other than 0 is what makes the line start with the caller's title instead of the
    // scan number. The subtraction text then follows either form in the same place, and an empty
    // one adds neither text nor blanks.
    f.reader.LastScan = GetParam().averageLast;
    auto s = f.spectrum();
    s.titleText = GetParam().title;
    s.subtracted = GetParam().subtracted;
    EXPECT_EQ(specview::massListingInfoLines(s, "").back(), GetParam().scanLine);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SubtractedListing,
    ::testing::Values(
        SubtractedCase{"ScanLessARange", 0, "run.ms", "Subtracted Scan : 741 to 750",
                       "Scan # : 12    Subtracted Scan : 741 to 750      No of Peaks : 6"},
        SubtractedCase{"ScanLessAScan", 0, "run.ms", "Subtracted Scan : 730",
                       "Scan # : 12    Subtracted Scan : 730      No of Peaks : 6"},
        SubtractedCase{"AverageLessARange", 7, "run.ms    Averaged Scan : 3 to 7", "Subtracted Scan : 741 to 750",
                       "run.ms    Averaged Scan : 3 to 7    Subtracted Scan : 741 to 750      No of Peaks : 6"},
        SubtractedCase{"NothingSubtracted", 0, "run.ms", "", "Scan # : 12      No of Peaks : 6"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MassListingInfo, AveragedSpectrumShowsTheCallersTitleLine) {
    DataFile f;
    // An empty header text drops its whole line rather than leaving a bare label, so the lines
    // after it move up. Code that reads these lines by position must allow for that.
    f.reader.MiscInfo.clear();
    f.reader.Operator.clear();
    f.reader.LastScan = 7;
    auto s = f.spectrum();
    s.titleText = "run.ms    Averaged Scan : 3 to 7";
    const auto lines = specview::massListingInfoLines(s, "2");
    EXPECT_EQ(lines, (std::vector<std::string>{"File : /data/run.ms", "Title : Sample A", "Date Run : 3 Mar 2016",
                                               "Method   : SCAN.M", "Instrument: 5973", "Inlet     : GC",
                                               "run.ms    Averaged Scan : 3 to 7      No of Peaks : 6",
                                               "Peak Threshold: 2"}));
}

// The reader converted the file's Windows-1252 bytes as it read them: listed as they are.
TEST(MassListingInfo, TextsBeginningWithAnAccentedLetterAreListed) {
    DataFile f;
    // SetHeaderText turns the single byte C9 into the UTF-8 pair C3 89. The listing must pass that
    // pair on; converting it a second time would garble the letter.
    SetHeaderText(f.reader.RunTitle, "\xC9thanol");  // Windows-1252 E acute
    SetHeaderText(f.reader.Operator, "\xD6zil");
    const auto lines = specview::massListingInfoLines(f.spectrum(), "");
    EXPECT_EQ(lines.at(1), "Title : \xC3\x89thanol");
    EXPECT_EQ(lines.at(4), "Operator : \xC3\x96zil");
}

// The library converted its texts as it read them: the entry's lines show them as they are, a
// long name in pieces of seventy whole characters.
TEST(MassListingInfo, LibraryEntryTextsAreListedAsTheLibraryGaveThem) {
    LibEntryHeader e;
    e.libraryName = "/libs/Biblioth\xC3\xA8que.L";
    // The one-byte "x" puts each two-byte letter at an odd offset, so a cut after 70 bytes would
    // split a letter. Seventy characters are 1 + 69 * 2 = 139 bytes, which leaves five letters for
    // the second line.
    std::string name = "x";
    for (int i = 0; i < 74; ++i) name += "\xC3\xA9";
    e.name = name;
    e.formula = "C8H10N4O2";
    e.companyId = "\xC2\xB5Lab";
    e.info = "15 \xC2\xB5L";
    ListedSpectrum s{kPeaks, 1000.0, "", nullptr, &e};
    const auto lines = specview::massListingInfoLines(s, "");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Mass Spectral Library : /libs/Biblioth\xC3\xA8que.L    Entry No  : 0");
    EXPECT_EQ(lines[1], "Lib Match  : " + name.substr(0, 139));
    EXPECT_EQ(lines[2], std::string(11, ' ') + name.substr(139));
    EXPECT_EQ(lines[4], "Comp ID  : \xC2\xB5Lab");
    EXPECT_EQ(lines[5], "Misc Info : 15 \xC2\xB5L");
}

TEST(MassListingInfo, LibraryEntryListsItsHeaderWithTheNameInPiecesOfSeventy) {
    LibEntryHeader e;
    e.libraryName = "NIST05";
    e.entryNumber = 41;
    std::string name;
    // The alphabet repeats every 26 letters, so the pieces of 70, 70 and 10 start with different
    // letters (a, s, k), and a piece repeated or out of order would show.
    for (int i = 0; i < 150; ++i) name += static_cast<char>('a' + i % 26);
    e.name = name;
    e.formula = "C2H6O";
    e.molWeight = 46;
    e.casNumber = 64175;
    e.companyId = "NIST";
    e.info = "ethyl alcohol";
    // The header's count of 12 differs from the six peaks listed on purpose: the last line must
    // show the entry's own count.
    e.peakCount = 12;
    ListedSpectrum s{kPeaks, 1000.0, "", nullptr, &e};
    EXPECT_EQ(specview::massListingInfoLines(s, ""),
              (std::vector<std::string>{"Mass Spectral Library : NIST05    Entry No  : 41",
                                        "Lib Match  : " + name.substr(0, 70), std::string(11, ' ') + name.substr(70, 70),
                                        std::string(11, ' ') + name.substr(140),
                                        "Formula   : C2H6O    Mwt  : 46    CAS No : 64175", "Comp ID  : NIST",
                                        "Misc Info : ethyl alcohol", "Number of Peaks: 12"}));
}

// The weight line of an entry that has none shows none, never "Mwt  : 0"; the listing's print, copy
// and saved files take these lines as they are.
TEST(MassListingInfo, ALibraryEntryWithoutAWeightShowsNone) {
    LibEntryHeader e;
    e.libraryName = "NIST";
    e.name = "Unknown 12.3 min";
    ListedSpectrum s{kPeaks, 1000.0, "", nullptr, &e};
    // Only a weight of 0 is left blank; a CAS number of 0 is still printed. The weight's label and
    // the gap after it stay, so the line keeps its form. It is at index 2 because this name fits
    // on one line.
    for (const auto& [weight, line] : std::vector<std::pair<int, std::string>>{{154, "Formula   : C12H10    Mwt  : 154    CAS No : 0"},
                                                                               {0, "Formula   : C12H10    Mwt  :     CAS No : 0"}}) {
        e.formula = "C12H10";
        e.molWeight = weight;
        EXPECT_EQ(specview::massListingInfoLines(s, "").at(2), line) << weight;
    }
}

struct RequestCase {
    const char* name;
    int slotsInUse;  // slots 1..n taken before
    int selected;
    IonRequestOutcome outcome;
    // This is how many masses reached a slot, reported beside the outcome: SlotsFull can go with 2
    // as well as with 0.
    int requested;
};
class GenIons : public ::testing::TestWithParam<RequestCase> {};

TEST_P(GenIons, FillsFreeSlotsInListOrder) {
    const RequestCase& c = GetParam();
    platform::ScopedMemoryProfile profile;
    CKestrum32Doc doc;  // the document's ion-plot slots take the masses
    // The settings are changed in a copy and handed back whole through SetIonSlots. Slots count
    // from 1 to 8, and this test leaves index 0 alone.
    IonPlotSettings taken = doc.IonSlots();
    for (int s = 1; s <= c.slotsInUse; ++s) {
        taken.Enabled[static_cast<std::size_t>(s)] = 1;
        taken.MassText[static_cast<std::size_t>(s)] = "old";
    }
    doc.SetIonSlots(taken);
    std::vector<std::string> selected;
    for (int k = 0; k < c.selected; ++k) selected.push_back(std::to_string(100 + k) + ".00000");
    // Starting at -1 shows whether the function sets the count at all, which matters in the cases
    // that expect 0.
    int requested = -1;
    EXPECT_EQ(specview::requestIonPlots(doc, selected, &requested), c.outcome);
    EXPECT_EQ(requested, c.requested);
    const auto& inUse = doc.IonSlots().Enabled;
    const auto& masses = doc.IonSlots().MassText;
    for (int k = 0; k < c.requested; ++k) {
        // New masses go in right after the taken slots: with six in use, the first selected mass
        // lands in slot 7 and the second in slot 8.
        const auto slot = static_cast<std::size_t>(c.slotsInUse + 1 + k);
        EXPECT_EQ(inUse[slot], 1);
        EXPECT_EQ(masses[slot], selected[static_cast<std::size_t>(k)]);
    }
    // The slots beyond the new ones must stay free. When all eight end up filled, the start is
    // already 9 and nothing is checked.
    for (std::size_t s = static_cast<std::size_t>(c.slotsInUse + 1 + c.requested); s < 9; ++s) EXPECT_EQ(inUse[s], 0);
}

// SlotsFull means that a selected mass was left over, not that the last slot was used: seven taken
// plus one selected fills all eight and is still AllRequested. With six taken and three selected,
// two are placed and kept although the third finds no room.
INSTANTIATE_TEST_SUITE_P(
    Listing, GenIons,
    ::testing::Values(RequestCase{"NothingSelected", 0, 0, IonRequestOutcome::NothingSelected, 0},
                      RequestCase{"TwoIntoFreeSlots", 0, 2, IonRequestOutcome::AllRequested, 2},
                      RequestCase{"ThreeForTwoSlotsLeaveTheThird", 6, 3, IonRequestOutcome::SlotsFull, 2},
                      RequestCase{"LastRowTakesTheLastSlot", 7, 1, IonRequestOutcome::AllRequested, 1},
                      RequestCase{"NoSlotLeft", 8, 1, IonRequestOutcome::SlotsFull, 0}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
