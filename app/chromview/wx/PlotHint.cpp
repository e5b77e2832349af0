#include "app/chromview/wx/PlotHint.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace kestrum {

namespace {

// wxWidgets calls it around every modal dialog it shows, its message boxes and file dialogs too.
class ModalDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override {
        PlotHint::modalDialogOpened();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { PlotHint::modalDialogClosed(); }
};

struct LiveHints {
    std::vector<PlotHint*> hints;
    int modalDialogs = 0;                   // open now, nested ones counted
    std::unique_ptr<ModalDialogHook> hook;  // registered while a hint lives
};

LiveHints& live() {
    static LiveHints l;
    return l;
}

}  // namespace

PlotHint::PlotHint(wxWindow& window, wxString text) : m_window(window), m_text(std::move(text)) {
    LiveHints& l = live();
    if (!l.hook) {
        l.hook = std::make_unique<ModalDialogHook>();
        l.hook->Register();
    }
    l.hints.push_back(this);
    if (wxWindow* top = wxGetTopLevelParent(&window); top && top != &window) {
        m_topLevel = top;
        top->Bind(wxEVT_ACTIVATE, &PlotHint::onActivate, this);
    }
}

PlotHint::~PlotHint() {
    LiveHints& l = live();
    std::erase(l.hints, this);
    if (l.hints.empty()) {
        l.hook.reset();  // unregisters it
        l.modalDialogs = 0;
    }
    if (m_topLevel) m_topLevel->Unbind(wxEVT_ACTIVATE, &PlotHint::onActivate, this);
}

void PlotHint::pointerMoved(bool overPlot) {
    if (!overPlot || !m_focused || live().modalDialogs > 0) {
        hide();
        return;
    }
    if (!m_window.GetToolTip()) m_window.SetToolTip(m_text);
}

bool PlotHint::shown() const { return m_window.GetToolTip() != nullptr; }

void PlotHint::hide() {
    // Dropping the tooltip takes one the toolkit shows off the screen at once.
    if (m_window.GetToolTip()) m_window.UnsetToolTip();
}

void PlotHint::onActivate(wxActivateEvent& e) {
    m_focused = e.GetActive();
    if (!m_focused) hide();
    e.Skip();
}

void PlotHint::modalDialogOpened() {
    ++live().modalDialogs;
    for (PlotHint* h : live().hints) h->hide();
}

void PlotHint::modalDialogClosed() { live().modalDialogs = std::max(0, live().modalDialogs - 1); }

}  // namespace kestrum
