#include "app/lists/wx/PageService.h"

#include "app/DialogPlacement.h"
#include "app/Gtk.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/lists/PageChoice.h"
#include "app/lists/PrintableArea.h"
#include "app/lists/wx/JobReport.h"
#include "app/lists/wx/PrintQueue.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <wx/dcgraph.h>
#include <wx/filesys.h>
#include <wx/dcps.h>
#include <wx/generic/printps.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/timer.h>
#include <wx/translation.h>
#ifdef __WXGTK__
#include <wx/gtk/print.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "platform/Ui.h"

namespace kestrum {

namespace {

wxPrintData* g_programSettings = nullptr;
constexpr int kMaxPages = 1 << 20;
PrinterChooser g_chooser;

// WxCanvas on the toolkit's PostScript device. That device wraps each clip in gsave/grestore but
// writes a font only when it differs from the last one written, so a font first used inside a clip
// would be lost when the clip ends: after each clip change the font is written afresh.
class PostScriptCanvas : public WxCanvas {
public:
    PostScriptCanvas(wxDC& dc, platform::Rect page, int fontDpi) : WxCanvas(dc, page, true, fontDpi), m_dc(dc) {}
    void setClip(const std::optional<platform::Rect>& clip) override {
        WxCanvas::setClip(clip);
        const wxFont font = m_dc.GetFont();
        if (!font.IsOk()) return;
        wxFont other(font);
        other.SetFractionalPointSize(font.GetFractionalPointSize() + 1);
        m_dc.SetFont(other);
        m_dc.SetFont(font);
    }

private:
    wxDC& m_dc;
};

#ifdef __WXGTK__
// WxCanvas on the toolkit's GTK printing device, which puts a text drawn on an opaque background at
// the page's corner, wherever it was meant to go: the background is filled here and the text drawn
// on it transparently.
class GtkPrintCanvas : public WxCanvas {
public:
    GtkPrintCanvas(wxDC& dc, platform::Rect page, int fontDpi) : WxCanvas(dc, page, true, fontDpi), m_dc(dc) {}
    void setTextAlign(platform::HAlign h, platform::VAlign v) override {
        WxCanvas::setTextAlign(h, v);
        m_h = h;
        m_v = v;
    }
    void setFont(const platform::Font& font) override {
        WxCanvas::setFont(font);
        m_turned = font.escapement != 0;
    }
    void textOut(platform::Point at, std::string_view utf8) override {
        if (m_dc.GetBackgroundMode() != wxBRUSHSTYLE_SOLID) {
            WxCanvas::textOut(at, utf8);
            return;
        }
        if (!m_turned) {
            const platform::Size e = textExtent(utf8);
            int x = at.x, y = at.y;
            if (m_h == platform::HAlign::Center) x -= e.cx / 2;
            if (m_h == platform::HAlign::Right) x -= e.cx;
            if (m_v == platform::VAlign::Bottom || m_v == platform::VAlign::Baseline) y -= e.cy;
            const wxPen pen = m_dc.GetPen();
            const wxBrush brush = m_dc.GetBrush();
            m_dc.SetPen(*wxTRANSPARENT_PEN);
            m_dc.SetBrush(wxBrush(m_dc.GetTextBackground()));
            m_dc.DrawRectangle(x, y, e.cx, e.cy);
            m_dc.SetPen(pen);
            m_dc.SetBrush(brush);
        }
        m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        WxCanvas::textOut(at, utf8);
        m_dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    }

private:
    wxDC& m_dc;
    platform::HAlign m_h = platform::HAlign::Left;
    platform::VAlign m_v = platform::VAlign::Top;
    bool m_turned = false;
};
#endif

// The canvas of a printout's device, the same kind for measuring as for drawing so that the layout
// measures the fonts it prints with. The toolkit's PostScript and GTK printing devices size fonts as
// the screen does, at `screenDpi` logical units an inch, whatever their own resolution.
std::unique_ptr<WxCanvas> printoutCanvas(wxDC& dc, const platform::Rect& area, int screenDpi) {
    if (dynamic_cast<wxPostScriptDC*>(&dc)) return std::make_unique<PostScriptCanvas>(dc, area, screenDpi);
#ifdef __WXGTK__
    if (dynamic_cast<wxGtkPrinterDCImpl*>(dc.GetImpl())) return std::make_unique<GtkPrintCanvas>(dc, area, screenDpi);
#endif
    return std::make_unique<WxCanvas>(dc, area, true);
}

// One job's pages as the toolkit's printout, for the printer and the preview alike. Coordinates
// are printer pixels; on the preview's smaller page the toolkit scales them.
class PagedPrintout : public wxPrintout {
public:
    PagedPrintout(std::shared_ptr<PagedDrawing> drawing, const wxString& title)
        : wxPrintout(title), m_drawing(std::move(drawing)), m_onArea(*m_drawing) {}

