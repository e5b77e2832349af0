#pragma once
// The toolkit's own print dialog (GTK's), answered as a user would: the settings it opens with
// name its "Print to File" printer and a file, and its Print button is clicked once the dialog is
// shown and ready. The tests then read the file back. GTK is the toolkit's, already loaded; its
// functions are looked up at run time, as the tests need its headers for nothing else.
#include "app/lists/wx/PageService.h"
#include "app/tests/WindowTestSupport.h"

#include <dlfcn.h>
#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>
#include <wx/timer.h>

#include <filesystem>
#include <string>

namespace kestrum_test {

namespace gtkprint {

template <class Fn>
Fn look(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

struct GList {
    void* data;
    GList* next;
    GList* prev;
};

/// GTK's name of its file printer, in the desktop's language.
inline std::string filePrinterName() {
    static const auto translate = look<const char* (*)(const char*, const char*)>("g_dgettext");
    return translate ? translate("gtk30", "Print to File") : "Print to File";
}

/// The shown toplevel window of a GTK type ("GtkPrintUnixDialog"); nullptr when there is none.
inline void* shownWindow(const char* type) {
    static const auto toplevels = look<GList* (*)()>("gtk_window_list_toplevels");
    static const auto freeList = look<void (*)(GList*)>("g_list_free");
    static const auto typeName = look<const char* (*)(void*)>("g_type_name_from_instance");
    static const auto visible = look<int (*)(void*)>("gtk_widget_get_visible");
    if (!toplevels || !freeList || !typeName || !visible) return nullptr;
    void* shown = nullptr;
    GList* all = toplevels();
    for (GList* i = all; i; i = i->next)
        if (std::string(typeName(i->data)) == type && visible(i->data)) shown = i->data;
    freeList(all);
    return shown;
}

}  // namespace gtkprint

/// Print settings as the print dialog would open with them after a user chose "Print to File"
/// into `path` (format "pdf", "ps" or "svg"; a relative path is taken from the current folder).
inline wxPrintData printToFileSettings(const std::string& path, const std::string& format = "pdf") {
    static const auto set = gtkprint::look<void (*)(void*, const char*, const char*)>("gtk_print_settings_set");
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    data.SetPrinterName(wxString::FromUTF8(gtkprint::filePrinterName()));
    data.ConvertToNative();
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    if (set && native && native->GetPrintConfig()) {
        set(native->GetPrintConfig(), "printer", gtkprint::filePrinterName().c_str());
        // An address of the absolute path, its special characters escaped.
        const wxFileName absolute(wxString::FromUTF8(std::filesystem::absolute(path).string()));
        set(native->GetPrintConfig(), "output-uri", wxFileSystem::FileNameToURL(absolute).utf8_string().c_str());
        set(native->GetPrintConfig(), "output-file-format", format.c_str());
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
/// printer selected, saves a screenshot of it as screenshots/<shot>.png, and clicks its Print
/// button (or Cancel). It notes the printer and file the dialog showed.
class PrintDialogAnswerer : public wxTimer {
public:
    explicit PrintDialogAnswerer(std::string shot, bool cancel = false) : m_shot(std::move(shot)), m_cancel(cancel) {
        Start(50);
    }
    ~PrintDialogAnswerer() override { Stop(); }

    int answered = 0;
    std::string printer;   // the printer selected when it was answered
    std::string file;      // its "output-uri"

    void Notify() override {
        using namespace gtkprint;
        static const auto selected = look<void* (*)(void*)>("gtk_print_unix_dialog_get_selected_printer");
        static const auto printerName = look<const char* (*)(void*)>("gtk_printer_get_name");
        static const auto settingsOf = look<void* (*)(void*)>("gtk_print_unix_dialog_get_settings");
        static const auto setting = look<const char* (*)(void*, const char*)>("gtk_print_settings_get");
        static const auto unref = look<void (*)(void*)>("g_object_unref");
        static const auto buttonFor = look<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
        static const auto sensitive = look<int (*)(void*)>("gtk_widget_is_sensitive");
        static const auto click = look<void (*)(void*)>("gtk_button_clicked");
        static const auto gdkWindow = look<void* (*)(void*)>("gtk_widget_get_window");
        static const auto origin = look<int (*)(void*, int*, int*)>("gdk_window_get_origin");
        static const auto width = look<int (*)(void*)>("gdk_window_get_width");
        static const auto height = look<int (*)(void*)>("gdk_window_get_height");
        if (!click || !buttonFor || !selected) return;
        void* dialog = shownWindow("GtkPrintUnixDialog");
        if (!dialog) {
            m_ready = 0;
            return;
        }
        constexpr int kGtkResponseOk = -5, kGtkResponseCancel = -6;
        void* button = buttonFor(dialog, m_cancel ? kGtkResponseCancel : kGtkResponseOk);
        void* chosen = selected(dialog);
        if (!button || !sensitive(button) || (!m_cancel && !chosen)) return;
        // A few ticks more, so that the screenshot shows the dialog painted.
        if (++m_ready < 6) return;
        m_ready = 0;
        printer = chosen ? printerName(chosen) : "";
        if (void* s = settingsOf(dialog)) {
            const char* uri = setting(s, "output-uri");
            file = uri ? uri : "";
            unref(s);
        }
        if (void* w = gdkWindow(dialog)) {
            int x = 0, y = 0;
            origin(w, &x, &y);
            screenshotOfScreen(wxRect(x, y, width(w), height(w)), m_shot);
        }
        ++answered;
        click(button);
    }

private:
    // The dialog asks before it prints over an existing file, from within its Print button's
    // click: a timer of its own answers "Replace", as this one's does not run again inside it.
    class ReplaceAnswerer : public wxTimer {
    public:
        ReplaceAnswerer() { Start(50); }
        ~ReplaceAnswerer() override { Stop(); }
        void Notify() override {
            using namespace gtkprint;
            static const auto buttonFor = look<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
            static const auto click = look<void (*)(void*)>("gtk_button_clicked");
            if (!buttonFor || !click) return;
            void* question = shownWindow("GtkMessageDialog");
            constexpr int kGtkResponseAccept = -3;
            if (void* replace = question ? buttonFor(question, kGtkResponseAccept) : nullptr) click(replace);
        }
    };

    std::string m_shot;
    bool m_cancel;
    int m_ready = 0;
    ReplaceAnswerer m_replace;
};

}  // namespace kestrum_test
