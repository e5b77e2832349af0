// The chromatogram view's ion-plot commands without a window, on two generated runs on disk:
// further files, the batch, removing and selecting traces, and what the option dialogs give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/chromview/ChromViewCore.h"
#include "app/chromview/IonSlots.h"
#include "app/chromview/tests/IonPlotRuns.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"

using namespace chromview;

namespace {

// The view's window and its document's window side: a change of reader retitles the windows.
class Host : public ChromViewHost, public DocumentHost {
public:
    bool SpectrumWindowOpen() const override { return false; }
    void DocumentChanged(DocumentChange what) override {
        if (what == DocumentChange::Reader) ++titleChanges;
        if (view) view->OnDocumentChanged(what);
    }
    void Repaint(std::optional<platform::Rect>, bool) override { ++repaints; }
    std::optional<TraceOptionsChoice> EditTraceOptions(ION_PLOT& trace, bool selected) override {
        asked.push_back(trace.Index);
        askedSelected = selected;
        return answer;
    }
    std::optional<TraceOptionsChoice> answer;
    std::vector<int> asked;
    bool askedSelected = false;
    int repaints = 0, titleChanges = 0;
    ChromViewCore* view = nullptr;  // hears the document's changes, as its window does
};

class IonTraceCommands : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    kestrum_test::TempDir dir;
    Host host;
    CKestrum32Doc doc;
    std::unique_ptr<ChromViewCore> view;
    platform::RecordingCanvas dc{{0, 0, 840, 480}};
    std::string first, second;

    void SetUp() override {
        ChromGlobals.SettingsLoaded = 0;
        first = ion_runs::write(dir, "first.D", ion_runs::run(120, 40));
        second = ion_runs::write(dir, "second.D", ion_runs::run(90, 70, 2.0, "The second run"));
        ASSERT_TRUE(doc.OnOpenDocument(first));
        doc.SetHost(&host);
        view = std::make_unique<ChromViewCore>(doc, host);
        host.view = view.get();
        view->OnInitialUpdate(dc, 840, 480);
    }
    void TearDown() override { host.view = nullptr; }
    const IonPlotSettings& slots() { return doc.IonSlots(); }
    /// The set-up dialog's OK with `mass` in `slot`, enabled.
    void enableMass(int slot, const char* mass) {
        IonPlotSettings s = doc.IonSlots();
        s.MassText[static_cast<std::size_t>(slot)] = mass;
        s.Enabled[static_cast<std::size_t>(slot)] = 1;
        doc.SetIonSlots(s);
    }
    const ION_PLOT& trace(std::size_t i) { return *view->traces().at(i); }
};

}  // namespace

TEST_F(IonTraceCommands, AFurtherFileLandsInTheFirstEmptySlotAsItsOwnReadersTotal) {
    enableMass(1, "57");
    enableMass(2, "91");
    view->AddIonPlots();
    view->OpenFileIntoCurrentWindow(second);
    ASSERT_EQ(view->traces().size(), 4u);
    const ION_PLOT& file = trace(3);
    EXPECT_EQ(file.Index, 3);
    EXPECT_EQ(file.WholeFile, 1);
    EXPECT_EQ(file.Title, "second.D");
    ASSERT_EQ(doc.Readers().size(), 2u);
    EXPECT_EQ(file.Reader, doc.Readers()[1].get());
    EXPECT_EQ(doc.Reader(), doc.Readers()[0].get());  // the window still shows its own run
    EXPECT_DOUBLE_EQ(file.ValueAt(69), doc.Readers()[1]->TicAbundance[69]);
    // Extracted-ion traces read the document's own run: 57 peaks at scan 40.
    EXPECT_EQ(trace(1).Reader, doc.Readers()[0].get());
    EXPECT_GT(trace(1).ValueAt(39), 10 * trace(1).ValueAt(5));
}