    /// Asked once the toolkit's print dialog has been answered, before the pages are laid out: true
    /// when the caller takes the job over (it has cancelled the toolkit's).
    void takeOverWhen(std::function<bool()> ask) { m_takeOver = std::move(ask); }
    /// Asked once the pages are laid out, with their number, unless the job was taken over before.
    void takeOverOnceLaidOut(std::function<bool(int pages)> ask) { m_takeOverLaidOut = std::move(ask); }
    bool takenOver() const { return m_takenOver; }

    void OnPreparePrinting() override {
        if (m_takeOver && !m_takenOver) m_takenOver = m_takeOver();
        int w = 0, h = 0, px = 0, py = 0, sx = 0, sy = 0;
        GetPageSizePixels(&w, &h);
        GetPPIPrinter(&px, &py);
        GetPPIScreen(&sx, &sy);
        m_geometry.size = {w, h};
        m_geometry.dpiX = px > 0 ? px : 600;
        m_geometry.dpiY = py > 0 ? py : 600;
        m_geometry.screenDpiY = sy > 0 ? sy : 96;
        m_pages = 0;
        if (wxDC* dc = GetDC()) {
            FitThisSizeToPage(wxSize(w, h));
            const auto measure = printoutCanvas(*dc, {0, 0, w, h}, m_geometry.screenDpiY);
            m_pages = m_onArea.paginate(*measure, m_geometry);
        }
        if (m_takeOverLaidOut && !m_takenOver) m_takenOver = m_takeOverLaidOut(m_pages);
    }
    bool HasPage(int page) override { return page >= 1 && page <= m_pages; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = m_pages > 0 ? 1 : 0;
        *maxPage = *to = m_pages;
    }
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        if (!dc || m_takenOver) return false;
        FitThisSizeToPage(wxSize(m_geometry.size.cx, m_geometry.size.cy));
        const platform::Rect area{0, 0, m_geometry.size.cx, m_geometry.size.cy};
        m_onArea.drawPage(*printoutCanvas(*dc, area, m_geometry.screenDpiY), page);
        ++m_printed;
        if (page >= 1 && page <= m_pages) {
            m_drawn.resize(static_cast<std::size_t>(m_pages) + 1);
            m_drawn[static_cast<std::size_t>(page)] = true;
        }
        return true;
    }
    int printed() const { return m_printed; }
    /// Which pages were drawn, by number (the first, 0, stands for none).
    const std::vector<bool>& drawn() const { return m_drawn; }

private:
    std::shared_ptr<PagedDrawing> m_drawing;
    OnPrintableArea m_onArea;  // the drawing on the paper's printable area
    PageGeometry m_geometry;
    int m_pages = 0;
    int m_printed = 0;
    std::vector<bool> m_drawn;
    std::function<bool()> m_takeOver;
    std::function<bool(int)> m_takeOverLaidOut;
    bool m_takenOver = false;
};

// WxCanvas on a graphics context drawn into a PDF page. Such a context has no size of its own, so
// the device context's way of lifting a clip (back to its size) would hide everything: clips go to
// the graphics context directly.
class PdfCanvas : public WxCanvas {
public:
    PdfCanvas(wxGCDC& dc, platform::Rect page) : WxCanvas(dc, page, true), m_gc(*dc.GetGraphicsContext()) {}
    void setClip(const std::optional<platform::Rect>& clip) override {
        m_gc.ResetClip();
        if (clip) m_gc.Clip(clip->left, clip->top, clip->width(), clip->height());
    }

private:
    wxGraphicsContext& m_gc;
};

// A borrowed drawing in the shared form the printout keeps.
std::shared_ptr<PagedDrawing> borrowed(PagedDrawing& d) { return {std::shared_ptr<PagedDrawing>{}, &d}; }

bool endsWith(const wxString& name, const char* ext) { return name.Lower().EndsWith(ext); }

}  // namespace

void setProgramPrintSettings(wxPrintData* settings) { g_programSettings = settings; }

wxPrintData programPrintSettings() {
    if (g_programSettings) return *g_programSettings;
    wxPrintData a4;
    a4.SetPaperId(wxPAPER_A4);
    a4.SetOrientation(wxPORTRAIT);
    return a4;
}

void rememberProgramPrintSettings(const wxPrintData& chosen) {
    if (g_programSettings) *g_programSettings = chosen;
}

