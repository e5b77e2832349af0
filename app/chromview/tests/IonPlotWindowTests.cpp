// Ion plots in the chromatogram window under Xvfb: the set-up dialog, a further run chosen for a
// slot, stacking and back to back, removing and selecting traces from their legends, the two
// option dialogs, the batch export and a run of two acquisition functions. A screenshot of each
// state checked goes to screenshots/.
#include <filesystem>
#include <fstream>
#include <tuple>

#include <wx/clrpicker.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "app/CommandIds.h"
#include "app/chromview/tests/ChromDialogFixture.h"
#include "app/chromview/tests/IonPlotRuns.h"
#include "app/chromview/wx/CChromOptDialog.h"
#include "app/chromview/wx/ION_OPS_INT.h"
#include "app/chromview/wx/ION_OPTIONS.h"
#include "app/chromview/wx/IonPlotCommands.h"
#include "app/core/INTEGRATION.h"
#include "platform/testing/Base64.h"

namespace {

using kestrum::CChromOptDialog;
using kestrum::ION_OPS_INT;
using kestrum::ION_OPTIONS;

class IonPlotWindowTest : public ChromDialogFixture {
protected:
    void SetUp() override {
        ChromDialogFixture::SetUp();
        ChromGlobals.UseScanNumbers = 1;
        second = ion_runs::write(dir, "second.D", ion_runs::run(300, 200, 3.0, "The second run"));
        m_previousChooser = kestrum::setChromatogramChooser([this](wxWindow*) { return chosen; });
    }
    void TearDown() override {
        kestrum::setChromatogramChooser(m_previousChooser);
        ChromDialogFixture::TearDown();
    }
    const IonPlotSettings& slots() { return m_doc->core.IonSlots(); }
    const ION_PLOT& trace(std::size_t i) { return *core().traces().at(i); }
    FakeReader& run() { return static_cast<FakeReader&>(*m_doc->core.Readers().front()); }
    /// Slots 1.. with these masses, through the set-up dialog.
    void setUpSlots(const std::vector<std::string>& masses, const std::string& offset = "") {
        withDialog<CChromOptDialog>(cmd::ID_ION_PLOT, [&](CChromOptDialog& d) {
            for (std::size_t i = 0; i < masses.size(); ++i) {
                d.massBox(static_cast<int>(i) + 1).SetValue(masses[i]);
                tick(d, CChromOptDialog::kSlot0EnableId + static_cast<int>(i) + 1, true);
            }
            if (!offset.empty()) type(d, CChromOptDialog::kOffsetId, offset);
            press(d, wxID_OK);
            return static_cast<int>(wxID_OK);
        });
    }
    /// What the window itself draws (the legends included, which printing leaves out).
    platform::RecordingCanvas screen() {
        const wxSize s = m_view->GetClientSize();
        platform::RecordingCanvas rec{{0, 0, s.x, s.y}};
        core().OnDraw(rec);
        return rec;
    }
    /// The window as it shows, legends included, saved as screenshots/<name>.png.
    void shot(const std::string& name) {
        kestrum_test::pumpPending();
        m_view->renderBitmap(false).SaveFile(kestrum_test::screenshotDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    }
    /// The polyline drawn in `colour` (a trace), or null.
    static const platform::RecordingCanvas::Item* traceIn(const platform::RecordingCanvas& rec, platform::ColorRef colour) {
        for (const auto& i : rec.items())
            if (i.op == Op::Polyline && i.pen.color == colour && i.points.size() > 20) return &i;
        return nullptr;
    }
    /// The y of a trace's point for scan s (the first point is the start at the left edge).
    int yAt(const platform::RecordingCanvas::Item& t, int scan) {
        const int x = xOf(scan);
        for (const auto& p : t.points)
            if (p.x >= x) return p.y;
        return t.points.back().y;
    }
    static const platform::RecordingCanvas::Item* textItem(const platform::RecordingCanvas& rec, const std::string& text) {
        for (const auto& i : rec.items())
            if (i.op == Op::Text && i.text == text) return &i;
        return nullptr;
    }
    void clickLegend(int slot, int dx, int dy) {
        const platform::Rect r = core().LegendRect(slot);
        mouse(wxEVT_LEFT_DOWN, r.left + dx, r.top + dy, true);
        mouse(wxEVT_LEFT_UP, r.left + dx, r.top + dy);
        kestrum_test::pumpPending();
    }
    /// A left click on the legend of `slot` with `script` driving the option dialog of type D it opens.
    template <class D>
    void legendOptions(int slot, std::function<int(D&)> script) {
        int ran = 0;
        nextDialogs<D>(std::move(script), &ran);
        clickLegend(slot, 15, 10);
        kestrum::setDialogRunner({});
        EXPECT_EQ(ran, 1);
    }
    static void pickColour(wxWindow& dlg, int id, const wxColour& c) {
        auto* picker = dynamic_cast<wxColourPickerCtrl*>(dlg.FindWindow(id));
        ASSERT_NE(picker, nullptr) << id;
        picker->SetColour(c);
        wxColourPickerEvent e(picker, id, c);
        picker->GetEventHandler()->ProcessEvent(e);
    }
    static void choose(wxWindow& dlg, int id) {
        auto* radio = dynamic_cast<wxRadioButton*>(dlg.FindWindow(id));
        ASSERT_NE(radio, nullptr) << id;
        radio->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, id);
        e.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(e);
    }
    static void type(wxWindow& dlg, int id, const std::string& text) {
        auto* box = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(text);  // sends the text event
    }

