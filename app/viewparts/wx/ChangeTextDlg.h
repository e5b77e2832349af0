#pragma once
// "Add Text": a note's text (typed or picked from the suggestions), its font, colour and
// orientation, and its arrow, with a sample of both. The chromatogram and spectrum windows open it
// for a new note (from the settings) and for an existing one (from its own values); OK and "Delete
// Text" write the settings the next note starts from. ChangeTextModel holds the values.
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "app/viewparts/ChangeTextModel.h"

class MS_FILE;
struct LibEntryHeader;
class wxCheckBox;
class wxColourPickerCtrl;
class wxComboBox;
class wxPanel;
class wxTextCtrl;

namespace kestrum {

class ChangeTextDlg : public wxDialog {
public:
    static constexpr int kTextId = 999, kChangeFontId = 1031, kTextColorId = 1378, kVerticalId = 1026,
                         kSuggestionsId = 1061, kDeleteTextId = 1030, kUseArrowId = 1406, kFillArrowId = 1407,
                         kLineSizeId = 1001, kArrowColorId = 1021, kWidthId = 998, kAngleId = 997, kSampleId = 1153;
    /// Beside the arrow colour: black ("Automatic").
    static constexpr int kArrowAutomaticId = 1022;

    /// `lines`: the opener's suggestions; none: the pieces of the library entry last fetched.
    ChangeTextDlg(wxWindow* parent, std::optional<std::vector<std::string>> lines, viewparts::ChangeTextModel values);
    /// Without `lines`, the pieces of `entry` (a library-hit window's own).
    ChangeTextDlg(wxWindow* parent, std::optional<std::vector<std::string>> lines, viewparts::ChangeTextModel values,
                  const LibEntryHeader& entry);

    viewparts::ChangeTextModel& values() { return m_values; }
    wxPanel& sample() { return *m_sample; }

private:
    void close(bool deleteText);
    void showArrowControls();
    void repaintSample();

    viewparts::ChangeTextModel m_values;
    wxTextCtrl* m_text = nullptr;
    wxComboBox* m_suggestions = nullptr;
    wxColourPickerCtrl* m_textColor = nullptr;
    wxColourPickerCtrl* m_arrowColor = nullptr;
    wxWindow* m_arrowAutomatic = nullptr;
    wxTextCtrl* m_lineSize = nullptr;
    wxTextCtrl* m_width = nullptr;
    wxTextCtrl* m_angle = nullptr;
    wxPanel* m_sample = nullptr;
};

/// The five lines a chromatogram offers for a new note: run file name, title, misc info, operator
/// and acquisition date.
std::vector<std::string> runLinesForNote(const MS_FILE& reader);

/// A note's own dialog (its right click): the note dialog over `parent`, starting from the note's
/// text, font, orientation, colour and arrow; OK applies them and sizes the note, "Delete Text" asks
/// for its deletion, Cancel changes nothing.
NoteEdit editNoteText(wxWindow* parent, TextObject& note);
/// The same, suggesting the pieces of `entry`: a library-hit window's note, whatever entry another
/// window fetched since.
NoteEdit editNoteText(wxWindow* parent, TextObject& note, const LibEntryHeader& entry);

}  // namespace kestrum
