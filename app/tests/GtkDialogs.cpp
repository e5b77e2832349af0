/*
 * Finds GTK's toplevel windows by type name, visibility or modality, then reads or drives them
 * through GTK's public calls, with a search by type or template name for inner parts that have no
 * getter. GtkDialogs holds no state: a test gets a widget from one call, such as shown or
 * nameEntry, and passes it to the next. The free functions below it wait for GTK signals through
 * heap-held callbacks, or speak to the X server over GDK's own connection. GtkWarnings keeps a log
 * handler for its lifetime, and DesktopRecentFiles turns paths into file URIs before asking GTK's
 * shared list.
 */
#include "app/tests/GtkDialogs.h"

#include "app/Gtk.h"

#include <cstddef>

// Last: GDK's X11 header brings Xlib's macros (None, Status, Bool).
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gdk/gdkx.h>

namespace kestrum_test {

namespace {

// Takes ownership of `text`, so it is only for strings GLib or GTK hands over to the caller; one
// that a widget keeps, as in titleOf, would be freed twice. Null becomes "", and g_free accepts
// it.
std::string taken(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The file chooser's name entry: a widget of GTK's own type, found among the chooser's children.
void findNameEntry(GtkWidget* widget, gpointer found) {
    // `found` points to the caller's result, which must start as null: once it is set, the
    // remaining calls of the walk return at once, so the first match wins.
    auto& entry = *static_cast<GtkWidget**>(found);
    if (entry) return;
    // The type is matched by name because GTK's public headers don't declare it. The walk uses
    // gtk_container_forall since it also visits a container's internal children, which
    // gtk_container_foreach leaves out.
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "GtkFileChooserEntry") entry = widget;
    else if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), &findNameEntry, found);
}

// Has the signature of GLib's log handlers; `seen` is the vector GtkWarnings registers with it. A
// null message is stored as "", so the entry still counts.
void recordWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer seen) {
    static_cast<std::vector<std::string>*>(seen)->push_back(message ? message : "");
}

// A file's address as the recent-files list keeps it; "" when the path has none.
std::string uriOf(const std::string& path) { return taken(g_filename_to_uri(path.c_str(), nullptr, nullptr)); }

}  // namespace

GtkWidget* GtkDialogs::shown(std::string_view type) const {
    GtkWidget* found = nullptr;
    // The loop doesn't stop at a match: with two visible windows of the type, the later one in the
    // list is returned.
    for (GtkWidget* w : kestrum::gtk::toplevels())
        if (G_OBJECT_TYPE_NAME(w) == type && gtk_widget_get_visible(w)) found = w;
    return found;
}

// Emits the dialog's response directly, without going through a button, so it doesn't matter
// whether the button is sensitive. Use pressableButton and click where that matters.
void GtkDialogs::respond(GtkWidget* dialog, int response) const { gtk_dialog_response(GTK_DIALOG(dialog), response); }

std::string GtkDialogs::titleOf(GtkWidget* window) const {
    // The title still belongs to the window, so it is copied and not freed; a window without one
    // gives "".
    const char* title = gtk_window_get_title(GTK_WINDOW(window));
    return title ? title : "";
}

GtkWidget* GtkDialogs::ownerOf(GtkWidget* window) const {
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(window));
    return owner ? GTK_WIDGET(owner) : nullptr;
}

int GtkDialogs::widthOf(GtkWidget* widget) const { return gtk_widget_get_allocated_width(widget); }

std::string GtkDialogs::textOf(GtkWidget* message) const {
    char* text = nullptr;
    // g_object_get returns a fresh copy of a string property, which is why taken frees it.
    g_object_get(G_OBJECT(message), "text", &text, nullptr);
    return taken(text);
}

int GtkDialogs::messageTypeOf(GtkWidget* message) const {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(G_OBJECT(message), "message-type", &type, nullptr);
    return type;
}

std::string GtkDialogs::nameIn(GtkWidget* chooser) const {
    return taken(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser)));
}

void GtkDialogs::setName(GtkWidget* chooser, const char* name) const {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
}

void GtkDialogs::setFolder(GtkWidget* chooser, const char* folder) const {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
}