    kestrum_test::TempDir dir;
    std::string second;
    std::optional<std::string> chosen;
    kestrum::ChromatogramChooser m_previousChooser;
};

}  // namespace

TEST_F(IonPlotWindowTest, SlotOneAt57GivesARedExtractedIonTraceWithItsLegend) {
    setUpSlots({"57"});
    ASSERT_EQ(core().traces().size(), 2u);
    EXPECT_EQ(trace(1).Title, "56.75 - 57.25 Ion Plot");
    EXPECT_EQ(trace(1).Color, 0x0000FFu);
    const auto rec = screen();
    const auto* ion = traceIn(rec, 0x0000FF);
    ASSERT_NE(ion, nullptr);
    // The 57 compound peaks at scan 150: the highest point of the red trace.
    const auto top = std::min_element(ion->points.begin() + 1, ion->points.end() - 1,
                                      [](const auto& a, const auto& b) { return a.y < b.y; });
    EXPECT_NEAR(top->x, xOf(150), 3);
    const auto* legend = textItem(rec, "57");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->textColor, 0x0000FFu);
    EXPECT_EQ(legend->points[0].y, core().LegendRect(1).top + 3);
    shot("ion_plot_slot1_57");
}

// New masses typed over slots that held traces (57 and 91 to 91 and 43) and OK: each slot's trace
// is the new mass's. The run's compounds peak at scan 60 (91), 150 (57) and 240 (43).
TEST_F(IonPlotWindowTest, MassesTypedOverSlotsWithTracesRedrawThoseSlots) {
    setUpSlots({"57", "91"});
    ASSERT_EQ(core().traces().size(), 3u);
    setUpSlots({"91", "43"});
    ASSERT_EQ(core().traces().size(), 3u);
    EXPECT_EQ(trace(1).Title, "90.75 - 91.25 Ion Plot");
    EXPECT_EQ(trace(2).Title, "42.75 - 43.25 Ion Plot");
    const auto rec = screen();
    for (const auto& [colour, apex, legend] : {std::tuple{0x0000FFu, 60, "91"}, std::tuple{0x00FF00u, 240, "43"}}) {
        const auto* ion = traceIn(rec, colour);
        ASSERT_NE(ion, nullptr) << legend;
        const auto top = std::min_element(ion->points.begin() + 1, ion->points.end() - 1,
                                          [](const auto& a, const auto& b) { return a.y < b.y; });
        EXPECT_NEAR(top->x, xOf(apex), 3) << legend;
        ASSERT_NE(textItem(rec, legend), nullptr) << legend;
    }
    EXPECT_EQ(textItem(rec, "57"), nullptr);
    shot("ion_plot_masses_changed");
}

