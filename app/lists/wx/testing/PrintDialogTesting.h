#pragma once
// The toolkit's own print dialog (GTK's), answered as a user would: the settings it opens with
// name its "Print to File" printer and a file, and its Print button is clicked once the dialog is
// shown and ready. The tests then read the file back.
#include "app/Gtk.h"
#include "app/lists/wx/PageService.h"
#include "app/tests/GtkDialogs.h"
#include "app/tests/WindowTestSupport.h"

#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrum_test {

/// Print settings as the print dialog would open with them after a user chose "Print to File"
/// into `path` (format "pdf", "ps" or "svg"; a relative path is taken from the current folder).
inline wxPrintData printToFileSettings(const std::string& path, const std::string& format = "pdf") {
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetPrinterName(wxString::FromUTF8(kestrum::gtk::filePrinterName()));
    data.ConvertToNative();
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    if (native && native->GetPrintConfig()) {
        setPrintSetting(native->GetPrintConfig(), "printer", kestrum::gtk::filePrinterName());
        // An address of the absolute path, its special characters escaped.
        const wxFileName absolute(wxString::FromUTF8(std::filesystem::absolute(path).string()));
        setPrintSetting(native->GetPrintConfig(), "output-uri", wxFileSystem::FileNameToURL(absolute).utf8_string());
        setPrintSetting(native->GetPrintConfig(), "output-file-format", format);
    }
    return data;
}

/// The program's print settings while it lives, `settings` to begin with; when it goes, those it
/// was given to restore (none unless given), also when an assertion ends the test early.
class ScopedPrintSettings {
public:
    explicit ScopedPrintSettings(wxPrintData settings = {}, wxPrintData* restore = nullptr)
        : m_settings(std::move(settings)), m_restore(restore) {
        kestrum::setProgramPrintSettings(&m_settings);
    }
    ~ScopedPrintSettings() { kestrum::setProgramPrintSettings(m_restore); }
    ScopedPrintSettings(const ScopedPrintSettings&) = delete;
    ScopedPrintSettings& operator=(const ScopedPrintSettings&) = delete;

    /// The settings as a print dialog leaves them after printing into the file `path`: Quick Print
    /// prints there without asking.
    void printIntoFile(const std::string& path) {
        wxPrintData chosen = kestrum::programPrintSettings();
        chosen.SetPrintMode(wxPRINT_MODE_FILE);
        chosen.SetFilename(wxString::FromUTF8(path));
        kestrum::rememberProgramPrintSettings(chosen);
    }

private:
    wxPrintData m_settings;
    wxPrintData* m_restore;
};

/// Answers every print dialog shown while it lives: waits until the dialog is on the screen with a
/// printer selected (`printer` when given: the dialog selects the printer its settings name once
/// its print service has listed it), chooses the `pages` and `copies` asked for, saves a
/// screenshot of it as screenshots/<shot>.png, and clicks its Print button (or Cancel). It notes
/// the printer and file the dialog showed, and whether it offered a preview of its own. A dialog
/// it cannot answer so within the test's wait fails the test, saying what it lacked, and is
/// cancelled: the toolkit's dialog would wait for ever, and the test with it.
class PrintDialogAnswerer : public wxTimer {
public:
    explicit PrintDialogAnswerer(std::string shot, bool cancel = false, std::string printer = {})
        : m_shot(std::move(shot)), m_cancel(cancel), m_wanted(std::move(printer)) {
        Start(50);
    }
    ~PrintDialogAnswerer() override { Stop(); }

    std::string pages;     // typed into its "Pages:" when not empty ("2-3")
    int copies = 1;        // its copies, when more than one, collated or not
    bool collate = false;
    int sheets = 0;        // its "Only print:": 0 all sheets, 1 even, 2 odd
    std::function<void()> beforePrint;   // run just before its Print button is clicked

    int answered = 0;
    std::string printer;   // the printer selected when it was answered
    std::string file;      // its "output-uri"
    bool previewOffered = false;

    void Notify() override {
        const GtkDialogs gtk;
        GtkWidget* dialog = gtk.shown("GtkPrintUnixDialog");
        if (!dialog) {
            m_ready = 0;
            m_shownSince.reset();
            return;
        }
        if (!m_shownSince) m_shownSince = std::chrono::steady_clock::now();
        constexpr int kGtkResponseOk = -5, kGtkResponseCancel = -6;
        GtkWidget* button = gtk.pressableButton(dialog, m_cancel ? kGtkResponseCancel : kGtkResponseOk);
        const std::optional<std::string> chosen = gtk.selectedPrinter(dialog);
        if (!button || (!m_cancel && !chosen)) {
            giveUpAfterAWait(gtk, dialog, !button ? "its button to press was never pressable" : "it selected no printer");
            return;
        }
        if (!m_wanted.empty() && chosen != m_wanted) {
            giveUpAfterAWait(gtk, dialog, "it selected printer " + chosen.value_or("") + ", never " + m_wanted);
            return;
        }
        // A few ticks more, so that the screenshot shows the dialog painted with the choices made.
        if (++m_ready == 1) {
            if (!pages.empty()) gtk.choosePages(dialog, pages.c_str());
            if (copies > 1) gtk.chooseCopies(dialog, copies, collate);
            if (sheets != 0) gtk.chooseSheets(dialog, sheets);
        }
        if (m_ready < 6) return;
        m_ready = 0;
        previewOffered = gtk.offersPreview(dialog);
        printer = chosen.value_or("");
        file = gtk.printSettingIn(dialog, "output-uri");
        if (const wxRect r = gtk.screenRectOf(dialog); !r.IsEmpty()) screenshotOfScreen(r, m_shot);
        ++answered;
        if (beforePrint && !m_cancel) beforePrint();
        gtk.click(button);
    }

private:
    // Cancels a dialog shown for the test's whole wait that could not be answered, for `why`.
    void giveUpAfterAWait(const GtkDialogs& gtk, GtkWidget* dialog, const std::string& why) {
        if (std::chrono::steady_clock::now() - *m_shownSince < std::chrono::milliseconds(kWaitMs)) return;
        ADD_FAILURE() << "the print dialog (for " << m_shot << ") stood " << kWaitMs / 1000
                      << " s without being ready to answer: " << why << "; it is cancelled";
        m_shownSince.reset();
        constexpr int kGtkResponseCancel = -6;
        gtk.respond(dialog, kGtkResponseCancel);
    }

    // The dialog asks before it prints over an existing file, from within its Print button's
    // click: a timer of its own answers "Replace", as this one's does not run again inside it.
    class ReplaceAnswerer : public wxTimer {
    public:
        ReplaceAnswerer() { Start(50); }
        ~ReplaceAnswerer() override { Stop(); }
        void Notify() override {
            const GtkDialogs gtk;
            GtkWidget* question = gtk.shown("GtkMessageDialog");
            constexpr int kGtkResponseAccept = -3;
            if (GtkWidget* replace = question ? gtk.pressableButton(question, kGtkResponseAccept) : nullptr)
                gtk.click(replace);
        }
    };

    std::string m_shot;
    bool m_cancel;
    std::string m_wanted;
    int m_ready = 0;
    std::optional<std::chrono::steady_clock::time_point> m_shownSince;   // the dialog on the screen
    ReplaceAnswerer m_replace;
};

}  // namespace kestrum_test
