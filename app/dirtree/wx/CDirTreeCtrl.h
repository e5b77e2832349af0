#pragma once
// A tree of the computer's folders and files for picking a library's folder or file: the roots are
// "/", the home folder and the removable mounts; each folder is read when it is opened.
#include <wx/treectrl.h>

#include <functional>
#include <string>
#include <vector>

class CDirTreeCtrl : public wxTreeCtrl {
public:
    /// Where the roots come from; the system's by default, a test's temporary folder in tests.
    using RootSource = std::function<std::vector<std::string>()>;

    CDirTreeCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, RootSource roots = {});
    ~CDirTreeCtrl() override;

    /// Rebuilds the tree with its roots; false (and the last error text) when there are none.
    bool ShowDrives();
    /// Inserts the sorted sub-folders and, with files shown, the sorted files of `folder` under `parent`.
    void ListFolder(const wxTreeItemId& parent, const std::string& folder);
    /// Reads an item's folder again.
    void RefreshFolder(const wxTreeItemId& item);
    /// The item's full path in the file system's own bytes (its text shows a name that is not
    /// UTF-8 readable, which names no file); no trailing separator.
    std::string GetItemPath(const wxTreeItemId& item) const;
    /// Opens the tree along `path` and selects its last item; false when a component is missing.
    bool SelectPath(const std::string& path);
    /// Whether `path` lies under one of the roots and is an existing folder (its letter case aside).
    bool IsValidPath(const std::string& path) const;
    /// Adds one item for `path` at the end of `parent`'s children.
    wxTreeItemId AddItem(const wxTreeItemId& parent, const std::string& path);
    /// Whether a folder has something to show (a sub-folder or, with files shown, a visible file).
    bool HasChildren(const std::string& path) const;

    const std::string& GetLastErrorText() const { return m_lastError; }
    const std::string& GetSelectedPath() const { return m_selectedPath; }
    bool GetShowFiles() const { return m_showFiles; }

private:
    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void addDummy(const wxTreeItemId& item);
    std::vector<wxTreeItemId> childrenOf(const wxTreeItemId& item) const;

    RootSource m_roots;
    bool m_showFiles = false;
    std::string m_lastError;
    std::string m_selectedPath;
    bool m_filling = false;           // collapse events while refilling are our own
};
