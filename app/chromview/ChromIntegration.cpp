/*
 * Runs the integration commands on a trace, which owns its integration; a null trace is answered
 * with false, and true means the command acted.
 */
#include "app/chromview/ChromIntegration.h"

#include "app/core/INTEGRATION.h"
#include "platform/Ui.h"

namespace chromview {

bool HasIntegration(const ION_PLOT* trace) { return trace && trace->Integration; }

bool AutoIntegrate(ION_PLOT* trace) {
    if (!trace) return false;
    if (trace->Integration)
        trace->Integration->Reintegrate();
    else
        trace->Integration = trace->MakeIntegration(INTEGRATION::Form::Automatic);
    // This comes after both branches because either one can change the peaks; Integration must be
    // set by now, as ValueMode is read without a check.
    if (trace->Integration->ValueMode == 3) trace->FindBasePeaks();
    return true;
}

bool ReloadIntegrationSettings(ION_PLOT* trace) {
    if (!HasIntegration(trace)) return false;
    trace->Integration->ReloadSettings();
    return true;
}

bool DeleteIntegration(ION_PLOT* trace) {
    if (!HasIntegration(trace)) return false;
    if (platform::ui().messageBox("Remove Integration\n", "OK", platform::MsgIcon::Warning,
                                  platform::MsgButtons::YesNo) == platform::MsgAnswer::No)
        return false;
    trace->Integration.reset();
    return true;
}

}  // namespace chromview
