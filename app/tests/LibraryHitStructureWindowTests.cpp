// The library-hit window under Xvfb with a hit that carries a structure (a ring with a circle and an
// "NH" label): the structure frame at zoom 1 and after two wheel turns, framed by a click, its
// settings dialog previewing that hit, a zoom dragged with the mouse, the print preview, a print to
// PDF read back with pdftotext and the page copy without a printer.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/clipbrd.h>
#include <wx/cmndata.h>
#include <wx/dataobj.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ChildFrames.h"
#include "app/CommandIds.h"
#include "app/core/SpecGlobalStructure.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/testing/PrintDialogTesting.h"
#include "app/core/tests/FakeHitLibrary.h"
#include "app/specview/wx/LibSpectrumView.h"
#include "app/tests/ProgramWorkspace.h"
#include "app/viewparts/tests/BenzeneEntry.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "app/viewparts/wx/StructureSett.h"
#include "platform/testing/TestSupport.h"

namespace {

using kestrum::LibSpectrumView;
using kestrum_test::pumpPending;
using kestrum_test::pumpUntil;
using kestrum_test::screenshot;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LibraryHitStructureWindow : public ::testing::Test {
protected:
    void SetUp() override {
        w.profile.get().write("Spectrum Globals", "CheckFormula", "1");
        LibSpecGlobals.Reload();
        libraries.slot(0).structure = structure_testing::benzeneEntry().structure;
        libraries.slot(0).spectrum = {{41, 300}, {51, 180}, {77, 220}, {78, 999}, {150, 400}, {290, 200}};
        TheSpectrumMassRange = {400, 10};
        window = kestrum::newLibrarySpectrumWindow(*w.workspace);
        view = dynamic_cast<LibSpectrumView*>(window->view());
        ASSERT_NE(view, nullptr);
        w.workspace->doLayout();
        pumpPending();
        ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().x > 300; }));
        show();
    }
    void TearDown() override {
        kestrum::setDialogRunner({});
        kestrum::setFontChooser({});
        kestrum::setPrinterChooser({});
        w.workspace->closeAll();
        pumpPending();
        w.profile.get().write("Spectrum Globals", "CheckFormula", "0");
        LibSpecGlobals.Reload();
    }
    void show() {
        view->Refresh();
        pumpPending();
        view->renderBitmap();
    }
    void mouse(wxEventType type, int x, int y, bool left = false, bool right = false) {
        kestrum_test::sendMouse(*view, type, {x, y}, left, right);
    }
    void press(wxWindow& dlg, int id) {
        ASSERT_TRUE(kestrum_test::pressButton(dlg, id)) << id;
        pumpPending();
    }
    /// The next structure settings are shown modeless and driven by `script`, whose answer ends them.
    void nextSettings(std::function<int(kestrum::StructureSett&)> script) {
        kestrum::setDialogRunner([this, script](wxDialog& shown) {
            auto* dlg = dynamic_cast<kestrum::StructureSett*>(&shown);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return static_cast<int>(wxID_CANCEL);
            ++settingsShown;
            EXPECT_TRUE(kestrum_test::showMapped(dlg));
            const int answer = script(*dlg);
            dlg->Hide();
            return answer;
        });
    }
    viewparts::StructureObject& structure() { return *view->core().structure(); }
    int xOfMass(double m) {
        const auto& p = view->plot();
        return static_cast<int>(p.plotLeft + 8 + (m - view->document().LowerMass()) * p.xScale + 0.5);
    }

    kestrum_test::ProgramWorkspace w;
    specview_test::ScopedHitLibraries libraries{{2}};
    DataSpectrumShown dataWindow;  // the hit is drawn on its range
    kestrum::DocumentWindow* window = nullptr;
    LibSpectrumView* view = nullptr;
    int settingsShown = 0;
};

}  // namespace

