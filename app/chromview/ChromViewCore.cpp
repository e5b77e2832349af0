#include "app/chromview/ChromViewCore.h"

#include "app/chromview/ChromIntegration.h"
#include "app/chromview/ChromPrint.h"
#include "app/viewparts/StructureObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>

#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/INTEGRATION.h"
#include "app/core/MassSpectrum.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "readers/MS_FILE.h"

namespace chromview {

namespace {

constexpr const char* kSection = "Chromat Globals";
using platform::Point;
using platform::Rect;

bool meet(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The box of a text of `size` bottom-centred on `at`, as the marker writes its texts.
Rect bottomCentred(Point at, platform::Size size) {
    return {at.x - size.cx / 2, at.y - size.cy, at.x + (size.cx + 1) / 2, at.y};
}

// Where the picked scan's time (or number) is written, bottom-centred: above its mark "!" unless a
// peak's label stands there (in a short plot both crowd under its top edge), else beside the mark,
// above the labels in the way, or below the trace point at `pointY`. The first place inside the
// plot clear of every label wins; with none the text stays above the mark. `mark` is the box of
// the "!" reaching up to where the text's foot stands above it.
Point scanLabelPlace(platform::Size label, const Rect& mark, int pointY, const Rect& plot, std::span<const Rect> labels) {
    const auto freeAt = [&](Point at) {
        const Rect r = bottomCentred(at, label);
        if (r.left < plot.left || r.right > plot.right || r.top < plot.top || r.bottom > plot.bottom) return false;
        return std::none_of(labels.begin(), labels.end(), [&](const Rect& l) { return meet(r, l); });
    };
    const int x = (mark.left + mark.right) / 2;
    const int gap = std::max(2, label.cy / 4);
    std::vector<Point> places{{x, mark.top},
                              {mark.right + gap + label.cx / 2, mark.bottom},
                              {mark.left - gap - (label.cx + 1) / 2, mark.bottom}};
    // Higher up: just above each label the text would meet there, as long as it stays in the plot.
    for (Point up{x, mark.top}; up.y - label.cy >= plot.top;) {
        const Rect r = bottomCentred(up, label);
        int above = up.y;
        for (const Rect& l : labels)
            if (meet(r, l)) above = std::min(above, l.top);
        if (above == up.y) break;
        up.y = above;
        places.push_back(up);
    }
    // A font that cannot be drawn measures its texts 0 high (or less): the places below still
    // step down by at least a pixel, so they end at the plot's bottom.
    const int down = std::max(label.cy, 1);
    for (int y = pointY + gap + label.cy; y <= plot.bottom; y += down) places.push_back({x, y});
    for (const Point& at : places)
        if (freeAt(at)) return at;
    return places.front();
}

}  // namespace

ChromViewCore::ChromViewCore(CKestrum32Doc& doc, ChromViewHost& host) : m_doc(doc), m_host(host) {
    Warnings = platform::profile().getInt(kSection, "Warnings", 0);
}

ChromViewCore::~ChromViewCore() {
    BackgroundMarker.reset();
    while (!Traces.empty()) Traces.pop_back();
    while (!TextObjects.empty()) TextObjects.pop_back();
    Structures.clear();
}

// --- layout and scales ------------------------------------------------------------------------------

void ChromViewCore::Layout(platform::Canvas& dc, int width, int height) {
    Plot = layoutPlot(dc, width, height, ChromGlobals, ShownIntensities());
    PlotArea = {1, Plot.top, Plot.right, Plot.bottom};
}

IntensitySpan ChromViewCore::ShownIntensities() const {
    return {static_cast<double>(m_doc.BottomIntensity()), m_doc.TopIntensity(), m_doc.FullTopIntensity()};
}

bool ChromViewCore::ComputeScales() {
    MS_FILE* r = m_doc.Reader();
    if (!r) return true;
    // The traces stand apart whenever more than one is shown (ION_PLOT::StackOffset), slot 1 or not.
    const int stacked = stackedTraces();
    const int offset = slots().Enabled[1] || stacked > 1 ? slots().OffsetPercent() : 0;
    const auto s = computeScales(Plot, m_doc.FirstScan(), m_doc.LastScan(), m_doc.TopIntensity(), m_doc.BottomIntensity(),
                                 r->TicTime, offset, stacked);
    if (!s) return false;  // the old scales stay; the drawing says why
    ScanScale = s->scan;
    TimeScale = s->time;
    IntensityScale = s->intensity;
    return true;
}

void ChromViewCore::OnInitialUpdate(platform::Canvas& dc, int width, int height) {
    m_clientWidth = width;
    m_clientHeight = height;
    m_laidOutFor = ShownIntensities();
    Layout(dc, width, height);
    ComputeScales();
    MS_FILE* r = m_doc.Reader();
    if (!r) return;
    auto tic = std::make_unique<ION_PLOT>(r, m_doc.FirstScan(), m_doc.LastScan(), m_doc.BottomIntensity(), &slots(), 0,
                                          std::span<const double>(r->TicAbundance),
                                          std::span<const std::uint32_t>(r->TicTime));
    CurrentTrace = tic.get();
    Traces.push_back(std::move(tic));
    // Integrated at once as the Auto command does, base-peak labels (mode 3) included.
    if (platform::profile().getInt(kSection, "Auto Integrate", 0) != 0 && m_doc.LastScan() > 2)
        AutoIntegrate(CurrentTrace);
    // The document opened a reader for every further acquisition function: each is a trace.
    for (std::size_t j = 1; j < m_doc.Readers().size() && j < 9; ++j) {
        MS_FILE* rj = m_doc.Readers()[j].get();
        Traces.push_back(ION_PLOT::MakeWholeFile(rj, rj->FirstScan, rj->ScanCount(), m_doc.BottomIntensity(),
                                                 &slots(), static_cast<int>(j), rj->TicTime));
    }
    SelectedTrace = 0;
    m_doc.ShowFunctionSlots();
}

void ChromViewCore::OnSize(platform::Canvas& dc, int width, int height) {
    m_clientWidth = width;
    m_clientHeight = height;
    m_laidOutFor = ShownIntensities();
    Layout(dc, width, height);
    ComputeScales();
    if (BackgroundMarker && m_doc.Background())
        BackgroundMarker->MoveCentreTo(XOfScan(m_doc.Background()->ScanNumber), Plot.bottom + 1);
}

PickContext ChromViewCore::Pick() const {
    PickContext c;
    c.plot = Plot;
    c.firstScan = m_doc.FirstScan();
    c.lastScan = m_doc.LastScan();
    c.scanScale = ScanScale;
    c.timeScale = TimeScale;
    c.useScanNumbers = byScanNumbers();
    if (CurrentTrace) {
        c.times = CurrentTrace->ScanTimes;
        c.data = CurrentTrace->Data;
    } else if (m_doc.Reader()) {
        c.times = m_doc.Reader()->TicTime;
        c.data = m_doc.Reader()->TicAbundance;
    }
    c.fileScanCount = m_doc.Reader() ? m_doc.Reader()->ScanCount() : 0;
    return c;
}

int ChromViewCore::ScanAtX(int x) const { return scanAtX(Pick(), x); }
int ChromViewCore::ValleyScanAtX(int x) const { return valleyScanAtX(Pick(), x); }

int ChromViewCore::YOfScan(int s) const {
    if (!CurrentTrace) return Plot.bottom;
    const double off = CurrentTrace->StackOffset(m_doc.TopIntensity());
    const double v = CurrentTrace->ValueAt(s - 1) - m_doc.BottomIntensity() + off;
    return std::clamp(truncToInt(Plot.bottom - v * IntensityScale), Plot.top, Plot.bottom);
}

Rect ChromViewCore::LegendRect(int slot) const { return {Plot.right, 20 * slot, Plot.right + 30, 20 * slot + 20}; }

// --- drawing ----------------------------------------------------------------------------------------

bool ChromViewCore::byScanNumbers() const {
    return ChromGlobals.UseScanNumbers != 0 || (m_doc.Reader() && m_doc.Reader()->TimesMissing());
}

int ChromViewCore::stackedTraces() const {
    const int c = slots().EnabledCount();
    return slots().BackToBack && c > 1 ? 2 : c;
}

std::pair<double, int> ChromViewCore::stackFactor() const {
    const int stacked = stackedTraces();
    if (!slots().Enabled[1] && stacked < 2) return {0.0, 0};
    const double p = slots().OffsetPercent();
    int ions = 0;
    for (int i = 1; i < 9; ++i) ions += slots().Enabled[static_cast<std::size_t>(i)] ? 1 : 0;
    const double factor = std::min(p * 0.01, 0.99) * (slots().BackToBack ? 1 : ions);
    // The axis is the TIC's: its zero stands where the TIC's own offset puts it.
    const double lift = stackLift(slots().OffsetPercent(), stacked, slots().BackToBack != 0);
    return {factor, truncToInt(lift * m_doc.TopIntensity() * IntensityScale)};
}

AxisFrame ChromViewCore::axisFrame() const {
    AxisFrame f;
    f.plot = Plot;
    f.originX = m_originX;
    f.firstScan = m_doc.FirstScan();
    f.lastScan = m_doc.LastScan();
    f.topIntensity = m_doc.TopIntensity();
    f.bottomIntensity = m_doc.BottomIntensity();
    f.fullTopIntensity = m_doc.FullTopIntensity();
    f.scanScale = ScanScale;
    f.intensityScale = IntensityScale;
    std::tie(f.stackFactor, f.stackOffset) = stackFactor();
    f.reader = m_doc.Reader();
    f.title = m_doc.Title();
    return f;
}

void ChromViewCore::OnDraw(platform::Canvas& dc) {
    // A zoom or another run changes the intensity labels: the axis moves to stand clear of them.
    if (m_clientWidth > 0 && m_clientHeight > 0 && ShownIntensities() != m_laidOutFor) {
        m_laidOutFor = ShownIntensities();
        Layout(dc, m_clientWidth, m_clientHeight);
    }
    drawPlot(dc);
}

void ChromViewCore::drawPlot(platform::Canvas& dc) {
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    NoScansShown = !ComputeScales();
    const bool printing = Printing != 0 || dc.isPrinting();
    // Printed labels and notes are sized in points on the page's own resolution.
    const int printDpi = PrintDpi > 0 ? PrintDpi : pageResolution(dc.pageRect());
    const AxisFrame frame = axisFrame();
    dc.setPen(axisPen(dc, printing, ChromGlobals));
    dc.line({Plot.left, Plot.top}, {Plot.left, Plot.bottom});
    dc.line({Plot.left, Plot.bottom}, {Plot.right, Plot.bottom});
    drawIntensityAxis(dc, frame, ChromGlobals);
    dc.setPen(axisPen(dc, printing, ChromGlobals));
    if (NoScansShown) {
        // Said in the plot, not in a box: a box raised while painting would come back at every repaint.
        dc.setFont(fontOf(ChromGlobals.AxisFont));
        dc.setTextColor(ChromGlobals.AxisFontColor);
        dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
        dc.textOut({(Plot.left + Plot.right) / 2, (Plot.top + Plot.bottom) / 2}, "No scans in TIC");
    }
    if (m_doc.LastScan() < 2) return;
    MS_FILE* r = m_doc.Reader();
    const bool byScan = byScanNumbers();
    drawRunAxis(dc, frame, ChromGlobals);
    for (std::size_t i = 0; i < Traces.size(); ++i) {
        ION_PLOT& t = *Traces[i];
        const int slot = t.Index;
        if (slot < 0 || slot > 8 || !slots().Enabled[static_cast<std::size_t>(slot)]) continue;
        CurrentTrace = &t;
        if (byScan)
            t.DrawByScan(dc, Plot.left, Plot.right, Plot.top, Plot.bottom, ScanScale, IntensityScale,
                         m_doc.BottomIntensity(), m_doc.FirstScan(), m_doc.LastScan(), printing, m_doc.TopIntensity(),
                         printDpi, fitOf(t));
        else
            t.DrawByTime(dc, Plot.left, Plot.right, Plot.top, Plot.bottom, static_cast<float>(TimeScale),
                         IntensityScale, m_doc.BottomIntensity(), m_doc.FirstScan(), m_doc.LastScan(), printing,
                         timeAt(r, m_doc.FirstScan()), timeAt(r, m_doc.LastScan() - 1), m_doc.TopIntensity(), printDpi,
                         fitOf(t));
    }
    if (!Traces.empty()) {
        CurrentTraceIndex = std::clamp(CurrentTraceIndex, 0, static_cast<int>(Traces.size()) - 1);
        CurrentTrace = Traces[static_cast<std::size_t>(CurrentTraceIndex)].get();
    }
    if (ActiveScan() != 0) drawActiveScanMarker(dc, ActiveScan());
    for (auto& note : TextObjects)
        note->DrawOnPlot(dc, Plot.left, Plot.top, Plot.bottom, ScanScale, IntensityScale, m_doc.BottomIntensity(),
                         m_doc.FirstScan(), printing, printDpi);
    PlacedText = TextObjects.empty() ? nullptr : TextObjects.back().get();
    if (CurrentTrace && CurrentTrace->Integration && CurrentTrace->Integration->ValueMode == 6) {
        INTEGRATION& in = *CurrentTrace->Integration;
        // Only the notes that exist, and only as many as there are reported peaks.
        const std::size_t n = std::min(Structures.size(), in.ReportedPeaks.size());
        for (std::size_t i = 0; i < n; ++i) {
            in.Current = in.ReportedPeaks[i];
            if (in.Current && !PeakShown(*in.Current)) continue;
            if (auto* s = dynamic_cast<StructureObject*>(Structures[i].get()); s && in.Current)
                s->DrawStructure(dc, Plot.left, Plot.right, Plot.top, Plot.bottom, ScanScale, IntensityScale,
                                 truncToInt(m_doc.BottomIntensity()), m_doc.FirstScan(), printing, in.Current->Hit);
            else
                Structures[i]->DrawOnPlot(dc, Plot.left, Plot.top, Plot.bottom, ScanScale, IntensityScale,
                                          m_doc.BottomIntensity(), m_doc.FirstScan(), printing, printDpi);
        }
    }
    if (BackgroundMarker && m_away) {
        if (BackgroundMarker->Shown && m_doc.Background()) paintMarkerAway(dc, printing ? printDpi : kScreenDpi);
    } else if (BackgroundMarker) {
        if (MarkerMoved && m_doc.Background()) {
            BackgroundMarker->MoveCentreTo(XOfScan(m_doc.Background()->ScanNumber), Plot.bottom + 1);
            MarkerMoved = 0;
        }
        dc.setFont(fontOf(ChromGlobals.AxisFont));
        if (BackgroundMarker->Shown) BackgroundMarker->Paint(dc);
    }
    if (!printing)
        for (const auto& t : Traces)
            if (t->Index >= 0 && t->Index < 9 && slots().Enabled[static_cast<std::size_t>(t->Index)])
                t->PaintLegend(dc, LegendRect(t->Index), t->Index == SelectedTrace);
}

void ChromViewCore::DrawPrinted(platform::Canvas& dc, const PlotEdges& plot, int originX, int dpi) {
    const PlotEdges saved = Plot;
    const Rect savedArea = PlotArea;
    Plot = plot;
    PlotArea = {originX + 1, plot.top, plot.right, plot.bottom};
    m_originX = originX;
    m_away = true;
    Printing = 1;
    PrintDpi = dpi;
    drawPlot(dc);
    Printing = 0;
    PrintDpi = 0;
    m_away = false;
    m_originX = 0;
    Plot = saved;
    PlotArea = savedArea;
    ComputeScales();
}

void ChromViewCore::paintMarkerAway(platform::Canvas& dc, int dpi) const {
    // The window's marker stands in the window's pixels: elsewhere (a page, a copy) it is placed
    // afresh at its scan under this plot, sized for this resolution, or a page showed it at the
    // window's place (at a page's top left corner).
    const double scale = dpi / static_cast<double>(kScreenDpi);
    SubScan there = *BackgroundMarker;
    there.Height = std::max(1, static_cast<int>(BackgroundMarker->Height * scale + 0.5));
    there.Width = there.IsRange != 0 ? std::abs(XOfScan(there.RangeLast) - XOfScan(there.RangeFirst))
                                     : std::max(1, static_cast<int>(BackgroundMarker->Width * scale + 0.5));
    there.MoveCentreTo(XOfScan(m_doc.Background()->ScanNumber), Plot.bottom + 1);
    dc.setFont(fontOf(ChromGlobals.AxisFont));
    there.Paint(dc, scale);
}

int ChromViewCore::ActiveScan() const { return m_doc.Reader() ? m_doc.Reader()->CurrentScan : 0; }

void ChromViewCore::drawActiveScanMarker(platform::Canvas& dc, int s) {
    MS_FILE* r = m_doc.Reader();
    if (!CurrentTrace || !r || s < m_doc.FirstScan() || s > m_doc.LastScan() || s < 1) return;
    const std::string number = std::to_string(s);
    dc.setFont(fontOf(ChromGlobals.ActiveScanFont));
    const int h = dc.textExtent(number).cy;
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    dc.setTextColor(ChromGlobals.ActiveScanColor);
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    // The same x as the trace draws scan s at (entry s-1), never the spare entry after the last scan.
    const int x = XOfScan(s);
    int y;
    const double tic = static_cast<std::size_t>(s - 1) < r->TicAbundance.size() ? r->TicAbundance[static_cast<std::size_t>(s - 1)] : 0;
    if (tic > m_doc.BottomIntensity()) {
        const double off = CurrentTrace->StackOffset(m_doc.TopIntensity());
        const double v = CurrentTrace->ValueAt(s - 1) - CurrentTrace->MinIntensity + (off > 0 ? static_cast<std::uint32_t>(off) : 0u);
        y = truncToInt(Plot.bottom - v * IntensityScale);
    } else {
        y = Plot.bottom - h;
    }
    if (y < Plot.top) y = Plot.top + h;
    if (y > Plot.bottom) y = Plot.bottom - h;
    const int h100 = dc.textExtent("100").cy;
    // Over the tallest peaks the marker and its label would rise out of the plot, where the title
    // or the window's edge hides them: they come down inside it.
    const bool byScan = byScanNumbers();
    const int rise = h + (byScan ? 2 * h : h100 + h);
    if (y - rise < Plot.top) y = std::min(Plot.top + rise, Plot.bottom);
    dc.textOut({x, y - h}, "!");
    // A scan whose run states no time for it stands at a place between its neighbours, but its
    // label is its number: that place is no time of the file.
    const std::string label = byScan           ? number
                              : !r->HasTime(s) ? "scan " + number
                                               : scanTimeLabel(timeAt(r, s - 1), ChromGlobals.NoSecondsRT,
                                                               ChromGlobals.DecimalPlaces);
    const Rect mark = bottomCentred({x, y - h}, dc.textExtent("!"));
    const int above = byScan ? h : h100;
    // The peaks' labels of this drawing: the scan's text gives way to them.
    std::vector<Rect> labels;
    for (const auto& t : Traces)
        if (t->Integration && t->Index >= 0 && t->Index < 9 && slots().Enabled[static_cast<std::size_t>(t->Index)])
            labels.insert(labels.end(), t->Integration->LabelBoxes.begin(), t->Integration->LabelBoxes.end());
    const Rect plotRect{Plot.left, Plot.top, Plot.right, Plot.bottom};
    const Point at = scanLabelPlace(dc.textExtent(label), {mark.left, y - h - above, mark.right, y - h}, y, plotRect, labels);
    dc.textOut(at, label);
}

StructureObject* ChromViewCore::structureAt(Point p) {
    if (!CurrentTrace || !CurrentTrace->Integration || CurrentTrace->Integration->ValueMode != 6) return nullptr;
    const auto& peaks = CurrentTrace->Integration->ReportedPeaks;
    const std::size_t n = std::min(Structures.size(), peaks.size());
    for (std::size_t i = n; i-- > 0;) {
        // Not drawn, it keeps the frame of its last drawing, where nothing shows it now.
        if (peaks[i] && !PeakShown(*peaks[i])) continue;
        auto* s = dynamic_cast<StructureObject*>(Structures[i].get());
        if (s && viewparts::structureCount(s->entry.structure.pointCount) > 0 && s->HitTest(p)) return s;
    }
    return nullptr;
}

bool ChromViewCore::PeakShown(const INT_PEAK& peak) const {
    // ApexScan is the scan number (index + 1); the plot shows indexes [FirstScan, LastScan).
    return peak.ApexScan > m_doc.FirstScan() && peak.ApexScan <= m_doc.LastScan();
}

TextObject* ChromViewCore::noteAt(Point p) {
    for (auto it = TextObjects.rbegin(); it != TextObjects.rend(); ++it)
        if ((*it)->HitTest(p)) return it->get();
    return nullptr;
}

bool ChromViewCore::ask(const char* text, const char* caption) {
    if (Warnings) return true;
    return platform::ui().messageBox(text, caption, platform::MsgIcon::Warning, platform::MsgButtons::YesNo) !=
           platform::MsgAnswer::No;
}

void ChromViewCore::ApplyZoom(int apply) {
    ShownRange now = m_doc.Shown();
    if (apply == 1) {
        if (!m_gestures.zoomPending) return;
        now = zoomTo(Pick(), IntensityScale, now, m_gestures.dragStart, m_gestures.dragEnd);
    } else {
        if (m_gestures.zoom == Zoom::Full) return;
        now = m_doc.FullRange();
    }
    m_gestures.zoom = Zoom::Zoomed;
    m_gestures.zoomPending = false;
    m_doc.Show(now);
}

void ChromViewCore::OnChromOriginal() {
    // Un Zoom stops one scan short of the whole run (the zoom's reset takes the whole).
    ShownRange full = m_doc.FullRange();
    full.lastScan = m_doc.Reader() ? full.lastScan - 1 : 0;
    m_doc.Show(full);
}

void ChromViewCore::ExtendScanRange() {
    MS_FILE* r = m_doc.Reader();
    const int count = r ? r->ScanCount() : 0;
    if (m_doc.LastScan() >= count) return;
    m_doc.Show(stepRange(m_doc.Shown(), RangeStep::ExtendEnd, r ? r->FirstScan : 0, count));
}

void ChromViewCore::OnDocumentChanged(DocumentChange what) {
    // A new range or reader moves the background marker at the next drawing.
    if (what == DocumentChange::ShownRange || what == DocumentChange::Reader) MarkerMoved = 1;
    if (what == DocumentChange::SpectrumDisplay) return;  // nothing of it shows here
    if (what == DocumentChange::IonSlots) {
        AddIonPlots();  // repaints
        return;
    }
    m_host.Repaint(std::nullopt, true);
}

// --- scans and the background ----------------------------------------------------------------------

void ChromViewCore::SelectScan(int how) {
    MS_FILE* r = m_doc.Reader();
    if (!r) return;
    int c = r->CurrentScan;
    if (how == 1) {
        if (c + 1 < m_doc.LastScan()) c = c + 1;
        if (c < r->FirstScan) c = r->FirstScan + 1;
    } else if (how == 2) {
        if (m_doc.FirstScan() < c - 1) c = c - 1;
    } else {
        const int scan = ScanAtX(m_gestures.mouseX);
        if (m_gestures.background == BackgroundPick::Picking) {
            if (!m_doc.ChooseBackgroundScan(scan)) {
                noBackground();
                return;
            }
            if (!BackgroundMarker) BackgroundMarker = std::make_unique<SubScan>(Plot.left, Plot.bottom);
            placeMarkerAt(scan, XOfScan(scan));
            m_gestures.background = BackgroundPick::Placed;
            m_host.Repaint(std::nullopt, true);
            return;
        }
        c = scan;
    }
    showScan(c);
}

void ChromViewCore::OnChromPrev() {
    MS_FILE* r = m_doc.Reader();
    if (!r) return;
    int c = r->CurrentScan;
    if (m_doc.FirstScan() < c - 1) c = c - 1;
    showScan(c);
}

void ChromViewCore::showScan(int c) {
    m_host.Repaint(PlotArea, false);
    m_doc.PickScan(c);
}

ChromGestures::Shown ChromViewCore::shown() const {
    const MassSpectrum* m = m_doc.Spectrum();
    const bool average = m && m->IsAverage != 0;
    return {m_doc.CurrentScan(), average, average ? static_cast<int>(m->FirstScan) : 0,
            average ? static_cast<int>(m->LastScan) : 0};
}

void ChromViewCore::showAgain(const ChromGestures::Shown& s) {
    if (s.average) {
        m_doc.ShowAverage(s.firstScan, s.lastScan);
    } else if (s.scan != 0) {
        showScan(s.scan);
    }
}

void ChromViewCore::noBackground() {
    platform::ui().messageBox("No peaks in background scan", "Subtraction", platform::MsgIcon::Warning);
    m_gestures.background = BackgroundPick::Off;
    // Without a usable background nothing is subtracted and no marker is left behind.
    BackgroundMarker.reset();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::placeMarkerAt(int scan, int x) {
    BackgroundScanNumber = BackgroundMarker->PlaceOn(scan, x, Plot.bottom + 1);
    BackgroundMarker->Shown = true;
}

void ChromViewCore::OnChromSub() {
    if (m_gestures.background != BackgroundPick::Off) {
        OnSubtractionOff();
        return;
    }
    if (!ask("Pick your background scan from the chromatagram\nJust click on the background scan you want Or "
             "Average background with right mouse button\n\nDo you want to CONTINUE?",
             "Background Subtration"))
        return;
    m_gestures.background = BackgroundPick::Picking;
    BackgroundScanNumber = 1;
    m_doc.NewBackground();
    BackgroundMarker = std::make_unique<SubScan>(Plot.left, Plot.bottom);
}

void ChromViewCore::OnSubtractionOff() {
    if (!ask("Turn Off Subtraction.", "Info")) return;
    m_gestures.background = BackgroundPick::Off;
    BackgroundMarker.reset();
    m_gestures.draggingMarker = false;
    m_doc.EndSubtraction();
    m_host.Repaint(PlotArea, true);
}

void ChromViewCore::OnBackgroundMarkerMoved() {
    if (!BackgroundMarker) return;
    const int s = Mapping().scanAtX(BackgroundMarker->CentreX());
    BackgroundMarker->Label = std::to_string(s);
    BackgroundScanNumber = s;
    const bool range = BackgroundMarker->IsRange != 0;
    const int first = BackgroundMarker->RangeFirst, last = BackgroundMarker->RangeLast;
    if (range) {
        // The range keeps its width in scans and moves with the marker.
        const int half = (last - first) / 2;
        BackgroundMarker->RangeFirst = std::max(s - half, m_doc.FirstScan() + 1);
        BackgroundMarker->RangeLast = BackgroundMarker->RangeFirst + (last - first);
        BackgroundMarker->Label = platform::cformat("%d-%d", BackgroundMarker->RangeFirst, BackgroundMarker->RangeLast);
    }
    BackgroundMarker->MoveCentreTo(XOfScan(s), Plot.bottom + 1);
    if (range)
        m_doc.MoveBackgroundRange(BackgroundMarker->RangeFirst, BackgroundMarker->RangeLast, s);
    else
        m_doc.MoveBackground(s);
}

void ChromViewCore::OnReadBackgroundScan() {
    if (m_doc.Background()) m_doc.ReadBackgroundScan(m_doc.Background()->ScanNumber);
}

void ChromViewCore::OnChromInt() {
    if (m_gestures.manualIntegration) {
        const bool show = Warnings || platform::ui().messageBox("Manual Integration Complete\nDisplay Results", "OK",
                                                                platform::MsgIcon::Warning,
                                                                platform::MsgButtons::YesNo) != platform::MsgAnswer::No;
        if (show && CurrentTrace) m_host.ShowIntegrationList(*CurrentTrace);
        m_gestures.manualIntegration = false;
        return;
    }
    if (!ask("Hold left mouse button down and \ndrag from start to end of peak. \nPress Integrate button again when "
             "done.\n \nDo You want to CONTINUE?",
             "Manual Integration"))
        return;
    m_gestures.manualIntegration = true;
    if (CurrentTrace && !CurrentTrace->Integration)
        CurrentTrace->Integration = CurrentTrace->MakeIntegration(INTEGRATION::Form::Manual);
}

// --- notes -----------------------------------------------------------------------------------------

TextObject& ChromViewCore::AddText(platform::Canvas& dc, std::string text, bool withArrow) {
    // Numbers are never reused, so removing one note can never remove another.
    auto note = std::make_unique<TextObject>(std::move(text), Plot.left, Plot.top, 10, 10, m_nextTextNumber++);
    note->ApplyFontSettings(dc);
    note->UseArrow = withArrow ? 1 : 0;
    PlacedText = note.get();
    TextObjects.push_back(std::move(note));
    m_gestures.placingText = true;
    m_gestures.dragStart = {Plot.left, Plot.top};
    m_gestures.dragEnd = {0, 0};
    return *PlacedText;
}

void ChromViewCore::OnMButtonDown(int x, int y, bool modifiers) {
    if (TextObject* note = noteAt({x, y})) {
        note->OnMButtonDown(modifiers);
        m_host.Repaint(std::nullopt, false);
    }
}

void ChromViewCore::OnRemoveText(int number) {
    // A note being dragged that goes is forgotten before it is freed.
    if (m_gestures.draggedNote && m_gestures.draggedNote->Number == number) m_gestures.draggedNote = nullptr;
    std::erase_if(TextObjects, [number](const auto& n) { return n->Number == number; });
    PlacedText = TextObjects.empty() ? nullptr : TextObjects.back().get();
    m_host.Repaint(std::nullopt, true);
}

void ChromViewCore::PlaceStructures(std::vector<std::unique_ptr<TextObject>> structures) {
    // A new search replaces the old notes; they are never piled up. One being dragged is forgotten first.
    if (dynamic_cast<StructureObject*>(m_gestures.draggedNote)) m_gestures.draggedNote = nullptr;
    Structures = std::move(structures);
    m_host.Repaint(std::nullopt, true);
}

}  // namespace chromview
