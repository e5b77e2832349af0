// The chromatogram view's ion plots: new traces for enabled slots, further data files, the batch,
// removing and selecting traces, stacking, and what a trace's option dialog gives.
#include <algorithm>

#include "app/chromview/ChromViewCore.h"
#include "app/chromview/IonSlots.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/MS_FILE.h"

namespace chromview {

int ChromViewCore::positionOfSlot(int index) const {
    for (std::size_t i = 0; i < Traces.size(); ++i)
        if (Traces[i]->Index == index) return static_cast<int>(i);
    return -1;
}

void ChromViewCore::AddIonPlots() {
    if (m_doc.Readers().empty()) return;
    MS_FILE* first = m_doc.Readers().front().get();
    // Every requested slot without a trace gets one, also a slot below the last trace (one whose trace
    // was removed and that "Gen Ions" fills again). Traces stay in slot order; the current one stays current.
    for (int i = 0; i < kIonSlots; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        if (!IonSettings.Enabled[slot] || positionOfSlot(i) >= 0) continue;
        std::unique_ptr<ION_PLOT> trace;
        if (!IonSettings.FileName[slot].empty()) {
            MS_FILE* r = m_doc.OpenFurtherFile(IonSettings.FileName[slot]);
            if (!r) {
                // Said once: the slot is not tried again until the user enables it anew.
                IonSettings.Enabled[slot] = 0;
                continue;
            }
            trace = ION_PLOT::MakeWholeFile(r, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(), &IonSettings, i,
                                            r->TicTime);
        } else {
            trace = std::make_unique<ION_PLOT>(first, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(),
                                               &IonSettings, i, std::span<const double>{},
                                               std::span<const std::uint32_t>(first->TicTime));
        }
        const auto at = std::find_if(Traces.begin(), Traces.end(), [i](const auto& t) { return t->Index > i; });
        if (CurrentTraceIndex >= 0 && CurrentTraceIndex < static_cast<int>(Traces.size()) &&
            at - Traces.begin() <= CurrentTraceIndex)
            ++CurrentTraceIndex;
        Traces.insert(at, std::move(trace));
    }
    if (CurrentTraceIndex >= 0 && static_cast<std::size_t>(CurrentTraceIndex) < Traces.size())
        CurrentTrace = Traces[static_cast<std::size_t>(CurrentTraceIndex)].get();
    ComputeScales();  // stacked traces change the intensity scale
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::OpenFileIntoCurrentWindow(const std::string& path) {
    putFileInFirstEmptySlot(IonSettings, path);
    AddIonPlots();
}

std::vector<std::string> ChromViewCore::OnLoadBatchSlots() {
    loadBatchSlots(IonSettings);
    AddIonPlots();
    std::vector<std::string> written;
    for (auto it = Traces.rbegin(); it != Traces.rend(); ++it)
        if (std::string path = (*it)->ExportBatchCsv(); !path.empty()) written.push_back(std::move(path));
    return written;
}

void ChromViewCore::OnRemoveIonPlot(int index) {
    // Slot 0's trace is only ever hidden.
    const int i = positionOfSlot(index);
    if (index <= 0 || i < 0) return;
    if (i < CurrentTraceIndex) {
        --CurrentTraceIndex;
        --IonSettings.SelectedTrace;
    } else if (i == CurrentTraceIndex) {
        CurrentTraceIndex = 0;
        IonSettings.SelectedTrace = 0;
    }
    const std::size_t slot = static_cast<std::size_t>(index);
    IonSettings.Enabled[slot] = 0;
    IonSettings.MassText[slot].clear();
    IonSettings.FileName[slot].clear();
    CurrentTrace = nullptr;
    Traces.erase(Traces.begin() + i);
    for (std::size_t j = static_cast<std::size_t>(i); j < Traces.size(); ++j) Traces[j]->Index = static_cast<int>(j);
    shiftSlotsDown(IonSettings, i, static_cast<int>(Traces.size()));
    if (static_cast<std::size_t>(CurrentTraceIndex) < Traces.size())
        CurrentTrace = Traces[static_cast<std::size_t>(CurrentTraceIndex)].get();
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::OnSelectTrace() {
    const int i = positionOfSlot(IonSettings.SelectedTrace);
    if (i < 0) return;
    CurrentTraceIndex = i;
    CurrentTrace = Traces[static_cast<std::size_t>(i)].get();
    const ION_PLOT& t = *CurrentTrace;
    const bool ownFile = t.Index == 0 || !IonSettings.FileName[static_cast<std::size_t>(t.Index)].empty();
    // The trace's own reader: the document's readers are not in slot order (only slot 0, further
    // functions and further files have one), so the one at the trace's position may be another's.
    if (ownFile && t.Reader && t.Reader != m_doc.Reader()) m_doc.SelectReader(*t.Reader);
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::OnBackToBack() {
    IonSettings.BackToBack = IonSettings.BackToBack == 0 ? 1 : 0;
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::OnOffsetChanged(const std::string& text) {
    IonSettings.OffsetText = text;
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::EditTraceOptions(ION_PLOT& trace) {
    const auto choice = m_host.EditTraceOptions(trace, trace.Index == IonSettings.SelectedTrace);
    if (choice) ApplyTraceOptions(trace, *choice);
}

void ChromViewCore::ApplyTraceOptions(ION_PLOT& trace, const TraceOptionsChoice& c) {
    trace.Color = c.Color;
    trace.LineThickness = platform::leadingInt(c.ThicknessText);
    if (c.Integrated && trace.Integration) {
        trace.Integration->LabelColor = c.PeakFontColor;
        trace.Integration->ValueColor = c.AreaPercentFontColor;
        trace.Integration->Relabel();
    }
    // 0 counts as 1; the held series and the integration follow without a read.
    trace.SetExpansion(static_cast<float>(platform::leadingDouble(c.ExpansionText)));
    if (c.Integrated && c.ShowResults) {
        m_host.ShowIntegrationList(trace);
    } else if (c.Integrated && c.DeleteIntegration && trace.Integration) {
        if (platform::ui().messageBox("Remove Integration\n", "OK", platform::MsgIcon::Warning,
                                      platform::MsgButtons::YesNo) != platform::MsgAnswer::No)
            trace.Integration.reset();
    }
    // "Remove Ion Plot" hides the slot in both dialogs; the trace stays.
    if (c.RemoveTrace && trace.Index >= 0 && trace.Index < kIonSlots)
        IonSettings.Enabled[static_cast<std::size_t>(trace.Index)] = 0;
    if (c.SaveMode == 1) trace.WriteListing(c.PathText);
    if (c.SaveMode == 2) trace.WriteListingCsv(c.PathText);
    if (c.MakeActive == 2) {
        IonSettings.SelectedTrace = trace.Index;
        OnSelectTrace();
    }
    if (trace.Integration && trace.Integration->ValueMode == 3) trace.FindBasePeaks();
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

}  // namespace chromview
