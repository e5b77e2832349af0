#pragma once
// "Elemental composition and isotopic abundances": the isotopes of "elements.txt" in a list
// dialog, a reference table from the Tools page and the element picker of the composition
// calculator's element buttons. OK keeps the selected row's symbol, exact mass and valence.
#include <functional>
#include <optional>
#include <string>

#include "app/lists/wx/MyGeneralListCtrl.h"

namespace kestrum {

class ELEMENT_DISPLAY : public MyGeneralListCtrl {
public:
    explicit ELEMENT_DISPLAY(wxWindow* parent);

    /// OK: the selected row's texts (all empty when no row is selected).
    void OnOK();

    std::string m_pickedSymbol;
    std::string m_pickedExactMass;  ///< the "%9.6f" text as shown
    std::string m_pickedValence;

    /// The file the table was read from; nothing when none was found or chosen.
    const std::optional<std::string>& file() const { return m_file; }

    /// Where "elements.txt" is looked for first: the program's folder (tests point it elsewhere).
    static std::string& programFolder();
    /// Runs a dialog for its openers: modal, answering wxID_OK or wxID_CANCEL, unless a window test
    /// answers in its own way.
    static std::function<int(ELEMENT_DISPLAY&)> runner;
    static int run(ELEMENT_DISPLAY& dialog);

private:
    void OnInitDialog() override;
    void FillInfoLines() override;
    void SetUpColumns() override;
    void FillRows() override;

    std::optional<std::string> m_file;
};

}  // namespace kestrum
