#pragma once
// The chromatogram view's ion-plot commands: Open into current window (1003), Ion Plot (32775),
// the batch slots (32857), the ribbon's "Bach to Back" (1135) and "Offset" box (1131), and the
// option dialogs a trace's legend opens.
#include <functional>
#include <optional>
#include <string>

#include "app/chromview/TraceOptions.h"

class ION_PLOT;
struct IonPlotSettings;
class wxWindow;

namespace kestrum {

class CKestrum32View;

class CommandTable;

/// Lists the ion-plot commands in `table`: "Bach to Back" shows checked while the view's slots
/// stand back to back, and the "Offset" box shows their offset.
void listIonPlotCommands(CKestrum32View& view, CommandTable& table);

/// The trace's option dialog ("ION Plot Options" when it is integrated, else "Ion options") over
/// `parent`; what OK gave, nullopt after Cancel.
std::optional<chromview::TraceOptionsChoice> editTraceOptions(wxWindow* parent, ION_PLOT& trace, bool selected);

/// Picks a data file for a further trace (the program's open-chromatogram dialog); the data file's
/// path, nullopt when the user cancelled or no chooser is installed.
using ChromatogramChooser = std::function<std::optional<std::string>(wxWindow* parent)>;
/// Installs the chooser (the program at start, tests with a script); returns the previous one.
ChromatogramChooser setChromatogramChooser(ChromatogramChooser chooser);
std::optional<std::string> chooseChromatogram(wxWindow* parent);

}  // namespace kestrum
