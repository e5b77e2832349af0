#pragma once
// The chromatogram window's behaviour without the toolkit: layout, scales, the whole drawing through
// a Canvas (the axes from ChromAxes), the commands, and the mouse, key and wheel gestures (ChromGestures)
// with what they ask of the document. The window class forwards its events here and repaints what the
// host is told to repaint. Traces, text notes, the background marker and the legends are objects this
// class draws and hit-tests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chromview/ChromAxes.h"
#include "app/chromview/ChromGestures.h"
#include "app/chromview/ChromPicking.h"
#include "app/chromview/ION_PLOT.h"
#include "app/chromview/SubScan.h"
#include "app/chromview/TraceOptions.h"
#include "app/viewparts/TextObject.h"

#include "app/core/CKestrum32Doc.h"

struct INT_PEAK;

namespace viewparts {
class StructureObject;
}

namespace chromview {

using viewparts::StructureObject;

/// What the view needs of its window. What its document does goes through the document, which
/// tells every view of it what changed.
class ChromViewHost {
public:
    virtual ~ChromViewHost() = default;
    /// Repaint `area` (nothing: the whole view); `erase` clears the background first.
    virtual void Repaint(std::optional<platform::Rect> area, bool erase) = 0;
    /// The TIC options dialog (a right click above the plot).
    virtual void ShowTicOptions() {}
    /// The integration listing of a trace (after manual integration).
    virtual void ShowIntegrationList(ION_PLOT& trace) { (void)trace; }
    /// The note's edit dialog (a right click on it); Delete asks the view to remove it.
    using NoteEdit = ::NoteEdit;
    virtual NoteEdit EditNote(TextObject& note) {
        (void)note;
        return NoteEdit::Cancelled;
    }
    /// A trace's option dialog (a left click on its legend, away from the corner); `selected`: it
    /// is the selected trace. What OK gave, or nullopt after Cancel.
    virtual std::optional<TraceOptionsChoice> EditTraceOptions(ION_PLOT& trace, bool selected) {
        (void)trace;
        (void)selected;
        return std::nullopt;
    }
    /// The structure settings of a peak's structure (its right click), entered with its zoom in
    /// `expansion`; true on OK with the expansion it takes.
    virtual bool RunStructureSettings(StructureObject& structure, float& expansion) {
        (void)structure;
        (void)expansion;
        return false;
    }
};

class ChromViewCore {
public:
    ChromViewCore(CKestrum32Doc& doc, ChromViewHost& host);
    ~ChromViewCore();
    ChromViewCore(const ChromViewCore&) = delete;
    ChromViewCore& operator=(const ChromViewCore&) = delete;

    /// Lays out for a client area of width x height (measured on `dc`) and builds the TIC trace.
    void OnInitialUpdate(platform::Canvas& dc, int width, int height);
    void Layout(platform::Canvas& dc, int width, int height);
    /// False when the shown scan or intensity range is empty: the old scales stay.
    bool ComputeScales();
    void OnSize(platform::Canvas& dc, int width, int height);
    /// The window's drawing; a shown range whose intensity labels differ from the laid-out one's
    /// lays the window out again first, so the axis stands clear of its widest label.
    void OnDraw(platform::Canvas& dc);
    /// Draws the print drawing with its plot at `plot` (the printer fonts in use, nothing that
    /// only the screen shows); `originX` is the left edge of the page. The window's layout stays.
    void DrawPrinted(platform::Canvas& dc, const PlotEdges& plot, int originX, int dpi);
    /// What follows the mouse between repaints: the rubber band, the baseline of a manual peak and
    /// the outline of a note being placed. Drawn over the cached picture of the plot.
    void DrawOverlay(platform::Canvas& dc) const { m_gestures.drawOverlay(dc); }