TEST_F(IonTraceCommands, AllNineSlotsInUseTakeNoFurtherFile) {
    IonPlotSettings s = doc.IonSlots();
    for (int i = 1; i < 9; ++i) s.MassText[static_cast<std::size_t>(i)] = std::to_string(40 + i);
    doc.SetIonSlots(s);  // typed, none ticked
    view->OpenFileIntoCurrentWindow(second);
    EXPECT_EQ(view->traces().size(), 1u);
    EXPECT_EQ(doc.Readers().size(), 1u);
}

TEST_F(IonTraceCommands, AFileThatCannotBeIdentifiedGetsOneMessageNoTraceAndLosesItsSlot) {
    const std::string junk = dir.write("junk.ms", std::string_view("\x7f\x7fnot a run at all"));
    view->OpenFileIntoCurrentWindow(junk);
    EXPECT_EQ(view->traces().size(), 1u);
    EXPECT_EQ(doc.Readers().size(), 1u);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find("Unknown file format"), std::string::npos);
    EXPECT_EQ(slots().Enabled[1], 0);
    // Not tried again by the next new trace, and drawing is harmless.
    enableMass(2, "57");
    view->AddIonPlots();
    EXPECT_EQ(ui->messages.size(), 1u);
    view->OnDraw(dc);
}

TEST_F(IonTraceCommands, AMissingFileSaysWhyOnce) {
    view->OpenFileIntoCurrentWindow(dir.file("gone.D/DATA.MS"));
    EXPECT_EQ(view->traces().size(), 1u);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find("gone.D"), std::string::npos);
}

TEST_F(IonTraceCommands, RemovingATraceMovesTheLaterTracesAndTheirFilesUp) {
    enableMass(1, "43");
    enableMass(2, "57");
    view->AddIonPlots();
    view->OpenFileIntoCurrentWindow(second);
    enableMass(4, "91");
    view->AddIonPlots();
    ASSERT_EQ(view->traces().size(), 5u);
    const ION_PLOT* fileTrace = &trace(3);
    const ION_PLOT* last = &trace(4);
    const platform::Rect oldLegend = view->LegendRect(3);
    // The legend's right click on slot 2.
    const platform::Rect legend = view->LegendRect(2);
    view->OnRButtonDown(legend.left + 10, legend.top + 10);
    ASSERT_EQ(view->traces().size(), 4u);
    EXPECT_EQ(&trace(2), fileTrace);
    EXPECT_EQ(fileTrace->Index, 2);
    EXPECT_EQ(last->Index, 3);
    EXPECT_EQ(view->LegendRect(fileTrace->Index).top, oldLegend.top - 20);
    EXPECT_EQ(slots().MassText[2], second);
    EXPECT_EQ(slots().FileName[2], second);
    EXPECT_TRUE(slots().FileName[3].empty());
    EXPECT_EQ(slots().MassText[3], "91");
    EXPECT_EQ(slots().Enabled[4], 0);
    // The next new trace takes slot 4 as an ion trace, not as the file that was there.
    enableMass(4, "57");
    view->AddIonPlots();
    ASSERT_EQ(view->traces().size(), 5u);
    EXPECT_EQ(trace(4).WholeFile, 0);
    EXPECT_EQ(doc.Readers().size(), 2u);
}

TEST_F(IonTraceCommands, RemovingTheCurrentTraceOrOneBeforeItKeepsTheCurrentOneRight) {
    enableMass(1, "43");
    enableMass(2, "57");
    enableMass(3, "91");
    view->AddIonPlots();
    view->OnSelectTrace(3);
    const ION_PLOT* current = view->currentTrace();
    view->OnRemoveIonPlot(1);
    EXPECT_EQ(view->currentTrace(), current);
    EXPECT_EQ(view->currentTraceIndex(), 2);
    EXPECT_EQ(view->selectedTrace(), 2);
    view->OnRemoveIonPlot(2);
    EXPECT_EQ(view->currentTraceIndex(), 0);
    EXPECT_EQ(view->currentTrace(), &trace(0));
    // Slot 0 and slots without a trace are never removed.
    view->OnRemoveIonPlot(0);
    view->OnRemoveIonPlot(7);
    EXPECT_EQ(view->traces().size(), 2u);
}

