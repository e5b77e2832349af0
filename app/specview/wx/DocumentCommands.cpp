#include "app/specview/wx/DocumentCommands.h"

#include <wx/toplevel.h>

#include "app/ChromViewDocument.h"
#include "app/CommandIds.h"
#include "app/lists/wx/HEADER.h"
#include "app/specview/wx/MassSpecView.h"
#include "app/specview/wx/SpectrumProperties.h"
#include "app/specview/wx/SpectrumWindows.h"
#include "app/viewparts/wx/DialogRunner.h"

namespace kestrum {

namespace {

// The view a command of the document came through: the active window's, when it shows this
// document (a toolbar press activates its window first), else the document's first.
DocumentView* askingView(const ChromViewDocument& doc) {
    if (Workspace* ws = doc.workspace())
        if (DocumentWindow* w = ws->active(); w && w->view())
            for (ChromDocumentView* v : doc.views())
                if (v == w->view()) return v;
    return doc.views().empty() ? nullptr : doc.views().front();
}

wxWindow* parentFor(const ChromViewDocument& doc) {
    DocumentView* v = askingView(doc);
    return v ? v->window() : nullptr;
}

// The spectrum window that answers for the document: the asking one, else the document's own.
MassSpecView* spectrumViewOf(const ChromViewDocument& doc) {
    if (auto* v = dynamic_cast<MassSpecView*>(askingView(doc))) return v;
    DocumentWindow* own = doc.spectrumWindow();
    return own ? dynamic_cast<MassSpecView*>(own->view()) : nullptr;
}

}  // namespace

void listDocumentCommands(ChromViewDocument& doc, CommandTable& table) {
    ChromViewDocument* d = &doc;
    const auto spectrumWindowOpen = [d] { return d->SpectrumWindowOpen(); };
    // Every reader lists a header; a run of three scans or fewer has only its spectrum window to ask from.
    table.add(cmd::ID_HEADER_INFO, {[d] {
                                        HEADER header(parentFor(*d), d->core.Reader());
                                        runDialog(header);
                                    },
                                    [d] { return d->core.Reader() != nullptr; }});
    // The scans and the library hits step while the document's spectrum window shows them.
    table.add(cmd::ID_NEXT_SPECTRUM, {[d] { d->core.StepSpectrum(1); }, spectrumWindowOpen});
    table.add(cmd::ID_PREVIOUS_SPECTRUM, {[d] { d->core.StepSpectrum(2); }, spectrumWindowOpen});
    table.add(cmd::ID_FIRST_SPECTRUM, {[d] { d->core.StepSpectrum(4); }, spectrumWindowOpen});
    table.add(cmd::ID_LAST_SPECTRUM, {[d] { d->core.StepSpectrum(3); }, spectrumWindowOpen});
    // The spectrum window answers these with its own expansions and ion plots; without one open the
    // document's working spectrum is listed or set up as it stands.
    table.add(cmd::ID_SPECTRUM_OPTIONS, {[d] {
                  if (MassSpecView* v = spectrumViewOf(*d))
                      v->EditProperties();
                  else
                      editDocumentProperties(wxGetTopLevelParent(parentFor(*d)), d->core);
              }});
    table.add(cmd::ID_MASS_INTENSITY_LISTING, {[d] {
                  if (MassSpecView* v = spectrumViewOf(*d))
                      v->ShowMassListing();
                  else
                      showMassListing(wxGetTopLevelParent(parentFor(*d)), d->core, d->hasChromatogramView(), {});
              }});
    table.add(cmd::ID_COMMON_IONS_SPECTRUM,
              {[d] { showCommonIons(wxGetTopLevelParent(parentFor(*d)), d->core); },
               [d] { return d->core.CommonIonsEnabled(); }});
    table.add(cmd::ID_WINDOW_NEW, {[d] { openFurtherSpectrumWindow(*d); }});
    table.add(cmd::ID_LIBRARY_HEADER, {[d] { showLibraryEntryHeader(parentFor(*d)); }});
    table.add(cmd::ID_LIBRARY_WINDOW_CLOSED, {[d] { d->libraryWindowClosed(); }});
}

}  // namespace kestrum