    // Mouse and keys, in client coordinates: the gestures take them.
    void OnLButtonDown(int x, int y, bool modifiers = false) { m_gestures.leftDown(x, y, modifiers); }
    void OnLButtonUp(int x, int y) { m_gestures.leftUp(x, y); }
    void OnMouseMove(int x, int y, bool buttonHeld) { m_gestures.mouseMove(x, y, buttonHeld); }
    void OnRButtonDown(int x, int y) { m_gestures.rightDown(x, y); }
    void OnRButtonUp(int x, int y) { m_gestures.rightUp(x, y); }
    void OnRButtonDblClk() { m_gestures.rightDoubleClick(); }
    void OnKeyDown(ViewKey key) { m_gestures.keyDown(key); }
    /// `delta` > 0 is away from the user.
    void OnMouseWheel(int delta, bool ctrl, bool shift, int x = -1, int y = -1) {
        m_gestures.wheel(delta, ctrl, shift, x, y);
    }
    void OnCaptureLost() { m_gestures.captureLost(); }
    ViewCursor CursorAt(int x, int y) const { return m_gestures.cursorAt(x, y); }
    /// The gesture under way and the modes that steer the mouse.
    ChromGestures& Gestures() { return m_gestures; }
    const ChromGestures& Gestures() const { return m_gestures; }

    // Commands.
    void SelectScan(int how);
    void OnChromNext() { SelectScan(1); }
    void OnChromPrev();
    void OnChromOriginal();
    void ApplyZoom(int apply);
    void ExtendScanRange();
    void OnChromSub();
    void OnSubtractionOff();
    void OnBackgroundMarkerMoved();
    void OnReadBackgroundScan();
    /// Turns manual integration on (a press-drag-release marks a peak) or off (offering the listing).
    void OnChromInt();
    /// The document changed (this view's request or another window's): the view draws it again.
    void OnDocumentChanged(DocumentChange what);
    /// Starts placing a new note with `text`: it follows the mouse until a click places it.
    TextObject& AddText(platform::Canvas& dc, std::string text, bool withArrow = true);
    /// Removes the note with this number (its own delete command).
    void OnRemoveText(int number);

    // Ion plots (ChromIonPlots.cpp). The slots are the document's; the view makes their traces.
    /// Makes the traces the document's slots ask for: one for each enabled slot without one (a
    /// slot naming a data file opens it as a further reader of the document and shows its total,
    /// any other an extracted-ion trace of the document's first reader), and a new one for a slot
    /// whose mass was changed under its trace. Runs whenever the slots change.
    void AddIonPlots();
    /// Open into current window: the data file goes into the first empty slot, then its trace.
    void OpenFileIntoCurrentWindow(const std::string& path);
    /// The batch: the slots "Batch" asks for, their traces, then every trace (last to first) writes
    /// its CSV listing; the paths written.
    std::vector<std::string> OnLoadBatchSlots();
    /// Removes the trace of slot `index` (never slot 0's); the later traces and slots move up one.
    void OnRemoveIonPlot(int index);
    /// The trace of slot `slot` becomes the selected and current one; the trace of slot 0 or of a
    /// further file makes its own reader the document's current reader.
    void OnSelectTrace(int slot);
    int selectedTrace() const { return SelectedTrace; }
    void OnBackToBack();
    /// The offset box: the percent the stacked traces are set apart.
    void OnOffsetChanged(const std::string& text);
    /// What a trace's option dialog gave on OK.
    void ApplyTraceOptions(ION_PLOT& trace, const TraceOptionsChoice& choice);
    /// A left click on a trace's legend away from its selection corner: its option dialog.
    void EditTraceOptions(ION_PLOT& trace);
    int currentTraceIndex() const { return CurrentTraceIndex; }
    /// Replaces the structure notes by one per reported peak of the current trace's integration.
    void PlaceStructures(std::vector<std::unique_ptr<TextObject>> structures);
    /// The peak's apex is among the scans shown: only then is its structure drawn and hit (kept
    /// inside the plot, the structure of a peak zoomed away would stand beside another peak).
    bool PeakShown(const INT_PEAK& peak) const;

    int ScanAtX(int x) const;
    int ValleyScanAtX(int x) const;
    PickContext Pick() const;
    MarkerMapping Mapping() const { return {Pick()}; }
    /// The x at which scan s is drawn.
    int XOfScan(int s) const { return Mapping().xOfScan(s); }
    /// The y at which the current trace's value for scan s is drawn.
    int YOfScan(int s) const;
    /// Where the legend of slot i sits.
    platform::Rect LegendRect(int slot) const;

    CKestrum32Doc& Doc() { return m_doc; }
    /// The intensities shown, which decide the intensity axis' labels.
    IntensitySpan ShownIntensities() const;

