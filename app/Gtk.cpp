#include "app/Gtk.h"

#include <wx/app.h>
#include <wx/bitmap.h>

#include <algorithm>
#include <string_view>
#include <vector>

// Last: GDK's X11 header brings Xlib's macros (None, Status, Bool).
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace kestrum::gtk {

namespace {

GdkWindow* gdkWindowOf(GtkWidget* widget) { return widget ? gtk_widget_get_window(widget) : nullptr; }

// A picture on the clipboard: what GTK serves while the clipboard is ours.
struct ClipboardPicture {
    enum : guint { kSvg = 1, kImage = 2 };  // the targets' info
    std::string svg;
    GdkPixbuf* pixbuf = nullptr;  // ours

    ClipboardPicture(std::string svgText, GdkPixbuf* image) : svg(std::move(svgText)), pixbuf(image) {}
    ~ClipboardPicture() {
        if (pixbuf) g_object_unref(pixbuf);
    }
    ClipboardPicture(const ClipboardPicture&) = delete;
    ClipboardPicture& operator=(const ClipboardPicture&) = delete;

    static void serve(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
        const auto& picture = *static_cast<const ClipboardPicture*>(data);
        if (info == kSvg)
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                   reinterpret_cast<const guchar*>(picture.svg.data()),
                                   static_cast<gint>(picture.svg.size()));
        else if (info == kImage && picture.pixbuf)
            gtk_selection_data_set_pixbuf(selection, picture.pixbuf);
    }
    static void drop(GtkClipboard*, gpointer data) { delete static_cast<ClipboardPicture*>(data); }
};

// The compositor hears of the clipboard's new owner at once, not when the main loop next flushes:
// a paste right after the copy gets it.
void announceClipboard() { gdk_display_flush(gdk_display_get_default()); }

}  // namespace

bool onWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    return false;
#endif
}

void setClipboardText(const std::string& utf8) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.data(), static_cast<gint>(utf8.size()));
    announceClipboard();
}

void setClipboardPicture(const std::string& svg, const wxBitmap& bitmap) {
    // A copy of the pixels: the bitmap is the caller's and goes when the copy command ends.
    GdkPixbuf* pixels = bitmap.IsOk() ? bitmap.GetPixbuf() : nullptr;
    auto picture = std::make_unique<ClipboardPicture>(svg, pixels ? gdk_pixbuf_copy(pixels) : nullptr);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    if (!picture->svg.empty())
        gtk_target_list_add(list, gdk_atom_intern_static_string("image/svg+xml"), 0, ClipboardPicture::kSvg);
    if (picture->pixbuf) gtk_target_list_add_image_targets(list, ClipboardPicture::kImage, TRUE);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // Once set, the clipboard owns the picture and frees it through drop when it is taken.
    if (count > 0 && gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets,
                                                 static_cast<guint>(count), &ClipboardPicture::serve,
                                                 &ClipboardPicture::drop, picture.get()))
        picture.release();
    gtk_target_table_free(targets, count);
    announceClipboard();
}

bool visible(GtkWidget* widget) { return widget && gtk_widget_get_visible(widget); }

std::optional<std::string> chosenFile(GtkWidget* chooser) {
    if (!chooser || !GTK_IS_FILE_CHOOSER(chooser)) return std::nullopt;
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (!file) return std::nullopt;
    std::string bytes(file);
    g_free(file);
    return bytes;
}

bool isPlainWindow(GtkWidget* widget) { return widget && G_OBJECT_TYPE(widget) == GTK_TYPE_WINDOW; }

std::optional<wxRect> frameExtents(GtkWidget* widget) {
    GdkWindow* window = gdkWindowOf(widget);
    if (!window) return std::nullopt;
    GdkRectangle r{};
    gdk_window_get_frame_extents(window, &r);
    return wxRect(r.x, r.y, r.width, r.height);
}

bool windowManagerFrames() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"));
}

