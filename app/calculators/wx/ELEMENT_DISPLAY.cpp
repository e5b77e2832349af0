/*
 * Shows the rows of an elements file and keeps the texts of the one chosen with OK. FillInfoLines
 * settles which file is used and leaves its path in m_file; FillRows reads that file again, so it
 * depends on FillInfoLines having run first. OnOK copies the choice into the public m_picked
 * fields, which stay readable after the dialog has ended.
 */
#include "app/calculators/wx/ELEMENT_DISPLAY.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/WxText.h"
#include "calculators/ElementsFile.h"
#include "platform/Ui.h"

namespace kestrum {

std::function<int(ELEMENT_DISPLAY&)> ELEMENT_DISPLAY::runner;

int ELEMENT_DISPLAY::run(ELEMENT_DISPLAY& dialog) { return runner ? runner(dialog) : dialog.ShowModal(); }

// Worked out from the executable's path on the first call only. The reference returned is to the
// stored string itself, so assigning to it changes where later dialogs look.
std::string& ELEMENT_DISPLAY::programFolder() {
    static std::string folder = kestrum::fileSystemPath(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    return folder;
}

ELEMENT_DISPLAY::ELEMENT_DISPLAY(wxWindow* parent) : MyGeneralListCtrl(parent, "Elemental composition and isotopic abundances") {
    // OK keeps the choice first; the dialog then closes as usual.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        OnOK();
        // Without Skip the event would end here and the default OK handling would not close the
        // dialog.
        e.Skip();
    }, wxID_OK);
}

void ELEMENT_DISPLAY::OnInitDialog() {
    MyGeneralListCtrl::OnInitDialog();
    SetTitle("Elemental composition and isotopic abundances");
    list().SetSingleStyle(wxLC_HRULES | wxLC_VRULES, true);
}

void ELEMENT_DISPLAY::FillInfoLines() {
    // Beside the program, else in the current folder, else where the user says. The path found is
    // kept for the rows, so the current folder is never changed.
    m_file = calculators::findElementsFile(programFolder());
    if (!m_file) {
        platform::FileChoice choice;
        choice.title = "find elements.txt";
        choice.filter = "find elements.txt (*.txt)|*.txt|All Files (*.*)|*.*";
        choice.initialName = "*.txt";
        choice.defaultExt = "txt";
        m_file = platform::ui().chooseFile(choice);
        // A cancelled choice leaves m_file empty, so the dialog has neither info lines nor rows.
        if (!m_file) return;
    }
    const auto file = calculators::readElementsFile(*m_file);
    if (!file) {
        // Forgets a path that could not be read, so that file() names only a file that was read
        // and FillRows stops at its first check.
        m_file.reset();
        return;
    }
    for (const std::string& line : calculators::elementInfoLines(*file)) addInfoLine(line);
}

void ELEMENT_DISPLAY::SetUpColumns() {
    const auto width = [this](const char* sample, int denominator) {
        return list().GetTextExtent(sample).GetWidth() * 13 / denominator;
    };
    list().addColumn("atomic weight", width("atomic weight", 10), platform::HAlign::Right, SortKind::Int);
    list().addColumn("symbol", width("symbol", 5), platform::HAlign::Right, SortKind::Text);
    list().addColumn("Exact mass", width("Exact mass        ", 10), platform::HAlign::Right, SortKind::Float);
    list().addColumn("%Relative Abundance", width("Exact mass        ", 10), platform::HAlign::Right, SortKind::Float);
    list().addColumn("Valence", width("Valence ", 10), platform::HAlign::Right, SortKind::Int);
}

void ELEMENT_DISPLAY::FillRows() {
    if (!m_file) return;
    // The file may have changed or gone since the info lines were read, so a failure is checked
    // again; the rows are cleared only after a successful read.
    const auto file = calculators::readElementsFile(*m_file);
    if (!file) return;
    list().clearRows();
    for (const calculators::ElementsFileRow& row : file->rows) {
        const auto texts = calculators::elementColumnTexts(row);
        list().addRow({texts.begin(), texts.end()});
    }
}

void ELEMENT_DISPLAY::OnOK() {
    // The choice is read from the model, not from the control, so the model is brought up to date
    // first.
    list().syncToModel();
    const int row = list().model().selectedRow();
    // The numbers follow the order in SetUpColumns: 1 symbol, 2 exact mass, 4 valence. A column
    // added or moved there must be followed here. The composition calculator takes an empty symbol
    // as no pick.
    m_pickedSymbol = row >= 0 ? list().model().cell(row, 1) : std::string();
    m_pickedExactMass = row >= 0 ? list().model().cell(row, 2) : std::string();
    m_pickedValence = row >= 0 ? list().model().cell(row, 4) : std::string();
}

}  // namespace kestrum
