#pragma once
// Spectrum windows in the program: the chromatogram window's own spectrum window and the
// "Spectrum" template's windows for files of a few scans, both showing MassSpecView.
#include <memory>
#include <string>

namespace kestrum {

class ChromViewDocument;
class DocumentWindow;
class Workspace;

/// The spectrum window of an open document; it follows the document's current scan.
DocumentWindow* makeDocumentSpectrumWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);
/// Shows an opened document (the "Spectrum" template's files of a few scans) in a spectrum window
/// added to `workspace`. The window is not the document's own, so it stays on the scan it shows.
DocumentWindow* showMassSpecWindow(Workspace& workspace, std::shared_ptr<ChromViewDocument> doc);
/// New Spectrum Window (57648): a further spectrum window of `doc`, frozen on its current scan,
/// beside the others; the active window stays active. Null without a workspace.
DocumentWindow* openFurtherSpectrumWindow(ChromViewDocument& doc);
/// Chromatogram windows open their spectrum windows with MassSpecView from now on, and the
/// document's commands are listed.
void installMassSpecView();

}  // namespace kestrum