std::optional<ServerFrame> serverFrame(GtkWidget* widget) {
    GdkWindow* window = gdkWindowOf(widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(window, &frame);
    // (GDK asks the server for an X11 window's geometry.)
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_geometry(window, &x, &y, &width, &height);
    return ServerFrame{wxRect(frame.x, frame.y, frame.width, frame.height), wxSize(width, height)};
}

bool askFrame(GtkWidget* widget, const wxRect& wanted) {
    const std::optional<ServerFrame> now = serverFrame(widget);
    if (!now) return false;
    const int across = now->frame.width - now->client.x, down = now->frame.height - now->client.y;
    if (across < 0 || down < 0 || wanted.width <= across || wanted.height <= down) return false;
    // Straight to the X server: the manager puts the frame's corner where the window's gravity
    // (north-west, GTK's) says the client asks to stand.
    gdk_window_move_resize(gdkWindowOf(widget), wanted.x, wanted.y, wanted.width - across, wanted.height - down);
    return true;
}

std::optional<ScreenWindow> screenWindow(GtkWidget* widget) {
    GdkWindow* window = gdkWindowOf(widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
    GdkDisplay* gdisplay = gdk_window_get_display(window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdisplay);
    const Window xid = GDK_WINDOW_XID(window);
    ScreenWindow out;
    out.scale = std::max(gdk_window_get_scale_factor(window), 1);
    // A window destroyed meanwhile (by its manager, by the server) answers with an error, not a frame.
    gdk_x11_display_error_trap_push(gdisplay);
    XWindowAttributes client{};
    int x = 0, y = 0;
    Window child = 0;
    const bool read = XGetWindowAttributes(display, xid, &client) &&
                      XTranslateCoordinates(display, xid, client.root, 0, 0, &x, &y, &child);
    if (read) {
        out.frame.client = {x, y, x + client.width, y + client.height};
        // Mapped (its manager may map the frame round it a moment later: the frame stands all the same).
        out.mapped = client.map_state != IsUnmapped;
        // A window manager redirects the root window's children's requests to itself.
        XWindowAttributes root{};
        out.managed = XGetWindowAttributes(display, client.root, &root) && (root.all_event_masks & SubstructureRedirectMask);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool told = XGetWindowProperty(display, xid, gdk_x11_get_xatom_by_name_for_display(gdisplay, "_NET_FRAME_EXTENTS"), 0,
                                             4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
                          data && format == 32 && count == 4;
        if (told) {
            // Left, right, top, bottom, as 32-bit values Xlib hands over in longs.
            const long* extents = reinterpret_cast<const long*>(data);
            out.frame.left = static_cast<int>(extents[0]);
            out.frame.right = static_cast<int>(extents[1]);
            out.frame.top = static_cast<int>(extents[2]);
            out.frame.bottom = static_cast<int>(extents[3]);
        }
        if (data) XFree(data);
        // A manager that tells nothing frames the window in a window of its own under the root:
        // that window as it stands, its border outside it included, is the frame.
        Window top = xid;
        for (Window at = xid;;) {
            Window rootOf = 0, parent = 0;
            Window* children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display, at, &rootOf, &parent, &children, &n)) break;
            if (children) XFree(children);
            if (!parent || parent == rootOf) break;
            top = at = parent;
        }
        XWindowAttributes frame{};
        if (!told && top != xid && XGetWindowAttributes(display, top, &frame)) {
            const int right = frame.x + frame.width + 2 * frame.border_width;
            const int bottom = frame.y + frame.height + 2 * frame.border_width;
            out.frame.left = std::max(0, x - frame.x);
            out.frame.top = std::max(0, y - frame.y);
            out.frame.right = std::max(0, right - (x + client.width));
            out.frame.bottom = std::max(0, bottom - (y + client.height));
        }
    }
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
    if (!read) return std::nullopt;
    return out;
}

bool askClient(GtkWidget* widget, const wxRect& client) {
    GdkWindow* window = gdkWindowOf(widget);
    if (!window || !GDK_IS_X11_WINDOW(window) || client.width < 1 || client.height < 1) return false;
    gdk_window_move_resize(window, client.x, client.y, client.width, client.height);
    // The toolkit asks for a size of its own reckoning at its next layout (one it took before the
    // manager told the borders, say), which may come after this: it asks for this one instead.
    if (GTK_IS_WINDOW(widget)) gtk_window_resize(GTK_WINDOW(widget), client.width, client.height);
    return true;
}

bool windowManagerMaximizes() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return true;  // a compositor maximises
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

namespace {

struct WindowNews {
    std::function<void()> call;
    static gboolean heard(GtkWidget*, GdkEvent*, gpointer news) {
        static_cast<WindowNews*>(news)->call();
        return FALSE;  // the toolkit's own handling goes on
    }
    static void drop(gpointer news, GClosure*) { delete static_cast<WindowNews*>(news); }
};

}  // namespace

void onWindowNews(GtkWidget* widget, std::function<void()> news) {
    if (!widget || !news) return;
    // Before the window's own handler, which ends the signal's emission.
    for (const char* signal : {"configure-event", "window-state-event", "map-event"})
        g_signal_connect_data(widget, signal, G_CALLBACK(&WindowNews::heard), new WindowNews{news}, &WindowNews::drop,
                              GConnectFlags(0));
}

std::optional<wxSize> windowSize(GtkWidget* widget) {
    GdkWindow* window = gdkWindowOf(widget);
    if (!window) return std::nullopt;
    return wxSize(gdk_window_get_width(window), gdk_window_get_height(window));
}

std::optional<wxSize> contentSize(GtkWidget* widget) {
    GtkWidget* contents = widget && GTK_IS_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (!contents || !gtk_widget_get_realized(contents)) return std::nullopt;
    GtkAllocation a{};
    gtk_widget_get_allocation(contents, &a);
    // GTK gives 1 x 1 until it has laid the window out.
    if (a.width <= 1 || a.height <= 1) return std::nullopt;
    return wxSize(a.width, a.height);
}

int naturalHeight(GtkWidget* widget) {
    int least = 0, natural = 0;
    if (widget) gtk_widget_get_preferred_height(widget, &least, &natural);
    return std::max(least, natural);
}

wxSize textFrame(GtkWidget* widget) {
    if (!widget) return {};
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder padding{}, border{};
    gtk_style_context_get_padding(style, state, &padding);
    gtk_style_context_get_border(style, state, &border);
    return {padding.left + padding.right + border.left + border.right,
            padding.top + padding.bottom + border.top + border.bottom};
}

void keepScrollBarsShown(GtkWidget* widget) {
    if (!widget) return;
    if (GTK_IS_SCROLLED_WINDOW(widget)) gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { keepScrollBarsShown(child); }, nullptr);
}

