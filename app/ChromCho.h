#pragma once
// The "Open Chromatogram" dialog: a file list with the header of the file under the cursor shown
// below it before the user opens it. Data sets that are folders (".d", ".raw", Bruker "SRef")
// resolve to their main file, and entering such a folder opens it at once.
#include "app/ChromChoRules.h"

#include <wx/dialog.h>

#include <string>

class wxChoice;
class wxListBox;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class CHROMCHO : public wxDialog {
public:
    /// Opens in `initialDir`; "" takes "Chromatogram"/"LastDir", then the working folder.
    explicit CHROMCHO(wxWindow* parent, const std::string& initialDir = {});

    /// The chosen path (after OK).
    std::string GetPathName() const { return m_chosen; }
    /// The path last previewed and the scan count its preview found.
    const std::string& previewedPath() const { return m_model.previewedPath(); }
    int scanCount() const { return m_model.scanCount(); }

    /// The folder shown.
    const std::string& folder() const { return m_folder; }
    void SetFolder(const std::string& folder);
    /// Selects an entry of the list by name, as a click would.
    bool SelectName(const std::string& name);
    /// Opens an entry as a double click would: a folder is entered, a file accepted.
    bool ActivateName(const std::string& name);
    void SelectFilter(int index);
    /// The OK button.
    void OnOK();

    std::vector<std::string> previewLines() const;
    std::vector<std::string> listedNames() const;
    std::string fileNameBox() const;
    /// The folder box's text, as shown.
    std::string lookInBox() const;
    /// Types into the file-name box.
    void SetFileNameText(const std::string& text);

private:
    void fill();
    void onSelected(wxListEvent& e);
    void onActivated(wxListEvent& e);
    void accept(const std::string& path);
    /// Accepts a regular file; says why anything else cannot be opened and stays.
    void acceptOpenable(const std::string& path);
    /// A path typed in a box of the dialog: a name without its folder is one of the folder shown.
    std::string typedPath(const std::string& typed) const;
    kestrum::ChromChoModel m_model;
    std::string m_folder;
    std::string m_chosen;
    wxTextCtrl* m_lookIn = nullptr;
    wxListCtrl* m_list = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_filter = nullptr;
    wxListBox* m_preview = nullptr;
    std::vector<std::pair<std::string, bool>> m_entries;  // name, is folder
    // The file system's own bytes of the name last put in the file-name box by a click or the
    // dialog: the box shows text made for the screen, which for a name that is not UTF-8 names
    // no file. It counts while the box still shows it.
    std::string m_boxName;
    /// Puts an entry's name in the file-name box, readable, keeping its bytes.
    void showName(const std::string& name);
};
