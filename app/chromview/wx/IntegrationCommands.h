#pragma once
// The chromatogram view's integration commands on wxWidgets: Auto, Int Pref, Manual, List, Delete,
// the settings' reload (108) and the listing printed (32850) or exported as CSV (32849) without a
// window, all on the view's current trace, listed among the view's commands.
class ION_PLOT;

namespace kestrum {

class CKestrum32View;
class CommandTable;

/// Lists the integration commands in `table`; List and Delete (and the hidden listings) need an
/// integration on the current trace.
void listIntegrationCommands(CKestrum32View& view, CommandTable& table);
/// The integration listing of `trace`, modal over the view (app/viewparts/wx/DialogRunner.h); afterwards the chromatogram repaints
/// and an integration left without peaks is discarded.
void showIntegrationList(CKestrum32View& view, ION_PLOT& trace);

}  // namespace kestrum
