#include "app/calculators/wx/MolecularWeightCalculatorDlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/Clipboard.h"
#include "app/DialogEnd.h"
#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/WebAddress.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/PrintList_Setup.h"
#include "calculators/IsotopePlot.h"
#include "calculators/ReportFile.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace kestrum {

namespace {

// The model page's text: as large as the screen's dialog text, on the printer too.
platform::Font modelFont(const PageGeometry& page) {
    platform::Font f;
    f.height = std::max(1, 13 * page.dpiY / std::max(1, page.screenDpiY));
    return f;
}

}  // namespace

// ---- The model page ----------------------------------------------------------------------------

IsotopeModelPage::IsotopeModelPage(std::vector<calculators::PatternRow> rows, std::vector<std::string> reportLines,
                                   std::vector<std::string> infoLines, std::string originalFormula)
    : m_rows(std::move(rows)), m_reportLines(std::move(reportLines)), m_infoLines(std::move(infoLines)),
      m_originalFormula(std::move(originalFormula)) {}

int IsotopeModelPage::paginate(platform::Canvas&, const PageGeometry& page) {
    m_page = page;
    return 1;
}

void IsotopeModelPage::drawPage(platform::Canvas& canvas, int) {
    canvas.setFont(modelFont(m_page));
    calculators::drawIsotopeModel(canvas, {0, 0, m_page.size.cx, m_page.size.cy}, m_rows,
                                  {m_originalFormula, m_reportLines, m_infoLines});
}

// ---- The dialog --------------------------------------------------------------------------------

std::function<void(CMolecularWeightCalculatorDlg&)> CMolecularWeightCalculatorDlg::runner;

void CMolecularWeightCalculatorDlg::run(CMolecularWeightCalculatorDlg& dialog) {
    if (runner)
        runner(dialog);
    else
        dialog.ShowModal();
}