void frameColourSwatches() {
    static bool framed = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (framed || !screen) return;
    framed = true;
    // The theme frames a swatch in a shade near its buttons' own: on a dark theme a black swatch
    // (on a light one a white) showed as an empty button. The frame takes the theme's text colour,
    // which reads on its buttons, in every state (pointer over it, its window in the background).
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "button.color colorswatch overlay { border: 1px solid @theme_fg_color; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);  // the screen keeps it
}

std::uint64_t x11WindowId(GtkWidget* widget) {
    GdkWindow* window = gdkWindowOf(widget);
    return window && GDK_IS_X11_WINDOW(window) ? gdk_x11_window_get_xid(window) : 0;
}

int mainLoopDepth() { return g_main_depth(); }

void runSoon(std::function<void()> work) {
    using Work = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            try {
                (*static_cast<Work*>(data))();
            } catch (...) {
                // Said as a failure in any event handler is; nothing is thrown through GLib's C.
                if (wxTheApp) wxTheApp->OnExceptionInMainLoop();
            }
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

wxRect toolbarItemRect(GtkToolbar* toolbar, int position) {
    GtkToolItem* item = toolbar ? gtk_toolbar_get_nth_item(toolbar, position) : nullptr;
    if (!item) return {};
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(item), &a);
    // GTK gives an item 1 x 1 until it has laid the toolbar out.
    if (a.width <= 1 || a.height <= 1) return {};
    return {a.x, a.y, a.width, a.height};
}