TEST_F(LibraryHitStructureWindow, TheHitsStructureZoomsWithTheWheelAndAClickFramesIt) {
    ASSERT_NE(view->core().structure(), nullptr);
    viewparts::StructureObject& s = structure();
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);
    EXPECT_EQ(s.Width, 194);
    EXPECT_EQ(s.X, view->plot().plotRight - 174 - 30);
    screenshot(w.frame, "library_hit_structure");

    kestrum_test::sendWheel(*view, {s.X + 20, s.Y + 20}, 120);
    kestrum_test::sendWheel(*view, {s.X + 20, s.Y + 20}, 120);
    show();
    EXPECT_NEAR(s.zoom, 1.44f, 1e-5);
    EXPECT_EQ(s.Width, 270);
    EXPECT_EQ(s.Height, 308);
    EXPECT_EQ(view->document().Properties().expansion1Enabled, 0);  // the spectrum is not magnified
    // Made wider it is pulled back inside the plot on the right.
    EXPECT_LE(s.X + s.Width, view->plot().plotRight);
    screenshot(w.frame, "library_hit_structure_zoomed");

    kestrum_test::leftClick(*view, {s.X + 20, s.Y + 20});
    show();
    EXPECT_TRUE(s.selected);
    screenshot(w.frame, "library_hit_structure_selected");
    kestrum_test::leftClick(*view, {s.X + 20, s.Y + 20});
    EXPECT_FALSE(s.selected);

    // Elsewhere the wheel magnifies the spectrum from the mass under the pointer.
    kestrum_test::sendWheel(*view, {xOfMass(100), (view->plot().plotTop + view->plot().plotBottom) / 2}, 120);
    EXPECT_EQ(view->document().Properties().expansion1Enabled, 1);
    EXPECT_EQ(view->document().Properties().expansion1Factor, "2");
}

TEST_F(LibraryHitStructureWindow, TheSettingsPreviewTheWindowsOwnHitAndOkKeepsItRed) {
    // Another entry was fetched since: the dialog still shows this window's structure.
    TheEntryHeader = LibEntryHeader{};
    viewparts::StructureObject& s = structure();
    nextSettings([&](kestrum::StructureSett& dlg) {
        EXPECT_TRUE(dlg.values().hasStructure());
        platform::RecordingCanvas preview({0, 0, 400, 280});
        dlg.values().DrawPreview(preview, {0, 0, 400, 280});
        EXPECT_NE(preview.findText("NH"), nullptr);
        EXPECT_NE(preview.findText("Expansion = 1.000000"), nullptr);
        screenshot(&dlg, "structure_settings");
        press(dlg, kestrum::StructureSett::kCopyId);
        EXPECT_NE(dlg.copySvg().find("NH"), std::string::npos);
        dlg.values().Wheel(-120);
        press(dlg, wxID_OK);
        return dlg.GetReturnCode();
    });
    kestrum_test::rightClick(*view, {s.X + 20, s.Y + 20});
    pumpPending();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FLOAT_EQ(s.zoom, 0.75f);
    EXPECT_EQ(s.Width, 150);
    // A fresh profile's OK keeps the structures red.
    EXPECT_EQ(w.profile.get().getInt("Spectrum Globals Structure", "Line color", 0), 255);
    EXPECT_EQ(LibSpecGlobals.structureLineColor, platform::rgb(255, 0, 0));
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->IsSupported(wxDataFormat("image/svg+xml")));
    wxTheClipboard->Close();
}

TEST_F(LibraryHitStructureWindow, ADragFrom300BackTo100ZoomsAndADoubleClickAboveRestores) {
    const int y = (view->plot().plotTop + view->plot().plotBottom) / 2;
    const int from = xOfMass(300.5), to = xOfMass(100.2);
    mouse(wxEVT_LEFT_DOWN, from, y, true);
    mouse(wxEVT_MOTION, (from + to) / 2, y + 10, true);
    mouse(wxEVT_MOTION, to, y + 20, true);
    screenshot(w.frame, "library_hit_zoom_rectangle");
    mouse(wxEVT_LEFT_UP, to, y + 20);
    show();
    const auto& props = view->document().Properties();
    EXPECT_EQ(props.highMass, "300");
    EXPECT_EQ(props.lowMass, "100");
    EXPECT_TRUE(props.highMassEnabled && props.lowMassEnabled);
    EXPECT_FLOAT_EQ(view->document().UpperMass(), 300.0f);
    screenshot(w.frame, "library_hit_zoomed_100_300");
    mouse(wxEVT_LEFT_DCLICK, 200, view->plot().plotTop - 2);
    EXPECT_FLOAT_EQ(view->document().LowerMass(), 10.0f);
    EXPECT_FLOAT_EQ(view->document().UpperMass(), 400.0f);
    EXPECT_FALSE(props.highMassEnabled || props.lowMassEnabled);
}