CMolecularWeightCalculatorDlg::CMolecularWeightCalculatorDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, fromUtf8(std::string(kWebAddress) + " (Molecular Weight Calculator) ver 3"),
               wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX) {
    // The controls stand where the dialog-unit layout puts them, on a panel that scrolls them where
    // the screen is too low for them and a plot that shows its axes and labels; OnSize moves the
    // plot and widens the list only.
    const auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    const auto ds = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(ds(426, 311));
    m_controls = new wxScrolledWindow(this, wxID_ANY, wxPoint(0, 0), ds(426, 151), wxVSCROLL);
    wxWindow* in = m_controls;

    m_formulaEdit = new wxTextCtrl(in, kFormulaId, fromUtf8(m_session.formula()), du(57, 7), ds(362, 16));
    m_formulaEdit->SetMaxLength(1024);
    const std::pair<int, const char*> buttons[] = {{kCalculateId, "Calculate"}, {kPrintId, "Print"},
                                                   {kPrintTableId, "Print Table"}, {kPrintSetupId, "Print setup"},
                                                   {kSaveAsId, "SaveAs"},          {kCopyId, "Copy"},
                                                   {kCopySpecId, "Copy Spec"},     {kHelpId, "HELP"}};
    const int buttonTops[] = {7, 24, 43, 62, 81, 100, 121, 140};
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        new wxButton(in, buttons[i].first, buttons[i].second, du(4, buttonTops[i]), ds(40, 14));
    new wxStaticText(in, wxID_ANY, "Intensity Limit", du(57, 26), ds(40, 16));
    m_intenLimitEdit = new wxTextCtrl(in, kIntenLimitId, fromUtf8(m_session.intenLimit()), du(102, 26), ds(63, 16));
    m_intenLimitEdit->SetMaxLength(28);
    new wxStaticBox(in, wxID_ANY, wxEmptyString, du(49, 51), ds(148, 103));
    new wxStaticText(in, wxID_ANY, "Formula:", du(52, 62), ds(31, 10));
    m_expanded = new wxStaticText(in, kExpandedFormulaId, "", du(87, 62), ds(104, 10), wxST_NO_AUTORESIZE);
    m_monoisotopic = new wxStaticText(in, kMonoisotopicId, "", du(52, 75), ds(140, 8), wxST_NO_AUTORESIZE);
    m_average = new wxStaticText(in, kAverageId, "", du(52, 87), ds(140, 8), wxST_NO_AUTORESIZE);
    new wxStaticText(in, wxID_ANY, "Mass Percent ", du(51, 97), ds(141, 8));
    m_massPercent = new wxStaticText(in, kMassPercentId, "", du(52, 107), ds(142, 46), wxST_NO_AUTORESIZE);
    m_list = new MyListCtrl(in, kListId);
    m_list->SetPosition(du(199, 24));
    m_list->SetSize(ds(220, 130));
    m_infoList = new wxListBox(this, kInfoListId, du(177, 30), ds(8, 10));
    m_infoList->Hide();
    auto* plotArea = new wxStaticBox(this, kPlotAreaId, wxEmptyString, du(4, 151), ds(415, 153));
    const wxRect area = plotArea->GetRect();
    plotArea->Hide();
    // The plot begins under the controls: the list and the results' box reach 3 dialog units into
    // the template's plot area, over the label of a stick at 100 %.
    m_controlsHeight = area.GetTop();
    for (wxWindow* c : m_controls->GetChildren())
        m_controlsHeight = std::max(m_controlsHeight, c->GetRect().GetBottom() + 1 + ds(0, 2).y);
    m_plotRect = {area.GetLeft(), m_controlsHeight, area.GetRight() + 1, area.GetBottom() + 1};
    m_leastControls = std::min(m_controlsHeight, ds(0, 30).y);  // the formula's row
    m_controls->SetScrollRate(0, ds(0, 8).y);
    gtk::keepScrollBarsShown(m_controls->GetHandle());  // controls cut off show that they are, pointer or not

    // A table cut by a narrow window shows its scroll bar, not only under the pointer: the bars of
    // stars would read as whole.
    gtk::keepScrollBarsShown(m_list->GetHandle());
    const int numberWidth = m_list->GetTextExtent("12345678").GetWidth() * 15 / 10;
    m_list->addColumn("Mass:  ", numberWidth, platform::HAlign::Left, SortKind::Float);
    m_list->addColumn("Intensity", numberWidth, platform::HAlign::Left, SortKind::Float);
    m_list->addColumn("Isotope Pattern", m_list->GetTextExtent("1333").GetWidth() * 15, platform::HAlign::Left,
                      SortKind::Text);

    m_print.attach(m_list);
    m_print.setHeaderLines(m_infoList);
    m_print.options = loadListPrintOptions(platform::profile());

    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        switch (e.GetId()) {
        case kCalculateId: OnCalculate(); break;
        case kPrintId: OnPrint(); break;
        case kPrintTableId: OnPrintTable(); break;
        case kPrintSetupId: OnPrintSetup(); break;
        case kSaveAsId: OnSaveAs(); break;
        case kCopyId: OnCopy(); break;
        case kCopySpecId: OnCopySpec(); break;
        case kHelpId:
        case wxID_HELP: OnAbout(); break;
        default: e.Skip(); break;
        }
    });
    // No OK or Cancel button: Enter is OK, Escape and the close box cancel.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
            OnOK();
        else if (e.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        const wxSize client = GetClientSize();
        OnSize(client.x, client.y);
    });

    OnCalculate();
    // The plot's least height shows its axes with the intensity labels apart, its texts on its own
    // ground; they are measured as the plot paints them, in the canvas's own font.
    {
        wxBitmap measureOn(8, 8);
        wxMemoryDC dc(measureOn);
        WxCanvas canvas(dc, {0, 0, 8, 8});
        m_overhang = calculators::isotopePlotOverhang(canvas);
        const int labels = canvas.textExtent("100").cy;
        m_leastPlot = std::max(ds(0, 60).y, 10 * (labels + 2) + 40 + std::max(10, m_overhang.bottom + 2));
    }
    // The template's size where the screen holds it with the window's frame; on a smaller one the
    // controls scroll above a plot of its least height, the formula and the table narrower (the
    // table scrolling). Made smaller by hand, it keeps the table's two columns of numbers, the
    // formula's row and a short plot, within the screen.
    const wxSize least(m_list->GetPosition().x + m_list->wholeWidth() - m_list->GetColumnWidth(2),
                       m_leastControls + m_leastPlot);
    const wxSize room = clientRoomOnScreen(parent);
    SetMinClientSize(wxSize(std::min(least.x, room.x), std::min(least.y, room.y)));
    const wxSize wanted = ds(426, 311);
    SetClientSize(clientSizeOnScreen(wxSize(wanted.x, std::max(wanted.y, m_controlsHeight + m_leastPlot)), parent));
    OnSize(GetClientSize().x, GetClientSize().y);
}

CMolecularWeightCalculatorDlg::~CMolecularWeightCalculatorDlg() { m_session.close(); }

void CMolecularWeightCalculatorDlg::OnCalculate() {
    m_session.calculate(m_formulaEdit->GetValue().utf8_string(), m_intenLimitEdit->GetValue().utf8_string());
    showResults();
}

