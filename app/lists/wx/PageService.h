#pragma once
// The program's page service: every printed page goes through here. A job is a PagedDrawing
// (app/lists/PagedDrawing.h), laid out and drawn through WxCanvas by one wxPrintout whether it
// goes to a printer, into the print preview or into a PDF file.
//
//   wxPrintData settings = kestrum::programPrintSettings();        // paper and printer of Page Setup
//   auto chosen = kestrum::choosePrinter(parent, settings, pages);   // the print dialog; nullopt: cancelled
//   if (chosen) kestrum::printPages(drawing, "title", *chosen, parent);
//   kestrum::showPrintPreview(parent, std::move(drawing), "title", settings);
#include "app/lists/PagedDrawing.h"

#include <wx/cmndata.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxWindow;
class wxFrame;

namespace kestrum {

/// Lends the application's print settings (what Page Setup and the print dialogs chose) to the
/// page service for the program's lifetime; nullptr takes them back.
void setProgramPrintSettings(wxPrintData* settings);
/// A copy of the application's print settings; with none, A4 portrait.
wxPrintData programPrintSettings();
/// Remembers what a print dialog chose as the application's settings (when there are any).
void rememberProgramPrintSettings(const wxPrintData& chosen);

/// The page that `settings` print on, in printer pixels: the paper of the settings, at the printer's
/// resolution when it has one, else 600 dpi; A4 when the paper is unknown.
PageGeometry pageGeometryOf(const wxPrintData& settings);

/// Shows the system's print dialog seeded with `seed` (pages 1..pages); the chosen settings, or
/// nullopt when the user cancelled. Tests replace the dialog with setPrinterChooser.
std::optional<wxPrintData> choosePrinter(wxWindow* parent, const wxPrintData& seed, int pages);

using PrinterChooser = std::function<std::optional<wxPrintData>(wxWindow* parent, const wxPrintData& seed, int pages)>;
/// Installs a chooser in place of the print dialog (tests) and returns the previous one; an empty
/// function restores the dialog.
PrinterChooser setPrinterChooser(PrinterChooser chooser);

/// Prints every page of `drawing` as a job named `jobName` on `printer` without asking. Settings
/// in file mode whose file name ends in ".pdf" (any letter case) write a PDF file of the pages
/// instead; ending in ".ps", the toolkit's PostScript printer writes the same printout to that
/// file. False when the job failed (or had no page).
bool printPages(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer,
                wxWindow* parent = nullptr);

/// Writes every page of `drawing` into the PDF file `path`, each page the paper of `geometry`.
bool writePdf(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path);

/// Opens the print preview of `drawing` in a frame of its own (owned by the toolkit) and returns it;
/// nullptr when the preview cannot be made.
wxFrame* showPrintPreview(wxWindow* parent, std::shared_ptr<PagedDrawing> drawing, const std::string& title,
                          const wxPrintData& settings);

}  // namespace kestrum