PageGeometry pageGeometryOf(const wxPrintData& settings) {
    const bool landscape = settings.GetOrientation() == wxLANDSCAPE;
    PageGeometry g = defaultPageGeometry(landscape);
    wxSize mm = settings.GetPaperSize();
    if ((mm.x <= 0 || mm.y <= 0) && settings.GetPaperId() != wxPAPER_NONE && wxThePrintPaperDatabase) {
        if (const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(settings.GetPaperId()))
            mm = paper->GetSize() / 10;  // tenths of a millimetre
    }
    const int quality = settings.GetQuality();  // positive: dots per inch
    const int dpi = quality > 0 ? quality : 600;
    g.dpiX = g.dpiY = dpi;
    if (mm.x > 0 && mm.y > 0) {
        int w = static_cast<int>(mm.x * dpi / 25.4 + 0.5), h = static_cast<int>(mm.y * dpi / 25.4 + 0.5);
        if (landscape != (w > h)) std::swap(w, h);
        g.size = {w, h};
    }
    return g;
}

PrinterChooser setPrinterChooser(PrinterChooser chooser) {
    std::swap(chooser, g_chooser);
    return chooser;
}

namespace {

// The destination a print dialog's choice names, as later prints print on it again. GTK's dialog
// offers files through a printer of its own, "Print to File", which the toolkit cannot find again
// without the dialog (it waits for it for ever): that choice becomes the file it named.
wxPrintData laterPrintsOf(const wxPrintData& chosen, bool printToFile) {
    wxPrintData later(chosen);
    later.SetPrintMode(wxPRINT_MODE_PRINTER);
    later.SetFilename(wxString());
#ifdef __WXGTK__
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(later.GetNativeData());
    if (!native || !native->GetPrintConfig()) return later;
    const auto printer = gtk::printSetting(native->GetPrintConfig(), "printer");
    const auto uri = gtk::printSetting(native->GetPrintConfig(), "output-uri");
    const bool toFile = printToFile || printer == gtk::filePrinterName();
    if (!toFile || !uri) return later;
    const wxString path = wxFileSystem::URLToFileName(wxString::FromUTF8(*uri)).GetFullPath();
    if (path.empty()) return later;
    later.SetPrintMode(wxPRINT_MODE_FILE);
    later.SetFilename(path);
#else
    (void)printToFile;
#endif
    return later;
}

// The printer a print dialog's choice names while its job runs: the toolkit's own settings hold
// it, the wx fields are brought up to date only once the job has ended.
std::string chosenPrinter(const wxPrintData& chosen) {
#ifdef __WXGTK__
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(chosen.GetNativeData());
    if (native && native->GetPrintConfig())
        if (const auto printer = gtk::printSetting(native->GetPrintConfig(), "printer")) return *printer;
#endif
    return chosen.GetPrinterName().utf8_string();
}

// A print with nothing chosen yet would go to the default printer, which the toolkit waits for
// without end on a desktop that has none.
bool hasDestination(const wxPrintData& settings) {
    return settings.GetPrintMode() == wxPRINT_MODE_FILE ? !settings.GetFilename().empty()
                                                        : !settings.GetPrinterName().empty();
}

// Holds what the toolkit logs while it prints, to be passed on to the log it replaced or dropped.
// Its errors ("Error while printing: ...") are the job's: they are kept to be said with it, as the
// toolkit gave them, without the time stamp and level a log's lines begin with.
class HeldLog : public wxLog {
public:
    HeldLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~HeldLog() override { wxLog::SetActiveTarget(m_previous); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    /// Gives the log back and passes on what was held but the errors, which `errors` then holds.
    void passOn() {
        wxLog::SetActiveTarget(m_previous);
        // The toolkit's own words before GTK's reason say nothing the notice does not.
        const wxString printing = wxGetTranslation("Error while printing: ");
        for (const Record& r : m_records) {
            if (r.level <= wxLOG_Error) {
                wxString why = r.text;
                why.StartsWith(printing, &why);
                if (!errors.empty()) errors += "; ";
                errors += why.Strip(wxString::both).utf8_string();
            } else {
                wxLog::OnLog(r.level, r.text, r.info);
            }
        }
        m_records.clear();
    }
    /// Gives the log back and drops what was held.
    void drop() {
        wxLog::SetActiveTarget(m_previous);
        m_records.clear();
    }

    std::string errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override {
        m_records.push_back({level, text, info});
    }

private:
    struct Record {
        wxLogLevel level;
        wxString text;
        wxLogRecordInfo info;
    };
    wxLog* m_previous;
    std::vector<Record> m_records;
};

// Cancels the toolkit's print job under way for `settings` before it prints a page; false when
// there is none to cancel (it then prints as it would).
bool cancelToolkitJob(const wxPrintData& settings) {
#ifdef __WXGTK__
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(settings.GetNativeData());
    if (!native || !native->GetPrintJob()) return false;
    kestrum::gtk::cancelPrintOperation(native->GetPrintJob());
    return true;
#else
    (void)settings;
    return false;
#endif
}

// GTK names every print job "<program> job #n", whatever the printout's title: the job about to
// run is named here, as its print dialog begins (shown or not), before the toolkit starts the job.
// Its dialog's own preview button is taken away there too: it prints nothing, and hands the pages
// to a viewer program, where there may be none (the program's Print Preview shows them).
class JobNaming : public wxModalDialogHook {
public:
    static JobNaming& instance() {
        static JobNaming* hook = [] {
            auto* made = new JobNaming;   // lives as long as the toolkit's list of hooks
            made->Register();
            return made;
        }();
        return *hook;
    }
    std::string name;   // of the job being printed; empty: none

protected:
    int Enter(wxDialog* dialog) override {
#ifdef __WXGTK__
        auto* print = dynamic_cast<wxPrintDialogBase*>(dialog);
        auto* native = print ? dynamic_cast<wxGtkPrintNativeData*>(print->GetPrintDialogData().GetPrintData().GetNativeData())
                             : nullptr;
        if (native) {
            gtk::nameJob(native->GetPrintJob(), name);
            gtk::offerNoPreview(native->GetPrintJob());
        }
#else
        (void)dialog;
#endif
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// While it lives, the toolkit's printing waits on the print service no longer than the program's
// own questions do: its connections to a service that stopped answering are cut (ToolkitConnections),
// looked at every second, also within the toolkit's own waits.
class ToolkitWaitsBounded {
public:
    ToolkitWaitsBounded() {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (const auto unanswered = m_connections.look()) m_unanswered = unanswered;
        });
        m_timer.Start(1000);
    }
    ~ToolkitWaitsBounded() { m_timer.Stop(); }
    ToolkitWaitsBounded(const ToolkitWaitsBounded&) = delete;
    ToolkitWaitsBounded& operator=(const ToolkitWaitsBounded&) = delete;