void CMolecularWeightCalculatorDlg::showResults() {
    const calculators::MolecularWeightCalculator& calc = m_session.calculator();
    m_expanded->SetLabel(fromUtf8(calc.m_formula));
    m_infoList->Clear();
    for (const std::string& line : calc.m_infoList) m_infoList->Append(fromUtf8(line));
    fillPatternRows();
    // Emptied by a bad formula.
    m_monoisotopic->SetLabel(fromUtf8(calc.m_monoisotopicText));
    m_average->SetLabel(fromUtf8(calc.m_averageText));
    m_massPercent->SetLabel(fromUtf8(calc.m_massPercentText));
    Refresh();
}

void CMolecularWeightCalculatorDlg::fillPatternRows() {
    // The rows as calculated; each row's item data is its place among the session's rows, so the
    // report, the copy and the plot take the calculated row in whatever order the user sorted.
    m_list->syncToModel();
    m_list->clearRows();
    const std::vector<calculators::PatternRow>& rows = m_session.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_list->addRow({rows[i].mass, rows[i].intensity, rows[i].bar}, static_cast<std::intptr_t>(i));
    // The bar column holds the longest bar whole, the mass column "Invalid Formula"; a list
    // narrower than its columns scrolls sideways (a small screen), rather than shortening them.
    if (m_list->model().columnCount() == 3) {
        int widestBar = 0, widestMass = 0;
        for (const calculators::PatternRow& r : rows) {
            widestBar = std::max(widestBar, m_list->GetTextExtent(fromUtf8(r.bar)).GetWidth());
            widestMass = std::max(widestMass, m_list->GetTextExtent(fromUtf8(r.mass)).GetWidth());
        }
        const int margin = m_list->GetTextExtent("**").GetWidth();
        for (const auto& [column, wanted] : {std::pair{0, widestMass + margin}, std::pair{2, widestBar + margin}})
            if (m_list->model().column(column).width < wanted) m_list->model().setColumnWidth(column, wanted);
    }
    m_list->syncFromModel();
    m_list->Scroll(0, 0);  // a new pattern shows from its first mass
}

void CMolecularWeightCalculatorDlg::OnOK() {
    m_session.ok(m_formulaEdit->GetValue().utf8_string(), m_intenLimitEdit->GetValue().utf8_string());
    endDialog(*this, wxID_OK);
}

void CMolecularWeightCalculatorDlg::OnCancel() { endDialog(*this, wxID_CANCEL); }

void CMolecularWeightCalculatorDlg::OnSize(int cx, int cy) {
    if ((cx == 0 && cy == 0) || m_plotRect == platform::Rect{}) return;
    // The controls as tall as they are, less what the plot's least height needs: they scroll then.
    const int controls = std::clamp(cy - m_leastPlot, m_leastControls, m_controlsHeight);
    const bool scrolls = controls < m_controlsHeight;
    const int width = cx - (scrolls ? std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this)) : 0);
    m_controls->SetSize(0, 0, cx, controls);
    m_controls->SetVirtualSize(width, m_controlsHeight);
    // The plot's ground is the client area under the controls; the plot stands inside it with the
    // template's margins, or wider ones where its texts would run past the ground.
    m_plotRect.top = controls;
    m_plotRect.left = std::max(10, m_overhang.left + 2);
    m_plotRect.right = cx - m_overhang.right;
    m_plotRect.bottom = cy - std::max(10, m_overhang.bottom + 2);
    if (m_list) {
        const wxSize s = m_list->GetSize();
        m_list->SetSize(wxSize(std::max(1, width - m_list->GetPosition().x), s.y));
    }
    if (m_formulaEdit) {
        // Its template width, or to the window's right margin when that is nearer.
        const wxSize s = m_formulaEdit->GetSize();
        const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
        const int x = m_formulaEdit->GetPosition().x;
        m_formulaEdit->SetSize(wxSize(std::max(1, std::min(ConvertDialogToPixels(wxSize(362, 0)).x, width - x - margin)), s.y));
    }
    Refresh();
}

platform::Rect CMolecularWeightCalculatorDlg::plotGround() const {
    const wxSize client = GetClientSize();
    return {0, m_plotRect.top, client.x, client.y};
}

std::vector<calculators::PatternRow> CMolecularWeightCalculatorDlg::shownRows() const {
    const std::vector<calculators::PatternRow>& calculated = m_session.rows();
    std::vector<calculators::PatternRow> rows;
    const ListModel& model = m_list->model();
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto i = static_cast<std::size_t>(model.row(r).data);
        if (i < calculated.size()) rows.push_back(calculated[i]);
    }
    return rows;
}

