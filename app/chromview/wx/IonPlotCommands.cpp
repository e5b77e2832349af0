#include "app/chromview/wx/IonPlotCommands.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "app/CommandIds.h"
#include "app/chromview/wx/CChromOptDialog.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/DialogRunner.h"
#include "app/chromview/wx/ION_OPS_INT.h"
#include "app/chromview/wx/ION_OPTIONS.h"

namespace kestrum {

namespace {

ChromatogramChooser& chooser() {
    static ChromatogramChooser c;
    return c;
}

// The ribbon's "Offset" box lives in the main window, not in the view.
std::string offsetBoxText(wxWindow& view) {
    wxWindow* top = wxGetTopLevelParent(&view);
    auto* box = top ? dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(cmd::ID_OFFSET, top)) : nullptr;
    return box ? box->GetValue().utf8_string() : std::string();
}

}  // namespace

ChromatogramChooser setChromatogramChooser(ChromatogramChooser c) {
    std::swap(chooser(), c);
    return c;
}

std::optional<std::string> chooseChromatogram(wxWindow* parent) {
    return chooser() ? chooser()(parent) : std::nullopt;
}

bool isIonPlotCommand(int id) {
    return id == cmd::ID_CHROM_OPENFILE_SAME || id == cmd::ID_ION_PLOT || id == cmd::ID_LOAD_BATCH_SLOTS ||
           id == cmd::ID_BACK_TO_BACK || id == cmd::ID_OFFSET;
}

void doIonPlotCommand(CKestrum32View& view, int id) {
    chromview::ChromViewCore& core = view.core();
    switch (id) {
    case cmd::ID_CHROM_OPENFILE_SAME:
        if (const auto path = chooseChromatogram(&view)) core.OpenFileIntoCurrentWindow(*path);
        break;
    case cmd::ID_ION_PLOT: {
        CChromOptDialog dialog(&view, core.ionSettings());
        if (runDialog(dialog) == wxID_OK) core.AddIonPlots();
        break;
    }
    case cmd::ID_LOAD_BATCH_SLOTS:
        core.OnLoadBatchSlots();
        break;
    case cmd::ID_BACK_TO_BACK:
        core.OnBackToBack();
        break;
    case cmd::ID_OFFSET:
        core.OnOffsetChanged(offsetBoxText(view));
        break;
    default:
        break;
    }
}

bool ionPlotCommandChecked(const IonPlotSettings& slots, int id) {
    return id == cmd::ID_BACK_TO_BACK && slots.BackToBack != 0;
}

std::string ionPlotCommandText(const IonPlotSettings& slots, int id) {
    return id == cmd::ID_OFFSET ? slots.OffsetText : std::string();
}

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