TEST_F(IonTraceCommands, SelectingATraceTakesItsOwnReaderNotTheOneAtItsPosition) {
    enableMass(1, "57");
    view->AddIonPlots();
    view->OpenFileIntoCurrentWindow(second);  // slot 2; the document's readers are 0 and 1
    ASSERT_EQ(view->traces().size(), 3u);
    view->OnSelectTrace(1);
    EXPECT_EQ(view->currentTrace(), &trace(1));
    EXPECT_EQ(doc.Reader(), doc.Readers()[0].get());
    EXPECT_EQ(host.titleChanges, 0);

    view->OnSelectTrace(2);
    EXPECT_EQ(doc.Reader(), doc.Readers()[1].get());
    EXPECT_EQ(doc.Title(), "second.D");
    EXPECT_EQ(doc.LastScan(), 90);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), doc.Readers()[1]->TicMax);
    EXPECT_EQ(host.titleChanges, 1);

    view->OnSelectTrace(0);
    EXPECT_EQ(doc.Reader(), doc.Readers()[0].get());
    EXPECT_EQ(doc.LastScan(), 120);
}

TEST_F(IonTraceCommands, BatchEnablesItsSlotsAndWritesOneCsvPerTrace) {
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    auto& p = platform::profile();
    p.writeString("Batch", "TTransStructM0", "TIC");
    p.writeString("Batch", "TTransStructM1", "73");
    p.writeString("Batch", "TTransStructM9", "0.5");
    p.writeString("Batch", "TTransStructM10", "0.5");
    p.writeString("Batch", "Save Directory", out + "/");
    const auto written = view->OnLoadBatchSlots();
    EXPECT_EQ(slots().Enabled[1], 1);
    ASSERT_EQ(view->traces().size(), 2u);
    EXPECT_EQ(trace(1).Title, "72.50 - 73.50 Ion Plot");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], out + "/first_72.50 - 73.50 Ion Plot.csv");
    EXPECT_EQ(written[1], out + "/first_first.D.csv");
    for (const auto& f : written) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

TEST_F(IonTraceCommands, LegendCornerSelectsAndALeftClickElsewhereAppliesTheOptions) {
    enableMass(1, "57");
    view->AddIonPlots();
    ION_PLOT& t = *view->traces()[1];
    const double before = t.ValueAt(39);
    const platform::Rect legend = view->LegendRect(1);
    view->OnLButtonDown(legend.left + 2, legend.top + 2);
    view->OnLButtonUp(legend.left + 2, legend.top + 2);
    EXPECT_EQ(view->selectedTrace(), 1);
    EXPECT_EQ(view->currentTrace(), &t);

    TraceOptionsChoice c;
    c.Color = 0x00FF00;
    c.ThicknessText = "3";
    c.ExpansionText = "2";
    c.RemoveTrace = 0;
    host.answer = c;
    view->OnLButtonDown(legend.left + 15, legend.top + 10);
    view->OnLButtonUp(legend.left + 15, legend.top + 10);
    ASSERT_EQ(host.asked, std::vector<int>{1});
    EXPECT_TRUE(host.askedSelected);
    EXPECT_EQ(t.Color, 0x00FF00u);
    EXPECT_EQ(t.LineThickness, 3);
    EXPECT_DOUBLE_EQ(t.ValueAt(39), 2 * before);
    // "0" counts as 1; "Remove Ion Plot" hides the slot and keeps the trace.
    c.ExpansionText = "0";
    c.RemoveTrace = 1;
    view->ApplyTraceOptions(t, c);
    EXPECT_DOUBLE_EQ(t.ValueAt(39), before);
    EXPECT_EQ(slots().Enabled[1], 0);
    EXPECT_EQ(view->traces().size(), 2u);
}

