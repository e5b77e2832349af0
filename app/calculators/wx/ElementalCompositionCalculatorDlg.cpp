#include "app/calculators/wx/ElementalCompositionCalculatorDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/Clipboard.h"
#include "app/DialogEnd.h"
#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/Gtk.h"
#include "app/WebAddress.h"
#include "app/WxText.h"
#include "app/calculators/wx/ELEMENT_DISPLAY.h"
#include "app/lists/wx/PrintList_Setup.h"
#include "calculators/CompositionReports.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

#include <algorithm>

namespace kestrum {

namespace {

// The main frame's command that opens the molecular-weight calculator on "ISO"/"Formula".
constexpr int kMolecularWeightCommand = 32809;

// Pixels between two element rows.
constexpr int kRowGap = 2;

// Widths in dialog units: the four numbers along the top, an element's button, its Min and Max.
constexpr int kNumberUnits = 70;
constexpr int kElementButtonUnits = 33;
constexpr int kCountUnits = 24;
// The longest count a Min or Max is given.
constexpr const char* kWidestCount = "999";
// The hits' list, and the height it keeps when the dialog is made smaller.
const wxSize kListUnits(210, 179);
constexpr int kShortListUnits = 56;

}  // namespace

std::function<void(CElementalCompositionCalculatorDlg&)> CElementalCompositionCalculatorDlg::runner;

void CElementalCompositionCalculatorDlg::run(CElementalCompositionCalculatorDlg& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

CElementalCompositionCalculatorDlg::CElementalCompositionCalculatorDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, fromUtf8(std::string(kWebAddress) + "  Elemental Composition Calculator 2010"),
               wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX) {
    const calculators::CompositionInputs& in = m_session.opened();
    const auto& table = m_session.search().table();

    // Top: the four numbers under their labels.
    auto* numbers = new wxBoxSizer(wxHORIZONTAL);
    const auto number = [&](int id, const char* label, const std::string& text) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(this, wxID_ANY, label));
        auto* edit = new wxTextCtrl(this, id, fromUtf8(text));
        sizeForText(*edit, kNumberUnits);
        column->Add(edit, 0, wxTOP, 2);
        numbers->Add(column, 0, wxRIGHT, 12);
        return edit;
    };
    m_mass = number(kMassId, "Measured Mass", in.mass);
    m_tolerance = number(kToleranceId, "Tolerance (mmu)", in.tolerance);
    m_charge = number(kChargeId, "Charge on Molecule", in.charge);
    m_minRdb = number(kRdbId, "RDB min", in.minRdb);

    // Left the hits; right the element buttons with their ranges, then the counters.
    m_list = new MyListCtrl(this, kListId);
    m_list->SetMinSize(ConvertDialogToPixels(kListUnits));
    // Each column as wide as its header or the widest text it shows (the formula the default
    // ranges allow, a mass of four digits), no wider: half as much again left "Deviation mmu"
    // reading "De" at twice the text, the list narrower than its columns.
    const auto width = [this](const char* sample) { return m_list->widthFor(sample); };
    m_list->addColumn("Formula:  ", width("C30H50N5O10"), platform::HAlign::Left, SortKind::Text);
    m_list->addColumn("RDB", width("-0.5"), platform::HAlign::Left, SortKind::Float);
    m_list->addColumn("Calc Mass", width("1234.567890"), platform::HAlign::Left, SortKind::Float);
    m_list->addColumn("Deviation mmu", width("-10.000"), platform::HAlign::Left, SortKind::Float);
    // Every column whole at the desktop's font.
    m_list->SetMinSize(wxSize(std::max(m_list->GetMinSize().x, m_list->wholeWidth()), m_list->GetMinSize().y));
    m_infoList = new wxListBox(this, kInfoListId);
    m_infoList->Hide();

    // The element rows scroll where the screen is too low to show them all (an 800 x 600 one).
    m_elementRows = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    wxWindow* rows = m_elementRows;
    auto* elements = new wxFlexGridSizer(3, kRowGap, 4);
    elements->Add(new wxStaticText(rows, wxID_ANY, ""));
    elements->Add(new wxStaticText(rows, wxID_ANY, "Min"));
    elements->Add(new wxStaticText(rows, wxID_ANY, "Max"));
    for (int r = 0; r < calculators::kCompositionRows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        m_buttons[i] = new wxButton(rows, kElementButtonIds[i], fromUtf8(table[i].Symbol));
        sizeForText(*m_buttons[i], kElementButtonUnits);
        m_minEdits[i] = new wxTextCtrl(rows, kMinEditIds[i], fromUtf8(in.minTexts[i]));
        m_maxEdits[i] = new wxTextCtrl(rows, kMinEditIds[i] + 1, fromUtf8(in.maxTexts[i]));
        for (wxTextCtrl* count : {m_minEdits[i], m_maxEdits[i]}) sizeForText(*count, kCountUnits, {kWidestCount});
        elements->Add(m_buttons[i], 0, wxEXPAND);
        elements->Add(m_minEdits[i], 0, wxALIGN_CENTER_VERTICAL);
        elements->Add(m_maxEdits[i], 0, wxALIGN_CENTER_VERTICAL);
        Bind(wxEVT_BUTTON, [this, r](wxCommandEvent&) { OnElementButton(r); }, kElementButtonIds[i]);
    }
    // Each count under its label: beside it, the longest count it can show made this column wider
    // than the element rows, and the hits' list narrower than its columns at twice the text.
    auto* counters = new wxBoxSizer(wxVERTICAL);
    counters->Add(new wxStaticText(this, wxID_ANY, "Searched"));
    counters->Add(m_searched = new wxStaticText(this, kSearchedId, "0"), 0, wxBOTTOM, 4);
    counters->Add(new wxStaticText(this, wxID_ANY, "Hits"));
    counters->Add(m_hits = new wxStaticText(this, kHitsId, "0"));
    // Each counter as wide as the longest text it can show: "1368680 (Cancelled)" lost its ")".
    sizeForText(*m_searched, kNumberUnits, {"9223372036854775807"});
    sizeForText(*m_hits, kNumberUnits, {"2147483647 (Cancelled)"});
    m_elementRows->SetSizer(elements);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_elementRows, 1, wxEXPAND);
    right->Add(counters, 0, wxTOP, 10);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(m_list, 1, wxEXPAND | wxRIGHT, 8);
    middle->Add(right, 0, wxEXPAND);

    // Bottom: the buttons; Calculate is the default, Exit the OK command.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> bottom[] = {{kCalculateId, "Calculate"}, {kHelpId, "HELP"},
                                                  {kSaveAsId, "SaveAs"},       {kPrintId, "Print"},
                                                  {kPrintSetupId, "Print setup"}, {kCopyId, "Copy"},
                                                  {kExitId, "Exit"}};
    for (const auto& [id, text] : bottom) buttons->Add(new wxButton(this, id, text), 0, wxRIGHT, 6);
    static_cast<wxButton*>(FindWindow(kCalculateId))->SetDefault();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(numbers, 0, wxALL, 8);
    top->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxALL, 8);
    SetSizer(top);
    fitInsideScreen(*elements);

    m_print.attach(m_list);
    m_print.setHeaderLines(m_infoList);
    m_print.options = loadListPrintOptions(platform::profile());

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalculate(); }, kCalculateId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAbout(); }, kHelpId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveAs(); }, kSaveAsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); }, kPrintId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintSetup(); }, kPrintSetupId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, kCopyId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, kExitId);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnResultDblClk(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

void CElementalCompositionCalculatorDlg::fitInsideScreen(wxSizer& elements) {
    // Whole, with every element row in view; where the screen's work area is too low for that,
    // as tall as it allows, the rows scrolling. Shrunk by hand or by the window manager, it keeps
    // three rows and a short list.
    const int rowStep = std::max(m_buttons[0]->GetBestSize().y, m_minEdits[0]->GetBestSize().y) + kRowGap;
    m_elementRows->SetScrollRate(0, std::max(1, rowStep / 3));  // a notch of the wheel scrolls a row
    gtk::keepScrollBarsShown(m_elementRows->GetHandle());  // rows cut off show that they are, pointer or not
    const wxSize rows = elements.GetMinSize();
    const int scrollbar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    m_elementRows->SetMinSize(wxSize(rows.x + scrollbar, rows.y));
    const wxSize whole = GetSizer()->GetMinSize();
    m_elementRows->SetMinSize(wxSize(rows.x + scrollbar, rows.y - (calculators::kCompositionRows - 3) * rowStep));
    m_list->SetMinSize(ConvertDialogToPixels(wxSize(kListUnits.x, kShortListUnits)));  // narrower, it scrolls sideways
    GetSizer()->SetSizeHints(this);
    SetClientSize(clientSizeOnScreen(whole));
}

wxTextCtrl& CElementalCompositionCalculatorDlg::edit(int id) { return *static_cast<wxTextCtrl*>(FindWindow(id)); }

wxButton& CElementalCompositionCalculatorDlg::elementButton(int row) { return *m_buttons.at(static_cast<std::size_t>(row)); }

std::string CElementalCompositionCalculatorDlg::counter(int id) const {
    return (id == kHitsId ? m_hits : m_searched)->GetLabel().utf8_string();
}

calculators::CompositionInputs CElementalCompositionCalculatorDlg::typedInputs() const {
    calculators::CompositionInputs in;
    in.mass = m_mass->GetValue().utf8_string();
    in.tolerance = m_tolerance->GetValue().utf8_string();
    in.charge = m_charge->GetValue().utf8_string();
    in.minRdb = m_minRdb->GetValue().utf8_string();
    for (std::size_t i = 0; i < in.minTexts.size(); ++i) {
        in.minTexts[i] = m_minEdits[i]->GetValue().utf8_string();
        in.maxTexts[i] = m_maxEdits[i]->GetValue().utf8_string();
    }
    return in;
}

CElementalCompositionCalculatorDlg::~CElementalCompositionCalculatorDlg() {
    // The list's rows read their cells from the search, which goes first, giving its hits' memory
    // back to the system: freed alone, a million hits stayed with the program after it closed.
    m_list->clearRows();
    m_list->model().releaseRows();
    m_list->model().setCellSource(nullptr);
    m_session.search().releaseHits();
}

void CElementalCompositionCalculatorDlg::OnCalculate() {
    {
        wxBusyCursor busy;
        // The rows shown read the list the search empties and refills (their room given back, as
        // the search gives back its hits'); a long search shows its hits as it finds them.
        m_list->clearRows();
        m_list->model().releaseRows();
        m_session.search().m_showHitsSoFar = [this] { showHitsSoFar(); };
        m_session.calculate(typedInputs());
        m_session.search().m_showHitsSoFar = nullptr;
        showHits();
    }
    // Stopped at the most hits it keeps: the list is not every formula, and the user learns why.
    if (m_session.search().m_stoppedAtLimit)
        platform::ui().messageBox(m_session.search().limitNotice(), "Elemental Composition",
                                  platform::MsgIcon::Information);
}

const std::string& CElementalCompositionCalculatorDlg::cell(std::intptr_t data, int column) const {
    static const std::string none;
    const auto& hits = m_session.search().m_list;
    if (data < 0 || static_cast<std::size_t>(data) >= hits.size()) return none;
    const calculators::CompositionHit& h = hits[static_cast<std::size_t>(data)];
    switch (column) {
    case 0: return h.formula;
    case 1: return h.rdb;
    case 2: return h.mass;
    case 3: return h.deviation;
    default: return none;
    }
}

void CElementalCompositionCalculatorDlg::showHits() {
    showHitsSoFar();
    m_list->syncFromModel();
}

void CElementalCompositionCalculatorDlg::showHitsSoFar() {
    // The rows shown are the first hits of the list, which only grows while the search runs.
    const calculators::CompositionSearch& search = m_session.search();
    ListModel& rows = m_list->model();
    rows.setCellSource(this);
    const int shown = rows.rowCount();
    for (auto i = static_cast<std::size_t>(shown); i < search.m_list.size(); ++i)
        rows.addSourcedRow(static_cast<std::intptr_t>(i));
    if (rows.rowCount() != shown) {
        m_list->SetItemCount(rows.rowCount());
        m_list->Refresh();
        // Drawn now: the list draws its rows only once it has placed them, which it leaves to
        // idle time, and a search that finds rows at every look placed them anew each time, so
        // that a list of a million hits stayed empty to the end.
        m_list->Update();
    }
    m_searched->SetLabel(fromUtf8(search.m_searchedText));
    m_hits->SetLabel(fromUtf8(search.m_hitsText));
}

std::vector<calculators::CompositionHit> CElementalCompositionCalculatorDlg::shownRows() const {
    m_list->syncToModel();
    const ListModel& model = m_list->model();
    std::vector<calculators::CompositionHit> rows;
    for (int r = 0; r < model.rowCount(); ++r)
        rows.push_back({model.cell(r, 0), model.cell(r, 1), model.cell(r, 2), model.cell(r, 3)});
    return rows;
}

void CElementalCompositionCalculatorDlg::buildInfoLines() {
    const auto info = calculators::BuildInfoLines(m_session.search(), shownRows());
    m_infoLines = info.infoLines;
    m_infoList->Clear();
    for (const std::string& line : info.summary) m_infoList->Append(fromUtf8(line));
}

void CElementalCompositionCalculatorDlg::OnPrint() {
    buildInfoLines();
    if (!m_print.PrintList(this, "Elemental Composition Listing Mass " + m_session.taken().mass, 0))
        platform::ui().messageBox("Failed to Print List Control", "KestrumVS2020");
}

void CElementalCompositionCalculatorDlg::OnPrintSetup() {
    PrintList_Setup setup(this);
    if (setup.ShowModal() != wxID_OK) return;
    setup.choices().applyTo(m_print.options);
}

void CElementalCompositionCalculatorDlg::OnSaveAs() {
    const calculators::CompositionInputs& taken = m_session.taken();
    platform::FileChoice choice;
    choice.save = true;
    choice.initialName = "ElementalComposition Mass " + taken.mass;
    choice.defaultExt = "txt";
    choice.filter = "All Files (*.*)|*.*|excel (*.csv)|*.csv|Text files (*.txt)|*.txt";
    const auto path = platform::ui().chooseFile(choice);
    if (!path) return;
    calculators::WriteCompositionReport(*path, {taken.mass, taken.charge, taken.tolerance}, shownRows());
}

void CElementalCompositionCalculatorDlg::OnCopy() {
    buildInfoLines();
    putTextOnClipboard(fromUtf8(calculators::compositionCopyText(m_infoLines)));
}

void CElementalCompositionCalculatorDlg::OnElementButton(int row) {
    ELEMENT_DISPLAY picker(this);
    if (ELEMENT_DISPLAY::run(picker) != wxID_OK || picker.m_pickedSymbol.empty()) return;
    // A pick whose exact mass is not a number above 0 leaves the row and its button as they were.
    calculators::CompositionElement& element = calculators::CompositionElementTable()[static_cast<std::size_t>(row)];
    if (!calculators::applyElementPick(element, picker.m_pickedSymbol, picker.m_pickedExactMass,
                                       picker.m_pickedValence))
        return;
    elementButton(row).SetLabel(fromUtf8(picker.m_pickedSymbol));
    // A longer symbol ("[235]U") widens the buttons' column.
    sizeForText(elementButton(row), kElementButtonUnits);
    m_elementRows->FitInside();
    Layout();
}

void CElementalCompositionCalculatorDlg::OnResultDblClk() {
    long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0) row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const std::string text = row >= 0 ? m_list->GetItemText(row, 0).utf8_string() : std::string();
    const auto formula = calculators::compositionHandOverFormula(text);
    if (!formula) return;
    platform::profile().writeString("ISO", "Formula", *formula);
    if (wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        wxCommandEvent command(wxEVT_MENU, kMolecularWeightCommand);
        main->GetEventHandler()->AddPendingEvent(command);
    }
}

