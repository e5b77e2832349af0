/*
 * Carries the settings of one text note between the profile, the note object and the dialog's
 * controls. A model begins in FromSettings or ForNote, the setters change it, and ApplyTo and
 * SaveSettings copy it out to a note and to the profile. Line size, arrow width and arrow angle
 * are each held twice, as typed text and as the number parsed from it, so the two must change
 * together. The turn for vertical text lives in Vertical and is put on copies of Font.
 */
#include "app/viewparts/ChangeTextModel.h"

#include "platform/DisplayText.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "spectra/LIBRARY.h"

namespace viewparts {

namespace {
constexpr const char* kGlobals = "Chromat Globals";
}  // namespace

ChangeTextModel ChangeTextModel::FromSettings() {
    const auto& p = platform::profile();
    ChangeTextModel m;
    m.Vertical = p.getInt(kGlobals, "Text Obj verticle", 0);
    m.UseArrow = p.getInt(kGlobals, "Text Obj Use Arrow", 1);
    m.TextColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "Text Obj color", 0));
    m.Font = readFontKeys(kGlobals, "Text Obj");
    // Falls back to the text colour when no arrow colour is stored, so TextColor has to be read
    // first.
    m.ArrowColor = static_cast<platform::ColorRef>(p.getInt(kGlobals, "ArrowColor", static_cast<int>(m.TextColor)));
    m.AngleText = p.getString(kGlobals, "Arrow Angle", "0.4");
    m.WidthText = p.getString(kGlobals, "Arrow Width", "8");
    m.Arrow.Width = platform::leadingInt(m.WidthText);
    m.Arrow.Angle = static_cast<float>(platform::typedDouble(m.AngleText));
    m.Arrow.Fill = p.getInt(kGlobals, "Fill Arrow", 1) != 0 ? 1 : 0;
    m.ArrowLineSize = p.getInt(kGlobals, "Arrow Line Size", 1);
    m.LineSizeText = std::to_string(m.ArrowLineSize);
    return m;
}

ChangeTextModel ChangeTextModel::ForNote(const TextObject& note) {
    ChangeTextModel m;
    m.Text = note.Text;
    m.Vertical = note.Vertical;
    m.UseArrow = note.UseArrow;
    m.TextColor = note.TextColor;
    m.Font = note.Font;
    // A note's font may come in turned; the angle is dropped here because PreviewFont sets it
    // again from Vertical.
    m.Font.Escapement = m.Font.Orientation = 0;
    m.Arrow = note.Arrow;
    m.ArrowColor = note.ArrowColor;
    m.ArrowLineSize = note.ArrowLineSize;
    m.LineSizeText = std::to_string(note.ArrowLineSize);
    m.WidthText = std::to_string(note.Arrow.Width);
    // Six significant digits hide the float's rounding: 0.4f widens to about 0.400000006, yet
    // shows as 0.4.
    m.AngleText = platform::cformat("%g", static_cast<double>(note.Arrow.Angle));
    return m;
}

void ChangeTextModel::ToggleVertical() {
    if (Vertical) {
        FontChanged = 1;
        Vertical = 0;
    } else {
        Vertical = 1;
    }
}

void ChangeTextModel::SetLineSizeText(std::string text) {
    LineSizeText = std::move(text);
    ArrowLineSize = platform::leadingInt(LineSizeText);
}

void ChangeTextModel::SetWidthText(std::string text) {
    WidthText = std::move(text);
    Arrow.Width = platform::leadingInt(WidthText);
}

void ChangeTextModel::SetAngleText(std::string text) {
    AngleText = std::move(text);
    Arrow.Angle = static_cast<float>(platform::typedDouble(AngleText));
}

void ChangeTextModel::FontChosen(const LogFont& font, int pointSize) {
    FontChanged = 1;
    Font = font;
    Font.Escapement = Font.Orientation = 0;
    auto& p = platform::profile();
    p.writeInt(kGlobals, "Text Obj pointsize", pointSize);
    p.writeInt(kGlobals, "Text Obj color", static_cast<int>(TextColor));
}

LogFont ChangeTextModel::PreviewFont() const {
    LogFont f = Font;
    // Angles count tenths of a degree, so 900 is a quarter turn.
    f.Escapement = f.Orientation = Vertical ? 900 : 0;
    return f;
}

