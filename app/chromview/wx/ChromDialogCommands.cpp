/*
 * Runs the TIC Options dialog and the dialog for a new note, and turns what the user chose into
 * changes of the view. A confirmed TIC Options run reloads the shared ChromGlobals, then lays the
 * core out, relabels the current trace's peaks and repaints, in that order. Cancel leaves the view
 * as it was; a new note's text goes back to the caller.
 */
#include "app/chromview/wx/ChromDialogCommands.h"

#include <wx/dcclient.h>

#include "app/CommandIds.h"
#include "app/WxCanvas.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/TIC_OPTIONS.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/viewparts/wx/ChangeTextDlg.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

void listChromDialogCommands(CKestrum32View& view, CommandTable& table) {
    table.add(cmd::ID_CHROMATOGRAM_PREFS, {[&view] { showTicOptions(view); }});
}

void showTicOptions(CKestrum32View& view) {
    {
        TIC_OPTIONS options(&view);
        if (runDialog(options) != wxID_OK) return;
    }
    ChromGlobals.Reload();
    chromview::ChromViewCore& core = view.core();
    const wxSize s = view.GetClientSize();
    // A window without area skips the layout. No paint event is running here, so the canvas comes
    // from a client DC.
    if (s.x > 0 && s.y > 0) {
        wxClientDC dc(&view);
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        core.OnSize(canvas, s.x, s.y);
    }
    if (core.currentTrace() && core.currentTrace()->Integration) core.currentTrace()->Integration->Relabel();
    view.Repaint(std::nullopt, true);
}

std::string askNewNoteText(wxWindow* parent, const MS_FILE* reader) {
    std::optional<std::vector<std::string>> lines;
    if (reader) lines = runLinesForNote(*reader);
    ChangeTextDlg dialog(parent, lines, viewparts::ChangeTextModel::FromSettings());
    if (runDialog(dialog) != wxID_OK || dialog.values().DeleteText) return {};
    return dialog.values().Text;
}

}  // namespace kestrum
