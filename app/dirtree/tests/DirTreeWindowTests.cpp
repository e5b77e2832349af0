// The directory tree on a temporary folder under Xvfb.
#include "app/dirtree/wx/CDirTreeCtrl.h"

#include "app/tests/WindowTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <filesystem>

using kestrum_test::TempDir;

namespace {

// Gives each test a shown tree whose one root is a temporary folder, filled before the control is
// created. After construction that root is still closed, so a test must expand it, or call
// SelectPath, before looking for items below it.
class DirTreeWindow : public ::testing::Test {
protected:
    DirTreeWindow() {
        for (const char* d : {"x/DATA/inner", "x/Data/deeper/deepest", "x/Only", "empty", "hiddenonly", "zeta", "Beta"})
            dir.mkdir(d);
        dir.write("hiddenonly/.secret", "x");
        dir.write("b.txt", "x");
        dir.write("A.txt", "x");
        frame = new wxFrame(nullptr, wxID_ANY, "Directory tree", wxPoint(0, 0), wxSize(360, 480));
        const std::string root = dir.str();
        // The lambda keeps its own copy of the path and replaces the system roots, so the outcome
        // does not depend on the machine's home folder or mounts.
        tree = new CDirTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                [root] { return std::vector<std::string>{root}; });
        frame->Show();
        kestrum_test::pumpPending();
        // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function, which a
        // constructor does not allow.
        EXPECT_TRUE(tree->ShowDrives());
    }
    // Destroying a top-level window is deferred, so pending events are pumped to let the frame and
    // its child tree go before the next test. The temporary folder, a member, is removed after
    // this body has run.
    ~DirTreeWindow() override {
        frame->Destroy();
        kestrum_test::pumpPending();
    }

    // The control's own root item is hidden and empty. Its first child is the item for the
    // temporary folder.
    wxTreeItemId rootItem() {
        wxTreeItemIdValue cookie;
        return tree->GetFirstChild(tree->GetRootItem(), cookie);
    }
    std::vector<std::string> texts(const wxTreeItemId& item) {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (auto c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            out.push_back(std::string(tree->GetItemText(c).utf8_str()));
        return out;
    }
    // Compares the shown text, not the path, and returns an invalid item when nothing matches. The
    // id found is usable until its parent is collapsed or refreshed, since both delete the
    // children.
    wxTreeItemId child(const wxTreeItemId& item, const std::string& text) {
        wxTreeItemIdValue cookie;
        for (auto c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            if (tree->GetItemText(c) == wxString::FromUTF8(text.c_str())) return c;
        return {};
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    CDirTreeCtrl* tree = nullptr;
};

}  // namespace

TEST_F(DirTreeWindow, ShowsFoldersBeforeFilesEachSortedWithoutCase) {
    const wxTreeItemId root = rootItem();
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(std::string(tree->GetItemText(root).utf8_str()), dir.str());
    // ShowDrives adds one child with empty text so the folder gets an expander. Expanding it runs
    // RefreshFolder, which deletes that child and lists the folder.
    EXPECT_EQ(texts(root), (std::vector<std::string>{""}));  // unread until opened
    tree->Expand(root);
    EXPECT_EQ(texts(root), (std::vector<std::string>{"Beta", "empty", "hiddenonly", "x", "zeta", "A.txt", "b.txt"}));
    kestrum_test::screenshot(frame, "dirtree_sorted");
}

// "empty" holds nothing and "hiddenonly" just a hidden file, so hasChildren is false and no
// placeholder is added. Files never get one, as ListFolder tests its folders alone.
TEST_F(DirTreeWindow, OnlyFoldersWithSomethingToShowGetAnExpander) {
    const wxTreeItemId root = rootItem();
    tree->Expand(root);
    EXPECT_FALSE(tree->ItemHasChildren(child(root, "empty")));
    EXPECT_FALSE(tree->ItemHasChildren(child(root, "hiddenonly")));
    EXPECT_FALSE(tree->ItemHasChildren(child(root, "A.txt")));
    EXPECT_TRUE(tree->ItemHasChildren(child(root, "x")));
}

TEST_F(DirTreeWindow, ReopeningAFolderShowsAFileCreatedMeanwhile) {
    const wxTreeItemId root = rootItem();
    tree->Expand(root);
    const wxTreeItemId x = child(root, "x");
    tree->Expand(x);
    EXPECT_EQ(texts(x), (std::vector<std::string>{"DATA", "Data", "Only"}));
    // Collapsing drops the children and puts the placeholder back, so the next Expand has to read
    // the disk. The id in x stays valid because its own parent is untouched.
    tree->Collapse(x);
    dir.write("x/new.ms", "x");
    tree->Expand(x);
    EXPECT_EQ(texts(x), (std::vector<std::string>{"DATA", "Data", "Only", "new.ms"}));
    kestrum_test::screenshot(frame, "dirtree_reopened");
}

// The last case is normalised to "X/ONLY" before it is matched, so both the separators and the
// letter case differ from the names on disk.
TEST_F(DirTreeWindow, SelectPathPrefersTheExactCaseAndFallsBackToAnyCase) {
    struct Case {
        const char* asked;
        const char* selected;
    };
    const Case cases[] = {
        {"x/Data", "x/Data"},
        {"x/DATA", "x/DATA"},
        {"x/only", "x/Only"},
        {"X\\ONLY\\", "x/Only"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tree->SelectPath(dir.str() + "/" + c.asked)) << c.asked;
        const wxTreeItemId sel = tree->GetSelection();
        ASSERT_TRUE(sel.IsOk()) << c.asked;
        EXPECT_EQ(tree->GetItemPath(sel), dir.str() + "/" + c.selected) << c.asked;
        // GetSelectedPath returns what the selection event stored, while GetItemPath reads the
        // item, so the two checks cover different routes.
        EXPECT_EQ(tree->GetSelectedPath(), dir.str() + "/" + c.selected) << c.asked;
    }
    kestrum_test::screenshot(frame, "dirtree_selected");
}

// Three separate refusals: a component that does not exist, an existing entry that is a file
// although a folder is required, and a path above the only root, for which matchRoot gives -1.
TEST_F(DirTreeWindow, SelectPathRefusesWhatTheTreeDoesNotHold) {
    EXPECT_FALSE(tree->SelectPath(dir.str() + "/x/missing"));
    EXPECT_FALSE(tree->SelectPath(dir.str() + "/A.txt"));
    EXPECT_FALSE(tree->SelectPath("/"));
}

TEST_F(DirTreeWindow, AnItemPathTwoLevelsDownHasNoTrailingSeparator) {
    ASSERT_TRUE(tree->SelectPath(dir.str() + "/x/Data/deeper"));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), dir.str() + "/x/Data/deeper");
    EXPECT_EQ(tree->GetItemPath(rootItem()), dir.str());
}