    // What the view shows, for its window and for reading back.
    const PlotEdges& plot() const { return Plot; }
    const std::vector<std::unique_ptr<ION_PLOT>>& traces() const { return Traces; }
    ION_PLOT* currentTrace() const { return CurrentTrace; }
    /// The document's ion-plot slots, which this view draws.
    const IonPlotSettings& ionSettings() const { return m_doc.IonSlots(); }
    const SubScan* backgroundMarker() const { return BackgroundMarker.get(); }
    const std::vector<std::unique_ptr<TextObject>>& textObjects() const { return TextObjects; }
    const std::vector<std::unique_ptr<TextObject>>& structures() const { return Structures; }
    float intensityScale() const { return IntensityScale; }
    /// The background scan this window last placed or moved (each window keeps its own).
    int backgroundScanNumber() const { return BackgroundScanNumber; }
    /// The last drawing could not scale (empty range): "No scans in TIC" was drawn in the plot.
    bool noScansShown() const { return NoScansShown; }
    /// Nonzero: the view asks no confirming questions (the "Warnings" setting).
    void setWarnings(int warnings) { Warnings = warnings; }
    /// The scan the active-scan marker stands on (0: none).
    int ActiveScan() const;
    /// A middle click on a note widens or narrows its arrow.
    void OnMButtonDown(int x, int y, bool modifiers);

private:
    friend class ChromGestures;
    bool ask(const char* text, const char* caption);
    /// Shows scan c through the document and brings the other windows along.
    void showScan(int c);
    /// What the spectrum shows now, and showing it again.
    ChromGestures::Shown shown() const;
    void showAgain(const ChromGestures::Shown& s);
    void noBackground();
    void placeMarkerAt(int scan, int x);
    void markerToScan();
    AxisFrame axisFrame() const;
    /// The drawing of the plot where it is laid out (the window, a page or a copy).
    void drawPlot(platform::Canvas& dc);
    void drawActiveScanMarker(platform::Canvas& dc, int scan);
    /// The background marker where the plot is drawn away from the window (a page, a copy), at its
    /// scan and sized for `dpi`; the window's own marker stays where it is.
    void paintMarkerAway(platform::Canvas& dc, int dpi) const;
    std::pair<double, int> stackFactor() const;
    /// Traces in the vertical stack: every enabled slot, 2 back to back.
    int stackedTraces() const;
    /// Whether the run is drawn over scan numbers: as TIC Options chose, or because the run
    /// states no retention times.
    bool byScanNumbers() const;
    TextObject* noteAt(platform::Point p);
    int positionOfSlot(int index) const;
    const IonPlotSettings& slots() const { return m_doc.IonSlots(); }
    /// How far the values of `t` are shrunk: a run taller than the window's current one to its
    /// height, anything else not at all.
    double fitOf(const ION_PLOT& t) const;
    bool m_makingTraces = false;  // AddIonPlots is under way (its own slot changes come back here)
    /// The peak structure shown at p (label mode 6), or null.
    StructureObject* structureAt(platform::Point p);

    PlotEdges Plot;
    int Printing = 0;
    int PrintDpi = 0;  // the printed page's dots per inch while printing: it sizes labels and notes
    int MarkerMoved = 0;
    int CurrentTraceIndex = 0;
    float ScanScale = 0;
    float IntensityScale = 0;
    double TimeScale = 0;
    std::vector<std::unique_ptr<ION_PLOT>> Traces;
    ION_PLOT* CurrentTrace = nullptr;
    int Warnings = 0;
    int SelectedTrace = 0;  // the slot of this window's selected trace
    platform::Rect PlotArea{1, 1, 450, 220};
    std::unique_ptr<SubScan> BackgroundMarker;
    std::vector<std::unique_ptr<TextObject>> TextObjects;
    std::vector<std::unique_ptr<TextObject>> Structures;
    TextObject* PlacedText = nullptr;
    int BackgroundScanNumber = 0;
    bool NoScansShown = false;

    CKestrum32Doc& m_doc;
    ChromViewHost& m_host;
    int m_nextTextNumber = 0;
    int m_originX = 0;  // left edge of the area drawn into (a report page places the view anywhere)
    bool m_away = false;  // drawing a page or a copy (DrawPrinted), not the window
    static constexpr int kScreenDpi = 96;  // the window's pixels an inch, which the marker's sizes are in
    int m_clientWidth = 0, m_clientHeight = 0;  // the window's client area as last laid out
    IntensitySpan m_laidOutFor;                 // the intensities the window was laid out for
    ChromGestures m_gestures{*this};
};

}  // namespace chromview
