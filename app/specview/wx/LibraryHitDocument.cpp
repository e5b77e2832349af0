/*
 * Answers the properties, mass listing and header commands for one library hit. Changed options go
 * into `core` and then out to the registered views, which redraw. The list of views does not own
 * them, so each must remove itself before it is destroyed.
 */
#include "app/specview/wx/LibraryHitDocument.h"

#include <algorithm>

#include "app/CommandIds.h"
#include "app/lists/wx/HEADER.h"
#include "app/specview/wx/Mass_Time.h"
#include "app/specview/wx/SpectrumProperties.h"

namespace kestrum {

LibraryHitDocument::LibraryHitDocument() {
    runProperties = [](SpectrumPropertiesData& data, wxWindow* parent) {
        SpectrumProperties dialog(&data, parent);
        dialog.ShowModal();
    };
    m_commands.add(cmd::ID_SPECTRUM_OPTIONS, {[this] { OnSpectrumOptions(); }});
    m_commands.add(cmd::ID_MASS_INTENSITY_LISTING, {[this] { OnMassListing(); }});
    m_commands.add(cmd::ID_LIBRARY_HEADER, {[this] { showLibraryEntryHeader(dialogParent(), core.Entry(), core.shownPeaks()); }});
}

void LibraryHitDocument::addView(LibraryHitDocumentView* view) {
    // A view added twice is stored once, so it gets one notice for each change.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void LibraryHitDocument::removeView(LibraryHitDocumentView* view) { std::erase(m_views, view); }

void LibraryHitDocument::UpdateAllViews() {
    for (LibraryHitDocumentView* v : m_views) v->OnDocumentChanged();
}

// Null when no view is registered; a dialog then opens without a parent.
wxWindow* LibraryHitDocument::dialogParent() const { return m_views.empty() ? nullptr : m_views.front()->dialogParent(); }

void LibraryHitDocument::OnSpectrumOptions() {
    SpectrumPropertiesData chosen = core.Properties();
    if (runProperties) runProperties(chosen, dialogParent());
    // The dialog edited a copy, which is stored here. If runProperties is empty, the unchanged
    // copy is stored and the views still redraw.
    core.OnSpectrumOptions(chosen);
    UpdateAllViews();
}

void LibraryHitDocument::OnMassListing() {
    // This window's own entry: with several hit windows open, the last fetch may be another's.
    Mass_Time listing(nullptr, core.shownPeaks(), static_cast<double>(core.MaxAbundance()), core.Entry());
    if (runListing)
        runListing(listing);
    else
        listing.ShowModal();
}

}  // namespace kestrum