// A shorter run starting later (40 scans from 2:00 to 2:19.5), opened into a window whose run has
// a scan a second: its total stands at its own times, with no line before its first scan or after
// its last, also zoomed in by a drag, and its legend names its data set, not the folder.
TEST_F(IonPlotWindowTest, AShorterLaterRunStandsAtItsOwnTimesAndIsNamedAfterItself) {
    ChromGlobals.UseScanNumbers = 0;
    chosen = dir.write("gui1/short.ms", ion_runs::runAt(40, 120000, 500, 20, 3.0, "Short run").bytes());
    command(cmd::ID_CHROM_OPENFILE_SAME);
    ASSERT_EQ(core().traces().size(), 2u);
    const auto colour = trace(1).Color;
    auto runLine = [&] {
        const auto rec = screen();
        const auto* line = traceIn(rec, colour);
        return line ? line->points : std::vector<platform::Point>{};
    };
    // The window's scan s stands at s seconds: the run's first scan at scan 120's x, its last
    // halfway between scans 139 and 140.
    auto check = [&](const char* name) {
        const auto line = runLine();
        ASSERT_EQ(line.size(), 40u) << name;
        EXPECT_NEAR(line.front().x, xOf(120), 1) << name;
        EXPECT_NEAR(line.back().x, (xOf(139) + xOf(140)) / 2, 1) << name;
    };
    check("whole run");
    EXPECT_NE(textItem(screen(), "short.ms"), nullptr);
    EXPECT_EQ(textItem(screen(), "gui1"), nullptr);
    shot("ion_plot_later_run");
    const int y = (core().plot().top + core().plot().bottom) / 2;
    kestrum_test::leftDrag(*m_view, {xOf(110), y - 40}, {xOf(150), y + 40}, {{xOf(130), y}});
    kestrum_test::pumpPending();
    ASSERT_GT(m_doc->core.FirstScan(), 100);
    ASSERT_LT(m_doc->core.LastScan(), 160);
    check("zoomed to it");
    shot("ion_plot_later_run_zoomed");
}

TEST_F(IonPlotWindowTest, ChosenRunLandsInSlotThreeAndSelectingItSwitchesTheWindow) {
    setUpSlots({"57", "91"});
    chosen = second;
    withDialog<CChromOptDialog>(cmd::ID_ION_PLOT, [&](CChromOptDialog& d) {
        press(d, CChromOptDialog::kSelectFileId);
        EXPECT_EQ(d.massBox(3).GetValue().utf8_string(), second);
        EXPECT_TRUE(d.enableBox(3).GetValue());
        kestrum_test::screenshot(&d, "ion_plot_setup_with_file");
        press(d, wxID_OK);
        return static_cast<int>(wxID_OK);
    });
    ASSERT_EQ(core().traces().size(), 4u);
    EXPECT_EQ(trace(3).WholeFile, 1);
    EXPECT_EQ(trace(3).Title, "second.D");
    EXPECT_EQ(trace(3).Color, 0xFF0000u);
    ASSERT_EQ(m_doc->core.Readers().size(), 2u);
    EXPECT_NE(traceIn(screen(), 0xFF0000), nullptr);
    shot("ion_plot_further_run_slot3");

    // The legend's corner selects it: the window now reads the second run.
    clickLegend(3, 2, 2);
    EXPECT_EQ(core().currentTrace(), &trace(3));
    EXPECT_EQ(m_doc->core.Reader(), m_doc->core.Readers()[1].get());
    EXPECT_EQ(m_view->title(), "second.D");
    EXPECT_EQ(m_window->title(), "second.D:1");  // the run's spectrum window is its second
    EXPECT_DOUBLE_EQ(m_doc->core.TopIntensity(), m_doc->core.Readers()[1]->TicMax);
    shot("ion_plot_further_run_selected");
    // Selecting the ion trace keeps that reader; the TIC's corner goes back to the window's run.
    clickLegend(1, 2, 2);
    EXPECT_EQ(m_doc->core.Reader(), m_doc->core.Readers()[1].get());
    clickLegend(0, 2, 2);
    EXPECT_EQ(m_doc->core.Reader(), m_doc->core.Readers()[0].get());
    EXPECT_EQ(m_window->title(), "run.ms:1");
}