std::vector<std::string> CMolecularWeightCalculatorDlg::infoLines() const {
    std::vector<std::string> lines;
    for (const wxString& s : m_infoList->GetStrings()) lines.push_back(s.utf8_string());
    return lines;
}

void CMolecularWeightCalculatorDlg::onPaint() {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    const wxSize s = GetClientSize();
    WxCanvas canvas(dc, {0, 0, s.x, s.y});
    // On a light ground of its own, as the chromatogram and the spectrum are drawn: its black axes
    // and blue sticks would hardly show on a dark theme's window. The ground holds its texts too.
    canvas.fillRect(plotGround(), platform::rgb(255, 255, 255));
    canvas.setTextColor(platform::rgb(0, 0, 0));
    calculators::drawIsotopePlot(canvas, m_plotRect, shownRows());
}

void CMolecularWeightCalculatorDlg::OnSaveAs() {
    platform::FileChoice choice;
    choice.save = true;
    choice.initialName = calculators::molecularWeightReportName(m_session.originalFormula()) + ".txt";
    choice.defaultExt = "txt";
    choice.filter = "All Files (*.*)|*.*|Text files (*.txt)|*.txt";
    const auto path = platform::ui().chooseFile(choice);
    if (!path) return;
    // A report that cannot be written is said by the writer, with the file and why.
    static_cast<void>(calculators::writeReportFile(
        *path, calculators::molecularWeightReport(infoLines(), m_session.originalFormula(),
                                                  m_session.calculator().m_formula, shownRows())));
}

void CMolecularWeightCalculatorDlg::OnCopy() {
    putTextOnClipboard(fromUtf8(calculators::molecularWeightCopyText(infoLines(), shownRows())));
}

void CMolecularWeightCalculatorDlg::OnPrintTable() {
    if (!m_print.PrintList(this, "Molecular Weight Listing", 0))
        platform::ui().messageBox("Failed to Print List Control", "KestrumVS2020");
}

void CMolecularWeightCalculatorDlg::OnPrintSetup() {
    PrintList_Setup setup(this);
    if (setup.ShowModal() != wxID_OK) return;
    setup.choices().applyTo(m_print.options);
}

std::shared_ptr<IsotopeModelPage> CMolecularWeightCalculatorDlg::modelPage() const {
    return std::make_shared<IsotopeModelPage>(shownRows(), m_session.calculator().m_reportLines, infoLines(),
                                              m_session.originalFormula());
}

void CMolecularWeightCalculatorDlg::OnPrint() {
    // The print dialog asks for one page; cancelled, nothing is printed.
    auto page = modelPage();
    wxPrintData settings = programPrintSettings();
    printJob(*page, "test", settings, true, this);
}

std::pair<std::string, wxBitmap> CMolecularWeightCalculatorDlg::modelPicture() const {
    // The page is as large as the screen the dialog is on.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
    PageGeometry geometry;
    geometry.size = {std::max(1, screen.width), std::max(1, screen.height)};
    geometry.dpiX = geometry.dpiY = geometry.screenDpiY = 96;
    auto page = modelPage();
    platform::SvgCanvas svg({0, 0, geometry.size.cx, geometry.size.cy});
    page->paginate(svg, geometry);
    page->drawPage(svg, 1);
    wxBitmap bitmap(geometry.size.cx, geometry.size.cy, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WxCanvas canvas(dc, {0, 0, geometry.size.cx, geometry.size.cy});
        page->drawPage(canvas, 1);
    }
    return {svg.svg(), bitmap};
}

void CMolecularWeightCalculatorDlg::OnCopySpec() {
    auto [svg, bitmap] = modelPicture();
    putPictureOnClipboard(svg, bitmap);
}

void CMolecularWeightCalculatorDlg::OnAbout() {
    wxDialog about(this, wxID_ANY, "About Molecular Weight Calculator");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const char* line :
         {"Molecular Weight Calculator Version 3", "", "Example formula :  C12H25N2Cl2", "Brackets are OK eg: C10H22(OH)3",
          "Common abreviations are OK eg:  Ph for phenyl, Me for methyl etc",
          "Peptide three letter codes are OK eg: Pro, Gly, Glu etc", "Periods are OK  eg C6H5O.5HCl"})
        sizer->Add(new wxStaticText(&about, wxID_ANY, line), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(about.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
    about.SetSizerAndFit(sizer);
    about.ShowModal();
}

}  // namespace kestrum