TEST_F(IonTraceCommands, IntegratedOptionsRemoveTheIntegrationOnlyAfterYesAndSaveTheListing) {
    ION_PLOT& tic = *view->traces()[0];
    tic.Integration = std::make_unique<INTEGRATION>(tic.FirstScan, tic.LastScan, tic.Data, tic.ScanTimes, tic.Color, 0);
    TraceOptionsChoice c;
    c.Integrated = true;
    c.Color = tic.Color;
    c.ThicknessText = "1";
    c.ExpansionText = "1";
    c.DeleteIntegration = 1;
    c.SaveMode = 2;
    c.PathText = dir.file("tic.csv");
    ui->answers = {platform::MsgAnswer::No};
    view->ApplyTraceOptions(tic, c);
    EXPECT_NE(tic.Integration, nullptr);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Remove Integration\n");
    std::ifstream listing(dir.file("tic.csv"));
    std::string line;
    std::getline(listing, line);
    EXPECT_EQ(line, "Run Title: Ion plot run\r");
    c.SaveMode = 0;
    view->ApplyTraceOptions(tic, c);
    EXPECT_EQ(tic.Integration, nullptr);
}

TEST_F(IonTraceCommands, BackToBackAndTheOffsetChangeTheStacking) {
    enableMass(1, "57");
    enableMass(2, "91");
    view->AddIonPlots();
    view->OnOffsetChanged("10");
    EXPECT_EQ(slots().OffsetText, "10");
    const double top = doc.TopIntensity();
    EXPECT_NEAR(view->traces()[0]->StackOffset(top), 2 * 0.1 * top / 0.9, 1e-6);
    view->OnBackToBack();
    EXPECT_EQ(slots().BackToBack, 1);
    EXPECT_NEAR(view->traces()[2]->StackOffset(top), 0.1 * top / 0.9, 1e-6);
    view->OnBackToBack();
    EXPECT_EQ(slots().BackToBack, 0);
}

namespace {
std::vector<std::string> listingLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
// The data rows of a listing: the lines after the first empty line that follows the column titles.
std::vector<std::string> dataRows(const std::vector<std::string>& lines) {
    const auto titles = std::find(lines.begin(), lines.end(), "Time(msec)");
    if (titles == lines.end() || titles + 1 == lines.end()) return {};
    return {titles + 2, lines.end()};
}
}  // namespace

TEST_F(IonTraceCommands, ListingsSavedAsCsvHoldTheTracesOwnValuesAndOnlyItsScans) {
    enableMass(1, "57");
    view->AddIonPlots();
    view->OpenFileIntoCurrentWindow(second);
    ASSERT_EQ(view->traces().size(), 3u);
    TraceOptionsChoice c;
    c.ThicknessText = "1";
    c.SaveMode = 2;
    // m/z 57 magnified ten times on the screen: the listing keeps the counts of the file. By hand from
    // the run: scan s holds 57 at 80 + 9000 exp(-(s-40)^2/32), one second a scan, so scan 40 is
    // "40000,9080" and scan 1 is 80 + 9000 exp(-47.53) = 80 counts.
    ION_PLOT& ion = *view->traces()[1];
    c.Color = ion.Color;
    c.ExpansionText = "10";
    c.PathText = dir.file("m57.csv");
    view->ApplyTraceOptions(ion, c);
    EXPECT_DOUBLE_EQ(ion.ValueAt(39), 90800);  // the trace itself is magnified
    const auto ionRows = dataRows(listingLines(c.PathText));
    ASSERT_EQ(ionRows.size(), 120u);
    EXPECT_EQ(ionRows[0], "1000,80");
    EXPECT_EQ(ionRows[39], "40000,9080");
    // The second run has 90 scans where this window shows 120: 90 rows, none made up. Its scan 90
    // holds 2 x (50 + 80 + 120) = 500 counts (its compound, at scan 70, is gone by then).
    ION_PLOT& other = *view->traces()[2];
    c.Color = other.Color;
    c.ExpansionText = "1";
    c.PathText = dir.file("second.csv");
    view->ApplyTraceOptions(other, c);
    const auto otherRows = dataRows(listingLines(c.PathText));
    ASSERT_EQ(otherRows.size(), 90u);
    EXPECT_EQ(otherRows.back(), "90000,500");
    for (const auto& row : otherRows) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 1) << row;
}