// The chosen file goes into the document's slot at once and stays after Cancel; the slot is shown,
// so the window draws it, as it draws every enabled slot.
TEST_F(IonPlotWindowTest, CancelAfterChoosingAFileKeepsTheSlotAndItsTrace) {
    chosen = second;
    withDialog<CChromOptDialog>(cmd::ID_ION_PLOT, [&](CChromOptDialog& d) {
        press(d, CChromOptDialog::kSelectFileId);
        EXPECT_EQ(d.massBox(1).GetValue().utf8_string(), second);
        return static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(slots().FileName[1], second);
    EXPECT_EQ(slots().Enabled[1], 1);
    ASSERT_EQ(core().traces().size(), 2u);
    EXPECT_EQ(trace(1).Reader, m_doc->core.Readers()[1].get());
}

TEST_F(IonPlotWindowTest, OpenIntoCurrentWindowTakesTheFirstEmptySlot) {
    setUpSlots({"57", "91"});
    chosen = second;
    command(cmd::ID_CHROM_OPENFILE_SAME);
    ASSERT_EQ(core().traces().size(), 4u);
    EXPECT_EQ(trace(3).Index, 3);
    EXPECT_EQ(trace(3).Reader, m_doc->core.Readers()[1].get());
    chosen.reset();
    command(cmd::ID_CHROM_OPENFILE_SAME);  // cancelled: nothing more
    EXPECT_EQ(core().traces().size(), 4u);
}

TEST_F(IonPlotWindowTest, ThreeTracesStackByTheOffsetAndBackToBackMirrorsThem) {
    setUpSlots({"57", "91"}, "10");
    EXPECT_EQ(slots().OffsetText, "10");
    EXPECT_EQ(platform::profile().getString("Chromat Globals", "IonOffset", ""), "10");
    auto rec = screen();
    const auto* tic = traceIn(rec, 0x000000);
    const auto* m57 = traceIn(rec, 0x0000FF);
    const auto* m91 = traceIn(rec, 0x00FF00);
    ASSERT_TRUE(tic && m57 && m91);
    // At a quiet scan each trace rests on its own level: slot 0 highest, the last slot lowest.
    EXPECT_LT(yAt(*tic, 100), yAt(*m57, 100));
    EXPECT_LT(yAt(*m57, 100), yAt(*m91, 100));
    shot("ion_plot_stacked_offset_10");

    command(cmd::ID_BACK_TO_BACK);
    EXPECT_EQ(slots().BackToBack, 1);
    EXPECT_TRUE(m_view->commandChecked(cmd::ID_BACK_TO_BACK));
    rec = screen();
    m57 = traceIn(rec, 0x0000FF);
    tic = traceIn(rec, 0x000000);
    ASSERT_TRUE(tic && m57);
    // The ion trace hangs from the common level: its peak points down, the TIC's up.
    EXPECT_GT(yAt(*m57, 150), yAt(*m57, 100));
    EXPECT_LT(yAt(*tic, 60), yAt(*tic, 100));
    shot("ion_plot_back_to_back");
    command(cmd::ID_BACK_TO_BACK);
    EXPECT_FALSE(m_view->commandChecked(cmd::ID_BACK_TO_BACK));
}

TEST_F(IonPlotWindowTest, RemovingSlotTwoOfFourMovesTheLaterLegendsUp) {
    setUpSlots({"57", "91", "43"});
    ASSERT_EQ(core().traces().size(), 4u);
    auto rec = screen();
    ASSERT_NE(textItem(rec, "43"), nullptr);
    const int before = textItem(rec, "43")->points[0].y;
    shot("ion_plot_four_traces");
    const platform::Rect legend = core().LegendRect(2);
    rightClick(legend.left + 12, legend.top + 8);
    ASSERT_EQ(core().traces().size(), 3u);
    rec = screen();
    EXPECT_EQ(textItem(rec, "91"), nullptr);
    ASSERT_NE(textItem(rec, "43"), nullptr);
    EXPECT_EQ(textItem(rec, "43")->points[0].y, before - 20);
    EXPECT_EQ(slots().MassText[2], "43");
    EXPECT_EQ(trace(2).Index, 2);
    // The trace keeps its own colour under its new number.
    EXPECT_NE(traceIn(rec, 0xFF0000), nullptr);
    shot("ion_plot_slot2_removed");
}

TEST_F(IonPlotWindowTest, RightClickOnTheTicLegendHidesTheTic) {
    setUpSlots({"57"});
    const platform::Rect legend = core().LegendRect(0);
    rightClick(legend.left + 12, legend.top + 8);
    EXPECT_EQ(slots().Enabled[0], 0);
    EXPECT_EQ(core().traces().size(), 2u);
    const auto rec = screen();
    EXPECT_EQ(traceIn(rec, 0x000000), nullptr);
    EXPECT_NE(traceIn(rec, 0x0000FF), nullptr);
    shot("ion_plot_tic_hidden");
}

// The mass window and the expansion take a decimal comma as the point meant.
TEST_F(IonPlotWindowTest, AWindowAndExpansionTypedWithADecimalCommaAreTheNumbersMeant) {
    withDialog<CChromOptDialog>(cmd::ID_ION_PLOT, [&](CChromOptDialog& d) {
        d.massBox(1).SetValue("57");
        tick(d, CChromOptDialog::kSlot0EnableId + 1, true);
        type(d, CChromOptDialog::kLowWidthId, "0,5");
        type(d, CChromOptDialog::kHighWidthId, "1,25");
        type(d, CChromOptDialog::kExpansionId, "2,5");
        press(d, wxID_OK);
        return static_cast<int>(wxID_OK);
    });
    ASSERT_EQ(core().traces().size(), 2u);
    EXPECT_EQ(trace(1).Title, "56.50 - 58.25 Ion Plot");
    EXPECT_FLOAT_EQ(trace(1).Expansion, 2.5f);
}

TEST_F(IonPlotWindowTest, IonOptionsChangeColourThicknessAndExpansionWithoutAFileRead) {
    setUpSlots({"57"});
    const double before = trace(1).ValueAt(149);
    const int reads = run().ionReads;
    legendOptions<ION_OPTIONS>(1, [&](ION_OPTIONS& d) {
        EXPECT_EQ(d.GetTitle().utf8_string(), "56.75 - 57.25 Ion Plot");
        pickColour(d, ION_OPTIONS::kColorId, wxColour(0, 160, 0));
        type(d, ION_OPTIONS::kThicknessId, "3");
        type(d, ION_OPTIONS::kExpansionId, "2");
        press(d, ION_OPTIONS::kMakeActiveId);
        EXPECT_EQ(d.values().MakeActive, 2);
        kestrum_test::screenshot(&d, "ion_options_dialog");
        press(d, wxID_OK);
        return static_cast<int>(wxID_OK);
    });
    EXPECT_EQ(trace(1).Color, platform::rgb(0, 160, 0));
    EXPECT_EQ(trace(1).LineThickness, 3);
    EXPECT_DOUBLE_EQ(trace(1).ValueAt(149), 2 * before);
    EXPECT_EQ(run().ionReads, reads);
    EXPECT_EQ(core().selectedTrace(), 1);  // "Make Active"
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Peak color 1", 0), static_cast<int>(platform::rgb(0, 160, 0)));
    const auto shown = screen();
    const auto* t = traceIn(shown, platform::rgb(0, 160, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pen.width, 3);
    shot("ion_plot_options_applied");
}

TEST_F(IonPlotWindowTest, SaveAsWritesTheChosenFormAfterOkAndACancelledChoiceWritesNothing) {
    setUpSlots({"57"});
    const std::string csv = dir.file("trace.CSV");
    m_ui->files = {std::nullopt, csv};
    const auto runOptions = [&](bool fileChosen) {
        legendOptions<ION_OPTIONS>(1, [&](ION_OPTIONS& d) {
            press(d, ION_OPTIONS::kSaveAsId);
            if (fileChosen) {
                EXPECT_EQ(d.values().SaveMode, 2);
            }
            press(d, wxID_OK);
            return static_cast<int>(wxID_OK);
        });
    };
    runOptions(false);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "56.75 - 57.25 Ion Plot"));
    runOptions(true);
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Run Title: \r");
    std::getline(in, line);
    EXPECT_EQ(line, "******Ion Plot listing******\tMass : 56.75 to 57.25\r");
    while (std::getline(in, line) && line.find("Time(msec)") == std::string::npos) {
    }
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_NE(line.find(','), std::string::npos);
}

namespace {
// The run cut inside its peaks: scans 200 to 300 lost theirs, their records whole.
class IonPlotCutRunTest : public IonPlotWindowTest {
protected:
    std::unique_ptr<FakeReader> makeReader() override {
        auto reader = IonPlotWindowTest::makeReader();
        for (int s = 200; s <= 300; ++s) reader->lostScans.push_back(s);
        return reader;
    }
};
}  // namespace

// An ion trace of a cut run ends where its peaks do, and its listing, saved as the user saves it
// (the legend's options, Save As, a CSV name, OK), says which scans lost their peaks: no 0 is
// written for a scan that was not measured.
TEST_F(IonPlotCutRunTest, TheSavedListingMarksTheLostScansAndWritesNoZero) {
    setUpSlots({"57"});
    const platform::RecordingCanvas drawn = screen();
    const auto* ion = traceIn(drawn, 0x0000FF);
    ASSERT_NE(ion, nullptr);
    EXPECT_LT(ion->points.back().x, xOf(200)) << "the line stops before the lost scans";
    const std::string csv = dir.file("cut.csv");
    m_ui->files = {csv};
    legendOptions<ION_OPTIONS>(1, [&](ION_OPTIONS& d) {
        press(d, ION_OPTIONS::kSaveAsId);
        press(d, wxID_OK);
        return static_cast<int>(wxID_OK);
    });
    std::ifstream in(csv);
    std::string line;
    int rows = 0, lost = 0;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || line.find("Intensity") != std::string::npos) continue;
        ++rows;
        const int ms = std::stoi(line.substr(0, comma));
        const std::string value = line.substr(comma + 1);
        if (ms >= 200000) {
            EXPECT_EQ(value, "peaks lost\r") << line;
            ++lost;
        } else {
            EXPECT_GT(std::stod(value), 0.0) << line;
        }
    }
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(lost, 101);
    shot("ion_plot_cut_run");
}