std::string GtkDialogs::folderIn(GtkWidget* chooser) const {
    return taken(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
}

std::string GtkDialogs::fileIn(GtkWidget* chooser) const {
    return taken(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
}

int GtkDialogs::filterIndex(GtkWidget* chooser) const {
    GtkFileFilter* shown = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    // The caller owns the list's nodes but not the filters in them, so g_slist_free releases just
    // the nodes. With no filter chosen `shown` is null, matches nothing, and `at` stays -1.
    GSList* all = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    int index = 0, at = -1;
    for (GSList* i = all; i; i = i->next, ++index)
        if (i->data == shown) at = index;
    g_slist_free(all);
    return at;
}

void GtkDialogs::pickFilter(GtkWidget* chooser, int index) const {
    GSList* all = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    // `index` counts down to 0 at the wanted filter and goes negative after it, so one filter at
    // most is set: 2 is tested as 2, 1, 0 and picks the third. A negative index or one past the
    // end changes nothing.
    for (GSList* i = all; i; i = i->next)
        if (index-- == 0) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), GTK_FILE_FILTER(i->data));
    g_slist_free(all);
}

GtkWidget* GtkDialogs::nameEntry(GtkWidget* chooser) const {
    GtkWidget* entry = nullptr;
    findNameEntry(chooser, &entry);
    return entry;
}

std::pair<int, int> GtkDialogs::selection(GtkWidget* entry) const {
    int from = 0, to = 0;
    // Without a selection both ends are set to the cursor, so a cursor after the fourth character
    // gives {4, 4}.
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &from, &to))
        from = to = gtk_editable_get_position(GTK_EDITABLE(entry));
    return {from, to};
}

void GtkDialogs::typeInto(GtkWidget* entry, const char* text) const {
    // The selection goes first because deleting it can move the cursor; the position read next is
    // the one that holds for the insertion. The length -1 means `text` is null-terminated.
    gtk_editable_delete_selection(GTK_EDITABLE(entry));
    int at = gtk_editable_get_position(GTK_EDITABLE(entry));
    gtk_editable_insert_text(GTK_EDITABLE(entry), text, -1, &at);
}

GtkWidget* GtkDialogs::pressableButton(GtkWidget* dialog, int response) const {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // gtk_widget_is_sensitive also takes the parents into account, so a button inside a disabled
    // container counts as not pressable.
    return button && gtk_widget_is_sensitive(button) ? button : nullptr;
}

void GtkDialogs::click(GtkWidget* button) const { gtk_button_clicked(GTK_BUTTON(button)); }

std::optional<std::string> GtkDialogs::selectedPrinter(GtkWidget* printDialog) const {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(printDialog));
    if (!printer) return std::nullopt;
    return std::string(gtk_printer_get_name(printer));
}

std::string GtkDialogs::printSettingIn(GtkWidget* printDialog, const char* key) const {
    // A copy of the dialog's settings, ours to release.
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(printDialog));
    if (!settings) return {};
    const char* value = gtk_print_settings_get(settings, key);
    // `value` belongs to `settings`, so it must be copied before the unref below can free it.
    std::string out = value ? value : "";
    g_object_unref(settings);
    return out;
}

namespace {

// A part of GTK's print dialog by its name in the dialog's template ("page_range_entry").
GtkWidget* printDialogPart(GtkWidget* printDialog, const char* name) {
    // The type argument names the class whose template defines the part, which need not be the
    // dialog's own class if that is derived from it.
    return GTK_WIDGET(gtk_widget_get_template_child(printDialog, GTK_TYPE_PRINT_UNIX_DIALOG, name));
}

}  // namespace

void GtkDialogs::choosePages(GtkWidget* printDialog, const char* ranges) const {
    gtk_button_clicked(GTK_BUTTON(printDialogPart(printDialog, "page_range_radio")));
    GtkWidget* entry = printDialogPart(printDialog, "page_range_entry");
    // Selects the whole entry, as -1 stands for the end of the text, so that typeInto replaces
    // what is there: "1-4" followed by "2-3" leaves "2-3", not both.
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    typeInto(entry, ranges);
}

