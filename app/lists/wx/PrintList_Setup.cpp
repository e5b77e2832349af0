/*
 * Builds a modal dialog whose check boxes, font buttons and painted sample all work on one copy of
 * the print choices, loaded from the profile. The boxes are filled from that copy once and read
 * back into it only on OK, while a font button changes it at once and repaints the sample. The
 * profile is written at two moments: a font as soon as it is picked, the flags when the dialog is
 * destroyed.
 */
#include "app/lists/wx/PrintList_Setup.h"

#include "app/WxCanvas.h"
#include "app/WxText.h"

#include "platform/Profile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/fontdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cstdlib>

namespace kestrum {

namespace {

// Ties a check box to the bool it edits through a pointer to member, so that filling the boxes and
// reading them back run over the same table and cannot disagree.
struct Flag {
    int id;
    const char* text;
    bool PrintSetupChoices::*member;
};

// The order here is the order of the boxes from top to bottom. Each id must be unique in the
// dialog, since OnOk finds the box again by it.
constexpr Flag kFlags[] = {
    {PrintList_Setup::kColumnSeparatorsId, "Print column seperator", &PrintSetupChoices::columnSeparators},
    {PrintList_Setup::kLineSeparatorsId, "Print line seperator", &PrintSetupChoices::lineSeparators},
    {PrintList_Setup::kPrintHeaderId, "Print Header", &PrintSetupChoices::printHeader},
    {PrintList_Setup::kLandscapeId, "Print in Landscape", &PrintSetupChoices::landscape},
    {PrintList_Setup::kResizeColumnsId, "Resize columns", &PrintSetupChoices::resizeColumns},
    {PrintList_Setup::kTruncateColumnsId, "Truncate Columns", &PrintSetupChoices::truncateColumns},
    {PrintList_Setup::kPrintFooterId, "Print Footer", &PrintSetupChoices::printFooter},
    {PrintList_Setup::kFooterBackgroundId, "Print Footer Bkgd (Red)", &PrintSetupChoices::footerBackground},
    {PrintList_Setup::kHeaderBackgroundId, "Print Header Bkgd (red)", &PrintSetupChoices::headerBackground},
};

}  // namespace

PrintList_Setup::PrintList_Setup(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "PRINT SETUP"), m_choices(PrintSetupChoices::load(platform::profile())) {
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    for (const Flag& f : kFlags) {
        auto* box = new wxCheckBox(this, f.id, f.text);
        box->SetValue(m_choices.*(f.member));
        boxes->Add(box, 0, wxBOTTOM, 4);
    }
    auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
    // The sizer creates its static box itself and takes no id for it, so the id is set afterwards.
    frame->GetStaticBox()->SetId(kSampleId);
    m_sample = new wxPanel(frame->GetStaticBox(), wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(130, 80)));
    m_sample->SetBackgroundColour(*wxWHITE);
    // Reads m_choices afresh at each paint, which is why a Refresh is enough to show a newly
    // chosen font.
    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_sample);
        const wxSize s = m_sample->GetClientSize();
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        // The sample shows the flags as they stood when the dialog opened (they change on OK).
        drawPrintSetupSample(canvas, {0, 0, s.x, s.y}, m_choices);
    });
    frame->Add(m_sample, 1, wxEXPAND | wxALL, 4);

    auto* fonts = new wxBoxSizer(wxVERTICAL);
    fonts->Add(new wxButton(this, kHeaderFontId, "Header Font"), 0, wxEXPAND | wxBOTTOM, 4);
    fonts->Add(new wxButton(this, kFooterFontId, "Footer Font"), 0, wxEXPAND | wxBOTTOM, 4);
    fonts->Add(new wxButton(this, kListFontId, "List Font"), 0, wxEXPAND | wxBOTTOM, 4);
    fonts->AddStretchSpacer();
    fonts->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
    fonts->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(boxes, 0, wxALL, 10);
    top->Add(frame, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    top->Add(fonts, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    // Cancel needs no binding: wxDialog itself ends the modal loop for wxID_CANCEL, so OnOk is
    // passed over and the ticks are dropped.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    // The font and its prefix must belong together, as chooseFont stores whatever it is given
    // under that prefix.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseFont(m_choices.header, "MIHeader"); }, kHeaderFontId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseFont(m_choices.footer, "MIFooter"); }, kFooterFontId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { chooseFont(m_choices.list, "MIList"); }, kListFontId);
}

PrintList_Setup::~PrintList_Setup() {
    // Stored however the dialog ended; after Cancel they are the values it read.
    m_choices.storeFlags(platform::profile());
}

void PrintList_Setup::OnOk() {
    for (const Flag& f : kFlags)
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(f.id))) m_choices.*(f.member) = box->GetValue();
    EndModal(wxID_OK);
}

// Changes `font`, a part of m_choices, in place. Cancelling the font dialog leaves it and the
// profile as they were, but a font once accepted stays stored even if this dialog is then
// cancelled.
void PrintList_Setup::chooseFont(PrintSetupChoices::FontChoice& font, const char* prefix) {
    wxFontData data;
    data.SetInitialFont(wxFont(wxFontInfo(font.pointSize).FaceName(fromUtf8(font.face))));
    data.EnableEffects(true);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    font.face = chosen.GetFaceName().utf8_string();
    font.pointSize = chosen.GetPointSize();
    // The stored height is the screen font's, negative for a character height as the profile keeps it.
    font.height = -std::abs(chosen.GetPixelSize().GetHeight());
    PrintSetupChoices::storeFont(platform::profile(), prefix, font);
    m_sample->Refresh();
}

}  // namespace kestrum