TEST_F(IonPlotWindowTest, IonPlotOptionsOfAnIntegratedTraceSetItsLabelsAndRemoveHidesIt) {
    setUpSlots({"57"});
    ION_PLOT& ion = *core().traces()[1];
    ion.Integration = std::make_unique<INTEGRATION>(ion.FirstScan, ion.LastScan, ion.Data, ion.ScanTimes, ion.Color,
                                                    ion.BaseIntensity);
    ASSERT_FALSE(ion.Integration->ReportedPeaks.empty());
    ion.Integration->LimitsMode = 1;
    legendOptions<ION_OPS_INT>(1, [&](ION_OPS_INT& d) {
        tick(d, ION_OPS_INT::kColorInPeaksId, true);
        EXPECT_EQ(ion.Integration->LimitsMode, 2);
        choose(d, ION_OPS_INT::kValueIds[3]);
        EXPECT_EQ(ion.Integration->ValueMode, 3);
        pickColour(d, ION_OPS_INT::kPeakFontColorId, wxColour(200, 0, 0));
        tick(d, ION_OPS_INT::kRemoveId, true);
        kestrum_test::screenshot(&d, "ion_plot_options_dialog");
        press(d, wxID_OK);
        return static_cast<int>(wxID_OK);
    });
    EXPECT_EQ(ion.Integration->LabelColor, platform::rgb(200, 0, 0));
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Peak Font color", 0), static_cast<int>(platform::rgb(200, 0, 0)));
    // The base peak of each reported peak was looked up after OK: 57 for the compound at scan 150.
    EXPECT_FLOAT_EQ(ion.Integration->ReportedPeaks.front()->BasePeakMass, 57.0f);
    // "Remove Ion Plot" hides the slot; the trace stays.
    EXPECT_EQ(slots().Enabled[1], 0);
    EXPECT_EQ(core().traces().size(), 2u);
    EXPECT_EQ(traceIn(screen(), 0x0000FF), nullptr);

    // Cancel keeps what the radios changed.
    IonPlotSettings shown = slots();
    shown.Enabled[1] = 1;
    m_doc->core.SetIonSlots(shown);
    legendOptions<ION_OPS_INT>(1, [&](ION_OPS_INT& d) {
        press(d, ION_OPS_INT::kMakeActiveId);
        choose(d, ION_OPS_INT::kIdIds[1]);
        return static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(ion.Integration->IdMode, 1);
    EXPECT_NE(core().selectedTrace(), 1);
    shot("ion_plot_integrated_labels");
}

TEST_F(IonPlotWindowTest, BatchWritesOneCsvPerTraceIntoTheSaveDirectory) {
    const std::string out = dir.file("batch");
    std::filesystem::create_directories(out);
    auto& p = platform::profile();
    p.writeString("Batch", "TTransStructM0", "TIC");
    p.writeString("Batch", "TTransStructM1", "57");
    p.writeString("Batch", "TTransStructM2", "91");
    p.writeString("Batch", "TTransStructM9", "0.25");
    p.writeString("Batch", "TTransStructM10", "0.25");
    p.writeString("Batch", "Save Directory", out);
    command(cmd::ID_LOAD_BATCH_SLOTS);
    ASSERT_EQ(core().traces().size(), 3u);
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(out)) names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"run_56.75 - 57.25 Ion Plot.csv", "run_90.75 - 91.25 Ion Plot.csv",
                                               "run_run.ms.csv"}));
    shot("ion_plot_batch");
}

