/*
 * Lists the ion-plot commands, holds the installed chromatogram chooser and runs the option dialog
 * of a trace. The command handlers pass their work to the view's core, after a file choice or a
 * dialog where one is needed. A cancelled choice or dialog leaves the core uncalled.
 */
#include "app/chromview/wx/IonPlotCommands.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "app/CommandIds.h"
#include "app/chromview/wx/CChromOptDialog.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/ION_OPS_INT.h"
#include "app/chromview/wx/ION_OPTIONS.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

namespace {

// The one chooser of the program, created empty on first use, so it can be installed at any point
// of the start.
ChromatogramChooser& chooser() {
    static ChromatogramChooser c;
    return c;
}

// The ribbon's "Offset" box lives in the main window, not in the view.
std::string offsetBoxText(wxWindow& view) {
    // The search is limited to the view's own top-level window. A missing box, or a control of
    // another type under that id, gives an empty text.
    wxWindow* top = wxGetTopLevelParent(&view);
    auto* box = top ? dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(cmd::ID_OFFSET, top)) : nullptr;
    return box ? box->GetValue().utf8_string() : std::string();
}

}  // namespace

ChromatogramChooser setChromatogramChooser(ChromatogramChooser c) {
    // After the swap the parameter holds the previous chooser, which is returned so the caller can
    // put it back.
    std::swap(chooser(), c);
    return c;
}

std::optional<std::string> chooseChromatogram(wxWindow* parent) {
    // Calling an empty std::function would throw, so no chooser counts as a cancelled choice.
    return chooser() ? chooser()(parent) : std::nullopt;
}

void listIonPlotCommands(CKestrum32View& view, CommandTable& table) {
    CKestrum32View* v = &view;
    table.add(cmd::ID_CHROM_OPENFILE_SAME, {[v] {
                  if (const auto path = chooseChromatogram(v)) v->core().OpenFileIntoCurrentWindow(*path);
              }});
    table.add(cmd::ID_ION_PLOT, {[v] {
                  // OK hands the slots to the document, whose change brings the traces.
                  CChromOptDialog dialog(v, v->document().core);
                  if (runDialog(dialog) == wxID_OK) v->core().AddIonPlots();
              }});
    table.add(cmd::ID_LOAD_BATCH_SLOTS, {[v] { v->core().OnLoadBatchSlots(); }});
    table.add(cmd::ID_BACK_TO_BACK,
              {[v] { v->core().OnBackToBack(); }, nullptr, [v] { return v->core().ionSettings().BackToBack != 0; }});
    table.add(cmd::ID_OFFSET, {[v] { v->core().OnOffsetChanged(offsetBoxText(*v)); }, nullptr, nullptr,
                               [v] { return v->core().ionSettings().OffsetText; }});
}

// The trace's integration decides which dialog runs. The choice is returned by value, so it
// outlives the dialog on the stack.
std::optional<chromview::TraceOptionsChoice> editTraceOptions(wxWindow* parent, ION_PLOT& trace, bool selected) {
    if (trace.Integration) {
        ION_OPS_INT dialog(parent, trace, selected, *trace.Integration);
        if (runDialog(dialog) != wxID_OK) return std::nullopt;
        return dialog.choice();
    }
    ION_OPTIONS dialog(parent, trace, selected);
    if (runDialog(dialog) != wxID_OK) return std::nullopt;
    return dialog.choice();
}

}  // namespace kestrum
