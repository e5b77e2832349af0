#pragma once
// The library-hit window's behaviour without the toolkit: the drawing of its document's hit, the
// zoom rectangle and the wheel's expansion (which the document is asked to show), notes, the
// structure frame under the mouse, navigation that drops the structure, and the printed page with
// the search's description on top. The window class forwards its events here and repaints what it
// is told to; the document is made before the view and outlives it.
#include <memory>
#include <string>
#include <vector>

#include "app/core/LibSpectrumDoc.h"
#include "app/specview/LibSpectrumPlot.h"
#include "app/specview/SpectrumViewCore.h"
#include "app/viewparts/StructureObject.h"
#include "app/viewparts/TextObject.h"

namespace specview {

/// What the view needs of its window.
class LibSpectrumViewHost {
public:
    virtual ~LibSpectrumViewHost() = default;
    /// Repaint the window; `pictureChanged` false: only the outlines that follow the mouse moved.
    virtual void Repaint(bool pictureChanged) = 0;
    /// The spectrum preferences (a right press above the plot); true when confirmed.
    virtual bool RunPreferences() { return false; }
    /// A note's own dialog (its right click); Delete asks the view to remove it.
    using NoteEdit = ::NoteEdit;
    virtual NoteEdit EditNote(TextObject& note) {
        (void)note;
        return NoteEdit::Cancelled;
    }
    /// The structure settings of `structure`, entered with its zoom in `expansion`; true on OK
    /// with the expansion the frame takes.
    virtual bool RunStructureSettings(viewparts::StructureObject& structure, float& expansion) {
        (void)structure;
        (void)expansion;
        return false;
    }
    /// The structure frame takes (true) or gives back (false) the keyboard focus.
    virtual void FocusStructure(bool focused) { (void)focused; }
};

class LibSpectrumViewCore {
public:
    /// A view of `doc`, which it lends and asks for every change.
    LibSpectrumViewCore(LibSpectrumViewHost& host, LibSpectrumDoc& doc);
    ~LibSpectrumViewCore();
    LibSpectrumViewCore(const LibSpectrumViewCore&) = delete;
    LibSpectrumViewCore& operator=(const LibSpectrumViewCore&) = delete;

    /// One drawing pass (screen, page or copy) without the outlines that follow the mouse.
    void OnDraw(platform::Canvas& dc);
    /// The rubber band and the outline of a note being placed.
    void DrawOverlay(platform::Canvas& dc) const;

    // Mouse, in client pixels. `delta` > 0 is a wheel turn away from the user.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    /// Both double clicks: above the plot they unzoom.
    void OnDoubleClick(int x, int y);
    /// False when nothing follows the press (no capture).
    bool OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    /// Over the structure frame the wheel zooms it; elsewhere it drives expansion 1 at the pointer.
    void OnMouseWheel(int delta, int x, int y);
    void OnCaptureLost();

    // Commands.
    /// First, Next, Previous or Last of the document; the structure frame goes with the old hit.
    void Step(void (LibSpectrumDoc::*command)());
    /// The program-wide range again, both limits and both expansions off.
    void OnUnzoom();
    /// The texts "Add Text" offers: the drawn header lines, then the entry's library name, formula,
    /// info, name and CAS number.
    std::vector<std::string> NoteSuggestions() const;
    /// Starts placing a note with `text`, sized on `measure`: a press marks its arrow point, the
    /// release puts it.
    TextObject& AddText(platform::Canvas& measure, std::string text, bool useArrow);
    /// Removes the note with this number; any other number (the structure's too) changes nothing.
    void OnDeleteText(int number);

    /// The mass of pixel x: from 8 pixels right of the plot's left edge at the lower mass.
    float MassAt(int x) const;
    /// The rectangle just dragged becomes the range, fixed in the document's properties.
    void ZoomToSelection();

    // Printing.
    /// The search's description (its listing lines), then the window's title; moves `draw`'s top below.
    void PrintPageHeader(platform::Canvas& dc, platform::Rect& draw);
    /// The hit drawn into `draw` at `logPixelsY` with the current fonts; the window's own frame is
    /// left as it was.
    void PrintSpectrum(platform::Canvas& dc, const platform::Rect& draw, int logPixelsY);
    /// One page of `page` at `logPixelsY`: three "ff" lines of bottom margin, header, hit.
    void PrintPage(platform::Canvas& dc, const platform::Rect& page, int logPixelsY);
    /// The hit drawn into `area` of a page of several windows, printer fonts for the page's resolution
    /// whose points are those of the other windows' texts.
    void PrintInto(platform::Canvas& dc, const platform::Rect& area);

    LibSpectrumDoc& doc() { return m_doc; }
    const LibSpectrumDoc& doc() const { return m_doc; }
    LibSpectrumPlot& plot() { return m_plot; }
    const LibSpectrumPlot& plot() const { return m_plot; }
    viewparts::StructureObject* structure() const { return m_plot.structure.get(); }

    int mouseMode = 1;  // 10 while a rectangle is dragged, 2 after a release
    int dragStartX = 0, dragStartY = 0;
    int dragEndX = 0, dragEndY = 0;
    std::vector<std::unique_ptr<TextObject>> textObjects;
    TextObject* currentTextObject = nullptr;
    int placingText = 0;

private:
    bool overStructure(int x, int y) const;
    platform::Point clampToPlot(int x, int y) const;
    /// The rectangle's moving corner follows the mouse inside the plot.
    void trackDragEnd(int x, int y);
    unsigned abundanceAt(int y) const;

    LibSpectrumViewHost& m_host;
    LibSpectrumDoc& m_doc;
    LibSpectrumPlot m_plot;
    int m_nextNoteNumber = 0;
    TextObject* m_dragged = nullptr;  // a note or the structure frame
};

}  // namespace specview