TEST_F(IonTraceCommands, FourStackedTracesFitThePlotAndAShorterRunEndsWithItsLastScan) {
    ChromGlobals.UseScanNumbers = 1;
    enableMass(1, "57");
    view->AddIonPlots();
    view->OpenFileIntoCurrentWindow(second);
    enableMass(3, "91");
    view->AddIonPlots();
    view->OnOffsetChanged("20");
    ASSERT_EQ(view->traces().size(), 4u);
    dc.clear();
    view->OnDraw(dc);
    std::vector<std::vector<platform::Point>> lines;
    for (const auto& item : dc.items())
        if (item.op == platform::RecordingCanvas::Op::Polyline) lines.push_back(item.points);
    ASSERT_EQ(lines.size(), 4u);  // the TIC, m/z 57, the second run, m/z 91
    const PlotEdges& plot = view->plot();
    // Four traces 20 % apart: the TIC sits 3 x 0.2 / 0.8 = 0.75 of its range up, so the stack is 1.75
    // ranges tall and the TIC's apex (scan 40) just touches the top; no other scan is cut there.
    const auto& tic = lines[0];
    EXPECT_EQ(std::count_if(tic.begin(), tic.end(), [&](const platform::Point& p) { return p.y <= plot.top; }), 1);
    EXPECT_EQ(tic[40].y, plot.top);  // point 0 is the left edge, point s is scan s
    for (std::size_t t : {1u, 3u})
        for (const auto& p : lines[t]) EXPECT_GT(p.y, plot.top) << "trace " << t;
    // The second run stops at its scan 90; nothing is drawn over the 30 scans it does not have.
    const auto& run2 = lines[2];
    EXPECT_EQ(run2.back().x, view->XOfScan(90));
    EXPECT_LT(run2.back().x, plot.right - 20);
}

// Masses typed over the masses of slots that held traces (57 and 91 to 91 and 43) and OK left the
// old traces, also after the slot was unticked and ticked again. The trace follows its slot.
TEST_F(IonTraceCommands, ANewMassInASlotThatHasATraceGivesItTheNewMassesTrace) {
    enableMass(1, "57");
    enableMass(2, "91");
    ASSERT_EQ(view->traces().size(), 3u);
    const ION_PLOT* tic = &trace(0);
    enableMass(1, "91");
    enableMass(2, "43");
    ASSERT_EQ(view->traces().size(), 3u);
    EXPECT_EQ(&trace(0), tic);  // the TIC stays as it was
    EXPECT_EQ(trace(1).Title, "90.75 - 91.25 Ion Plot");
    EXPECT_EQ(trace(1).MassText.view(), "91");
    EXPECT_EQ(trace(2).Title, "42.75 - 43.25 Ion Plot");
    // By hand from the run: scan 40 holds 91 at 50 + 3000 and 43 at 120 + 2000; scan 1 holds them
    // at 50 and 120 (the compound is 39 scans away).
    EXPECT_DOUBLE_EQ(trace(1).ValueAt(39), 3050);
    EXPECT_DOUBLE_EQ(trace(2).ValueAt(39), 2120);
    EXPECT_DOUBLE_EQ(trace(2).ValueAt(0), 120);

    // Unticked with OK, then ticked again with 57: the trace is 57's.
    IonPlotSettings s = doc.IonSlots();
    s.Enabled[1] = 0;
    doc.SetIonSlots(s);
    EXPECT_EQ(trace(1).MassText.view(), "91");  // hidden, kept
    s.Enabled[1] = 1;
    s.MassText[1] = "57";
    doc.SetIonSlots(s);
    EXPECT_DOUBLE_EQ(trace(1).ValueAt(39), 9080);
    // Emptied and left ticked, or the same text again: the trace stays.
    const ION_PLOT* kept = &trace(1);
    s.MassText[1].clear();
    doc.SetIonSlots(s);
    s.MassText[1] = "57";
    doc.SetIonSlots(s);
    EXPECT_EQ(&trace(1), kept);
}