    /// The service's status when it did not answer and the toolkit's connections were cut.
    const std::optional<PrinterStatus>& unanswered() const { return m_unanswered; }

private:
    ToolkitConnections m_connections;
    std::optional<PrinterStatus> m_unanswered;
    wxTimer m_timer;
};

// The toolkit's print jobs started while it lives are named `name`.
class NamedJob {
public:
    explicit NamedJob(const std::string& name) : m_previous(JobNaming::instance().name) {
        JobNaming::instance().name = name;
    }
    ~NamedJob() { JobNaming::instance().name = m_previous; }
    NamedJob(const NamedJob&) = delete;
    NamedJob& operator=(const NamedJob&) = delete;

private:
    std::string m_previous;
};

JobReport sendPages(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer, wxWindow* parent,
                    const PageChoice& choice = {});

std::string printStartText(const std::string& jobName, const wxPrintData& settings, bool asking) {
    const std::string job = "Printing \"" + jobName + "\"";
    if (asking || !hasDestination(settings)) return job + "\u2026";
    if (settings.GetPrintMode() == wxPRINT_MODE_FILE) return job + " to " + settings.GetFilename().utf8_string() + "\u2026";
    return job + " on printer " + settings.GetPrinterName().utf8_string() + "\u2026";
}

// The pages a print dialog chose, as its settings hold them (those of GTK's dialog; the toolkit's
// own fields know of one range alone).
PageChoice pageChoiceOf(const wxPrintData& chosen) {
    PageChoice choice;
#ifdef __WXGTK__
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(chosen.GetNativeData());
    if (!native || !native->GetPrintConfig()) return choice;
    const gtk::PageSettings pages = gtk::pageSettings(native->GetPrintConfig());
    if (pages.ranges) {
        choice.everyPage = false;
        for (const auto& [first, last] : *pages.ranges)
            choice.ranges.push_back({first + 1, last < 0 ? kLastPage : last + 1});
    }
    if (pages.oddSheets) choice.sheets = PageChoice::Sheets::Odd;
    if (pages.evenSheets) choice.sheets = PageChoice::Sheets::Even;
    choice.copies = std::max(1, pages.copies);
    choice.collate = pages.collate;
    choice.reverse = pages.reverse;
#else
    (void)chosen;
#endif
    return choice;
}

// Has the toolkit print every page of the job the dialog's settings run, which it then prints in
// the pages chosen: it numbers the pages to print from the first range alone, and printed "2-3"
// as page 2 and "1,3" as page 1.
void printEveryPageOf(const wxPrintData& chosen) {
#ifdef __WXGTK__
    if (auto* native = dynamic_cast<wxGtkPrintNativeData*>(chosen.GetNativeData()))
        gtk::chooseEveryPage(native->GetPrintJob());
#else
    (void)chosen;
#endif
}

// The report's account of the pages `choice` chose of a job of `pages` pages.
void notePages(JobReport& report, const PageChoice& choice, int pages) {
    report.pageCount = pages;
    if (choice.everyPage && choice.sheets == PageChoice::Sheets::All) return;
    // Every other sheet prints some of the pages held alone: those are said.
    report.pages = printedPagesText(choice, pages);
    if (const auto beyond = rangesBeyond(choice, pages); !beyond.empty()) report.beyond = pagesText(beyond);
    if (report.pages.empty()) {
        report.outcome = PrintOutcome::NoPages;
        // The second sheet of a single page is none.
        if (const auto held = rangesHeld(choice, pages); !held.empty()) report.noSheet = pagesText(held) + " has no even sheet";
        // An empty choice (nothing the dialog could read as a page) is said as none.
        if (report.beyond.empty()) report.beyond = "no page";
    }
}

// The pages a job of `pages` pages prints of `choice` that the printout did not draw, as said;
// empty when it drew every one. (A printer's service may make the copies and pick the sheets
// itself: the toolkit then draws more of the pages, never fewer.) Each page is looked at once,
// whatever the copies.
std::string undrawn(PageChoice choice, int pages, const std::vector<bool>& drawn) {
    choice.copies = 1;
    std::vector<int> left;
    for (const int p : pagesPrinted(choice, pages))
        if (static_cast<std::size_t>(p) >= drawn.size() || !drawn[static_cast<std::size_t>(p)]) left.push_back(p);
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    std::vector<PageRange> missing;
    for (const int p : left) {
        if (!missing.empty() && missing.back().last == p - 1) missing.back().last = p;
        else missing.push_back({p, p});
    }
    return missing.empty() ? std::string() : pagesText(missing);
}

JobReport printAsked(PagedDrawing& drawing, const std::string& jobName, wxPrintData& settings, bool ask,
                     wxWindow* parent, int pages) {
    if (!ask && hasDestination(settings)) return sendPages(drawing, jobName, settings, parent);
    if (g_chooser) {
        const auto chosen = g_chooser(parent, settings, pages);
        if (!chosen) return JobReport::ended(PrintOutcome::Cancelled);
        settings = *chosen;
        rememberProgramPrintSettings(settings);
        return sendPages(drawing, jobName, settings, parent);
    }
    // The toolkit's printing with its own dialog: it prints where the user chose, also into the
    // file its Print to File names (a dialog run on its own cannot hand that choice back).
    wxPrintDialogData data(settings);
    data.SetMinPage(1);
    data.SetMaxPage(std::max(1, pages));
    data.SetFromPage(1);
    data.SetToPage(std::max(1, pages));
    data.EnableSelection(false);
    data.EnablePrintToFile(false);
    PagedPrintout printout(borrowed(drawing), fromUtf8(jobName));
    wxPrinter printer(&data);
    // The toolkit writes a file chosen there itself, over the old one from its first byte: a
    // failure would leave it cut or empty. Such a job is taken from it before it prints, and the
    // file written here, replaced only once whole, with the pages chosen. On a printer, the job
    // is watched for in its queue from before it is sent; pages chosen that the job does not have
    // are said, and a choice of none of its pages is taken from the toolkit unprinted.
    std::optional<wxPrintData> intoFile;
    std::string onPrinter;
    std::shared_ptr<JobWatch> watch;
    PageChoice choice;
    JobReport pagesChosen = JobReport::printed();
    printout.takeOverWhen([&] {
        wxPrintDialogData& chosen = printer.GetPrintDialogData();
        choice = pageChoiceOf(chosen.GetPrintData());
        wxPrintData later = laterPrintsOf(chosen.GetPrintData(), chosen.GetPrintToFile());
        if (later.GetPrintMode() != wxPRINT_MODE_FILE) {
            onPrinter = chosenPrinter(chosen.GetPrintData());
            watch = std::make_shared<JobWatch>(onPrinter);
            return false;
        }
        if (!cancelToolkitJob(chosen.GetPrintData())) return false;
        intoFile = later;
        return true;
    });
    // A print service that does not answer (stopped since the dialog listed its printer) is said at
    // once: the toolkit would try to send the pages for half a minute and more, the program deaf to
    // clicks, and then tell less of why.
    std::string refused;
    printout.takeOverOnceLaidOut([&](int laidOut) {
        const wxPrintData& chosen = printer.GetPrintDialogData().GetPrintData();
        printEveryPageOf(chosen);
        notePages(pagesChosen, choice, laidOut);
        if (pagesChosen.outcome == PrintOutcome::NoPages) return cancelToolkitJob(chosen);
        if (onPrinter.empty()) return false;
        // Only a service that does not answer: a printer it has not yet (one the dialog found on
        // the network, made a queue as its job comes) or one refusing jobs is judged as it was sent.
        // One that did not answer the watch is not asked again: each question waits for it.
        const PrinterStatus status = watch && watch->unanswered() ? *watch->unanswered() : printerStatus(onPrinter);
        if (status.state != PrinterStatus::State::NoService) return false;
        refused = refusal(onPrinter, status);
        return cancelToolkitJob(chosen);
    });
    HeldLog held;
    const NamedJob named(jobName);
    const ToolkitWaitsBounded bounded;
    const bool sent = printer.Print(parent, &printout, true);
    // What the toolkit logs of a job taken from it (its cancel) is no failure of the user's print.
    if (intoFile) {
        held.drop();
        settings = *intoFile;
        rememberProgramPrintSettings(settings);
        return sendPages(drawing, jobName, settings, parent, choice);
    }
    // A job on a printer whose print service stopped answering as the toolkit sent it: the program
    // says why, not the toolkit's error of a connection cut.
    const bool unanswered = !sent && !onPrinter.empty() && bounded.unanswered();
    if (printout.takenOver() || unanswered) held.drop();
    else held.passOn();
    if (unanswered) {
        if (watch) watch->noAnswer(*bounded.unanswered());
        if (refused.empty()) refused = refusal(onPrinter, *bounded.unanswered());
    }
    const bool noPages = pagesChosen.outcome == PrintOutcome::NoPages;
    const bool refusedNow = (printout.takenOver() || unanswered) && !refused.empty();
    if (!sent && !noPages && !refusedNow && wxPrinter::GetLastError() == wxPRINTER_CANCELLED)
        return JobReport::ended(PrintOutcome::Cancelled);
    wxPrintDialogData& chosen = printer.GetPrintDialogData();
    settings = laterPrintsOf(chosen.GetPrintData(), chosen.GetPrintToFile());
    rememberProgramPrintSettings(settings);
    if (noPages) return pagesChosen;
    if (refusedNow) {
        JobReport r = JobReport::failedOnPrinter(refused);
        r.pages = pagesChosen.pages;
        return r;
    }
    const std::string where = onPrinter.empty() ? std::string("the printer") : "printer " + onPrinter;
    if (!sent || printout.printed() == 0) {
        JobReport r = JobReport::failedOnPrinter(held.errors.empty() ? std::string() : where + ": " + held.errors);
        r.pages = pagesChosen.pages;
        return r;
    }
    JobReport report = onPrinter.empty() ? JobReport::printed() : judgeSent(onPrinter, watch, jobName);
    report.pages = pagesChosen.pages;
    report.beyond = pagesChosen.beyond;
    report.pageCount = pagesChosen.pageCount;
    // Never "Printed" for a job some of whose chosen pages the toolkit did not print.
    if (const std::string left = undrawn(choice, pagesChosen.pageCount, printout.drawn());
        !left.empty() && (report.outcome == PrintOutcome::Printed || report.outcome == PrintOutcome::Sent)) {
        report.outcome = PrintOutcome::Failed;
        report.problem = where + " was not sent " + left;
        report.waiting.clear();
        report.unconfirmed.clear();
        report.watch.reset();
    }
    return report;
}

// The pages go onto the printer `settings` name, unasked: the print service is asked first, as the
// toolkit would wait for a printer it does not find, and afterwards what it did with the job.
JobReport printOnPrinter(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& settings,
                         wxWindow* parent) {
    const std::string name = settings.GetPrinterName().utf8_string();
    if (const std::string refused = refusal(name, printerStatus(name)); !refused.empty())
        return JobReport::failedOnPrinter(refused);
    auto watch = std::make_shared<JobWatch>(name);
    wxPrintDialogData data(settings);
    data.SetAllPages(true);
    PagedPrintout printout(borrowed(drawing), fromUtf8(jobName));
    wxPrinter device(&data);
    HeldLog held;
    bool sent = false;
    std::optional<PrinterStatus> unanswered;
    {
        const NamedJob named(jobName);
        const ToolkitWaitsBounded bounded;
        sent = device.Print(parent, &printout, false);
        unanswered = bounded.unanswered();
    }
    // A print service that stopped answering as the toolkit found the printer or sent the job: the
    // program says why, not the toolkit's error of a connection cut.
    if (!sent && unanswered) {
        held.drop();
        watch->noAnswer(*unanswered);
        return JobReport::failedOnPrinter(refusal(name, *unanswered));
    }
    held.passOn();
    if (!sent)
        return JobReport::failedOnPrinter(held.errors.empty() ? std::string() : "printer " + name + ": " + held.errors);
    return judgeSent(name, watch, jobName);
}

}  // namespace

PrintOutcome printJob(PagedDrawing& drawing, const std::string& jobName, wxPrintData& settings, bool ask,
                      wxWindow* parent, int pages) {
    // What is said of the print stands over the window whose Print it was, a modeless listing or
    // a print preview too.
    const MessagesOver over(parent);
    // The notice of an earlier print never stands for this one, whatever becomes of it.
    tellPrintNotice(printStartText(jobName, settings, ask));
    const JobReport report = printAsked(drawing, jobName, settings, ask, parent, pages);
    if (report.outcome == PrintOutcome::Cancelled) {
        tellPrintNotice("");
        return report.outcome;
    }
    tellJobEnd(report, jobName, settings, parent);
    return report.outcome;
}

namespace {

JobReport sendPages(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer, wxWindow* parent,
                    const PageChoice& choice) {
    // The pages chosen, in the order and the copies chosen, as a job of their own.
    ChosenPages chosen(drawing, choice);
    const bool asDrawn =
        choice.everyPage && choice.sheets == PageChoice::Sheets::All && choice.copies == 1 && !choice.reverse;
    PagedDrawing& pages = asDrawn ? drawing : chosen;
    const bool toFile = printer.GetPrintMode() == wxPRINT_MODE_FILE;
    JobReport report = JobReport::printed();
    if (!toFile) {
        report = printOnPrinter(pages, jobName, printer, parent);
    } else {
        const std::string path = printer.GetFilename().utf8_string();
        bool written = false;
        if (endsWith(printer.GetFilename(), ".svg"))
            written = writeSvg(pages, pageGeometryOf(printer), path, &report.fileFailure);
        else if (!endsWith(printer.GetFilename(), ".ps"))
            written = writePdf(pages, pageGeometryOf(printer), path, &report.fileFailure);
        else
            written = writePostScript(pages, jobName, printer, parent, &report.fileFailure);
        if (!written) report.outcome = PrintOutcome::Failed;
    }
    if (!asDrawn && chosen.pagesOfDrawing() >= 0) notePages(report, choice, chosen.pagesOfDrawing());
    return report;
}

// Writes the pages drawn through the toolkit's cairo renderer on a cairo stream surface (PDF,
// SVG) into `out`; throws what stopped it.
using StreamSurface = cairo_surface_t* (*)(cairo_write_func_t, void*, double, double);

struct CairoSink {
    platform::FileReplacement* out = nullptr;
    std::string error;   // the replacement's, when it refused a write
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<CairoSink*>(closure);
    try {
        sink->out->write({reinterpret_cast<const char*>(data), length});
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& e) {
        sink->error = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

void drawCairoFile(PagedDrawing& drawing, const PageGeometry& geometry, platform::FileReplacement& out,
                   StreamSurface create) {
    const double sx = 72.0 / std::max(1, geometry.dpiX), sy = 72.0 / std::max(1, geometry.dpiY);
    CairoSink sink{&out, {}};
    cairo_surface_t* surface = create(writeToSink, &sink, geometry.size.cx * sx, geometry.size.cy * sy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        throw std::runtime_error(why);
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, sx, sy);  // the drawing's units are the printer's pixels
    wxGraphicsRenderer* cairoRenderer = wxGraphicsRenderer::GetCairoRenderer();
    const platform::Rect page{0, 0, geometry.size.cx, geometry.size.cy};
    OnPrintableArea onArea(drawing);  // as on a printer's paper
    int pages = 0;
    if (cairoRenderer) {
        {
            wxGCDC dc(cairoRenderer->CreateContextFromNativeContext(cr));
            PdfCanvas measure(dc, page);
            pages = onArea.paginate(measure, geometry);
        }
        for (int p = 1; p <= pages; ++p) {
            cairo_save(cr);
            {
                wxGCDC dc(cairoRenderer->CreateContextFromNativeContext(cr));
                PdfCanvas canvas(dc, page);
                onArea.drawPage(canvas, p);
            }
            cairo_restore(cr);
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!sink.error.empty()) throw std::runtime_error(sink.error);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
    if (!cairoRenderer || pages <= 0) throw std::runtime_error("no page to print");
}

bool writeCairoFile(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path,
                    StreamSurface create, platform::SaveFailure* failure) {
    auto failed = platform::tryReplaceFile(
        path, [&](platform::FileReplacement& out) { drawCairoFile(drawing, geometry, out, create); });
    if (failed && failure) *failure = std::move(*failed);
    return !failed;
}

// What the toolkit's PostScript printer ends each page with, the last one at the end of the file.
constexpr std::string_view kPostScriptPageEnd = "showpage\n";

// Whether the printer's file holds `pages` whole pages: each ends with its mark, the last at its end.
bool wholePostScript(std::string_view file, int pages) {
    int ends = 0;
    for (std::size_t at = file.find(kPostScriptPageEnd); at != std::string_view::npos;
         at = file.find(kPostScriptPageEnd, at + kPostScriptPageEnd.size()))
        ++ends;
    return ends == pages && file.ends_with(kPostScriptPageEnd);
}

// Why a file ends short: a write at its end says what refuses it (a full disk, a size limit).
std::string whyCutShort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const bool refused = ::write(fd, "\n", 1) != 1;
    const std::string why = refused ? std::strerror(errno) : "the pages end before the end of the file";
    ::close(fd);
    return why;
}

}  // namespace

bool writePostScript(PagedDrawing& drawing, const std::string& jobName, const wxPrintData& printer, wxWindow* parent,
                     platform::SaveFailure* failure) {
    // The toolkit's PostScript printer writes its own file and says nothing of a write that failed:
    // it prints into a temporary file beside the target, taken only when it holds every page
    // whole, which then replaces the target as every file does.
    const std::string target = platform::toNativePath(printer.GetFilename().utf8_string());
    const auto fail = [&](bool notCreated, std::string detail) {
        if (failure) *failure = {notCreated, std::move(detail)};
        return false;
    };
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-ps" + std::to_string(n);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(true, target + ": " + std::strerror(errno));
    }
    if (fd < 0) return fail(true, target + ": no temporary file could be made beside it");
    ::close(fd);
    struct RemoveTemporary {
        const std::string& path;
        ~RemoveTemporary() { ::unlink(path.c_str()); }
    } removeTemporary{temp};

