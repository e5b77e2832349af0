#pragma once
// The data-spectrum window's behaviour without the toolkit: the drawing with its notes, what the
// mouse, the wheel and the keys do to the document, the outlines that follow the mouse, and the
// printed page. The window class forwards its events here and repaints what it is told to.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/specview/SpectrumInteraction.h"
#include "app/specview/SpectrumWindowModel.h"
#include "app/viewparts/TextObject.h"

class CKestrum32Doc;

namespace specview {

/// What the view needs of its window and of the program's other windows.
class SpectrumViewHost {
public:
    virtual ~SpectrumViewHost() = default;
    /// Repaint the window; `pictureChanged` false: only the outlines that follow the mouse moved.
    virtual void Repaint(bool pictureChanged) = 0;
    /// The spectrum preferences dialog (a right click above the frame); true when confirmed, with
    /// the dialog's "Show Absolute Intensities" in `absolute`.
    virtual bool RunPreferences(bool& absolute) {
        (void)absolute;
        return false;
    }
    /// A chromatogram window shows the document: a right drag's ion plot goes into the document's
    /// slots and is drawn there. Without one the request is dropped.
    virtual bool TakesIonPlots() const { return false; }
    /// A left double click in the frame: the working spectrum is searched in the libraries.
    virtual void SearchLibraries() {}
    /// Whether the document has its own (following) spectrum window: the arrow keys step only then.
    virtual bool DocumentHasSpectrumWindow() const { return true; }
    /// The note's edit dialog (its right click); the chromatogram's notes answer the same way.
    using NoteEdit = ::NoteEdit;
    virtual NoteEdit EditNote(TextObject& note) {
        (void)note;
        return NoteEdit::Cancelled;
    }
};

/// The resolution a page of `page` size is drawn at, taking it for an A4 sheet seen across its
/// shorter side (a page canvas carries no resolution of its own).
int pageResolution(const platform::Rect& page);

/// The outlines that follow the mouse in a spectrum window: a note's outline at (x, y) while it is
/// placed, else the rubber band while one is dragged.
void drawMouseOutlines(platform::Canvas& dc, const TextObject* placing, int mouseMode, int startX, int startY,
                       int endX, int endY);

/// Notes of a spectrum window. A new note is numbered once and never again (removing one note never
/// removes another), measured on `measure` and appended.
TextObject& addNote(std::vector<std::unique_ptr<TextObject>>& notes, int& nextNumber, platform::Canvas& measure,
                    std::string text, bool useArrow);
/// The note numbered `number` is taken out of `notes` and handed back (null: none has it).
std::unique_ptr<TextObject> takeNote(std::vector<std::unique_ptr<TextObject>>& notes, int number);
/// The topmost shown note at (x, y), or null.
TextObject* noteAt(const std::vector<std::unique_ptr<TextObject>>& notes, int x, int y);

class SpectrumViewCore {
public:
    /// Cursors the window shows: the system's diagonal resize while a left drag runs, and the
    /// program's own images by number (195 a right drag, 227 a note).
    static constexpr int kArrowCursor = 0;
    static constexpr int kSizeCursor = -1;
    static constexpr int kIonDragCursor = 195;
    static constexpr int kNoteCursor = 227;

    /// `followsDocument` false: the window is frozen on the document's current scan.
    SpectrumViewCore(CKestrum32Doc& doc, SpectrumViewHost& host, bool followsDocument,
                     SpecGlobalStructure& settings = SpecGlobals);
    ~SpectrumViewCore();
    SpectrumViewCore(const SpectrumViewCore&) = delete;
    SpectrumViewCore& operator=(const SpectrumViewCore&) = delete;

    /// The picture: spectrum, axes, header lines and (in a following window) the notes.
    void OnDraw(platform::Canvas& dc);
    /// What follows the mouse over the picture: the rubber band and the outline of a note being placed.
    void DrawOverlay(platform::Canvas& dc) const;

    // Mouse and keys, in client pixels.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnLButtonDblClk(int x, int y);
    /// False when the press lies left or right of the frame and is ignored (no capture).
    bool OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnRButtonDblClk(int x, int y);
    void OnKeyDown(SpectrumKey key);
    void OnMouseWheel(int delta, WheelKeys keys, int x);
    /// A frozen window makes its scan the document's working spectrum (nothing is repainted).
    void OnSetFocus();
    int CursorAt(int x, int y) const;

    // Commands.
    void OnUnzoom();
    /// Starts placing a note with `text`, sized on `measure`: it is shown where the next left
    /// release puts it, its arrow pointing where the press was.
    TextObject& AddText(platform::Canvas& measure, std::string text, bool useArrow);
    /// Removes the note with this number (its own delete); any other number changes nothing.
    void OnDeleteText(int number);

    // Printing: frame geometry from a drawing rectangle, the fonts of the output's resolution.
    /// The run header above a printed spectrum; moves `draw`'s top below it.
    void PrintPageHeader(platform::Canvas& dc, platform::Rect& draw);
    /// The spectrum drawn into `draw` with its header lines (and notes); the window's own scales
    /// and fonts are left as they were.
    void PrintSpectrum(platform::Canvas& dc, const platform::Rect& draw, int logPixelsY);
    /// One printed page of `page` at `logPixelsY`: page header, the spectrum, and below and right
    /// of it room for the mass axis (three "ff" lines at least below).
    void PrintPage(platform::Canvas& dc, const platform::Rect& page, int logPixelsY);
    /// The page copy: the spectrum where a printed page has it, its bottom margin too, without the
    /// page header.
    void PrintPageCopy(platform::Canvas& dc, const platform::Rect& page, int logPixelsY);

    /// The spectrum drawn into `area` of a page holding several windows (report pages, copies of
    /// all windows), with printer fonts for the page's resolution whose points are those of the
    /// other windows' texts.
    void PrintInto(platform::Canvas& dc, const platform::Rect& area);

    /// The display range shown now.
    DisplayRange displayRange() const;

    CKestrum32Doc& Doc() { return m_doc; }
    SpectrumPlot& plot() { return model.plot; }
    const SpectrumPlot& plot() const { return model.plot; }
    SpecGlobalStructure& settings() { return m_settings; }

    SpectrumWindowModel model;
    int mouseMode = 1;  // 10 while a rubber band is dragged, 2 after a release
    int dragStartX = 0, dragStartY = 0;
    int dragEndX = 0, dragEndY = 0;
    bool rightDrag = false;
    std::vector<std::unique_ptr<TextObject>> textObjects;
    TextObject* currentTextObject = nullptr;
    int placingText = 0;
    int cursor = kArrowCursor;
    /// The plot of the last printed drawing (checks of the print geometry).
    SpectrumPlot lastPrint;

private:
    void setDisplayRange(const SpectrumPropertiesData& fixed, const DisplayRange& r);
    void drawNotes(platform::Canvas& dc, const SpectrumPlot& plot, bool printing, int logPixelsY);
    TextObject* noteAt(int x, int y) const;
    /// What of `page` the header and the spectrum take: the room for the mass axis's labels kept
    /// below and right of it, in the printer fonts in use.
    platform::Rect pageDrawArea(platform::Canvas& dc, const platform::Rect& page) const;
    unsigned intensityAt(int y) const;

    CKestrum32Doc& m_doc;
    SpectrumViewHost& m_host;
    SpecGlobalStructure& m_settings;
    int m_nextNoteNumber = 0;
    TextObject* m_draggedNote = nullptr;
};

}  // namespace specview
