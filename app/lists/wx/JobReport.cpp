#include "app/lists/wx/JobReport.h"

#include "app/DialogPlacement.h"
#include "platform/Ui.h"

#include <wx/cmndata.h>
#include <wx/module.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kestrum {

JobReport JobReport::ended(PrintOutcome outcome) {
    JobReport r;
    r.outcome = outcome;
    return r;
}

JobReport JobReport::printed() { return ended(PrintOutcome::Printed); }

JobReport JobReport::failedOnPrinter(std::string problem) {
    JobReport r;
    r.problem = std::move(problem);
    return r;
}

namespace {

PrintNotice g_printNotice;

std::string inParentheses(const std::string& reason) { return reason.empty() ? std::string() : " (" + reason + ")"; }

// "does not answer (Connection refused)", "does not answer within 5 s" of the print service.
std::string noAnswer(const PrinterStatus& status) {
    if (status.silent) return "does not answer within " + std::to_string(kPrintServiceWaitSeconds) + " s";
    return "does not answer" + inParentheses(status.reason);
}

// What the print service at `service` did with the job named `jobName` sent to `printer`, as it
// tells it now: `job` as a watch made before it was sent finds it (nullopt: the service did not
// answer), `now` the printer's state, `last` whether nothing more is to be asked. A job is said
// printed only once the service says it completed, failed only when what the service tells shows
// it; one still in the queue is Sent, waiting when the printer keeps it, and one the service
// neither lists nor tells of, or that it stopped answering about, unconfirmed.
JobReport judged(const std::string& printer, const std::optional<QueuedJob>& job, const PrinterStatus& now,
                 const std::string& jobName, bool last, const std::string& service) {
    const bool refused = now.state == PrinterStatus::State::Refusing || now.state == PrinterStatus::State::Missing;
    JobReport sent = JobReport::ended(PrintOutcome::Sent);
    if (!job) {
        // A service gone quiet since it took the pages tells nothing against them.
        if (refused) return JobReport::failedOnPrinter(refusal(printer, now, service));
        if (!last) return sent;
        JobReport r = JobReport::printed();
        r.unconfirmed = "the print service at " + service + " " + noAnswer(now);
        return r;
    }
    using State = QueuedJob::State;
    switch (job->state) {
        case State::NotQueued:
            // The toolkit says nothing of a job the service refused as it came (a format the
            // printer's driver cannot take): the service tells.
            return JobReport::failedOnPrinter(refused ? refusal(printer, now, service)
                                           : "printer " + printer + " took no job: none named \"" + jobName +
                                                 "\" reached its queue");
        case State::Unconfirmed: {
            if (refused) return JobReport::failedOnPrinter(refusal(printer, now, service));
            JobReport r = JobReport::printed();
            r.unconfirmed = "the print service at " + service + " lists no such job (it may keep no finished jobs)";
            return r;
        }
        case State::Cancelled:
        case State::Aborted:
            return JobReport::failedOnPrinter("printer " + printer + " ended the job unprinted" + inParentheses(job->reason));
        case State::Stopped:
            // A driver's filter that failed ("Filter failed"): the job stays stopped until someone
            // starts it again.
            return JobReport::failedOnPrinter("printer " + printer + " stopped the job" + inParentheses(job->reason));
        case State::Held:
            sent.waiting = "printer " + printer + " holds the job" + inParentheses(job->reason);
            return sent;
        case State::Waiting:
        case State::Printing:
            if (now.state == PrinterStatus::State::Stopped)
                sent.waiting = "printer " + printer + " is stopped" + inParentheses(now.reason);
            return sent;
        case State::Done: return JobReport::printed();
    }
    return sent;
}

// The job as a notice names it: "\"test\"", or the pages of it chosen, "pages 2-3 of \"test\"".
std::string jobWords(const std::string& jobName, const JobReport& report) {
    return (report.pages.empty() ? std::string() : report.pages + " of ") + "\"" + jobName + "\"";
}

// Where the pages went, as a notice ends: " to /x/run.pdf", " on printer Office".
std::string destinationText(const wxPrintData& printedOn) {
    if (printedOn.GetPrintMode() == wxPRINT_MODE_FILE && !printedOn.GetFilename().empty())
        return " to " + printedOn.GetFilename().utf8_string();
    const std::string printer = printedOn.GetPrinterName().utf8_string();
    return printer.empty() ? std::string(" on the default printer") : " on printer " + printer;
}

// printNoticeText of the job as `job` names it ("\"test\"", "pages 2-3 of \"test\"").
std::string noticeText(PrintOutcome outcome, const std::string& job, const wxPrintData& printedOn,
                       const platform::SaveFailure* failure) {
    if (outcome == PrintOutcome::Failed) {
        if (!failure || failure->detail.empty()) return "Printing " + job + " failed";
        return "Printing " + job + " failed: " + (failure->notCreated ? "Cannot create " : "") + failure->detail;
    }
    return "Printed " + job + destinationText(printedOn);
}

// What is said of a job the pages chosen for which it does not have.
std::string noPagesText(const std::string& jobName, const JobReport& report) {
    if (!report.noSheet.empty()) return "Nothing of \"" + jobName + "\" was printed: " + report.noSheet;
    const bool one = report.beyond.starts_with("page ") || report.beyond == "no page";
    return "Nothing of \"" + jobName + "\" was printed: it has " + std::to_string(report.pageCount) +
           (report.pageCount == 1 ? " page" : " pages") + ", and " + report.beyond + (one ? " was" : " were") +
           " chosen";
}

// The notice of a job that ended as `report` says, printed on `printedOn`.
std::string noticeOf(const JobReport& report, const std::string& jobName, const wxPrintData& printedOn) {
    const std::string job = jobWords(jobName, report);
    if (report.outcome == PrintOutcome::NoPages) return noPagesText(jobName, report);
    if (!report.waiting.empty()) return "Printing " + job + " waits: " + report.waiting;
    if (report.outcome == PrintOutcome::Sent) {
        const std::string printer = printedOn.GetPrinterName().utf8_string();
        return "Sent " + job + (printer.empty() ? std::string(" to the default printer") : " to printer " + printer) +
               ", waiting for it to print\u2026";
    }
    if (!report.unconfirmed.empty())
        return "Printing " + job + destinationText(printedOn) + " could not be confirmed: " + report.unconfirmed;
    const platform::SaveFailure said = report.problem.empty() ? report.fileFailure : platform::SaveFailure{false, report.problem};
    std::string notice = noticeText(report.outcome, job, printedOn, &said);
    if (report.outcome == PrintOutcome::Printed && !report.beyond.empty()) notice += "; it has no " + report.beyond;
    return notice;
}

// Says `report`'s end of a job in a message over `parent` (the main window when it has gone):
// a failure, or an end no one could confirm. A job still in the queue is said when the printer
// keeps it.
void sayInMessage(const JobReport& report, const std::string& notice, wxWindow* parent) {
    const MessagesOver over(parent);
    if (report.outcome == PrintOutcome::Failed && !report.fileFailure.detail.empty()) {
        // A file that could not be written is said, with the file and why; the old one is as it was.
        platform::ui().messageBox(platform::saveFailureText(report.fileFailure), "File error", platform::MsgIcon::Question);
    } else if (report.outcome == PrintOutcome::Failed || report.outcome == PrintOutcome::NoPages) {
        platform::ui().messageBox(notice + ".", "Print", platform::MsgIcon::Error);
    } else if (!report.waiting.empty()) {
        platform::ui().messageBox(notice + ". It is printed when the printer takes it up again.", "Print",
                                  platform::MsgIcon::Warning);
    } else if (!report.unconfirmed.empty()) {
        platform::ui().messageBox(notice + ".", "Print", platform::MsgIcon::Warning);
    }
}

// A job in a printer's queue, followed on a thread of its own until it ends (a slow or stopped
// print service never holds the windows up): the notice says each change, and the end too, a
// failure or an end no one could confirm also in a message over the window whose Print it was.
class FollowedPrint {
public:
    FollowedPrint(const JobReport& sent, std::string jobName, const wxPrintData& settings, wxWindow* parent,
                  std::string said)
        : m_follow(sent.watch, jobName), m_sent(sent), m_jobName(std::move(jobName)), m_settings(settings),
          m_parent(parent ? wxGetTopLevelParent(parent) : nullptr), m_said(std::move(said)),
          m_service(printServiceName()) {
        m_sent.watch.reset();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
        m_timer.Start(100);
    }
    bool ended() const { return m_ended; }

private:
    void look() {
        const std::optional<JobFollow::Answer> answer = m_follow.take();
        if (!answer) return;
        JobReport report = judged(m_sent.printer, answer->job, answer->printer, m_jobName, answer->last, m_service);
        report.pages = m_sent.pages;
        report.beyond = m_sent.beyond;
        report.pageCount = m_sent.pageCount;
        const std::string notice = noticeOf(report, m_jobName, m_settings);
        if (notice != m_said) tellPrintNotice(notice);
        m_said = notice;
        if (report.outcome == PrintOutcome::Sent && !answer->last) return;
        m_timer.Stop();
        m_ended = true;
        sayInMessage(report, notice, m_parent.get());
    }