TEST_F(LibraryHitStructureWindow, PrintsTheSearchDescriptionAboveTheHitAndCopiesAPageWithoutAPrinter) {
    libraries.set.listingLines = {"Data file: run42.ms", "Scan 120 of run 42"};
    auto* frame = dynamic_cast<kestrum::CChildFrame*>(window);
    ASSERT_NE(frame, nullptr);
    view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(frame->preview(), nullptr);
    EXPECT_TRUE(view->commandChecked(cmd::ID_FILE_PRINT_PREVIEW));
    ASSERT_TRUE(kestrum_test::waitUntilMapped(frame->preview()));
    screenshot(frame->preview(), "library_hit_print_preview");

    const std::string pdf = kestrum_test::screenshotDir() + "/library_hit_printed.pdf";
    std::remove(pdf.c_str());
    // Into the file chosen with the toolkit's own print dialog.
    {
        kestrum_test::ScopedPrintSettings settings(kestrum_test::printToFileSettings(pdf));
        kestrum_test::PrintDialogAnswerer dialog("library_hit_print_dialog_print_to_file");
        view->doCommand(cmd::ID_FILE_PRINT);
        EXPECT_EQ(dialog.answered, 1);
    }
    const std::string txt = pdf + ".txt";
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    const std::string text = readFile(txt);
    const std::size_t file = text.find("Data file: run42.ms"), scan = text.find("Scan 120 of run 42"),
                      title = text.find("Match 1 of 2"), name = text.find("NAME:slot 0 hit 0");
    ASSERT_NE(file, std::string::npos) << text;
    ASSERT_NE(scan, std::string::npos) << text;
    ASSERT_NE(title, std::string::npos) << text;
    ASSERT_NE(name, std::string::npos) << text;
    EXPECT_LT(file, scan);
    EXPECT_LT(scan, title);
    EXPECT_NE(text.find("NH"), std::string::npos) << "the structure is printed";
    view->doCommand(cmd::ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(frame->preview(), nullptr);

    // Copy as Page: the page service's paper, no printer needed.
    const auto [svg, bmp] = view->pagePicture();
    const kestrum::PageGeometry page = kestrum::pageGeometryOf(kestrum::programPrintSettings());
    EXPECT_NE(svg.find("width=\"" + std::to_string(page.size.cx) + "\""), std::string::npos) << svg.substr(0, 200);
    EXPECT_NE(svg.find("NAME:slot 0 hit 0"), std::string::npos);
    EXPECT_EQ(svg.find("Data file: run42.ms"), std::string::npos);  // no page header
    std::ofstream(kestrum_test::screenshotDir() + "/library_hit_copy_as_page.svg") << svg;
    bmp.SaveFile(kestrum_test::screenshotDir() + "/library_hit_copy_as_page.png", wxBITMAP_TYPE_PNG);
    view->doCommand(cmd::ID_EDIT_COPY_AS_PAGE);
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->IsSupported(wxDataFormat("image/svg+xml")));
    wxTheClipboard->Close();
}

TEST_F(LibraryHitStructureWindow, AddTextOffersTheHeaderLinesAndTheEntrysFieldsTheSameAtEveryUse) {
    std::vector<std::vector<std::string>> offered;
    kestrum::setDialogRunner([&](wxDialog& shown) {
        auto* dlg = dynamic_cast<kestrum::ChangeTextDlg*>(&shown);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return static_cast<int>(wxID_CANCEL);
        auto* combo = static_cast<wxComboBox*>(dlg->FindWindow(kestrum::ChangeTextDlg::kSuggestionsId));
        std::vector<std::string> texts;
        for (unsigned i = 0; i < combo->GetCount(); ++i) texts.push_back(combo->GetString(i).utf8_string());
        offered.push_back(texts);
        dlg->values().Text = "benzene ring";
        return static_cast<int>(wxID_OK);
    });
    view->doCommand(cmd::ID_ADD_TEXT);
    view->doCommand(cmd::ID_ADD_TEXT);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], offered[1]);
    // The entry's fields close the list; its empty information text is no entry of its own.
    const std::vector<std::string> fields(offered[0].end() - 4, offered[0].end());
    EXPECT_EQ(fields, (std::vector<std::string>{"lib0", "C6H6", "slot 0 hit 0", "71-43-2"}));
    EXPECT_EQ(std::count(offered[0].begin(), offered[0].end(), std::string()), 0);
    EXPECT_EQ(offered[0].front().rfind("FORMULA : C6H6", 0), 0u) << offered[0].front();
    ASSERT_EQ(view->core().textObjects.size(), 2u);
    // The second note is placed by a click; the first waits.
    const int y = view->plot().plotTop + 40;
    mouse(wxEVT_LEFT_DOWN, xOfMass(150), y + 100, true);
    mouse(wxEVT_LEFT_UP, xOfMass(200), y);
    show();
    const TextObject& note = *view->core().textObjects[1];
    EXPECT_TRUE(note.Shown);
    EXPECT_NEAR(note.X, xOfMass(200), 3);  // drawn where it was put
    EXPECT_EQ(note.Y, y);
    screenshot(w.frame, "library_hit_note");
}

