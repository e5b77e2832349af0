#pragma once
// What became of a print job and how the user is told: the report the page service makes of each
// job (a file written or not; a printer that took it, refused it or keeps it), the notice and the
// message that say its end, and the follow of a job still in its printer's queue until it ends
// (PrintQueue asks the print service on a thread of its own; the follow tells its answers on the
// windows' thread).
#include "app/lists/wx/PageService.h"
#include "app/lists/wx/PrintQueue.h"
#include "platform/SaveFile.h"

#include <memory>
#include <string>

class wxPrintData;
class wxWindow;

namespace kestrum {

/// What became of a job, as the user is told.
struct JobReport {
    PrintOutcome outcome = PrintOutcome::Failed;
    platform::SaveFailure fileFailure;   // why a file printed into was not written
    std::string problem;                 // why a printer did not print it ("printer KPDF does not accept jobs")
    std::string waiting;                 // why the printer, which took it, keeps it for now
    std::string unconfirmed;             // why the printer took it, as far as anyone can tell, unseen
    // The pages chosen in the print dialog: those printed ("pages 2-3"; empty: every page), those
    // the job does not have ("page 5"), and its pages.
    std::string pages, beyond;
    int pageCount = 0;
    std::string noSheet;   // why every other sheet of the pages chosen is none ("page 2 has no even sheet")
    // A job Sent: the printer it is in the queue of, and the watch made before it was sent, which
    // follows it to its end.
    std::string printer;
    std::shared_ptr<const JobWatch> watch;

    static JobReport ended(PrintOutcome outcome);
    static JobReport printed();
    /// Failed on its printer for `problem` ("" when no one said why).
    static JobReport failedOnPrinter(std::string problem);
};

/// Why a printer in this state takes no job; empty when it takes them. `service` names the print
/// service asked.
std::string refusal(const std::string& printer, const PrinterStatus& status,
                    const std::string& service = printServiceName());

/// The job named `jobName` the toolkit sent to `printer`, as `watch`, made before it was sent,
/// first sees it; a job Sent keeps the watch, which follows it to its end.
JobReport judgeSent(const std::string& printer, std::shared_ptr<const JobWatch> watch, const std::string& jobName);

/// Tells `text` to what setPrintNotice installed, if anything.
void tellPrintNotice(const std::string& text);

/// Tells the end of the job named `jobName`, printed on `settings`, as `report` says it: in the
/// notice, and a failure or an end no one could confirm also in a message over `parent`. A job Sent
/// is followed until its printer's queue ends it, its end told then the same way.
void tellJobEnd(const JobReport& report, const std::string& jobName, const wxPrintData& settings, wxWindow* parent);

}  // namespace kestrum