std::vector<GtkWidget*> toplevels() {
    // The list is GTK's, the windows are not ours to release.
    std::vector<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
    g_list_free(all);
    return out;
}

std::vector<GtkWidget*> popupMenus() {
    // A popup menu is the child of a top-level window of its own.
    std::vector<GtkWidget*> menus;
    for (GtkWidget* w : toplevels()) {
        GtkWidget* child = gtk_widget_get_visible(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        if (child && GTK_IS_MENU(child) && gtk_widget_get_visible(child)) menus.push_back(child);
    }
    return menus;
}

GtkWidget* innermostModalDialog() {
    std::vector<GtkWindow*> modal;
    for (GtkWidget* w : toplevels())
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && gtk_window_get_modal(GTK_WINDOW(w)))
            modal.push_back(GTK_WINDOW(w));
    for (GtkWindow* d : modal)
        if (std::none_of(modal.begin(), modal.end(),
                         [d](GtkWindow* other) { return gtk_window_get_transient_for(other) == d; }))
            return GTK_WIDGET(d);
    return nullptr;
}

void closeDialog(GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); }

bool closePopupMenus() {
    const std::vector<GtkWidget*> menus = popupMenus();
    for (GtkWidget* menu : menus) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    return !menus.empty();
}

std::optional<std::string> printSetting(GtkPrintSettings* settings, const char* key) {
    const char* value = settings ? gtk_print_settings_get(settings, key) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string filePrinterName() { return g_dgettext("gtk30", "Print to File"); }

void cancelPrintOperation(GtkPrintOperation* job) {
    if (job) gtk_print_operation_cancel(job);
}

void nameJob(GtkPrintOperation* job, const std::string& name) {
    if (job && !name.empty()) gtk_print_operation_set_job_name(job, name.c_str());
}

PageSettings pageSettings(GtkPrintSettings* settings) {
    PageSettings chosen;
    if (!settings) return chosen;
    if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
        gint n = 0;
        GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &n);
        chosen.ranges.emplace();
        for (gint i = 0; i < n; ++i) chosen.ranges->emplace_back(ranges[i].start, ranges[i].end);
        g_free(ranges);
    }
    chosen.oddSheets = gtk_print_settings_get_page_set(settings) == GTK_PAGE_SET_ODD;
    chosen.evenSheets = gtk_print_settings_get_page_set(settings) == GTK_PAGE_SET_EVEN;
    chosen.copies = gtk_print_settings_get_n_copies(settings);
    chosen.collate = gtk_print_settings_get_collate(settings);
    chosen.reverse = gtk_print_settings_get_reverse(settings);
    return chosen;
}

void chooseEveryPage(GtkPrintOperation* job) {
    GtkPrintSettings* settings = job ? gtk_print_operation_get_print_settings(job) : nullptr;
    if (!settings) return;
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
    gtk_print_settings_set_page_ranges(settings, nullptr, 0);
}

namespace {

// GTK asks for a tab of the program's own as it builds its print dialog, which by then lists
// among the windows, not yet shown: its preview is taken away there.
GObject* withoutPreview(GtkPrintOperation*, gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_PRINT_UNIX_DIALOG(w->data) || gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        auto* dialog = GTK_PRINT_UNIX_DIALOG(w->data);
        const auto caps = gtk_print_unix_dialog_get_manual_capabilities(dialog);
        gtk_print_unix_dialog_set_manual_capabilities(dialog,
                                                      static_cast<GtkPrintCapabilities>(caps & ~GTK_PRINT_CAPABILITY_PREVIEW));
    }
    g_list_free(windows);
    return nullptr;
}

}  // namespace

