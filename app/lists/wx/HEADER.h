#pragma once
// The "Header" dialog: the run header of an open data file (its reader's ListHeader) or, without a
// reader, the current library entry's header, as lines to save, print or copy. The list draws only
// the lines in view, so a header of a few hundred thousand lines shows as fast as a short one.
#include <wx/dialog.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"
class wxListCtrl;

namespace kestrum {

class HEADER : public wxDialog {
public:
    static constexpr int kListId = 2029;
    static constexpr int kSaveAsId = 1062;
    static constexpr int kPrintId = 1063;
    static constexpr int kCopyId = 1002;

    /// `reader`: the data file whose header is listed (lent; it must stay open while the dialog
    /// runs), or null for the library entry last fetched (listed only when a search found hits).
    HEADER(wxWindow* parent, MS_FILE* reader);
    /// The header of `entry` over its `peaks` (a library-hit window's own entry).
    HEADER(wxWindow* parent, const LibEntryHeader& entry, std::span<const MS_PEAK> peaks);
    ~HEADER() override;

    /// The lines shown (UTF-8).
    const std::vector<std::string>& lines() const { return m_lines; }
    /// The list (control kListId): one line a row, read through GetItemText.
    wxListCtrl& list() { return *m_list; }

    void OnSaveAs();
    /// Prints every line, 50 a page, as a job named "test"; a cancelled printer choice prints nothing.
    void OnPrint();
    void OnCopy();

private:
    HEADER(wxWindow* parent, std::vector<std::string> lines);

    std::vector<std::string> m_lines;
    wxListCtrl* m_list = nullptr;
};

/// Header (32798) from a chromatogram or spectrum window: the dialog over the library entry last
/// fetched, shown modally, when the open libraries hold entries at all.
void showLibraryEntryHeader(wxWindow* parent);
/// Header from a library-hit window: the dialog over the entry that window shows, on the same terms.
void showLibraryEntryHeader(wxWindow* parent, const LibEntryHeader& entry, std::span<const MS_PEAK> peaks);
/// How showLibraryEntryHeader shows its dialog (modal); tests show it their own way.
std::function<void(HEADER&)>& libraryHeaderRunner();

}  // namespace kestrum