namespace {

// A run of two acquisition functions (MS1 and MS2 scans alternating), as mzXML.
std::string twoFunctionRun() {
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                    "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.0\">\n"
                    " <msRun scanCount=\"160\">\n";
    for (int i = 1; i <= 160; ++i) {
        const int level = i % 2 == 1 ? 1 : 2;
        const double g = std::exp(-0.5 * std::pow((i - (level == 1 ? 50 : 110)) / 6.0, 2));
        const double a = 100 + 5000 * g, b = 60 + 2000 * g;
        kestrum_test::Bytes peaks;
        peaks.f32be(level == 1 ? 57.0f : 91.0f).f32be(static_cast<float>(a)).f32be(120.0f).f32be(static_cast<float>(b));
        t += platform::cformat("  <scan num=\"%d\" msLevel=\"%d\" peaksCount=\"2\" retentionTime=\"PT%dS\" "
                               "totIonCurrent=\"%g\">\n",
                               i, level, i, a + b);
        t += "   <peaks precision=\"32\" byteOrder=\"network\" contentType=\"m/z-int\" compressionType=\"none\">" +
             kestrum_test::base64(peaks.data) + "</peaks>\n  </scan>\n";
    }
    return t + " </msRun>\n</mzXML>\n";
}

}  // namespace