    JobFollow m_follow;
    JobReport m_sent;
    std::string m_jobName;
    wxPrintData m_settings;
    wxWeakRef<wxWindow> m_parent;
    std::string m_said;      // the notice said last
    std::string m_service;   // the print service asked, as messages name it
    wxTimer m_timer;
    bool m_ended = false;
};

std::vector<std::unique_ptr<FollowedPrint>> g_followed;

// Ends the follows of the jobs still in a queue as the toolkit ends: their notices have nowhere to go.
class FollowedPrints : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override { g_followed.clear(); }

private:
    wxDECLARE_DYNAMIC_CLASS(FollowedPrints);
};

wxIMPLEMENT_DYNAMIC_CLASS(FollowedPrints, wxModule);

void follow(const JobReport& sent, const std::string& jobName, const wxPrintData& settings, wxWindow* parent,
            const std::string& said) {
    std::erase_if(g_followed, [](const auto& f) { return f->ended(); });
    g_followed.push_back(std::make_unique<FollowedPrint>(sent, jobName, settings, parent, said));
}

}  // namespace

std::string refusal(const std::string& printer, const PrinterStatus& status, const std::string& service) {
    switch (status.state) {
        case PrinterStatus::State::NoService:
            return "printer " + printer + " cannot be reached: the print service at " + service + " " + noAnswer(status);
        case PrinterStatus::State::Missing:
            return "the print service at " + service + " has no printer " + printer;
        case PrinterStatus::State::Refusing:
            return "printer " + printer + " does not accept jobs" + inParentheses(status.reason);
        default: return {};
    }
}

