// The chromatogram view's ion-plot commands without a window, on two generated runs on disk:
// further files, the batch, removing and selecting traces, and what the option dialogs give.
#include <gtest/gtest.h>

#include <algorithm>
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
        view->OnInitialUpdate(dc, 840, 480);
    }
    IonPlotSettings& slots() { return view->ionSettings(); }
    void enableMass(int slot, const char* mass) {
        slots().MassText[static_cast<std::size_t>(slot)] = mass;
        slots().Enabled[static_cast<std::size_t>(slot)] = 1;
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
    for (int i = 1; i < 9; ++i) slots().MassText[static_cast<std::size_t>(i)] = std::to_string(40 + i);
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
    slots().SelectedTrace = 3;
    view->OnSelectTrace();
    const ION_PLOT* current = view->currentTrace();
    view->OnRemoveIonPlot(1);
    EXPECT_EQ(view->currentTrace(), current);
    EXPECT_EQ(view->currentTraceIndex(), 2);
    EXPECT_EQ(slots().SelectedTrace, 2);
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
    slots().SelectedTrace = 1;
    view->OnSelectTrace();
    EXPECT_EQ(view->currentTrace(), &trace(1));
    EXPECT_EQ(doc.Reader(), doc.Readers()[0].get());
    EXPECT_EQ(host.titleChanges, 0);

    slots().SelectedTrace = 2;
    view->OnSelectTrace();
    EXPECT_EQ(doc.Reader(), doc.Readers()[1].get());
    EXPECT_EQ(doc.Title(), "second.D");
    EXPECT_EQ(doc.LastScan(), 90);
    EXPECT_DOUBLE_EQ(doc.TopIntensity(), doc.Readers()[1]->TicMax);
    EXPECT_EQ(host.titleChanges, 1);

    slots().SelectedTrace = 0;
    view->OnSelectTrace();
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
    EXPECT_EQ(slots().SelectedTrace, 1);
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
