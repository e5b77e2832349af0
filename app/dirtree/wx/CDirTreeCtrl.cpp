#include "app/dirtree/wx/CDirTreeCtrl.h"

#include "app/WxText.h"
#include "app/dirtree/DirTreePaths.h"
#include "platform/Paths.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/utils.h>

namespace {

enum Image { kFolder, kFolderOpen, kFile, kDisk };

std::string fromWx(const wxString& s) { return std::string(s.utf8_str()); }

// The path an item stands for, in the file system's bytes.
class ItemPath : public wxTreeItemData {
public:
    explicit ItemPath(std::string path) : path(std::move(path)) {}
    const std::string path;
};

// Switches the tree's redrawing off for a block and shows the wait cursor.
class FillScope {
public:
    explicit FillScope(wxWindow& w) : m_window(w) { m_window.Freeze(); }
    ~FillScope() { m_window.Thaw(); }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    wxWindow& m_window;
    wxBusyCursor m_wait;
};

}  // namespace

CDirTreeCtrl::CDirTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, RootSource roots)
    : wxTreeCtrl(parent, id, pos, size, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE),
      m_roots(roots ? std::move(roots) : RootSource(&dirtree::systemRoots)) {
    const wxSize icon(16, 16);
    auto* images = new wxImageList(icon.x, icon.y, true, 4);
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, icon));
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, icon));
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, icon));
    images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, icon));
    AssignImageList(images);  // the tree owns it
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CDirTreeCtrl::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CDirTreeCtrl::OnItemCollapsed, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CDirTreeCtrl::OnSelChanged, this);
}

CDirTreeCtrl::~CDirTreeCtrl() = default;

bool CDirTreeCtrl::ShowDrives() {
    DeleteAllItems();
    m_showFiles = true;
    m_selectedPath.clear();
    const std::vector<std::string> roots = m_roots();
    if (roots.empty()) {
        m_lastError = "Error Getting Logical DriveStrings!";
        return false;
    }
    const wxTreeItemId top = AddRoot("");
    for (const auto& root : roots) {
        const wxTreeItemId item = AddItem(top, root);
        if (item.IsOk() && HasChildren(root)) addDummy(item);
    }
    return true;
}

void CDirTreeCtrl::ListFolder(const wxTreeItemId& parent, const std::string& folder) {
    const dirtree::FolderListing listing = dirtree::listFolder(folder, m_showFiles);
    FillScope scope(*this);
    for (const auto& sub : listing.folders) {
        const wxTreeItemId item = AddItem(parent, sub);
        if (item.IsOk() && HasChildren(sub)) addDummy(item);
    }
    for (const auto& file : listing.files) AddItem(parent, file);
}

void CDirTreeCtrl::RefreshFolder(const wxTreeItemId& item) {
    if (!item.IsOk()) return;
    DeleteChildren(item);
    ListFolder(item, GetItemPath(item));
}

std::string CDirTreeCtrl::GetItemPath(const wxTreeItemId& item) const {
    if (item.IsOk())
        if (const auto* data = dynamic_cast<const ItemPath*>(GetItemData(item))) return data->path;
    // An item made without its path (none are, but the tree's hidden root): its texts joined.
    std::vector<std::string> texts;
    const wxTreeItemId top = GetRootItem();
    for (wxTreeItemId i = item; i.IsOk() && i != top; i = GetItemParent(i))
        texts.insert(texts.begin(), fromWx(GetItemText(i)));
    return dirtree::joinItemTexts(texts);
}

bool CDirTreeCtrl::IsValidPath(const std::string& path) const {
    const std::string p = dirtree::normalisePath(path);
    std::vector<std::string> roots;
    for (const auto& item : childrenOf(GetRootItem())) roots.push_back(GetItemPath(item));
    std::vector<std::string> rest;
    if (dirtree::matchRoot(roots, p, rest) < 0) return false;
    // The walk matches components without regard to case when no exact one exists; so does this.
    const auto found = platform::findShownPath(p);
    return found && platform::isDirectory(*found);
}

bool CDirTreeCtrl::SelectPath(const std::string& path) {
    if (!IsValidPath(path)) return false;
    // The walk goes by the folder's own names: a '\' a name holds, or one that separates names only
    // in another letter case ("X\ONLY"), is read as findShownPath reads it.
    const auto found = platform::findShownPath(dirtree::normalisePath(path));
    const std::string p = dirtree::normalisePath(found ? *found : path);
    const std::vector<wxTreeItemId> rootItems = childrenOf(GetRootItem());
    std::vector<std::string> roots;
    for (const auto& item : rootItems) roots.push_back(GetItemPath(item));
    std::vector<std::string> components;
    const int r = dirtree::matchRoot(roots, p, components);
    if (r < 0) return false;

    // Each folder on the way is read afresh, so the walk sees what is on disk now.
    auto open = [this](const wxTreeItemId& item) {
        if (IsExpanded(item)) Collapse(item);
        Expand(item);
    };
    wxTreeItemId current = rootItems[static_cast<std::size_t>(r)];
    open(current);
    for (const auto& component : components) {
        const std::vector<wxTreeItemId> children = childrenOf(current);
        // Matched by the names' own bytes, else by the text shown for them (a path typed from the screen).
        std::vector<std::string> names, shown;
        for (const auto& c : children) {
            names.push_back(platform::lastComponent(GetItemPath(c)));
            shown.push_back(fromWx(GetItemText(c)));
        }
        int k = dirtree::matchComponent(names, component);
        if (k < 0) k = dirtree::matchComponent(shown, component);
        if (k < 0) return false;
        current = children[static_cast<std::size_t>(k)];
        open(current);
    }
    SelectItem(current);
    EnsureVisible(current);
    return true;
}

wxTreeItemId CDirTreeCtrl::AddItem(const wxTreeItemId& parent, const std::string& path) {
    const bool atRoot = parent == GetRootItem();
    const bool folder = platform::isDirectory(path);
    const int image = atRoot ? kDisk : folder ? kFolder : kFile;
    const int selected = atRoot ? kDisk : folder ? kFolderOpen : kFile;
    // The text shows the name readable; the item keeps the bytes that name it.
    return AppendItem(parent, kestrum::shownName(dirtree::itemText(path, atRoot)), image, selected,
                      new ItemPath(atRoot ? dirtree::normalisePath(path) : path));
}

bool CDirTreeCtrl::HasChildren(const std::string& path) const { return dirtree::hasChildren(path, m_showFiles); }

void CDirTreeCtrl::OnItemExpanded(wxTreeEvent& event) {
    if (m_filling) return;
    RefreshFolder(event.GetItem());
}

void CDirTreeCtrl::OnItemCollapsed(wxTreeEvent& event) {
    if (m_filling) return;
    // Forget the contents so the next opening reads the folder again.
    m_filling = true;
    DeleteChildren(event.GetItem());
    addDummy(event.GetItem());
    m_filling = false;
}

void CDirTreeCtrl::OnSelChanged(wxTreeEvent& event) {
    m_selectedPath = event.GetItem().IsOk() ? GetItemPath(event.GetItem()) : std::string();
    event.Skip();
}

void CDirTreeCtrl::addDummy(const wxTreeItemId& item) { AppendItem(item, ""); }

std::vector<wxTreeItemId> CDirTreeCtrl::childrenOf(const wxTreeItemId& item) const {
    std::vector<wxTreeItemId> out;
    if (!item.IsOk()) return out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) out.push_back(c);
    return out;
}
