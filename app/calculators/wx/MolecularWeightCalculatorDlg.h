#pragma once
// The molecular-weight calculator: a formula typed (groups, dotted parts, abbreviations), its
// expanded formula, weights, mass percentages and isotope pattern as a list and a stick plot. It
// prints the table or the isotope model page, saves a report and copies the text or the page.
// Enter stores the formula as typed and closes; Escape and the close box close without OK.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "app/lists/PagedDrawing.h"
#include "app/lists/wx/CPrintListCtrl.h"
#include "app/lists/wx/MyListCtrl.h"
#include "calculators/IsotopePlot.h"
#include "calculators/MolecularWeightDialog.h"

class wxListBox;
class wxScrolledWindow;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

/// The isotope model page as the page service prints it: one page, the texts copied in.
class IsotopeModelPage : public PagedDrawing {
public:
    IsotopeModelPage(std::vector<calculators::PatternRow> rows, std::vector<std::string> reportLines,
                     std::vector<std::string> infoLines, std::string originalFormula);
    int paginate(platform::Canvas& measure, const PageGeometry& page) override;
    void drawPage(platform::Canvas& canvas, int page) override;

private:
    std::vector<calculators::PatternRow> m_rows;
    std::vector<std::string> m_reportLines;
    std::vector<std::string> m_infoLines;
    std::string m_originalFormula;
    PageGeometry m_page;
};

class CMolecularWeightCalculatorDlg : public wxDialog {
public:
    // Control ids.
    static constexpr int kFormulaId = 1000;
    static constexpr int kCalculateId = 1013;
    static constexpr int kPrintId = 1291;
    static constexpr int kPrintTableId = 1050;
    static constexpr int kPrintSetupId = 1128;
    static constexpr int kSaveAsId = 1035;
    static constexpr int kCopyId = 1002;
    static constexpr int kCopySpecId = 1068;
    static constexpr int kHelpId = 1049;
    static constexpr int kIntenLimitId = 1003;
    static constexpr int kExpandedFormulaId = 1004;
    static constexpr int kMonoisotopicId = 1051;
    static constexpr int kAverageId = 1052;
    static constexpr int kMassPercentId = 1053;
    static constexpr int kListId = MyListCtrl::kId;  // 2029
    static constexpr int kInfoListId = 1067;
    static constexpr int kPlotAreaId = 1074;

    /// Reads "ISO"/"Formula" and "ISO"/"IntenLimit" and calculates the formula at once.
    explicit CMolecularWeightCalculatorDlg(wxWindow* parent);
    /// Stores the formula and the intensity limit once more.
    ~CMolecularWeightCalculatorDlg() override;

    void OnCalculate();
    void OnOK();
    void OnCancel();
    void OnSaveAs();
    void OnCopy();
    void OnPrintTable();
    void OnPrintSetup();
    void OnPrint();
    void OnCopySpec();
    void OnAbout();

    /// The rows as calculated, in the order the list shows them.
    std::vector<calculators::PatternRow> shownRows() const;
    std::vector<std::string> infoLines() const;
    /// The isotope model page of the last calculation, for printing or a preview.
    std::shared_ptr<IsotopeModelPage> modelPage() const;
    /// Copy Spec's picture: the model page on a page the size of the screen, as SVG and bitmap.
    std::pair<std::string, wxBitmap> modelPicture() const;

    const calculators::MolecularWeightSession& session() const { return m_session; }
    MyListCtrl& list() { return *m_list; }
    wxTextCtrl& formulaEdit() { return *m_formulaEdit; }
    wxTextCtrl& intenLimitEdit() { return *m_intenLimitEdit; }
    CPrintListCtrl& printer() { return m_print; }
    /// The on-screen plot rectangle in client pixels.
    platform::Rect plotRect() const { return m_plotRect; }
    /// The plot's light ground in client pixels: the client area under the controls, round the
    /// plot rectangle, holding every text of the plot.
    platform::Rect plotGround() const;
    /// A resize of the client area to (cx, cy); both 0 (minimised) changes nothing.
    void OnSize(int cx, int cy);

    /// Runs a dialog for its openers: modal, unless a window test shows it its own way.
    static std::function<void(CMolecularWeightCalculatorDlg&)> runner;
    static void run(CMolecularWeightCalculatorDlg& dialog);

private:
    void onPaint();
    void showResults(bool good);
    /// The pattern rows into the list as calculated, the bar column as wide as the longest bar.
    void fillPatternRows();

    calculators::MolecularWeightSession m_session;
    wxTextCtrl* m_formulaEdit = nullptr;
    wxTextCtrl* m_intenLimitEdit = nullptr;
    wxStaticText* m_expanded = nullptr;
    wxStaticText* m_monoisotopic = nullptr;
    wxStaticText* m_average = nullptr;
    wxStaticText* m_massPercent = nullptr;
    wxListBox* m_infoList = nullptr;
    MyListCtrl* m_list = nullptr;
    CPrintListCtrl m_print;
    wxScrolledWindow* m_controls = nullptr;
    int m_controlsHeight = 0;  // the controls' whole height, the panel's when it need not scroll
    int m_leastControls = 0;   // the panel's least height
    int m_leastPlot = 0;       // the plot's least height, its ground's
    calculators::PlotOverhang m_overhang;
    platform::Rect m_plotRect;
};

}  // namespace kestrum