// A listing of a 120-scan run made after Un Zoom (which stops one scan short of the run) had 119
// rows; values of a million and more were written "1.40698e+06". Every scan of the run is a row,
// with the run's own value written whole.
TEST_F(IonTraceCommands, ListingsHoldEveryScanOfTheRunWithItsValuesWhole) {
    // The run 155 times over: at the apex scan 40 the 1,407,400 counts of m/z 57 pack into the file
    // as 2748 x 512 = 1,406,976, the 472,750 of 91 as 7386 x 64 = 472,704 and the 328,600 of 43 as
    // 5134 x 64 = 328,576, a total of 2,208,256. Scan 120 holds 12,400, 7,750 and 18,600: 38,750.
    const std::string big = ion_runs::write(dir, "big.D", ion_runs::run(120, 40, 155.0, "Big run"));
    CKestrum32Doc bigDoc;
    ASSERT_TRUE(bigDoc.OnOpenDocument(big));
    ChromViewCore bigView(bigDoc, host);
    bigView.OnInitialUpdate(dc, 840, 480);
    bigView.OnChromOriginal();  // Un Zoom: scans 0 to 119 shown
    ASSERT_EQ(bigDoc.LastScan(), 119);
    IonPlotSettings s = bigDoc.IonSlots();
    s.MassText[1] = "57";
    s.Enabled[1] = 1;
    bigDoc.SetIonSlots(s);
    bigView.AddIonPlots();
    ASSERT_EQ(bigView.traces().size(), 2u);
    for (std::size_t t : {0u, 1u}) {
        const std::string path = dir.file("big" + std::to_string(t) + ".csv");
        ASSERT_TRUE(bigView.traces()[t]->WriteListingCsv(path));
        const auto rows = dataRows(listingLines(path));
        ASSERT_EQ(rows.size(), 120u) << t;
        EXPECT_EQ(rows[39], t == 0 ? "40000,2208256" : "40000,1406976");
        EXPECT_EQ(rows[119], t == 0 ? "120000,38750" : "120000,12400");  // the run's last scan
    }
    // Zoomed to scans 30 to 60 before the trace is made: the listing is the run's all the same.
    bigDoc.Show({30, 60, bigDoc.TopIntensity(), bigDoc.BottomIntensity()});
    s = bigDoc.IonSlots();
    s.MassText[2] = "91";
    s.Enabled[2] = 1;
    bigDoc.SetIonSlots(s);
    bigView.AddIonPlots();
    const std::string path = dir.file("big91.txt");
    ASSERT_TRUE(bigView.traces()[2]->WriteListing(path));
    const auto rows = dataRows(listingLines(path));
    ASSERT_EQ(rows.size(), 120u);
    EXPECT_EQ(rows[39], "40000\t\t472704");
}