    wxPrintDialogData data(printer);
    data.GetPrintData().SetFilename(wxString::FromUTF8(temp));
    data.SetAllPages(true);
    // The printer prints the range asked for; the pages end where the printout has none, so the
    // range is open-ended.
    data.SetMinPage(1);
    data.SetMaxPage(kMaxPages);
    data.SetFromPage(1);
    data.SetToPage(kMaxPages);
    PagedPrintout printout(borrowed(drawing), fromUtf8(jobName));
    wxPostScriptPrinter device(&data);
    if (!device.Print(parent, &printout, false) || printout.printed() == 0)
        return fail(false, "Cannot write " + target + ": nothing was printed");
    std::string why;
    const auto printed = platform::MappedFile::open(temp, &why);
    if (!printed) return fail(false, "Cannot write " + target + ": " + why);
    const std::string_view pages(reinterpret_cast<const char*>(printed->bytes().data()), printed->size());
    if (!wholePostScript(pages, printout.printed()))
        return fail(false, "Cannot write " + target + ": " + whyCutShort(temp));
    auto failed = platform::tryReplaceFile(target, [&](platform::FileReplacement& out) { out.write(pages); });
    if (failed) return fail(failed->notCreated, std::move(failed->detail));
    return true;
}

bool writePdf(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path,
              platform::SaveFailure* failure) {
    return writeCairoFile(drawing, geometry, path, cairo_pdf_surface_create_for_stream, failure);
}

bool writeSvg(PagedDrawing& drawing, const PageGeometry& geometry, const std::string& path,
              platform::SaveFailure* failure) {
    return writeCairoFile(drawing, geometry, path, cairo_svg_surface_create_for_stream, failure);
}

namespace {

// The preview's own Print button prints as the program's prints do, through printJob: the job
// named, the print dialog asked, its end said.
class PagedPreview : public wxPrintPreview {
public:
    PagedPreview(std::shared_ptr<PagedDrawing> drawing, const std::string& title, wxPrintDialogData& data)
        : wxPrintPreview(new PagedPrintout(drawing, fromUtf8(title)), new PagedPrintout(drawing, fromUtf8(title)), &data),
          m_drawing(std::move(drawing)), m_title(title), m_settings(data.GetPrintData()) {}
    bool Print(bool interactive) override {
        const PrintOutcome outcome =
            printJob(*m_drawing, m_title, m_settings, interactive, GetFrame(), std::max(1, GetMaxPage()));
        return outcome == PrintOutcome::Printed || outcome == PrintOutcome::Sent;
    }

private:
    std::shared_ptr<PagedDrawing> m_drawing;
    std::string m_title;
    wxPrintData m_settings;
};

}  // namespace

wxFrame* showPrintPreview(wxWindow* parent, std::shared_ptr<PagedDrawing> drawing, const std::string& title,
                          const wxPrintData& settings) {
    wxPrintDialogData data(settings);
    auto* preview = new PagedPreview(drawing, title, data);
    if (!preview->IsOk()) {
        delete preview;
        return nullptr;
    }
    // As tall as a page allows, on a laptop's screen too, and over the window it previews.
    const wxRect work = workAreaOf(parent);
    auto* frame = new wxPreviewFrame(preview, parent, fromUtf8(title), wxDefaultPosition,
                                     wxSize(std::min(800, work.width), std::min(900, work.height)));
    frame->Initialize();
    placeOver(*frame, wxGetTopLevelParent(parent));
    frame->Show();
    return frame;
}

}  // namespace kestrum
