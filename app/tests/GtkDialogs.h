#pragma once
#include <dlfcn.h>

#include <string>
#include <string_view>
#include <utility>

namespace kestrum_test {

// The toolkit's own dialogs, found among GTK's windows while they are shown and answered as a user
// would; GTK is reached through the symbols wx already loaded.
struct GtkDialogs {
    struct GList {
        void* data;
        GList* next;
        GList* prev;
    };
    struct GSList {
        void* data;
        GSList* next;
    };
    template <class F>
    static F sym(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name)); }

    GList* (*toplevels)() = sym<GList* (*)()>("gtk_window_list_toplevels");
    void (*freeList)(GList*) = sym<void (*)(GList*)>("g_list_free");
    const char* (*typeName)(void*) = sym<const char* (*)(void*)>("g_type_name_from_instance");
    int (*visible)(void*) = sym<int (*)(void*)>("gtk_widget_get_visible");
    void (*respond)(void*, int) = sym<void (*)(void*, int)>("gtk_dialog_response");
    char* (*currentName)(void*) = sym<char* (*)(void*)>("gtk_file_chooser_get_current_name");
    void (*setName)(void*, const char*) = sym<void (*)(void*, const char*)>("gtk_file_chooser_set_current_name");
    int (*setFolder)(void*, const char*) = sym<int (*)(void*, const char*)>("gtk_file_chooser_set_current_folder");
    GSList* (*filters)(void*) = sym<GSList* (*)(void*)>("gtk_file_chooser_list_filters");
    void* (*filter)(void*) = sym<void* (*)(void*)>("gtk_file_chooser_get_filter");
    void (*setFilter)(void*, void*) = sym<void (*)(void*, void*)>("gtk_file_chooser_set_filter");
    void (*freeSList)(GSList*) = sym<void (*)(GSList*)>("g_slist_free");
    void (*getProperties)(void*, const char*, ...) = sym<void (*)(void*, const char*, ...)>("g_object_get");
    void (*freeText)(void*) = sym<void (*)(void*)>("g_free");
    const char* (*title)(void*) = sym<const char* (*)(void*)>("gtk_window_get_title");
    void (*forall)(void*, void (*)(void*, void*), void*) =
        sym<void (*)(void*, void (*)(void*, void*), void*)>("gtk_container_forall");
    unsigned long (*containerType)() = sym<unsigned long (*)()>("gtk_container_get_type");
    int (*isA)(void*, unsigned long) = sym<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    int (*selectionBounds)(void*, int*, int*) = sym<int (*)(void*, int*, int*)>("gtk_editable_get_selection_bounds");
    void (*deleteSelection)(void*) = sym<void (*)(void*)>("gtk_editable_delete_selection");
    int (*position)(void*) = sym<int (*)(void*)>("gtk_editable_get_position");
    void (*insertText)(void*, const char*, int, int*) =
        sym<void (*)(void*, const char*, int, int*)>("gtk_editable_insert_text");

    bool loaded() const {
        return toplevels && freeList && typeName && visible && respond && currentName && setName && setFolder &&
               filters && filter && setFilter && freeSList && getProperties && freeText && title && forall &&
               containerType && isA && selectionBounds && deleteSelection && position && insertText;
    }
    // The shown window of GTK type `type` ("GtkFileChooserDialog"), or null.
    void* shown(std::string_view type) const {
        void* found = nullptr;
        GList* all = toplevels();
        for (GList* i = all; i; i = i->next)
            if (typeName(i->data) == type && visible(i->data)) found = i->data;
        freeList(all);
        return found;
    }
    std::string nameIn(void* chooser) const { return taken(currentName(chooser)); }
    std::string titleOf(void* window) const {
        const char* t = title(window);
        return t ? t : "";
    }
    std::string textOf(void* message) const {
        char* text = nullptr;
        getProperties(message, "text", &text, nullptr);
        return taken(text);
    }
    // A message dialog's kind, as GTK's GtkMessageType numbers it (0 information, 1 warning, 2 question,
    // 3 error, 4 other).
    int messageTypeOf(void* message) const {
        int type = -1;
        getProperties(message, "message-type", &type, nullptr);
        return type;
    }
    int filterIndex(void* chooser) const {
        GSList* all = filters(chooser);
        int index = 0, at = -1;
        for (GSList* i = all; i; i = i->next, ++index)
            if (i->data == filter(chooser)) at = index;
        freeSList(all);
        return at;
    }
    void pickFilter(void* chooser, int index) const {
        GSList* all = filters(chooser);
        for (GSList* i = all; i; i = i->next)
            if (index-- == 0) setFilter(chooser, i->data);
        freeSList(all);
    }

    // The entry of a file chooser the name is typed into, or null.
    void* nameEntry(void* chooser) const {
        Search search{this, nullptr};
        visit(chooser, &search);
        return search.entry;
    }
    // The selected characters of an entry, from and to; equal when nothing is selected.
    std::pair<int, int> selection(void* entry) const {
        int from = 0, to = 0;
        if (!selectionBounds(entry, &from, &to)) from = to = position(entry);
        return {from, to};
    }
    // Types `text` into an entry as a user does: over its selection, at its cursor.
    void typeInto(void* entry, const char* text) const {
        deleteSelection(entry);
        int at = position(entry);
        insertText(entry, text, -1, &at);
    }

private:
    struct Search {
        const GtkDialogs* gtk;
        void* entry;
    };
    static void visit(void* widget, void* data) {
        auto* search = static_cast<Search*>(data);
        if (search->entry) return;
        if (std::string_view(search->gtk->typeName(widget)) == "GtkFileChooserEntry") search->entry = widget;
        else if (search->gtk->isA(widget, search->gtk->containerType())) search->gtk->forall(widget, &visit, data);
    }
    std::string taken(char* text) const {
        std::string out = text ? text : "";
        freeText(text);
        return out;
    }
};

}  // namespace kestrum_test