// A second run's total taller than the window's ran across the TIC above it and was cut at the
// plot's top. Drawn, it is shrunk to the window's run; its values and listing stay its own.
TEST_F(IonTraceCommands, ATallerRunsTotalIsDrawnToTheWindowsRunAndKeepsItsValues) {
    view->OpenFileIntoCurrentWindow(second);  // twice the first run's counts
    view->OnOffsetChanged("20");
    ASSERT_EQ(view->traces().size(), 2u);
    const ION_PLOT& other = trace(1);
    const double ownTop = doc.Readers()[1]->TicMax, top = doc.Readers()[0]->TicMax;
    ASSERT_GT(ownTop, 1.9 * top);
    EXPECT_DOUBLE_EQ(other.ValueAt(69), doc.Readers()[1]->TicAbundance[69]);  // held as read
    ChromGlobals.UseScanNumbers = 1;
    dc.clear();
    view->OnDraw(dc);
    std::vector<std::vector<platform::Point>> lines;
    for (const auto& item : dc.items())
        if (item.op == platform::RecordingCanvas::Op::Polyline) lines.push_back(item.points);
    ASSERT_EQ(lines.size(), 2u);
    const PlotEdges& plot = view->plot();
    // Two traces 20 % apart: the plot holds one range in 0.8 of its height and lifts the TIC by a
    // quarter of it, so the TIC's apex (scan 40) touches the top. The second run, at the bottom of
    // the stack, reaches the window run's top at its own apex (scan 70): 0.8 of the plot up.
    const int H = plot.bottom - plot.top;
    EXPECT_EQ(lines[0][40].y, plot.top);
    const auto apex = std::min_element(lines[1].begin(), lines[1].end(), [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(apex - lines[1].begin(), 70);
    EXPECT_NEAR(apex->y, plot.bottom - 0.8 * H, 1.5);
    EXPECT_GT(apex->y, plot.top);
    const std::string path = dir.file("second.csv");
    ASSERT_TRUE(other.WriteListingCsv(path));
    const auto rows = dataRows(listingLines(path));
    ASSERT_EQ(rows.size(), 90u);
    EXPECT_EQ(rows[69], "70000," + platform::floatShortest(static_cast<float>(ownTop)));
}

// A shorter run starting later (40 scans from 1:00 to 1:19.5) drew a flat line from the plot's
// start to 1:00, and zoomed to where it has scans it vanished; its legend read the folder's name.
// On the time axis it stands at its own times, only where it has scans, zoomed or not, and is
// named after its data set.
TEST_F(IonTraceCommands, ALaterShorterRunStandsAtItsOwnTimesZoomedOrNotUnderItsOwnName) {
    const std::string later = dir.write("gui1/short.ms", ion_runs::runAt(40, 60000, 500, 20, 1.0, "Short run").bytes());
    ChromGlobals.UseScanNumbers = 0;
    view->OpenFileIntoCurrentWindow(later);
    ASSERT_EQ(view->traces().size(), 2u);
    EXPECT_EQ(trace(1).MassText.view(), "short.ms");
    EXPECT_EQ(trace(1).Title, "short.ms");
    EXPECT_EQ(doc.Readers()[1]->RunFileName.view(), "gui1");  // the reader's own name stays
    struct Window {
        const char* name;
        int first, last;  // the window's scans (its run is 1 to 120 s, a scan a second)
        std::size_t points;
    };
    // Zoomed to 1:10 the run has scans left of the window: its line comes in from the left edge.
    for (const Window w : {Window{"whole run", 0, 120, 40}, Window{"zoomed to 0:55 to 1:25", 54, 85, 40},
                           Window{"zoomed to 1:10 to 1:25", 69, 85, 1 + 20}}) {
        doc.Show({w.first, w.last, doc.TopIntensity(), doc.BottomIntensity()});
        dc.clear();
        view->OnDraw(dc);
        std::vector<std::vector<platform::Point>> lines;
        for (const auto& item : dc.items())
            if (item.op == platform::RecordingCanvas::Op::Polyline) lines.push_back(item.points);
        ASSERT_EQ(lines.size(), 2u) << w.name;
        const auto& run = lines[1];
        // The window shows scan first+1's time (first + 1 s) at its left edge and scan last's at its
        // right: x(t) = left + (t - t0) x width / (t1 - t0).
        const PlotEdges& p = view->plot();
        const double t0 = (w.first + 1) * 1000.0, t1 = w.last * 1000.0;
        auto xAt = [&](double t) { return static_cast<int>(p.left + (t - t0) * (p.right - p.left) / (t1 - t0)); };
        EXPECT_EQ(run.size(), w.points) << w.name;  // the run's scans inside, nothing at the edges
        EXPECT_NEAR(run.front().x, xAt(std::max(60000.0, t0)), 1) << w.name;
        EXPECT_NEAR(run.back().x, xAt(79500), 1) << w.name;
        EXPECT_LT(run.back().x, p.right - 20) << w.name;
    }
}