void GtkDialogs::chooseCopies(GtkWidget* printDialog, int copies, bool collate) const {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(printDialogPart(printDialog, "copies_spin")), copies);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(printDialogPart(printDialog, "collate_check")), collate);
}

void GtkDialogs::chooseSheets(GtkWidget* printDialog, int sheets) const {
    gtk_combo_box_set_active(GTK_COMBO_BOX(printDialogPart(printDialog, "page_set_combo")), sheets);
}

bool GtkDialogs::offersPreview(GtkWidget* printDialog) const {
    // GTK's print dialog gives its preview button the apply response, so the button is found by
    // that id.
    GtkWidget* preview = gtk_dialog_get_widget_for_response(GTK_DIALOG(printDialog), GTK_RESPONSE_APPLY);
    return preview && gtk_widget_get_visible(preview);
}

wxRect GtkDialogs::screenRectOf(GtkWidget* window) const {
    GdkWindow* gdk = gtk_widget_get_window(window);
    // A widget has no GDK window until it is realized; the result is then an empty rectangle.
    if (!gdk) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return {x, y, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
}

std::vector<GtkWidget*> GtkDialogs::shownModals() const {
    std::vector<GtkWidget*> found;
    for (GtkWidget* w : kestrum::gtk::toplevels())
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && gtk_window_get_modal(GTK_WINDOW(w))) found.push_back(w);
    return found;
}

std::string GtkDialogs::describe(GtkWidget* dialog) const {
    std::string said = std::string(G_OBJECT_TYPE_NAME(dialog)) + " \"" + titleOf(dialog) + "\"";
    // Only message dialogs have the "text" property that textOf reads, hence the type check. A
    // result looks like: GtkMessageDialog "Title" saying "Text".
    if (GTK_IS_MESSAGE_DIALOG(dialog)) said += " saying \"" + textOf(dialog) + "\"";
    return said;
}

// Takes in visible dialogs whether modal or not, unlike shownModals. True means that something was
// there to cancel, not that it has gone: what a dialog does with the response is up to its
// handlers.
bool GtkDialogs::cancelAll() const {
    bool any = kestrum::gtk::closePopupMenus();
    for (GtkWidget* w : kestrum::gtk::toplevels())
        if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w)) {
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            any = true;
        }
    return any;
}

bool GtkDialogs::menuShown() const { return !kestrum::gtk::popupMenus().empty(); }

void whenMenuPlaced(GtkWidget* menu, std::function<void()> placed) {
    // For null or a widget that isn't a GtkMenu, `placed` is dropped and never called.
    if (!menu || !GTK_IS_MENU(menu)) return;
    using Placed = std::function<void()>;
    // The signal takes a plain function pointer, so the callback is moved to the heap and passed
    // as data; the closure owns it and deletes it when the handler goes. The handler stays
    // connected, so a menu popped up again calls `placed` again.
    g_signal_connect_data(
        menu, "popped-up",
        G_CALLBACK(+[](GtkMenu*, gpointer, gpointer, gboolean, gboolean, gpointer data) { (*static_cast<Placed*>(data))(); }),
        new Placed(std::move(placed)), +[](gpointer data, GClosure*) { delete static_cast<Placed*>(data); },
        static_cast<GConnectFlags>(0));
}

void setPrintSetting(GtkPrintSettings* settings, const char* key, const std::string& value) {
    gtk_print_settings_set(settings, key, value.c_str());
}

bool viewableOnTheServer(GtkWidget* widget) {
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) return false;
    // Off X11 there is no server to ask this way, so GDK's own record of the window answers.
    if (!GDK_IS_X11_WINDOW(window)) return gdk_window_is_viewable(window);
    XWindowAttributes a{};
    // XGetWindowAttributes returns 0 on failure. IsViewable requires the window's ancestors to be
    // mapped too, so a mapped window inside an unmapped one gives false.
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &a) != 0 &&
           a.map_state == IsViewable;
}