void ChangeTextModel::SaveSettings() const {
    auto& p = platform::profile();
    p.writeInt(kGlobals, "Text Obj Use Arrow", UseArrow);
    p.writeInt(kGlobals, "Text Obj verticle", Vertical);
    p.writeInt(kGlobals, "Text Obj color", static_cast<int>(TextColor));
    writeFontKeys(kGlobals, "Text Obj", Font);
    p.writeInt(kGlobals, "Fill Arrow", Arrow.Fill);
    p.writeInt(kGlobals, "ArrowColor", static_cast<int>(ArrowColor));
    p.writeInt(kGlobals, "Arrow Line Size", platform::leadingInt(LineSizeText));
    // Angle and width are stored as typed, so FromSettings brings back the same text and parses it
    // again.
    p.writeString(kGlobals, "Arrow Angle", AngleText);
    p.writeString(kGlobals, "Arrow Width", WidthText);
}

void ChangeTextModel::ApplyTo(TextObject& note, platform::Canvas& dc) const {
    note.Text = Text;
    note.Vertical = Vertical;
    note.UseArrow = UseArrow;
    note.TextColor = TextColor;
    note.Font = Font;
    // VerticalFont is turned and Font left as it is, whatever Vertical says, so the note holds
    // both forms.
    note.VerticalFont = Font;
    note.VerticalFont.Escapement = note.VerticalFont.Orientation = 900;
    note.Arrow = Arrow;
    note.ArrowColor = ArrowColor;
    note.ArrowLineSize = ArrowLineSize;
    // The extent is measured in the font selected on dc, so this must come before textExtent.
    dc.setFont(PreviewFont().canvasFont());
    const platform::Size e = dc.textExtent(Text);
    // A vertical note swaps the sides: an extent of 80 by 16 gives Width 18 and Height 82.
    note.Width = (Vertical ? e.cy : e.cx) + 2;
    note.Height = (Vertical ? e.cx : e.cy) + 2;
}

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
// An empty header field or library text would only be a blank entry in the list.
std::vector<std::string> withoutBlanks(std::vector<std::string> texts) {
    std::erase_if(texts, blank);
    return texts;
}
}  // namespace

std::vector<std::string> textSuggestions(const std::optional<std::vector<std::string>>& lines,
                                         const LibEntryHeader& entry) {
    // Lines that are given but empty or all blank yield an empty list; the library entry is used
    // only when lines is absent.
    if (lines) return withoutBlanks(*lines);
    std::vector<std::string> out;
    const std::string title = entry.info.str();
    // After its first nine characters (the entry's texts are UTF-8: whole characters).
    const std::size_t nine = platform::firstUtf8Characters(title, 9).size();
    const std::string t = nine < title.size() ? title.substr(nine) : std::string();
    out.push_back(t);
    out.push_back(entry.name.str());
    out.push_back(entry.formula.str());
    // A piece that begins with '#' is taken whole; any other is cut at its first '#'.
    const auto piece = [](const std::string& s) { return s.starts_with('#') ? s : s.substr(0, s.find('#')); };
    out.push_back(piece(t));
    // With title 123456789abc#def#gh, t is abc#def#gh; the line above adds abc and this loop adds
    // def and gh. The search starts at 1 so that a lone leading '#', already taken whole, starts
    // no split. The loop walks the full title, so once it runs, a '#' within the first nine
    // characters begins a piece too.
    if (t.find('#', 1) != std::string::npos)
        for (std::size_t at = title.find('#'); at != std::string::npos; at = title.find('#', at + 1))
            out.push_back(piece(title.substr(at + 1)));
    out.push_back(entry.casText.str());
    out.push_back(entry.libraryName.str());
    return withoutBlanks(std::move(out));
}

int initialSuggestion(const std::optional<std::vector<std::string>>& lines) {
    if (!lines || lines->size() < 2 || blank((*lines)[1])) return -1;
    // Lines A and B select 1; a blank line followed by B leaves B first in the list, at 0.
    return blank((*lines)[0]) ? 0 : 1;  // where the second line stands once blanks are left out
}

void drawChangeTextSample(platform::Canvas& dc, const platform::Rect& s, const ChangeTextModel& m) {
    const platform::Point c{(s.left + s.right) / 2, (s.top + s.bottom) / 2};
    dc.setBackgroundMode(platform::BackgroundMode::Transparent);
    dc.setFont(m.PreviewFont().canvasFont());
    dc.setTextColor(m.TextColor);
    dc.setTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    const platform::Size e = dc.textExtent(m.Text);
    if (!m.Text.empty()) dc.textOut({c.x, c.y - e.cy}, m.Text);
    if (!m.UseArrow) return;
    dc.setPen({platform::PenStyle::Solid, m.ArrowLineSize, m.ArrowColor});
    dc.setBrush({false, m.ArrowColor});
    // DrawArrow is given only the far end; the near end is the current position set here.
    dc.moveTo(c);
    DrawArrow(dc, {s.left + 1, s.bottom - 1}, m.Arrow);
}

}  // namespace viewparts
