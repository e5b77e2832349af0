/*
 * Lets the user edit a text note and its optional arrow, then applies the result to the note. The
 * dialog holds its own ChangeTextModel: the constructor fills the controls from it and then binds
 * handlers that write each edit back and ask for a repaint of the sample, which is drawn from the
 * model. OK and "Delete Text" both save the settings and end with wxID_OK, so editNoteText reads
 * the model afterwards to tell a deletion from a change. Cancel leaves the note as it was.
 */
#include "app/viewparts/wx/ChangeTextDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DialogEnd.h"
#include "app/FieldSize.h"
#include "app/WxCanvas.h"
#include "app/WxText.h"
#include "app/viewparts/wx/DialogRunner.h"
#include "platform/Text.h"
#include "readers/MS_FILE.h"
#include "spectra/LIBRARY.h"

namespace kestrum {

namespace {
platform::ColorRef refOf(const wxColour& c) { return platform::rgb(c.Red(), c.Green(), c.Blue()); }
}  // namespace

// Copies the texts, so the result does not depend on the reader's lifetime. An empty field still
// adds an empty line, which keeps each text at a fixed index: the title is at 1 even when the run
// file name is blank.
std::vector<std::string> runLinesForNote(const MS_FILE& reader) {
    std::vector<std::string> lines;
    // UTF-8 already: the reader converted them.
    for (std::string_view text : {reader.RunFileName.view(), reader.RunTitle.view(), reader.MiscInfo.view(),
                                  reader.Operator.view(), reader.DateInjected.view()})
        lines.emplace_back(text);
    return lines;
}

// Binds the shared TheEntryHeader by reference, but only for the time of construction: the
// suggestions are read there, and an open dialog does not follow later changes to it.
ChangeTextDlg::ChangeTextDlg(wxWindow* parent, std::optional<std::vector<std::string>> lines,
                             viewparts::ChangeTextModel values)
    : ChangeTextDlg(parent, std::move(lines), std::move(values), TheEntryHeader) {}

ChangeTextDlg::ChangeTextDlg(wxWindow* parent, std::optional<std::vector<std::string>> lines,
                             viewparts::ChangeTextModel values, const LibEntryHeader& entry)
    : wxDialog(parent, wxID_ANY, "Add Text"), m_values(std::move(values)) {
    // UTF-8 either way: the opener's lines, and the entry's texts as the library converted them.
    const std::vector<std::string> suggestions = viewparts::textSuggestions(lines, entry);

    auto* textBox = new wxStaticBoxSizer(wxVERTICAL, this, "Change Text Object properties");
    m_text = new wxTextCtrl(this, kTextId, fromUtf8(m_values.Text));
    sizeToUnits(*m_text, 160);  // a note of any length, scrolled in its field
    textBox->Add(m_text, 0, wxEXPAND | wxBOTTOM, 4);
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    textRow->Add(new wxButton(this, kChangeFontId, "Change Font"), 0, wxRIGHT, 6);
    m_textColor = new wxColourPickerCtrl(this, kTextColorId, WxCanvas::toWxColour(m_values.TextColor));
    textRow->Add(m_textColor, 0, wxRIGHT, 6);
    auto* vertical = new wxCheckBox(this, kVerticalId, "Verticle");
    vertical->SetValue(m_values.Vertical != 0);
    textRow->Add(vertical, 0, wxALIGN_CENTER_VERTICAL);
    textBox->Add(textRow, 0, wxBOTTOM, 4);
    // Without wxCB_READONLY the box accepts typed text as well as a pick, so it needs both a
    // selection handler and a text handler below.
    m_suggestions = new wxComboBox(this, kSuggestionsId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                   wxCB_DROPDOWN);
    for (const std::string& s : suggestions) m_suggestions->Append(fromUtf8(s));
    // A negative index means no preselection, and the upper check covers a list shorter than
    // expected: with three suggestions only 0, 1 and 2 are selected. The handlers are not bound
    // yet, so the preselected line does not replace the note's text in m_values.
    if (const int first = viewparts::initialSuggestion(lines); first >= 0 && first < static_cast<int>(suggestions.size()))
        m_suggestions->SetSelection(first);
    textBox->Add(m_suggestions, 0, wxEXPAND);

    auto* arrowBox = new wxStaticBoxSizer(wxVERTICAL, this, "Arrow");
    auto* useArrow = new wxCheckBox(this, kUseArrowId, "Use Arrow");
    useArrow->SetValue(m_values.UseArrow != 0);
    auto* fill = new wxCheckBox(this, kFillArrowId, "Fill arrow");
    fill->SetValue(m_values.Arrow.Fill != 0);
    // Three columns, filled row by row in the order of the Add calls. The zero spacers take the
    // third cell of rows with two controls; without one, the next label would move up into that
    // row.
    auto* arrowGrid = new wxFlexGridSizer(3, 4, 6);
    arrowGrid->Add(useArrow);
    arrowGrid->Add(fill);
    arrowGrid->AddSpacer(0);
    m_lineSize = new wxTextCtrl(this, kLineSizeId, fromUtf8(m_values.LineSizeText));
    arrowGrid->Add(new wxStaticText(this, wxID_ANY, "line size"), 0, wxALIGN_CENTER_VERTICAL);
    arrowGrid->Add(m_lineSize);
    arrowGrid->AddSpacer(0);
    m_arrowColor = new wxColourPickerCtrl(this, kArrowColorId, WxCanvas::toWxColour(m_values.ArrowColor));
    m_arrowAutomatic = new wxButton(this, kArrowAutomaticId, "Automatic", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    arrowGrid->Add(new wxStaticText(this, wxID_ANY, "arrow color"), 0, wxALIGN_CENTER_VERTICAL);
    arrowGrid->Add(m_arrowColor);
    arrowGrid->Add(m_arrowAutomatic);
    m_width = new wxTextCtrl(this, kWidthId, fromUtf8(m_values.WidthText));
    arrowGrid->Add(new wxStaticText(this, wxID_ANY, "width"), 0, wxALIGN_CENTER_VERTICAL);
    arrowGrid->Add(m_width);
    arrowGrid->AddSpacer(0);
    m_angle = new wxTextCtrl(this, kAngleId, fromUtf8(m_values.AngleText));
    arrowGrid->Add(new wxStaticText(this, wxID_ANY, "Angle"), 0, wxALIGN_CENTER_VERTICAL);
    arrowGrid->Add(m_angle);
    arrowGrid->AddSpacer(0);
    for (wxTextCtrl* number : {m_lineSize, m_width, m_angle}) sizeForText(*number, 30);
    arrowBox->Add(arrowGrid);

    auto* sampleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
    m_sample = new wxPanel(sampleBox->GetStaticBox(), kSampleId, wxDefaultPosition, FromDIP(wxSize(300, 140)));
    // wxAutoBufferedPaintDC requires this style. The system then erases nothing, so the paint
    // handler has to fill the whole panel itself.
    m_sample->SetBackgroundStyle(wxBG_STYLE_PAINT);
    sampleBox->Add(m_sample, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, kDeleteTextId, "Delete Text"), 0, wxEXPAND);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(textBox, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(arrowBox, 0, wxEXPAND | wxBOTTOM, 8);
    // The only item here with a proportion of 1, so extra height goes to the sample while the two
    // boxes above keep theirs.
    left->Add(sampleBox, 1, wxEXPAND | wxBOTTOM, 8);
    for (const char* help : {"Left Mouse button down positions arrow point", "Drag while left mouse button down to extend arrow",
                             "Left Mouse button up positions text object"})
        left->Add(new wxStaticText(this, wxID_ANY, help));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxALL, 10);
    // Fitted while the arrow controls are still shown, so the window has room for them when "Use
    // Arrow" is ticked later. Hiding them first would fit the window to the smaller layout.
    SetSizerAndFit(top);
    showArrowControls();

    // Handlers are bound after the controls have their starting values, so filling the controls
    // cannot write back into m_values.
    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(m_sample);
        const wxSize s = m_sample->GetClientSize();
        WxCanvas canvas(dc, {0, 0, s.x, s.y});
        canvas.fillRect({0, 0, s.x, s.y}, platform::rgb(255, 255, 255));
        viewparts::drawChangeTextSample(canvas, {0, 0, s.x, s.y}, m_values);
    });
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.Text = m_text->GetValue().utf8_string();
        repaintSample();
    }, kTextId);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        m_text->SetValue(m_suggestions->GetValue());  // the edit's change event takes the text
    }, kSuggestionsId);
    // ChangeValue, unlike SetValue, sends no text event, so the model is written here directly.
    // Typing in the edit does not update this box, so the two cannot trigger each other in a loop.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.Text = m_suggestions->GetValue().utf8_string();
        m_text->ChangeValue(m_suggestions->GetValue());
        repaintSample();
    }, kSuggestionsId);
    // Flips the model without reading the box. The two stay in step because the box was ticked
    // from the same value at construction; code that changes one must change the other. The same
    // holds for the two arrow boxes.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_values.ToggleVertical();
        repaintSample();
    }, kVerticalId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_values.ToggleUseArrow();
        showArrowControls();
        repaintSample();
    }, kUseArrowId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_values.ToggleFill();
        repaintSample();
    }, kFillArrowId);
    // The raw text goes to the model on every change, so it also receives empty and half-typed
    // numbers, such as "1." on the way to "1.5".
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.SetLineSizeText(m_lineSize->GetValue().utf8_string());
        repaintSample();
    }, kLineSizeId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.SetWidthText(m_width->GetValue().utf8_string());
        repaintSample();
    }, kWidthId);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_values.SetAngleText(m_angle->GetValue().utf8_string());
        repaintSample();
    }, kAngleId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.TextColor = refOf(e.GetColour());
        repaintSample();
    }, kTextColorId);
    Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
        m_values.ArrowColor = refOf(e.GetColour());
        repaintSample();
    }, kArrowColorId);
    // Sets the model along with the picker, since the picker's change event reports the user's
    // choices, not colours set from code. A ColorRef of 0 is black, matching wxBLACK.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_arrowColor->SetColour(*wxBLACK);
        m_values.ArrowColor = 0;
        repaintSample();
    }, kArrowAutomaticId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // A cancelled font dialog returns nullopt, and the font stays as it is. Otherwise the
        // model takes the record together with its point size.
        if (auto chosen = chooseFont(this, m_values.Font)) {
            m_values.FontChosen(chosen->first, chosen->second);
            repaintSample();
        }
    }, kChangeFontId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close(false); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close(true); }, kDeleteTextId);
}