void offerNoPreview(GtkPrintOperation* job) {
    if (job) g_signal_connect(job, "create-custom-widget", G_CALLBACK(withoutPreview), nullptr);
}

struct MessageBoxWidth::Hook {
    Hook(std::string wantedCaption, int wantedWidth, int widest)
        : caption(std::move(wantedCaption)), width(wantedWidth), most(widest) {}

    std::string caption;
    int width, most;
    guint signal = 0;
    gulong id = 0;
    bool done = false;

    // The box's natural width as its text now lays out.
    static int naturalWidth(GtkWidget* box) {
        int least = 0, natural = 0;
        gtk_widget_get_preferred_width(box, &least, &natural);
        return std::max(least, natural);
    }

    // Its text wrapped within `most` where it would make the box wider: a word longer than a line
    // (a path) is cut between characters, and the lines of GTK's 60 characters, should they be wider
    // (a large font on a small screen), are made shorter.
    void wrap(GtkMessageDialog* box) const {
        if (naturalWidth(GTK_WIDGET(box)) <= most) return;
        std::vector<GtkLabel*> labels;
        GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)));
        for (GList* c = children; c; c = c->next)
            if (GTK_IS_LABEL(c->data)) labels.push_back(GTK_LABEL(c->data));
        g_list_free(children);
        for (GtkLabel* label : labels) {
            gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
            // Pango marks a word cut between characters with a hyphen, which a path read or
            // copied off the box would seem to hold.
            PangoAttrList* attrs = gtk_label_get_attributes(label) ? pango_attr_list_copy(gtk_label_get_attributes(label))
                                                                   : pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
            gtk_label_set_attributes(label, attrs);
            pango_attr_list_unref(attrs);
            // The label lays its text out again only when its wrapping is switched.
            gtk_label_set_line_wrap(label, FALSE);
            gtk_label_set_line_wrap(label, TRUE);
        }
        for (int chars = 60; chars > 10 && naturalWidth(GTK_WIDGET(box)) > most;) {
            chars -= 5;
            for (GtkLabel* label : labels) gtk_label_set_max_width_chars(label, chars);
        }
    }

    // Called for every widget realised while the hook is there; keeps the hook.
    static gboolean realized(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        auto& hook = *static_cast<Hook*>(data);
        GObject* object = count > 0 ? G_OBJECT(g_value_get_object(values)) : nullptr;
        if (!object || hook.done || G_OBJECT_TYPE(object) != GTK_TYPE_MESSAGE_DIALOG) return TRUE;
        const char* title = gtk_window_get_title(GTK_WINDOW(object));
        if (hook.caption != (title ? title : "")) return TRUE;
        hook.done = true;
        GtkWidget* box = GTK_WIDGET(object);
        hook.wrap(GTK_MESSAGE_DIALOG(object));
        int width = -1, height = -1;
        gtk_widget_get_size_request(box, &width, &height);
        if (width < hook.width) gtk_widget_set_size_request(box, std::min(hook.width, hook.most), height);
        return TRUE;
    }
};

MessageBoxWidth::MessageBoxWidth(std::string caption, int width, int most)
    : m_hook(std::make_unique<Hook>(std::move(caption), width, most)) {
    m_hook->signal = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    if (m_hook->signal != 0)
        m_hook->id = g_signal_add_emission_hook(m_hook->signal, 0, &Hook::realized, m_hook.get(), nullptr);
}

MessageBoxWidth::~MessageBoxWidth() {
    if (m_hook->id != 0) g_signal_remove_emission_hook(m_hook->signal, m_hook->id);
}

}  // namespace kestrum::gtk
