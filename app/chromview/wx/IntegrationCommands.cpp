/*
 * Fills a command table with the view's integration commands and runs the modal listing of one
 * trace's integration. The handlers keep a pointer to the view and ask its core for the current
 * trace when they run, so the view has to outlive the table's entries. Listing, deleting, printing
 * and exporting share one test for an existing integration. Handlers that may alter what is drawn
 * end with a repaint of the view.
 */
#include "app/chromview/wx/IntegrationCommands.h"

#include "app/CommandIds.h"
#include "app/chromview/ChromIntegration.h"
#include "app/chromview/wx/CKestrum32View.h"
#include "app/chromview/wx/INT_DISPLY.h"
#include "app/chromview/wx/IntegrationPref.h"
#include "app/core/INTEGRATION.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

void showIntegrationList(CKestrum32View& view, ION_PLOT& trace) {
    if (!trace.Integration) return;
    {
        // The listing works on the raw integration pointer, so its block ends before the reset
        // below: the dialog is gone by the time the integration can be freed.
        INT_DISPLY listing(&view, trace.Integration.get(), trace.Reader,
                           [&view](int scan) { view.document().core.ShowScan(scan); });
        runDialog(listing);
    }
    // Removing rows or Clear may have left nothing: only then does the trace lose its integration.
    if (trace.Integration && trace.Integration->NothingLeft()) trace.Integration.reset();
    view.Repaint(std::nullopt, true);
}

void listIntegrationCommands(CKestrum32View& view, CommandTable& table) {
    CKestrum32View* v = &view;
    // Called anew in each handler, because the current trace can change, or be null, after the
    // table was filled.
    const auto trace = [v] { return v->core().currentTrace(); };
    const auto integrated = [trace] { return chromview::HasIntegration(trace()); };
    const auto reload = [v, trace] {
        chromview::ReloadIntegrationSettings(trace());
        v->Repaint(std::nullopt, true);
    };
    // Repaints only when AutoIntegrate reports true.
    table.add(cmd::ID_AUTO_INTEGRATE, {[v, trace] {
                  if (chromview::AutoIntegrate(trace())) v->Repaint(std::nullopt, false);
              }});
    table.add(cmd::ID_INTEGRATION_PREFS, {[v, reload] {
                  // Each immediate write shows at once on the chromatogram (as the reload command does).
                  IntegrationPref dialog(v, reload);
                  if (runDialog(dialog) == wxID_OK) reload();
              }});
    table.add(cmd::ID_RELOAD_INTEGRATION_SETTINGS, {reload});
    table.add(cmd::ID_MANUAL_INTEGRATE, {[v] {
                  v->core().OnChromInt();
                  v->Repaint(std::nullopt, true);
              }});
    // Manual integration mode is switched off first, even if no trace turns up for the list.
    table.add(cmd::ID_LIST_INTEGRATION, {[v, trace] {
                                             v->core().Gestures().manualIntegration = false;
                                             if (ION_PLOT* t = trace()) showIntegrationList(*v, *t);
                                         },
                                         integrated});
    table.add(cmd::ID_DELETE_INTEGRATION, {[v, trace] {
                                               if (chromview::DeleteIntegration(trace())) v->Repaint(std::nullopt, false);
                                           },
                                           integrated});
    // The handler tests for the integration itself before dereferencing it and does not lean on
    // the entry's own condition.
    table.add(cmd::ID_PRINT_INTEGRATION_LIST, {[v, trace] {
                                                   if (ION_PLOT* t = trace(); chromview::HasIntegration(t))
                                                       printIntegrationList(v, *t->Integration, t->Reader);
                                               },
                                               integrated});
    table.add(cmd::ID_EXPORT_INTEGRATION_CSV, {[v, trace] {
                                                   if (ION_PLOT* t = trace(); chromview::HasIntegration(t))
                                                       exportIntegrationList(v, *t->Integration, t->Reader);
                                               },
                                               integrated});
}

}  // namespace kestrum
