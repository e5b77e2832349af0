#include "app/chromview/wx/IntegrationCommands.h"

#include "app/CommandIds.h"
#include "app/chromview/ChromIntegration.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/DialogRunner.h"
#include "app/chromview/wx/INT_DISPLY.h"
#include "app/chromview/wx/IntegrationPref.h"
#include "app/core/INTEGRATION.h"

namespace kestrum {


bool isIntegrationCommand(int id) {
    switch (id) {
    case cmd::ID_AUTO_INTEGRATE:
    case cmd::ID_INTEGRATION_PREFS:
    case cmd::ID_MANUAL_INTEGRATE:
    case cmd::ID_LIST_INTEGRATION:
    case cmd::ID_DELETE_INTEGRATION:
    case cmd::ID_RELOAD_INTEGRATION_SETTINGS:
    case cmd::ID_EXPORT_INTEGRATION_CSV:
    case cmd::ID_PRINT_INTEGRATION_LIST:
        return true;
    default:
        return false;
    }
}

bool integrationCommandEnabled(const chromview::ChromViewCore& core, int id) {
    switch (id) {
    case cmd::ID_LIST_INTEGRATION:
    case cmd::ID_DELETE_INTEGRATION:
    case cmd::ID_EXPORT_INTEGRATION_CSV:
    case cmd::ID_PRINT_INTEGRATION_LIST:
        return chromview::HasIntegration(core.currentTrace());
    default:
        return true;
    }
}

void showIntegrationList(CKestrum32View& view, ION_PLOT& trace) {
    if (!trace.Integration) return;
    {
        INT_DISPLY listing(&view, trace.Integration.get(), trace.Reader,
                           [&view](int scan) { view.document().core.ShowScan(scan); });
        runDialog(listing);
    }
    // Removing rows or Clear may have left nothing: only then does the trace lose its integration.
    if (trace.Integration && trace.Integration->NothingLeft()) trace.Integration.reset();
    view.Repaint(std::nullopt, true);
}

void doIntegrationCommand(CKestrum32View& view, int id) {
    chromview::ChromViewCore& core = view.core();
    ION_PLOT* trace = core.currentTrace();
    switch (id) {
    case cmd::ID_AUTO_INTEGRATE:
        if (chromview::AutoIntegrate(trace)) view.Repaint(std::nullopt, false);
        break;
    case cmd::ID_INTEGRATION_PREFS: {
        // Each immediate write shows at once on the chromatogram (as the reload command does).
        IntegrationPref dialog(&view, [&view] { doIntegrationCommand(view, cmd::ID_RELOAD_INTEGRATION_SETTINGS); });
        if (runDialog(dialog) == wxID_OK) doIntegrationCommand(view, cmd::ID_RELOAD_INTEGRATION_SETTINGS);
        break;
    }
    case cmd::ID_RELOAD_INTEGRATION_SETTINGS:
        chromview::ReloadIntegrationSettings(core.currentTrace());
        view.Repaint(std::nullopt, true);
        break;
    case cmd::ID_MANUAL_INTEGRATE:
        core.OnChromInt();
        view.Repaint(std::nullopt, true);
        break;
    case cmd::ID_LIST_INTEGRATION:
        core.Gestures().manualIntegration = false;
        if (trace) showIntegrationList(view, *trace);
        break;
    case cmd::ID_DELETE_INTEGRATION:
        if (chromview::DeleteIntegration(trace)) view.Repaint(std::nullopt, false);
        break;
    case cmd::ID_PRINT_INTEGRATION_LIST:
        if (chromview::HasIntegration(trace)) printIntegrationList(&view, *trace->Integration, trace->Reader);
        break;
    case cmd::ID_EXPORT_INTEGRATION_CSV:
        if (chromview::HasIntegration(trace)) exportIntegrationList(&view, *trace->Integration, trace->Reader);
        break;
    default:
        break;
    }
}

}  // namespace kestrum
