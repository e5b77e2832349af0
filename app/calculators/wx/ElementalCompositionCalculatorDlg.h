#pragma once
// The elemental-composition calculator: an accurate mass, a tolerance, a charge, a minimum RDB
// and count ranges for fourteen elements give every formula that fits, with its RDB, calculated
// mass and deviation. Any element button swaps its row for an element or isotope picked from the
// element table. The hits print, save and copy, and a double click hands a formula to the
// molecular-weight calculator. Exit stores the inputs of the last Calculate; Escape and the close
// box store nothing.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "app/lists/wx/CPrintListCtrl.h"
#include "app/lists/wx/MyListCtrl.h"
#include "calculators/CompositionDialog.h"

class wxButton;
class wxListBox;
class wxScrolledWindow;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

namespace kestrum {

class CElementalCompositionCalculatorDlg : public wxDialog, private CellSource {
public:
    // Control ids.
    static constexpr int kMassId = 999;
    static constexpr int kToleranceId = 1001;
    static constexpr int kChargeId = 997;
    static constexpr int kRdbId = 998;
    static constexpr int kListId = MyListCtrl::kId;  // 2029
    static constexpr int kInfoListId = 1067;
    static constexpr int kSearchedId = 1046;
    static constexpr int kHitsId = 1152;
    static constexpr int kCalculateId = 1013;
    static constexpr int kHelpId = 1055;
    static constexpr int kSaveAsId = 105;
    static constexpr int kPrintId = 1291;
    static constexpr int kPrintSetupId = 1128;
    static constexpr int kCopyId = 1036;
    static constexpr int kExitId = 1;
    /// Each row's element button and its Min edit; the Max edit is the next id.
    static constexpr std::array<int, calculators::kCompositionRows> kElementButtonIds{
        104, 1039, 1040, 1041, 1043, 1044, 1045, 1048, 1049, 1050, 1051, 1052, 1053, 1054};
    static constexpr std::array<int, calculators::kCompositionRows> kMinEditIds{
        1302, 1304, 1306, 1308, 1310, 1314, 1316, 1318, 1320, 1322, 1324, 1326, 1328, 1330};

    /// Reads section "Comp" (the mass listing's hand-over writes "Comp"/"Mass" first).
    explicit CElementalCompositionCalculatorDlg(wxWindow* parent);
    ~CElementalCompositionCalculatorDlg() override;

    void OnCalculate();
    void OnPrint();
    void OnPrintSetup();
    void OnSaveAs();
    void OnCopy();
    /// An element button: the element table as picker; its OK replaces the row.
    void OnElementButton(int row);
    /// A double click on a hit: its formula to "ISO"/"Formula" and 32809 posted to the main
    /// window; a formula with an isotope label is not handed over.
    void OnResultDblClk();
    void OnOK();
    void OnCancel();
    void OnAbout();

    /// The hit rows in their shown order.
    std::vector<calculators::CompositionHit> shownRows() const;
    /// The lines Copy put on the clipboard last (an empty line first).
    const std::vector<std::string>& infoLines() const { return m_infoLines; }
    const calculators::CompositionSession& session() const { return m_session; }
    calculators::CompositionSession& session() { return m_session; }
    MyListCtrl& list() { return *m_list; }
    CPrintListCtrl& printer() { return m_print; }
    wxTextCtrl& edit(int id);
    wxButton& elementButton(int row);
    std::string counter(int id) const;

    /// Runs a dialog for its openers: modal, unless a window test shows it its own way.
    static std::function<void(CElementalCompositionCalculatorDlg&)> runner;
    static void run(CElementalCompositionCalculatorDlg& dialog);

private:
    calculators::CompositionInputs typedInputs() const;
    /// The hit rows read their texts from the search's list, so that a million hits need no copy.
    const std::string& cell(std::intptr_t data, int column) const override;
    void showHits();
    void showHitsSoFar();
    void buildInfoLines();
    void fitInsideScreen(wxSizer& elements);

    calculators::CompositionSession m_session;
    std::vector<std::string> m_infoLines;
    CPrintListCtrl m_print;
    wxListBox* m_infoList = nullptr;
    MyListCtrl* m_list = nullptr;
    wxTextCtrl* m_mass = nullptr;
    wxTextCtrl* m_tolerance = nullptr;
    wxTextCtrl* m_charge = nullptr;
    wxTextCtrl* m_minRdb = nullptr;
    std::array<wxTextCtrl*, calculators::kCompositionRows> m_minEdits{};
    std::array<wxTextCtrl*, calculators::kCompositionRows> m_maxEdits{};
    std::array<wxButton*, calculators::kCompositionRows> m_buttons{};
    wxScrolledWindow* m_elementRows = nullptr;  // the element buttons with their Min and Max edits
    wxStaticText* m_searched = nullptr;
    wxStaticText* m_hits = nullptr;
};

}  // namespace kestrum