JobReport judgeSent(const std::string& printer, std::shared_ptr<const JobWatch> watch, const std::string& jobName) {
    const JobNews news = watch->look(jobName);
    JobReport r = judged(printer, news.job, news.printer, jobName, false, printServiceName());
    if (r.outcome == PrintOutcome::Sent) {
        r.printer = printer;
        r.watch = std::move(watch);
    }
    return r;
}

void tellPrintNotice(const std::string& text) {
    if (g_printNotice) g_printNotice(text);
}

void tellJobEnd(const JobReport& report, const std::string& jobName, const wxPrintData& settings, wxWindow* parent) {
    const std::string notice = noticeOf(report, jobName, settings);
    tellPrintNotice(notice);
    if (report.outcome == PrintOutcome::Sent && report.watch) follow(report, jobName, settings, parent, notice);
    sayInMessage(report, notice, parent);
}

bool followsPrints() {
    return std::any_of(g_followed.begin(), g_followed.end(), [](const auto& f) { return !f->ended(); });
}

std::string printNoticeText(PrintOutcome outcome, const std::string& jobName, const wxPrintData& printedOn,
                            const platform::SaveFailure* failure) {
    return noticeText(outcome, "\"" + jobName + "\"", printedOn, failure);
}

PrintNotice setPrintNotice(PrintNotice notice) {
    std::swap(notice, g_printNotice);
    return notice;
}

}  // namespace kestrum
