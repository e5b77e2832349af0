#pragma once
// The program's page service: every printed page goes through here. A job is a PagedDrawing
// (app/lists/PagedDrawing.h), laid out and drawn through WxCanvas by one wxPrintout whether it
// goes to a printer, into the print preview or into a PDF file.
//
//   wxPrintData settings = kestrum::programPrintSettings();        // paper and printer of Page Setup
//   kestrum::printJob(drawing, "title", settings, ask, parent);      // the print dialog when asked
//   kestrum::showPrintPreview(parent, std::move(drawing), "title", settings);
#include "app/lists/PagedDrawing.h"
#include "platform/SaveFile.h"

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

using PrinterChooser = std::function<std::optional<wxPrintData>(wxWindow* parent, const wxPrintData& seed, int pages)>;
/// Installs a chooser in place of the print dialog (tests): printJob then prints on what it
/// returns without asking (nullopt: the user cancelled). Returns the previous chooser; an
/// empty function restores the dialog.
PrinterChooser setPrinterChooser(PrinterChooser chooser);

/// NoPages: the pages chosen in the print dialog are none of the job's; nothing printed, and said.
/// Sent: the printer's queue took the job and has not printed it yet; the page service follows it
/// and says how it ends.
enum class PrintOutcome { Printed, Cancelled, Failed, NoPages, Sent };

/// Where a printed job went, as the user is told: "Printed \"job\" to /home/me/run.pdf", "... on
/// printer Office"; "Printing \"job\" failed" when it did not print.
/// A failure to write a file adds the file and why ("... failed: Cannot write /x/run.pdf: No space
/// left on device", "... failed: Cannot create /x/run.pdf: Permission denied").
std::string printNoticeText(PrintOutcome outcome, const std::string& jobName, const wxPrintData& printedOn,
                            const platform::SaveFailure* failure = nullptr);
/// Installs what is told of every job printJob prints or fails to print (the main window shows it
/// in its status bar; a Quick Print has no dialog to show it went anywhere). Returns the previous.
/// Each job is told as it starts ("Printing \"job\" on printer Office…") and as it ends; a job
/// cancelled in the print dialog leaves it empty, so no notice stands for a print it was not.
using PrintNotice = std::function<void(const std::string& text)>;
PrintNotice setPrintNotice(PrintNotice notice);

/// Prints `drawing` as a job named `jobName`. With `ask`, or when `settings` name neither a
/// printer nor a file (nothing chosen yet: there may be no default printer to print on), the
/// toolkit's print dialog is shown seeded with `settings` (pages 1..pages) and the toolkit prints
/// on what the user chose there: a printer, or a file through the dialog's own Print to File.
/// `settings` then hold that choice, in the form a later print takes without asking, and the
/// application's settings remember it. Otherwise the pages go to `settings` unasked. A file printed
/// into, chosen there or before, is written by its name's ending: ".ps" (any letter case) through
/// the toolkit's PostScript printer, ".svg" as SVG, else as PDF, an old file replaced only once the
/// new one is whole; a failure is said in a message ("File error") and in the notice, with the file
/// and the system's reason. On a printer the print service is asked first (the toolkit waits
/// without end for a printer it cannot find) and the job looked for in its queue after. A job a
/// printer did not take (the print service down or not answering within kPrintServiceWaitSeconds,
/// no such printer, a queue refusing jobs, an error of the toolkit's) is said in a message ("Print")
/// and in the notice with the printer and why. A job the queue took is Printed once the service
/// says it completed; until then it is Sent, said as sent or, when the printer keeps it (stopped,
/// a held job), as waiting there, and followed without holding the windows up: the notice says its
/// end when it comes, a job the queue stopped, aborted or cancelled also in a message with the
/// queue's reason. One the print service neither lists nor tells of counts as printed, said
/// unconfirmed. The pages, copies and
/// sheets chosen in the dialog print on a printer and into a file alike; a choice of none of the
/// job's pages prints nothing and is said (NoPages). The toolkit's job carries `jobName` into the
/// printer's queue.
PrintOutcome printJob(PagedDrawing& drawing, const std::string& jobName, wxPrintData& settings, bool ask,
                      wxWindow* parent, int pages = 1);

/// Whether a job printJob sent to a printer is still followed, its end not yet said.
bool followsPrints();

/// Writes every page of `drawing` into the PDF file `path`, each page the paper of `geometry`, an
/// old file replaced only once the new one is whole; false with why in `failure` when given.
bool writePdf(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path,
              platform::SaveFailure* failure = nullptr);
/// The same pages as an SVG file (one page after the other).
bool writeSvg(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path,
              platform::SaveFailure* failure = nullptr);
/// The pages through the toolkit's PostScript printer into the file `printer` names, taken only
/// when the printer ended the job whole; false with why in `failure` when given.
bool writePostScript(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer,
                     wxWindow* parent = nullptr, platform::SaveFailure* failure = nullptr);

/// Opens the print preview of `drawing` in a frame of its own (owned by the toolkit) and returns it;
/// nullptr when the preview cannot be made.
wxFrame* showPrintPreview(wxWindow* parent, std::shared_ptr<PagedDrawing> drawing, const std::string& title,
                          const wxPrintData& settings);

}  // namespace kestrum