// A note's own dialog (its right click) offers the pieces of the window's own entry, not those of
// an entry fetched since for another window.
TEST_F(LibraryHitStructureWindow, ANotesOwnDialogOffersTheWindowsOwnEntry) {
    std::vector<std::string> offered;
    kestrum::setDialogRunner([&](wxDialog& shown) {
        auto* dlg = dynamic_cast<kestrum::ChangeTextDlg*>(&shown);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return static_cast<int>(wxID_CANCEL);
        auto* combo = static_cast<wxComboBox*>(dlg->FindWindow(kestrum::ChangeTextDlg::kSuggestionsId));
        offered.clear();
        for (unsigned i = 0; i < combo->GetCount(); ++i) offered.push_back(combo->GetString(i).utf8_string());
        dlg->values().Text = "benzene ring";
        return static_cast<int>(wxID_OK);
    });
    view->doCommand(cmd::ID_ADD_TEXT);
    const int y = view->plot().plotTop + 40;
    mouse(wxEVT_LEFT_DOWN, xOfMass(200), y, true);
    mouse(wxEVT_LEFT_UP, xOfMass(200), y);
    show();
    ASSERT_EQ(view->core().textObjects.size(), 1u);
    const platform::Rect note = view->core().textObjects[0]->Bounds();
    ASSERT_TRUE(view->core().textObjects[0]->Shown);
    TheEntryHeader = LibEntryHeader{};
    TheEntryHeader.name = "another entry";
    offered.clear();
    mouse(wxEVT_RIGHT_DOWN, (note.left + note.right) / 2, (note.top + note.bottom) / 2, false, true);
    pumpPending();
    ASSERT_FALSE(offered.empty()) << "the note's dialog did not open";
    EXPECT_NE(std::find(offered.begin(), offered.end(), "slot 0 hit 0"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "C6H6"), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "another entry"), offered.end());
}

TEST_F(LibraryHitStructureWindow, TheSettingsFontIsWrittenAtOnceButCancelDropsAPickedColour) {
    LogFont chosen = systemLogFont();
    chosen.FaceName = "DejaVu Sans";
    chosen.Height = -18;
    chosen.Weight = 700;
    kestrum::setFontChooser([&](wxWindow*, const LogFont&) { return std::optional(std::pair{chosen, 14}); });
    viewparts::StructureObject& s = structure();
    nextSettings([&](kestrum::StructureSett& dlg) {
        press(dlg, kestrum::StructureSett::kFontId);
        auto* picker = static_cast<wxColourPickerCtrl*>(dlg.FindWindow(kestrum::StructureSett::kFontColorId));
        picker->SetColour(*wxBLUE);
        wxColourPickerEvent picked(picker, kestrum::StructureSett::kFontColorId, *wxBLUE);
        picker->GetEventHandler()->ProcessEvent(picked);
        EXPECT_EQ(dlg.values().fontColor, platform::rgb(0, 0, 255));
        pumpPending();
        screenshot(&dlg, "structure_settings_font_chosen");
        return static_cast<int>(wxID_CANCEL);
    });
    mouse(wxEVT_RIGHT_DOWN, s.X + 20, s.Y + 20, false, true);
    pumpPending();
    EXPECT_EQ(settingsShown, 1);
    const platform::Profile& p = w.profile.get();
    const char* section = "Spectrum Globals Structure";
    EXPECT_EQ(p.getString(section, "Font Face", ""), "DejaVu Sans");
    EXPECT_EQ(p.getInt(section, "Font height", 0), -18);
    EXPECT_EQ(p.getInt(section, "Font weight", 0), 700);
    EXPECT_EQ(p.getInt(section, "Font pointsize", 0), 14);
    EXPECT_EQ(p.getInt(section, "Font color", 0), 255);  // not the blue picked before Cancel
    EXPECT_EQ(p.getString(section, "Line color", "none"), "none");
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);
}

