#include "app/lists/wx/CPrintListCtrl.h"

#include "app/lists/wx/MyListCtrl.h"
#include "app/lists/wx/PageService.h"

#include <wx/listbox.h>

#include <ctime>

namespace kestrum {

wxPrintData CPrintListCtrl::seed() const {
    wxPrintData data = programPrintSettings();
    data.SetOrientation(options.landscape ? wxLANDSCAPE : wxPORTRAIT);
    return data;
}

int CPrintListCtrl::ChoosePrinter(wxWindow* owner, int flag) {
    if (flag != 0) {
        m_printer = seed();
        return 1;
    }
    if (auto chosen = choosePrinter(owner, seed(), 1)) {
        m_printer = *chosen;
        rememberProgramPrintSettings(*chosen);
    }
    return m_printer ? 1 : 0;
}

std::shared_ptr<ListPrintout> CPrintListCtrl::printout(const std::string& title) const {
    if (!m_list) return nullptr;
    std::optional<std::vector<std::string>> lines;
    if (m_headerLines) {
        lines.emplace();
        for (const wxString& s : m_headerLines->GetStrings()) lines->push_back(s.utf8_string());
    }
    return std::make_shared<ListPrintout>(m_list->model(), title, options, std::move(lines),
                                          printTimeStamp(std::time(nullptr)));
}

int CPrintListCtrl::PrintList(wxWindow* owner, const std::string& title, int flag) {
    if (!m_printer) ChoosePrinter(owner, flag);
    if (!m_printer || !m_list) return 0;
    if (options.resizeColumns) m_list->autoSizeColumns();
    m_list->syncToModel();
    if (m_list->model().rowCount() == 0) return 1;  // an empty job: nothing to print
    auto job = printout(title);
    return printPages(*job, title, *m_printer, owner) ? 1 : 0;
}

wxFrame* CPrintListCtrl::ShowPreview(wxWindow* owner, const std::string& title) {
    if (!m_list) return nullptr;
    m_list->syncToModel();
    return showPrintPreview(owner, printout(title), title, m_printer ? *m_printer : seed());
}

}  // namespace kestrum
