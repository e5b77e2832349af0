#pragma once
// The "Add Text" dialog without the window: the text of a note, its font, colour and orientation,
// and its arrow, with what each control changes; the texts it suggests from the opener's lines or
// the current library entry; and the sample drawn through the Canvas. A new note starts from the
// settings; an existing note from its own values. OK ("Delete Text" too) writes the thirteen keys
// the next note starts from.
#include <optional>
#include <string>
#include <vector>

#include "app/viewparts/TextObject.h"
#include "platform/Canvas.h"

struct LibEntryHeader;

namespace viewparts {

class ChangeTextModel {
public:
    /// A new note: everything from "Chromat Globals".
    static ChangeTextModel FromSettings();
    /// An existing note: its own text, font, orientation, colour and arrow.
    static ChangeTextModel ForNote(const TextObject& note);

    /// "Verticle": off reports a changed font; on does not.
    void ToggleVertical();
    void ToggleFill() { Arrow.Fill = Arrow.Fill ? 0 : 1; }
    void ToggleUseArrow() { UseArrow = UseArrow ? 0 : 1; }
    void SetLineSizeText(std::string text);
    void SetWidthText(std::string text);
    void SetAngleText(std::string text);
    /// "Change Font" accepted: the font (whole points) is taken and its size written at once; the
    /// text colour stays the one the colour picker shows, and is written with it.
    void FontChosen(const LogFont& font, int pointSize);
    /// The font the sample and the note are drawn with (turned upwards when vertical).
    LogFont PreviewFont() const;

    /// OK and "Delete Text": the thirteen keys.
    void SaveSettings() const;
    /// What the dialog changed onto the note it edited (text, font, orientation, colour, arrow),
    /// sized on `dc`.
    void ApplyTo(TextObject& note, platform::Canvas& dc) const;

    std::string Text;
    int Vertical = 0;
    int UseArrow = 1;
    int DeleteText = 0;
    LogFont Font;  // upright
    platform::ColorRef TextColor = 0;
    int FontChanged = 0;
    ArrowStyle Arrow;
    platform::ColorRef ArrowColor = 0;
    int ArrowLineSize = 1;
    std::string LineSizeText = "1";
    std::string AngleText = "0.4";
    std::string WidthText = "8";
};

/// The texts the dialog's list offers: the opener's lines when it gives any, else the pieces of the
/// library entry's header (title without its nine-character lead-in, name, formula, the title's
/// '#'-separated pieces, CAS number and library name); blank ones are left out.
std::vector<std::string> textSuggestions(const std::optional<std::vector<std::string>>& lines,
                                         const LibEntryHeader& entry);
/// The suggestion selected at the start: the second of the opener's lines (its place once blank
/// lines are left out); none (-1) when there is no such line or it is blank.
int initialSuggestion(const std::optional<std::vector<std::string>>& lines);

/// The sample inside `sample`: the text ending at the centre, and with the arrow on, the arrow from
/// the centre to the bottom-left corner.
void drawChangeTextSample(platform::Canvas& dc, const platform::Rect& sample, const ChangeTextModel& m);

}  // namespace viewparts
