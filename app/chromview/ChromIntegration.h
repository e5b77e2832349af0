#pragma once
// The chromatogram view's integration commands on its current trace, without the window: Auto,
// the settings' reload after the preferences, Delete and the rule that enables List and Delete.
// The window repaints after each.
#include "app/chromview/ION_PLOT.h"

namespace chromview {

/// List and Delete are enabled when the trace has an integration.
bool HasIntegration(const ION_PLOT* trace);
/// Auto: integrates the trace again (peaks, baseline, detection) or for the first time; in the
/// base-peak label mode the base masses of the reported peaks are read. False without a trace.
bool AutoIntegrate(ION_PLOT* trace);
/// The preferences took effect: the trace's integration re-reads them (report, percents). False
/// when there is nothing to reload.
bool ReloadIntegrationSettings(ION_PLOT* trace);
/// Delete: asks "Remove Integration" (always, warnings or not) and unless No drops the trace's
/// integration. True when it was removed.
bool DeleteIntegration(ION_PLOT* trace);

}  // namespace chromview
