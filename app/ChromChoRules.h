#pragma once
// The open-chromatogram dialog's rules, free of windows: which file a selected name or an entered
// folder stands for, when a data-set folder opens by itself, and what is remembered. The dialog
// feeds it the folder and the selection and carries out what it asks through the callbacks.
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

/// The data file a ".d" or ".raw" entry stands for (the factory's resolveDataSet), or "" when it
/// holds none whose first bytes the factory knows.
std::string dataSetFile(const std::string& entry);

/// The file Open tries in a data-set folder shown with nothing named: a ".d" or ".raw" folder's
/// data file, whatever its first bytes (its refusal then says why), else the one it should hold
/// ("DATA.MS", "_HEADER.TXT"); a Bruker "SRef" folder's "acqu". "" for any other folder.
std::string dataSetFileToTry(const std::string& folder);

/// The filter list: label and patterns, the first is selected.
struct FileFilter {
    std::string label;
    std::string patterns;  // ';'-separated wildcards
};
const std::vector<FileFilter>& chromatogramFilters();
/// Whether a file name matches one of the ';'-separated wildcards, ignoring case.
bool matchesFilter(const std::string& name, const std::string& patterns);

/// A message as the lines of a list `width` wide, each as wide as `measure` says: its own lines
/// broken between words, a word wider than a line (a long path) after a '/' or, failing that,
/// where it no longer fits. Empty lines are left out.
std::vector<std::string> wrapMessage(const std::string& message, int width,
                                     const std::function<int(const std::string&)>& measure);

class ChromChoModel {
public:
    /// Clears the header preview list.
    std::function<void()> clearPreview;
    /// Identifies `path` and lists its header into the preview; returns the scan count (0 when
    /// the file cannot be identified).
    std::function<int(const std::string& path)> previewFile;
    /// Puts text into the dialog's file-name box.
    std::function<void(const std::string& text)> setFileNameBox;
    /// Fills the file-name box with `path` and closes the dialog with OK.
    std::function<void(const std::string& path)> acceptPath;

    /// The selection in the file list changed; `name` is the selected entry ("" for none).
    void selectionChanged(const std::string& folder, const std::string& name);
    /// The dialog moved into `folder`. The first call (the initial folder) is only noted.
    void folderChanged(const std::string& folder);
    /// The dialog is about to close with `chosenPath` while showing `folder`: remembers both.
    void fileNameOk(const std::string& folder, const std::string& chosenPath);

    const std::string& previewedPath() const { return m_previewed; }
    int scanCount() const { return m_scans; }

private:
    void preview(const std::string& path);
    bool m_firstFolderSeen = false;
    int m_scans = 0;
    std::string m_previewed;
};

}  // namespace kestrum