namespace {

// 4-Amino-4H-1,2,4-triazole drawn small: a ring of five bonds (two double) with the amino group's
// bond above it, about 60 drawing units across.
LibStructure aminoTriazole() {
    LibStructure s;
    const int xs[] = {0, 29, 18, -18, -29}, ys[] = {-30, -9, 24, 24, -9};
    for (int i = 0; i < 5; ++i) {
        s.pointX[2 * i] = xs[i];
        s.pointY[2 * i] = ys[i];
        s.pointX[2 * i + 1] = xs[(i + 1) % 5];
        s.pointY[2 * i + 1] = ys[(i + 1) % 5];
        s.bondTypes[i] = static_cast<std::uint8_t>(i == 1 || i == 3 ? 1 : 0);
    }
    s.pointX[10] = 0;
    s.pointY[10] = -30;
    s.pointX[11] = 0;
    s.pointY[11] = -55;
    s.pointCount = 12;
    s.labelCount = 1;
    s.labelX[0] = 0;
    s.labelY[0] = -55;
    std::memcpy(s.labelTexts[0], "NH2", 3);
    return s;
}

}  // namespace

// A small structure's name was cut at its frame ("4-Amino-4H…") though the window had room for it:
// it stands whole under the frame, clear of the structure and its "NH2", ending at the plot's right
// edge.
TEST_F(LibraryHitStructureWindow, ASmallStructuresLongNameIsShownWhole) {
    const std::string name = "4-Amino-4H-1,2,4-triazole";
    libraries.slot(0).name = name;
    libraries.slot(0).structure = aminoTriazole();
    view->core().Step(&LibSpectrumDoc::OnNextHit);  // the frame is made anew for the next hit
    show();
    ASSERT_NE(view->core().structure(), nullptr);
    const viewparts::StructureObject& s = structure();
    const wxSize client = view->GetClientSize();
    platform::RecordingCanvas dc({0, 0, client.x, client.y});
    view->core().OnDraw(dc);
    // The caption, not the header line "NAME:4-Amino-4H-1,2,4-triazole" above the plot.
    const auto texts = dc.texts();
    const auto found =
        std::find_if(texts.begin(), texts.end(), [](const auto* t) { return t->text.rfind("4-Amino", 0) == 0; });
    ASSERT_NE(found, texts.end());
    const auto* caption = *found;
    EXPECT_EQ(caption->text, name);
    dc.setFont(caption->font);
    EXPECT_GT(dc.textExtent(name).cx, s.Width);  // wider than its frame
    EXPECT_LE(caption->points[0].x + dc.textExtent(name).cx, view->plot().plotRight);
    EXPECT_GE(caption->points[0].x, view->plot().plotLeft);
    EXPECT_GE(caption->points[0].y, s.Y + s.Height);
    const auto* amino = dc.findText("NH2");
    ASSERT_NE(amino, nullptr);
    EXPECT_LT(amino->points[0].y, s.Y + s.Height);
    screenshot(w.frame, "library_hit_small_structure_long_name");
}

// A short library-hit window drew the hit's structure above its plot, cut at the window's top: the
// frame, taller than the plot, was pushed up from the plot's foot by its full height. It stays
// inside the plot, and the structure, drawn smaller, stays inside its frame.
TEST_F(LibraryHitStructureWindow, AShortWindowKeepsTheStructureInsideThePlot) {
    w.frame->SetClientSize(1200, 200);
    w.workspace->doLayout();
    ASSERT_TRUE(pumpUntil([&] { return view->GetClientSize().y < 200; }));
    show();
    const auto& p = view->plot();
    const viewparts::StructureObject& s = structure();
    ASSERT_LT(p.plotBottom - p.plotTop, 194) << "a plot lower than the structure's frame";
    EXPECT_GE(s.Y, p.plotTop);
    EXPECT_LE(s.Y + s.Height, p.plotBottom);
    const wxSize client = view->GetClientSize();
    platform::RecordingCanvas dc({0, 0, client.x, client.y});
    view->core().OnDraw(dc);
    int lines = 0;
    for (const auto& item : dc.items()) {
        // The structure's bonds: the lines drawn within its frame.
        if (item.op != platform::RecordingCanvas::Op::Line || item.clip != s.Bounds()) continue;
        ++lines;
        for (const platform::Point& at : item.points) {
            EXPECT_GE(at.y, s.Y) << "a bond above the frame";
            EXPECT_LE(at.y, s.Y + s.Height) << "a bond below the frame";
        }
    }
    EXPECT_GT(lines, 6) << "the ring's bonds";
    screenshot(w.frame, "library_hit_structure_in_a_short_window");
}
