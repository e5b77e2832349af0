#include "app/lists/wx/HEADER.h"

#include "app/Clipboard.h"
#include "app/DialogPlacement.h"
#include "app/WxText.h"
#include "app/lists/HeaderLines.h"
#include "app/lists/ListingText.h"
#include "app/lists/wx/PageService.h"

#include "spectra/All_Libraries.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

namespace kestrum {

namespace {

std::vector<std::string> headerLinesOf(MS_FILE* reader) {
    if (reader) return readerHeaderLines(*reader);
    if (!TheLibraries || TheLibraries->totalHits <= 0) return {};
    // The entry's peaks are the buffer of its last fetch, which holds peakCount records.
    const std::size_t n = TheEntryHeader.peaks ? static_cast<std::size_t>(std::max(TheEntryHeader.peakCount, 0)) : 0;
    return libraryHeaderLines(TheEntryHeader, {TheEntryHeader.peaks, n});
}

// The lines as a list that asks for the text of the rows it draws only: filling a toolkit list
// line by line took seconds for a run's listing of 220,000 lines.
class HeaderList : public wxListCtrl {
public:
    HeaderList(wxWindow* parent, const std::vector<std::string>& lines)
        : wxListCtrl(parent, HEADER::kListId, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL),
          m_lines(lines) {
        InsertColumn(0, wxString());
        SetItemCount(static_cast<long>(m_lines.size()));
        // One column as wide as the widest line, so the horizontal scroll bar reaches its end.
        // In a fixed-pitch font the widest lines are those of the most cells; a few of them are
        // measured, in case a character past ASCII is drawn wider than its cells.
        int widest = 0;
        for (const std::size_t i : widestHeaderLines(m_lines, 64))
            widest = std::max(widest, GetTextExtent(fromUtf8(m_lines[i])).x);
        m_textWidth = widest + 2 * GetCharWidth() + 8;
        SetColumnWidth(0, m_textWidth);
        // Never narrower than the list, so that a chosen line is marked across its whole width.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            const int width = std::max(m_textWidth, GetClientSize().x);
            if (GetColumnWidth(0) != width) SetColumnWidth(0, width);
        });
    }

private:
    wxString OnGetItemText(long item, long) const override {
        if (item < 0 || static_cast<std::size_t>(item) >= m_lines.size()) return {};
        return fromUtf8(m_lines[static_cast<std::size_t>(item)]);
    }

    const std::vector<std::string>& m_lines;   // the dialog's, which outlive the list (~HEADER)
    int m_textWidth = 0;                        // the widest line's, with a margin
};

}  // namespace

HEADER::HEADER(wxWindow* parent, MS_FILE* reader) : HEADER(parent, headerLinesOf(reader)) {}

HEADER::HEADER(wxWindow* parent, const LibEntryHeader& entry, std::span<const MS_PEAK> peaks)
    : HEADER(parent, libraryHeaderLines(entry, peaks)) {}

HEADER::HEADER(wxWindow* parent, std::vector<std::string> lines)
    : wxDialog(parent, wxID_ANY, "Header", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_lines(std::move(lines)) {
    // A fixed-pitch font keeps the labels of the lines aligned.
    SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    m_list = new HeaderList(this, m_lines);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kSaveAsId, "Save As"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kPrintId, "Print"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kCopyId, "Copy"), 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);
    SetClientSize(clientSizeOnScreen(ConvertDialogToPixels(wxSize(360, 296)), parent));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveAs(); }, kSaveAsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); }, kPrintId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, kCopyId);
}

// The list reads the lines it draws from m_lines: it goes before them.
HEADER::~HEADER() { DestroyChildren(); }

void HEADER::OnSaveAs() { saveHeaderLinesAs(m_lines); }

void HEADER::OnPrint() {
    HeaderPrintout pages(m_lines);
    wxPrintData settings = programPrintSettings();
    printJob(pages, "test", settings, true, this, headerPageCount(m_lines.size()));
}

void HEADER::OnCopy() {
    putTextOnClipboard(fromUtf8(joinLines(m_lines, "\n")));
}

std::function<void(HEADER&)>& libraryHeaderRunner() {
    static std::function<void(HEADER&)> run = [](HEADER& dlg) { dlg.ShowModal(); };
    return run;
}

void showLibraryEntryHeader(wxWindow* parent) {
    if (!TheLibraries || TheLibraries->totalEntries <= 0) return;
    HEADER dlg(parent, nullptr);
    libraryHeaderRunner()(dlg);
}

void showLibraryEntryHeader(wxWindow* parent, const LibEntryHeader& entry, std::span<const MS_PEAK> peaks) {
    if (!TheLibraries || TheLibraries->totalEntries <= 0) return;
    HEADER dlg(parent, entry, peaks);
    libraryHeaderRunner()(dlg);
}

}  // namespace kestrum