TEST_F(IonPlotWindowTest, ARunOfTwoFunctionsShowsOneTracePerFunction) {
    const std::string path = dir.write("two.mzXML", twoFunctionRun());
    auto doc = std::make_shared<kestrum::ChromViewDocument>();
    ASSERT_TRUE(doc->core.OnOpenDocument(path)) << (m_ui->messages.empty() ? "" : m_ui->messages[0].text);
    ASSERT_EQ(doc->core.Readers().size(), 2u);
    kestrum::DocumentWindow* window = kestrum::showChromatogramWindow(*m_workspace, doc);
    auto* view = dynamic_cast<kestrum::CKestrum32View*>(window->view());
    m_workspace->doLayout();
    kestrum_test::pumpPending();
    ASSERT_TRUE(kestrum_test::pumpUntil([&] { return view->GetClientSize().x > 100; }));
    view->Refresh();
    kestrum_test::pumpPending();
    ASSERT_EQ(view->core().traces().size(), 2u);
    const ION_PLOT& second = *view->core().traces()[1];
    EXPECT_EQ(second.Index, 1);
    EXPECT_EQ(second.Reader, doc->core.Readers()[1].get());
    EXPECT_EQ(second.WholeFile, 1);
    // The second function's total peaks where its own scans do (its 55th scan, scan 110 of the run).
    const auto top = std::max_element(second.Data.begin(), second.Data.begin() + 80) - second.Data.begin();
    EXPECT_NEAR(static_cast<double>(top), 54.0, 1.0);
    const wxSize s = view->GetClientSize();
    platform::RecordingCanvas rec{{0, 0, s.x, s.y}};
    view->printInto(rec, {0, 0, s.x, s.y});
    EXPECT_NE(traceIn(rec, 0x0000FF), nullptr);
    kestrum_test::screenshot(view, "ion_plot_two_functions");
}

// A legend's text is readable: the red "57" of slot 1 stands at least nine pixels tall on the
// screen, where the 11-pixel type of before left digits of five or six.
TEST_F(IonPlotWindowTest, LegendTextIsTallEnoughToRead) {
    setUpSlots({"57"});
    kestrum_test::pumpPending();
    const wxImage image = m_view->renderBitmap(false).ConvertToImage();
    const platform::Rect r = core().LegendRect(1);
    int rows = 0;
    for (int y = r.top; y < r.bottom && y < image.GetHeight(); ++y) {
        bool ink = false;
        for (int x = r.left + 6; x < r.right && x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 150 && image.GetGreen(x, y) < 110 && image.GetBlue(x, y) < 110) ink = true;
        rows += ink ? 1 : 0;
    }
    EXPECT_GE(rows, 9);
    shot("ion_plot_legend_text");
}
