// The chromatogram view's ion plots: the traces the document's slots ask for, further data files,
// the batch, removing and selecting traces, stacking, and what a trace's option dialog gives. The
// slots are the document's: the view asks the document to change them, hears the change and makes
// the traces it now needs.
#include <algorithm>

#include "app/chromview/ChromViewCore.h"
#include "app/chromview/IonSlots.h"
#include "app/core/BatchPath.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/INTEGRATION.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/MS_FILE.h"

namespace chromview {

namespace {
// The text a trace keeps of its slot's mass text (the legend holds 127 characters).
std::string_view keptText(const std::string& massText) { return std::string_view(massText).substr(0, 127); }
}  // namespace

int ChromViewCore::positionOfSlot(int index) const {
    for (std::size_t i = 0; i < Traces.size(); ++i)
        if (Traces[i]->Index == index) return static_cast<int>(i);
    return -1;
}

double ChromViewCore::fitOf(const ION_PLOT& t) const {
    // The axis is the current run's: a run whose total rises above it is drawn to its height.
    const MS_FILE* current = m_doc.Reader();
    if (!t.Reader || !current || t.Reader == current) return 1.0;
    const double own = t.Reader->TicMax, top = current->TicMax;
    return own > top && top > 0 ? top / own : 1.0;
}

void ChromViewCore::AddIonPlots() {
    if (m_doc.Readers().empty() || m_makingTraces) return;
    m_makingTraces = true;
    MS_FILE* first = m_doc.Readers().front().get();
    bool made = false;
    // Every enabled slot without a trace gets one, also a slot below the last trace (one whose trace
    // was removed and that "Gen Ions" fills again). Traces stay in slot order; the current one stays current.
    for (int i = 0; i < kIonSlots; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        const IonPlotSettings& s = slots();
        if (!s.Enabled[slot]) continue;
        const int at = positionOfSlot(i);
        if (at >= 0) {
            // A mass typed over the mass of a slot that has its trace: the trace follows the slot.
            // (Slot 0 is always the run's total, and a further file's trace is its run's.)
            ION_PLOT& old = *Traces[static_cast<std::size_t>(at)];
            if (i == 0 || !s.FileName[slot].empty() || old.WholeFile || s.MassText[slot].empty() ||
                old.MassText.view() == keptText(s.MassText[slot]))
                continue;
            const bool current = CurrentTrace == &old;
            auto trace = std::make_unique<ION_PLOT>(first, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(),
                                                    &slots(), i, std::span<const double>{},
                                                    std::span<const std::uint32_t>(first->TicTime));
            Traces[static_cast<std::size_t>(at)] = std::move(trace);
            if (current) CurrentTrace = Traces[static_cast<std::size_t>(at)].get();
            made = true;
            continue;
        }
        std::unique_ptr<ION_PLOT> trace;
        if (!s.FileName[slot].empty()) {
            const std::string path = s.FileName[slot];
            MS_FILE* r = m_doc.OpenFurtherFile(path);
            if (!r) {
                // Said once: the slot is not tried again until the user enables it anew.
                m_doc.HideIonSlot(i);
                continue;
            }
            // Named after its data set ("short.D", "blank.ms"), not the folder it stands in.
            trace = ION_PLOT::MakeWholeFile(r, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(), &slots(), i,
                                            r->TicTime, platform::displayName(platform::lastComponent(dataSetOf(path))));
        } else {
            trace = std::make_unique<ION_PLOT>(first, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(),
                                               &slots(), i, std::span<const double>{},
                                               std::span<const std::uint32_t>(first->TicTime));
        }
        const auto pos = std::find_if(Traces.begin(), Traces.end(), [i](const auto& t) { return t->Index > i; });
        if (CurrentTraceIndex >= 0 && CurrentTraceIndex < static_cast<int>(Traces.size()) &&
            pos - Traces.begin() <= CurrentTraceIndex)
            ++CurrentTraceIndex;
        Traces.insert(pos, std::move(trace));
        made = true;
    }
    // A new trace leaves no trace selected but the first.
    if (made) SelectedTrace = 0;
    if (CurrentTraceIndex >= 0 && static_cast<std::size_t>(CurrentTraceIndex) < Traces.size())
        CurrentTrace = Traces[static_cast<std::size_t>(CurrentTraceIndex)].get();
    m_makingTraces = false;
    ComputeScales();  // stacked traces change the intensity scale
    m_host.Repaint(std::nullopt, true);
}

// The document's change brings the traces to every view that hears it; these commands make sure of
// this view's before they go on (a second call makes nothing twice).
void ChromViewCore::OpenFileIntoCurrentWindow(const std::string& path) {
    if (m_doc.PutIonFile(path) >= 0) AddIonPlots();
}

std::vector<std::string> ChromViewCore::OnLoadBatchSlots() {
    m_doc.LoadBatchIonSlots();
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
        --SelectedTrace;
    } else if (i == CurrentTraceIndex) {
        CurrentTraceIndex = 0;
        SelectedTrace = 0;
    }
    CurrentTrace = nullptr;
    Traces.erase(Traces.begin() + i);
    for (std::size_t j = static_cast<std::size_t>(i); j < Traces.size(); ++j) Traces[j]->Index = static_cast<int>(j);
    if (static_cast<std::size_t>(CurrentTraceIndex) < Traces.size())
        CurrentTrace = Traces[static_cast<std::size_t>(CurrentTraceIndex)].get();
    // The later slots move up with their traces; the change repaints.
    m_doc.RemoveIonSlot(index, i, static_cast<int>(Traces.size()));
}

