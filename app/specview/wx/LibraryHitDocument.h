#pragma once
// The window side's library-hit document: one hit of the library set's answer (LibSpectrumDoc) and
// the window that shows it. The "Library Spectrum" template makes it before its window; it stands
// in the command path between its view and the main frame and answers the document's commands:
// Spectrum Options, the mass listing of the hit's peaks and the header of its entry. Every change
// it makes reaches its view.
#include <functional>
#include <vector>

#include "app/Commands.h"
#include "app/core/LibSpectrumDoc.h"

class wxWindow;

namespace kestrum {

class Mass_Time;

/// A view of a library-hit document: it draws again when the document changes.
class LibraryHitDocumentView {
public:
    virtual ~LibraryHitDocumentView() = default;
    virtual void OnDocumentChanged() = 0;
    /// The window the document's dialogs open over.
    virtual wxWindow* dialogParent() = 0;
};

class LibraryHitDocument : public CommandTarget {
public:
    /// The document on the next hit of the program-wide cursor.
    LibraryHitDocument();
    LibraryHitDocument(const LibraryHitDocument&) = delete;
    LibraryHitDocument& operator=(const LibraryHitDocument&) = delete;

    const CommandTable& commands() const override { return m_commands; }

    // The document's windows register here and leave when they close.
    void addView(LibraryHitDocumentView* view);
    void removeView(LibraryHitDocumentView* view);
    /// Every view draws again.
    void UpdateAllViews();
    /// The last window closed: the cursor starts again at the first hit.
    void OnCloseDocument() { core.OnCloseDocument(); }

    /// "Spectrum Properties" on the document's options (modal); afterwards, however it closed, the
    /// document takes the options and the views draw again.
    void OnSpectrumOptions();
    /// "Mass Intensity Listing" of the hit's peaks, described by the entry header (modal).
    void OnMassListing();

    /// Edits the properties (the dialog, modal); tests answer their own way.
    std::function<void(SpectrumPropertiesData&, wxWindow* parent)> runProperties;
    /// Runs the listing (modal unless a test shows it its own way).
    std::function<void(Mass_Time&)> runListing;

    LibSpectrumDoc core;

private:
    wxWindow* dialogParent() const;

    CommandTable m_commands;
    std::vector<LibraryHitDocumentView*> m_views;  // not owned: each removes itself when it goes
};

}  // namespace kestrum
