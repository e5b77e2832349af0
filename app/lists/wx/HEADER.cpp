#include "app/lists/wx/HEADER.h"

#include "app/WxText.h"
#include "app/lists/HeaderLines.h"
#include "app/lists/ListingText.h"
#include "app/lists/wx/PageService.h"

#include "spectra/All_Libraries.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

namespace kestrum {

namespace {

std::vector<std::string> headerLinesOf(MS_FILE* reader) {
    if (reader) return readerHeaderLines(*reader);
    if (!TheLibraries || TheLibraries->totalHits <= 0) return {};
    // The entry's peaks are the buffer of its last fetch, which holds peakCount records.
    const std::size_t n = TheEntryHeader.peaks ? static_cast<std::size_t>(std::max(TheEntryHeader.peakCount, 0)) : 0;
    return libraryHeaderLines(TheEntryHeader, {TheEntryHeader.peaks, n});
}

}  // namespace

HEADER::HEADER(wxWindow* parent, MS_FILE* reader)
    : wxDialog(parent, wxID_ANY, "Header", wxDefaultPosition, wxSize(640, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_lines(headerLinesOf(reader)) {
    // A fixed-pitch font keeps the labels of the lines aligned.
    SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    m_box = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_HSCROLL | wxLB_SINGLE);
    for (const auto& l : m_lines) m_box->Append(fromUtf8(l));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kSaveAsId, "Save As"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kPrintId, "Print"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kCopyId, "Copy"), 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_box, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveAs(); }, kSaveAsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); }, kPrintId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, kCopyId);
}

void HEADER::OnSaveAs() { saveHeaderLinesAs(m_lines); }

void HEADER::OnPrint() {
    HeaderPrintout pages(m_lines);
    wxPrintData settings = programPrintSettings();
    printJob(pages, "test", settings, true, this, headerPageCount(m_lines.size()));
}

void HEADER::OnCopy() {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->Clear();
    wxTheClipboard->SetData(new wxTextDataObject(fromUtf8(joinLines(m_lines, "\n"))));
    wxTheClipboard->Close();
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

}  // namespace kestrum