void CElementalCompositionCalculatorDlg::OnOK() {
    m_session.exit();
    endDialog(*this, wxID_OK);
}

void CElementalCompositionCalculatorDlg::OnCancel() { endDialog(*this, wxID_CANCEL); }

void CElementalCompositionCalculatorDlg::OnAbout() {
    wxDialog about(nullptr, wxID_ANY, "About Elemental Composition Calculator");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const char* line :
         {"Elemental Composition Calculator Version 1.0", kWebAddress,
          "This program is a simple Elemental Composition Calculator. Just enter in an accurate mass, select the "
          "elements that you want to use and then press the calculate button. You will get a listing of all the "
          "possible formula which fall within the tolerance set",
          "To use an element that is not listed just click on a element button for example the button labeled Br "
          "(Bromine) a popup list box appears with a list of all other possible elements just select the one you want.",
          "RDB should be set at -0.5 This makes sure that formulas that make sense are returned",
          "If you want all possible formula returned set RDB lower."}) {
        auto* text = new wxStaticText(&about, wxID_ANY, line);
        text->Wrap(dialogUnitsWide(about, 210));
        sizer->Add(text, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    }
    sizer->Add(about.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
    about.SetSizerAndFit(sizer);
    about.ShowModal();
}

}  // namespace kestrum