void whenPropertySet(GtkWidget* window, const char* property, std::function<void()> heard) {
    if (!window) return;
    struct Watch {
        std::function<void()> heard;
        GdkAtom property;
        gulong handler = 0;
    };
    // Owned by the signal closure, whose destroy function deletes it, whether the property was
    // heard or the window was destroyed first.
    auto* watch = new Watch{std::move(heard), gdk_atom_intern(property, FALSE)};
    watch->handler = g_signal_connect_data(
        window, "property-notify-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEventProperty* e, gpointer data) {
            auto* w = static_cast<Watch*>(data);
            // The deletion of a property also raises this event, so the state is checked for a new
            // value.
            if (e->atom == w->property && e->state == GDK_PROPERTY_NEW_VALUE && w->handler) {
                // Copied to the stack because the watch may not outlast the disconnect. The id is
                // zeroed before the disconnect and `call` runs last, so events that arrive while
                // it runs can't call it a second time.
                const auto call = w->heard;
                g_signal_handler_disconnect(widget, std::exchange(w->handler, 0));  // frees the watch
                call();
            }
            // FALSE lets the event go on to the window's other handlers.
            return FALSE;
        }),
        watch, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, static_cast<GConnectFlags>(0));
}

void resizeAsToolkit(GtkWidget* window, wxSize size) {
    if (window && GTK_IS_WINDOW(window)) gtk_window_resize(GTK_WINDOW(window), size.x, size.y);
}

bool askManagerAfterToolkit(GtkWidget* window, bool above) {
    GdkWindow* gdkWindow = window ? gtk_widget_get_window(window) : nullptr;
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
    // Zeroed, so data.l[2], the place for a second state to change, stays empty.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = GDK_WINDOW_XID(gdkWindow);
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = above ? 1 : 0;  // add, remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[3] = 1;  // asked by an application
    // Window managers listen on the root window with these masks, so the message goes there and
    // not to the window it names.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    // Without the flush the request could wait in Xlib's output buffer until some later call sends
    // it.
    XFlush(display);
    return true;
}

void showInBackground(GtkWidget* window, bool background) {
    if (!window) return;
    // The last argument, FALSE, adds the flag to those already set instead of replacing them.
    if (background) gtk_widget_set_state_flags(window, GTK_STATE_FLAG_BACKDROP, FALSE);
    else gtk_widget_unset_state_flags(window, GTK_STATE_FLAG_BACKDROP);
}

wxImage screenPixels(const wxRect& area) {
    if (area.width <= 0 || area.height <= 0) return {};
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
    if (!pixels) return {};
    wxImage image(area.width, area.height);
    const int rowBytes = gdk_pixbuf_get_rowstride(pixels), channels = gdk_pixbuf_get_n_channels(pixels);
    const guchar* src = gdk_pixbuf_get_pixels(pixels);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            // Rows may be padded, so they are stepped by the row stride and not by width times
            // channels: with a stride of 16 and 3 channels, pixel x = 4 of row y = 2 starts at 2 *
            // 16 + 4 * 3 = 44. A fourth channel, alpha, is skipped. The cast keeps the row product
            // from overflowing int.
            const guchar* p = src + static_cast<std::ptrdiff_t>(y) * rowBytes + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixels);
    return image;
}

GtkWarnings::GtkWarnings() {
    // GLib keeps the address of m_seen, so the object must stay where it is; its deleted copy
    // operations see to that. While the handler is set, it receives these messages in place of
    // GLib's default one.
    m_handler = g_log_set_handler("Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &recordWarning,
                                  &m_seen);
}

GtkWarnings::~GtkWarnings() {
    // Runs before m_seen is destroyed, so no message can reach a dead vector.
    if (m_handler) g_log_remove_handler("Gtk", m_handler);
}

bool DesktopRecentFiles::has(const std::string& path) const {
    const std::string uri = uriOf(path);
    return !uri.empty() && gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri.c_str());
}

// GTK may look up the file's type in the background before it stores the entry, so has may not see
// it until the main loop has run.
void DesktopRecentFiles::add(const std::string& path) const {
    if (const std::string uri = uriOf(path); !uri.empty())
        gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri.c_str());
}

void DesktopRecentFiles::remove(const std::string& path) const {
    // The null drops GTK's error, so removing a file that isn't listed passes silently.
    if (const std::string uri = uriOf(path); !uri.empty())
        gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), uri.c_str(), nullptr);
}

}  // namespace kestrum_test