// A folder unpacked from a Windows archive keeps its name's Windows-1252 bytes: the tree shows it
// readable, opens it, and each item's path is the file system's own bytes, whether it was clicked
// open or selected by those bytes or by the text the screen shows.
TEST_F(DirTreeWindow, AFolderNamedInWindows1252OpensAndKeepsItsBytes) {
    // The byte 0xE9 is é in Windows-1252, and the tree shows it as the UTF-8 pair C3 A9. A hex
    // escape swallows every hex digit after it, so a name with a letter from a to f behind the
    // escape would need a split literal.
    dir.mkdir("lat\xE9/r\xE9sultats");
    dir.write("lat\xE9/Op\xE9rateur.CDF", "x");
    const wxTreeItemId root = rootItem();
    tree->Expand(root);
    const wxTreeItemId latin = child(root, "lat\xC3\xA9");
    ASSERT_TRUE(latin.IsOk());
    EXPECT_TRUE(tree->ItemHasChildren(latin));
    EXPECT_EQ(tree->GetItemPath(latin), dir.str() + "/lat\xE9");
    tree->Expand(latin);
    EXPECT_EQ(texts(latin), (std::vector<std::string>{"r\xC3\xA9sultats", "Op\xC3\xA9rateur.CDF"}));
    tree->SelectItem(child(latin, "r\xC3\xA9sultats"));
    EXPECT_EQ(tree->GetSelectedPath(), dir.str() + "/lat\xE9/r\xE9sultats");
    for (const std::string asked : {"lat\xE9/r\xE9sultats", "lat\xC3\xA9/r\xC3\xA9sultats"}) {
        // Going back to the root first makes the following selection a real change, so a path left
        // from the previous round cannot satisfy the check.
        tree->SelectItem(root);
        ASSERT_TRUE(tree->SelectPath(dir.str() + "/" + asked)) << asked;
        EXPECT_EQ(tree->GetSelectedPath(), dir.str() + "/lat\xE9/r\xE9sultats") << asked;
    }
    kestrum_test::screenshot(frame, "dirtree_windows1252");
}

// A folder removed after it was listed cannot be read when it is opened: it shows nothing and asks nothing.
TEST_F(DirTreeWindow, AFolderThatCannotBeReadShowsNoChildren) {
    const wxTreeItemId root = rootItem();
    tree->Expand(root);
    const wxTreeItemId item = child(root, "x");
    ASSERT_TRUE(item.IsOk());
    // "x" was listed while it existed and still holds its placeholder. Expanding it then lists
    // nothing, and the placeholder goes too.
    std::filesystem::remove_all(dir.path() / "x");
    tree->Expand(item);
    EXPECT_TRUE(texts(item).empty());
    EXPECT_FALSE(tree->SelectPath(dir.str() + "/x/Data"));
}

// Stands outside the fixture, which expects ShowDrives to succeed. The source must be a callable
// returning an empty list, because an empty RootSource would be replaced by the system roots.
TEST(DirTreeWithoutRoots, ShowDrivesReportsTheMissingRoots) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Directory tree");
    auto* tree = new CDirTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  [] { return std::vector<std::string>{}; });
    EXPECT_FALSE(tree->ShowDrives());
    EXPECT_EQ(tree->GetLastErrorText(), "Error Getting Logical DriveStrings!");
    frame->Destroy();
    kestrum_test::pumpPending();
}