// Shows or hides the inputs that matter only with an arrow; the labels and both check boxes stay
// visible. The casts give the braced list a single element type, which the loop needs. Layout then
// rearranges the controls inside the window without resizing it.
void ChangeTextDlg::showArrowControls() {
    const bool on = m_values.UseArrow != 0;
    for (wxWindow* w : {static_cast<wxWindow*>(m_arrowColor), m_arrowAutomatic, static_cast<wxWindow*>(m_width),
                        static_cast<wxWindow*>(m_angle), static_cast<wxWindow*>(m_lineSize)})
        w->Show(on);
    Layout();
}

// Only marks the panel for painting, which happens later from the event loop, so callers update
// m_values in the same handler. False skips the background erase, as the paint handler covers
// everything.
void ChangeTextDlg::repaintSample() { m_sample->Refresh(false); }

// Takes the text from the edit once more, so the model matches the field whatever events came
// before. The flag and the saved settings must be in place before endDialog, because the caller
// reads values() as soon as the run returns.
void ChangeTextDlg::close(bool deleteText) {
    m_values.Text = m_text->GetValue().utf8_string();
    if (deleteText) m_values.DeleteText = 1;
    m_values.SaveSettings();
    endDialog(*this, wxID_OK);
}

NoteEdit editNoteText(wxWindow* parent, TextObject& note) { return editNoteText(parent, note, TheEntryHeader); }

// Works on a model built from the note, so the note itself is not written until ApplyTo at the
// end.
NoteEdit editNoteText(wxWindow* parent, TextObject& note, const LibEntryHeader& entry) {
    ChangeTextDlg dlg(parent, std::nullopt, viewparts::ChangeTextModel::ForNote(note), entry);
    if (runDialog(dlg) != wxID_OK) return NoteEdit::Cancelled;
    viewparts::ChangeTextModel& values = dlg.values();
    // Tested before anything is applied, since a deletion also arrives as wxID_OK. The note is
    // left untouched here and the caller has to remove it.
    if (values.DeleteText) return NoteEdit::Delete;
    if (values.Text.empty()) values.Text = note.Text;  // a note is never left without its text
    // The note is sized with a canvas on the parent's window, so parent must be a real window, not
    // null.
    wxClientDC dc(parent);
    WxCanvas canvas(dc, {0, 0, 1, 1});
    values.ApplyTo(note, canvas);
    return NoteEdit::Changed;
}

}  // namespace kestrum