void ChromViewCore::OnSelectTrace(int slot) {
    const int i = positionOfSlot(slot);
    if (i < 0) return;
    SelectedTrace = slot;
    CurrentTraceIndex = i;
    CurrentTrace = Traces[static_cast<std::size_t>(i)].get();
    const ION_PLOT& t = *CurrentTrace;
    const bool ownFile = t.Index == 0 || !slots().FileName[static_cast<std::size_t>(t.Index)].empty();
    // The trace's own reader: the document's readers are not in slot order (only slot 0, further
    // functions and further files have one), so the one at the trace's position may be another's.
    if (ownFile && t.Reader && t.Reader != m_doc.Reader()) m_doc.SelectReader(*t.Reader);
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::OnBackToBack() { m_doc.SetIonBackToBack(slots().BackToBack == 0); }

void ChromViewCore::OnOffsetChanged(const std::string& text) { m_doc.SetIonOffset(text); }

void ChromViewCore::EditTraceOptions(ION_PLOT& trace) {
    const auto choice = m_host.EditTraceOptions(trace, trace.Index == SelectedTrace);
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
    trace.SetExpansion(static_cast<float>(platform::typedDouble(c.ExpansionText)));
    if (c.Integrated && c.ShowResults) {
        m_host.ShowIntegrationList(trace);
    } else if (c.Integrated && c.DeleteIntegration && trace.Integration) {
        if (platform::ui().messageBox("Remove Integration\n", "OK", platform::MsgIcon::Warning,
                                      platform::MsgButtons::YesNo) != platform::MsgAnswer::No)
            trace.Integration.reset();
    }
    // "Remove Ion Plot" hides the slot in both dialogs; the trace stays.
    if (c.RemoveTrace && trace.Index >= 0 && trace.Index < kIonSlots) m_doc.HideIonSlot(trace.Index);
    // A listing that cannot be written is said by its writer, with the file and why; the dialog's
    // other choices hold all the same.
    if (c.SaveMode == 1) static_cast<void>(trace.WriteListing(c.PathText));
    if (c.SaveMode == 2) static_cast<void>(trace.WriteListingCsv(c.PathText));
    if (c.MakeActive == 2) OnSelectTrace(trace.Index);
    if (trace.Integration && trace.Integration->ValueMode == 3) trace.FindBasePeaks();
    ComputeScales();
    m_host.Repaint(std::nullopt, true);
}

}  // namespace chromview
