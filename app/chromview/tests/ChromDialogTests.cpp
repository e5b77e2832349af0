// The TIC options and the annotation dialog without their windows: what they start from, what
// they write, the suggestions and the two samples drawn on a recording canvas.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/chromview/ChromViewCore.h"
#include "app/chromview/TicOptions.h"
#include "app/core/CKestrum32Doc.h"
#include "app/core/ChromGlobalStructure.h"
#include "app/core/tests/FakeReader.h"
#include "app/viewparts/ChangeTextModel.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "spectra/LIBRARY.h"

using namespace chromview;
using namespace viewparts;
using Op = platform::RecordingCanvas::Op;

namespace {

// The cast to an unsigned type lets callers compare with 1u and 0u, since std::count_if gives a
// signed difference.
std::size_t count(const platform::RecordingCanvas& dc, Op op) {
    return static_cast<std::size_t>(
        std::count_if(dc.items().begin(), dc.items().end(), [op](const auto& i) { return i.op == op; }));
}

// Gathers the strings in the order they were drawn. They are copies, because callers pass a
// temporary recording, as in texts(sampleOf(m)), that is gone by the time the list is searched.
std::vector<std::string> texts(const platform::RecordingCanvas& dc) {
    std::vector<std::string> out;
    for (const auto& i : dc.items())
        if (i.op == Op::Text) out.push_back(i.text);
    return out;
}

// Matches a whole string only, so "100" is not found in a list that holds just "1000". The tests
// of absolute against relative labels rest on this.
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Left 20, top 20, right 420, bottom 260, so the centre is (220, 140). It is smaller than the
// canvas on all four sides, so a text that runs out of the sample still has coordinates that can
// be checked.
const platform::Rect kSample{20, 20, 420, 260};

// Draws on a new canvas at each call, so a recording holds one drawing of the model as it is at
// that moment. Change the model and call again to see the effect.
platform::RecordingCanvas sampleOf(const TicOptionsModel& m) {
    platform::RecordingCanvas dc{{0, 0, 500, 300}};
    drawTicOptionsSample(dc, kSample, m);
    return dc;
}

}  // namespace

// ---- Suggestions ---------------------------------------------------------------------------------

struct SuggestionCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Goes into the entry's info field, the one input that differs between the cases.
    const char* title;
    // The whole list in order, repeats included: the comparison is of complete vectors.
    std::vector<std::string> expected;
};

// Carries the parameter for the TEST_P below only. The plain TESTs named Suggestions do not use
// this class, and they do not clash with it, since the instantiated suite is called
// Titles/Suggestions.
class Suggestions : public ::testing::TestWithParam<SuggestionCase> {};

// Without lines from an opener the list is built from the library entry: the title after its
// lead-in, the name, the formula, the pieces of the title, the CAS number and the library's name.
TEST_P(Suggestions, ComeFromTheLibraryEntryInOrder) {
    LibEntryHeader entry;
    entry.info = GetParam().title;
    entry.name = "Toluene";
    entry.formula = "C7H8";
    entry.casText = "108-88-3";
    entry.libraryName = "mainlib";
    EXPECT_EQ(textSuggestions(std::nullopt, entry), GetParam().expected);
}

// A title without '#' is its own single piece, so "Methylbenzene" stands in the list twice, once
// as the whole text and once as a piece. In the last case "#Methylbenzene##Toluol" gives four
// pieces: the whole text as it begins with '#', then "Methylbenzene", then "#Toluol" as it begins
// with '#' again, then "Toluol". The closing lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Titles, Suggestions,
    ::testing::Values(
        // A title no longer than its lead-in gives no entry: the list has no blank lines.
        SuggestionCase{"ShortTitle", "NIST", {"Toluene", "C7H8", "108-88-3", "mainlib"}},
        SuggestionCase{"NoPieces", "Lead-in: Methylbenzene",
                       {"Methylbenzene", "Toluene", "C7H8", "Methylbenzene", "108-88-3", "mainlib"}},
        SuggestionCase{"Pieces",
                       "Lead-in: Methylbenzene#Toluol#Phenylmethane",
                       {"Methylbenzene#Toluol#Phenylmethane", "Toluene", "C7H8", "Methylbenzene", "Toluol",
                        "Phenylmethane", "108-88-3", "mainlib"}},
        // After the lead-in the text begins with '#': that piece is taken whole, and so is a piece
        // that itself begins with '#'.
        SuggestionCase{"PieceBeginningWithHash",
                       "Lead-in: #Methylbenzene##Toluol",
                       {"#Methylbenzene##Toluol", "Toluene", "C7H8", "#Methylbenzene##Toluol", "Methylbenzene",
                        "#Toluol", "Toluol", "108-88-3", "mainlib"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Lines given by the opener replace those of the library entry altogether; the entry's name is set
// only to show that it does not get in.
TEST(Suggestions, TheOpenersLinesComeAsTheyAreAndOnlyASecondLineIsSelected) {
    LibEntryHeader entry;
    entry.name = "ignored";
    const std::optional<std::vector<std::string>> five{{"run.ms", "Title", "misc", "Ana", "12 Dec"}};
    EXPECT_EQ(textSuggestions(five, entry), *five);
    // The result is an index into the suggestion list, counted from zero, so 1 is the title here.
    // With a single line, or with no lines at all, it is -1 for no selection.
    EXPECT_EQ(initialSuggestion(five), 1);
    const std::optional<std::vector<std::string>> one{{"run.ms"}};
    EXPECT_EQ(textSuggestions(one, entry), *one);
    EXPECT_EQ(initialSuggestion(one), -1);
    EXPECT_EQ(initialSuggestion(std::nullopt), -1);
}

// Empty fields of the run header (no misc info, no operator) leave no blank entries to pick, and
// the second line is still the one selected.
TEST(Suggestions, BlankLinesAreLeftOut) {
    LibEntryHeader entry;
    const std::optional<std::vector<std::string>> gaps{{"run.ms", "Title", "", "  ", "12 Dec"}};
    // A line of spaces counts as blank just like an empty one, so five lines shrink to three.
    EXPECT_EQ(textSuggestions(gaps, entry), (std::vector<std::string>{"run.ms", "Title", "12 Dec"}));
    EXPECT_EQ(initialSuggestion(gaps), 1);
    const std::optional<std::vector<std::string>> untitled{{"run.ms", "", "misc"}};
    // The second line is judged before the blanks are dropped. "misc" moves up to index 1 in the
    // shown list, but it is not the opener's second line and so is not selected.
    EXPECT_EQ(initialSuggestion(untitled), -1);
    const std::optional<std::vector<std::string>> nameless{{"", "Title"}};
    // The title is still the opener's second line, but with the blank first line gone it stands at
    // index 0. The index therefore has to count the lines shown, not the lines given.
    EXPECT_EQ(initialSuggestion(nameless), 0);
    EXPECT_EQ(textSuggestions(nameless, entry), std::vector<std::string>{"Title"});
}

// ---- TIC options ---------------------------------------------------------------------------------

TEST(TicOptions, AFreshProfileShowsWhatTheChromatogramShows) {
    // Has to exist before the model is made, so that the values checked are the defaults and not
    // settings stored elsewhere.
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    EXPECT_EQ(m.IncludeFile, 1);
    EXPECT_EQ(m.NoSecondsRT, 0);
    EXPECT_EQ(m.UseScanNumbers, 0);
    EXPECT_EQ(m.AutoIntegrate, 0);
    EXPECT_EQ(m.AbsoluteIntensities, 1);
    // The flags are 0 or 1, so a sum of zero means that all four are off.
    EXPECT_EQ(m.IncludeTitle + m.IncludeDate + m.IncludeMethod + m.Warnings, 0);
    EXPECT_EQ(m.LineThicknessText, "1");
    // The selection is the number of decimals: index 2 stands for two, as in "20.00".
    EXPECT_EQ(m.DecimalSelection(), 2);
}

TEST(TicOptions, OkWritesExactlyTheElevenKeys) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel().SaveSettings();
    const auto& data = profile.get().data();
    // One section only: OK writes nothing outside "Chromat Globals".
    ASSERT_EQ(data.size(), 1u);
    std::vector<std::string> keys;
    // The keys come in the map's own order, which the expected list follows. Comparing whole lists
    // catches a key too many as well as one missing. Colours and fonts are not among them, because
    // picking one writes it at once.
    for (const auto& [key, value] : data.at("Chromat Globals")) keys.push_back(key);
    const std::vector<std::string> expected = {"Absolute Intensities", "Auto Integrate", "Decimal Places", "IncludeDate",
                                               "IncludeFile", "IncludeMethod", "IncludeTitle", "Line Thickness",
                                               "No Seconds RT", "Use Scan Numbers", "Warnings"};
    EXPECT_EQ(keys, expected);
}

TEST(TicOptions, APickedColourOrFontIsWrittenAtOnceSoCancelKeepsIt) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    // Typed but not confirmed. It still reaches the profile, carried along by the picks that
    // follow, although SaveSettings is not called in this test.
    m.LineThicknessText = "3";
    m.SetPeakColor(0x0000FF);
    m.SetHeaderFontColor(0x00FF00);
    // Set past the setter, so nothing is written here. That the profile later holds 0x123456 and
    // not 0x00FF00 shows that FontChosen writes the colour together with the font.
    m.HeaderFontColor = 0x123456;
    LogFont f = systemLogFont();
    f.FaceName = "DejaVu Sans";
    f.Height = -20;
    // The point size is handed over beside the font and has a key of its own, as the font itself
    // holds only the height.
    m.FontChosen(TicOptionsModel::FontRole::Header, f, 15);
    // No OK: the dialog was cancelled.
    const auto& p = platform::profile();
    EXPECT_EQ(p.getInt("Chromat Globals", "Peak color", 0), 0x0000FF);
    EXPECT_EQ(p.getString("Chromat Globals", "Line Thickness", ""), "3");
    EXPECT_EQ(p.getInt("Chromat Globals", "Header Font color", 0), 0x123456);
    EXPECT_EQ(p.getInt("Chromat Globals", "Header Font pointsize", 0), 15);
    EXPECT_EQ(readProfileFont("Chromat Globals", "Header"), f);
    // read() tells an absent key from a stored 0, so this proves that the options that wait for OK
    // were not written.
    EXPECT_FALSE(p.read("Chromat Globals", "IncludeFile").has_value());
}

TEST(TicOptions, SampleLabelsAbsoluteAndRelativeIntensities) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    auto shown = texts(sampleOf(m));
    // "0" and "100" appear on both scales, so they do not tell the two apart. "500" and "1000"
    // belong to the absolute scale.
    for (const char* label : {"0", "100", "500", "1000", "(min)", "22 min", "TIC", "File.D"})
        EXPECT_TRUE(has(shown, label)) << label;
    m.AbsoluteIntensities = 0;
    shown = texts(sampleOf(m));
    for (const char* label : {"0", "10", "50", "100"}) EXPECT_TRUE(has(shown, label)) << label;
    // The deciding check for the relative scale, which ends at 100.
    EXPECT_FALSE(has(shown, "1000"));
}

// The sample measured its label column in the canvas' initial font alone: in the axis font "1000"
// ran past the sample's left edge, the upright "TIC" stood over "500", and "0" and "Scan No" were
// cut at the sample's foot and right edge. Labels and title stand apart inside the sample, also in
// a large axis font.
TEST(TicOptions, SampleLabelsStandInsideTheSampleClearOfTheUprightTitle) {
    platform::ScopedMemoryProfile profile;
    // Four runs in all: both label scales, each with a normal and a large axis font. SCOPED_TRACE
    // names the run in a failure message.
    for (const int absolute : {1, 0})
        for (const int axisHeight : {-13, -24}) {
            SCOPED_TRACE(std::to_string(absolute) + " " + std::to_string(axisHeight));
            TicOptionsModel m;
            m.AbsoluteIntensities = absolute;
            // Puts the wide "Scan No" at the sample's right end, where it could be cut off.
            m.UseScanNumbers = 1;
            m.AxisLogFont.Height = axisHeight;
            platform::RecordingCanvas dc = sampleOf(m);
            const auto items = dc.texts();
            const auto title = std::find_if(items.begin(), items.end(), [](const auto* t) { return t->text == "TIC"; });
            // The iterator is followed below, so the test has to stop here if the title was not
            // drawn.
            ASSERT_NE(title, items.end());
            // Upright and right-aligned, it reads upwards from its anchor's y plus its length.
            dc.setFont((*title)->font);
            // textExtent measures in the canvas' current font, so the font the text was drawn with
            // must be set first, here and in both loops below.
            const platform::Size te = dc.textExtent("TIC");
            const platform::Point ta = (*title)->points[0];
            // The text is turned by 90 degrees, so its width and height change places. A title 24
            // wide and 13 high, anchored at (30, 100), covers x 30 to 43 and y 100 to 124.
            const platform::Rect titleArea{ta.x, ta.y, ta.x + te.cy, ta.y + te.cx};
            int labels = 0;
            for (const auto* t : items) {
                // Leaves the intensity labels: they are right-aligned and not turned, while the
                // title is right-aligned but upright.
                if (t->hAlign != platform::HAlign::Right || t->font.escapement != 0) continue;
                ++labels;
                dc.setFont(t->font);
                const platform::Size e = dc.textExtent(t->text);
                // A right-aligned text ends at its anchor, so its box reaches to the left by the
                // text's width.
                const platform::Rect label{t->points[0].x - e.cx, t->points[0].y, t->points[0].x, t->points[0].y + e.cy};
                EXPECT_GE(label.left, kSample.left) << t->text;
                // Two boxes are apart if one lies wholly to one side of the other. Edges that
                // touch count as apart.
                const bool apart = label.right <= titleArea.left || titleArea.right <= label.left ||
                                   label.bottom <= titleArea.top || titleArea.bottom <= label.top;
                EXPECT_TRUE(apart) << t->text;
            }
            // Keeps the loop from passing because it found nothing to check. Eleven is what a
            // scale from 0 to 1000 in hundreds has, and one from 0 to 100 in tens.
            EXPECT_EQ(labels, 11);
            for (const auto* t : items) {
                // Takes in all level texts with a left or right anchor. Centred ones are left out,
                // since the sums below do not suit them.
                if (t->font.escapement != 0 || t->hAlign == platform::HAlign::Center) continue;
                dc.setFont(t->font);
                const platform::Size e = dc.textExtent(t->text);
                // The anchor is already the right edge of a right-aligned text; otherwise the
                // width is added. The bottom edge is found in the same way.
                const int right = t->hAlign == platform::HAlign::Right ? t->points[0].x : t->points[0].x + e.cx;
                const int bottom = t->vAlign == platform::VAlign::Bottom ? t->points[0].y : t->points[0].y + e.cy;
                EXPECT_LE(right, kSample.right) << t->text;
                EXPECT_LE(bottom, kSample.bottom) << t->text;
            }
        }
}

TEST(TicOptions, SampleShowsTheChosenDecimalsAndScanNumbers) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    // The place in the array is both the selection and the number of decimals.
    const char* expected[5] = {"20", "20.0", "20.00", "20.000", "20.0000"};
    for (int i = 0; i < 5; ++i) {
        m.SelectDecimals(i);
        const auto dc = sampleOf(m);
        const auto t = std::find_if(dc.items().begin(), dc.items().end(),
                                    [&](const auto& item) { return item.op == Op::Text && item.text == expected[i]; });
        ASSERT_NE(t, dc.items().end()) << expected[i];
        EXPECT_EQ(t->points[0], (platform::Point{220, 140}));  // the sample's centre
    }
    // With scan numbers the axis title changes from "(min)" to "Scan No" and the time label gives
    // way to "2200".
    m.UseScanNumbers = 1;
    const auto shown = texts(sampleOf(m));
    EXPECT_TRUE(has(shown, "Scan No"));
    EXPECT_TRUE(has(shown, "2200"));
    EXPECT_FALSE(has(shown, "(min)"));
}

TEST(TicOptions, SampleHeaderTextsFollowTheirFlags) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    // The file line is the one header text on by default, so it has to be switched off to see the
    // others alone.
    m.IncludeFile = 0;
    EXPECT_FALSE(has(texts(sampleOf(m)), "File.D"));
    // Pairs each flag, as a pointer to member, with the text it brings, so that one loop can set
    // any of them.
    const std::pair<int TicOptionsModel::*, const char*> flags[] = {{&TicOptionsModel::IncludeFile, "File.D"},
                                                                     {&TicOptionsModel::IncludeTitle, "Title: Here"},
                                                                     {&TicOptionsModel::IncludeDate, "Date: 1/1/2005"},
                                                                     {&TicOptionsModel::IncludeMethod, "Method: test"}};
    for (const auto& [flag, text] : flags) {
        // A new model for each flag, so that flags set in earlier rounds do not add up.
        TicOptionsModel one;
        one.IncludeFile = 0;
        one.*flag = 1;
        const auto shown = texts(sampleOf(one));
        // Checks all four texts for each flag: its own must be there and the other three must not.
        for (const auto& [other, otherText] : flags) EXPECT_EQ(has(shown, otherText), other == flag) << otherText;
    }
}

TEST(TicOptions, ALineThicknessWithoutANumberDrawsOnePixelAxes) {
    platform::ScopedMemoryProfile profile;
    TicOptionsModel m;
    // Free text from an edit field, so it need not hold a number; the drawing falls back to a
    // width of 1.
    m.LineThicknessText = "thick";
    const auto dc = sampleOf(m);
    const auto firstLine = std::find_if(dc.items().begin(), dc.items().end(), [](const auto& i) { return i.op == Op::Line; });
    ASSERT_NE(firstLine, dc.items().end());
    EXPECT_EQ(firstLine->pen.width, 1);
    // The counterpart: a thickness that is a number does reach the pen, so the 1 above is a
    // fallback and not a fixed width.
    m.LineThicknessText = "4";
    const auto dc4 = sampleOf(m);
    EXPECT_EQ(std::find_if(dc4.items().begin(), dc4.items().end(), [](const auto& i) { return i.op == Op::Line; })->pen.width, 4);
}

// A fresh profile, the dialog opened and closed with OK: the next chromatogram is drawn exactly as
// before (no scan numbers, no integration, file line shown).
TEST(TicOptions, OkOnAFreshProfileLeavesTheChromatogramAsItWas) {
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    // The view needs a host, but this test calls OnDraw itself, so a repaint request can be
    // dropped.
    struct Host : ChromViewHost {
        void Repaint(std::optional<platform::Rect>, bool) override {}
    } host;
    std::vector<FakeScan> scans;
    // One ion on a floor of 100 with a triangular peak at scan 120. The height is 5100 at its top,
    // about 4645 one scan away and back to 100 from eleven scans away, at scans 109 and 131.
    for (int s = 1; s <= 200; ++s)
        scans.push_back(scanOf(static_cast<std::uint32_t>(s) * 1000,
                               {{50.0f, 100.0 + 5000.0 * std::max(0.0, 1.0 - std::abs(s - 120) / 11.0)}}));
    // Builds document, view and canvas anew each time, so that the two drawings share only the
    // profile and ChromGlobals.
    auto draw = [&] {
        // ChromGlobals outlives each document. Marking its settings as not loaded makes the second
        // drawing take up what SaveSettings wrote; with values kept from the first one the
        // comparison would prove nothing.
        ChromGlobals.SettingsLoaded = 0;
        CKestrum32Doc doc;
        EXPECT_TRUE(doc.OpenReader(std::make_unique<FakeReader>(scans, "gen.ms")));
        ChromViewCore view(doc, host);
        platform::RecordingCanvas dc{{0, 0, 840, 480}};
        view.OnInitialUpdate(dc, 840, 480);
        // Drops whatever the initial update recorded, leaving only what OnDraw draws.
        dc.clear();
        view.OnDraw(dc);
        std::vector<std::string> out;
        for (const auto& i : dc.items()) {
            // Each item becomes one string of operation, text, pen width, text colour and points,
            // so a difference is readable in the failure message. The font is not part of it.
            std::string s = std::to_string(static_cast<int>(i.op)) + ":" + i.text + ":" + std::to_string(i.pen.width) + ":" +
                            std::to_string(i.textColor);
            for (const auto& p : i.points) s += ':' + std::to_string(p.x) + "," + std::to_string(p.y);
            out.push_back(s);
        }
        return out;
    };
    // Has to be drawn before SaveSettings, while the profile is still empty.
    const auto before = draw();
    TicOptionsModel().SaveSettings();
    EXPECT_EQ(draw(), before);
}

// ---- The annotation dialog -----------------------------------------------------------------------

TEST(ChangeText, OkWritesTheThirteenKeys) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.Text = "caffeine";
    // Arrow and fill are on in a fresh profile, so each toggle switches its flag off; the model
    // read back below expects 0 for both.
    m.ToggleUseArrow();
    m.SetWidthText("12");
    m.SetAngleText("0.6");
    m.SetLineSizeText("3");
    m.ToggleFill();
    m.ArrowColor = 0x00FF00;
    m.TextColor = 0x0000FF;
    m.SaveSettings();
    const auto& section = profile.get().data().at("Chromat Globals");
    std::vector<std::string> keys;
    for (const auto& [key, value] : section) keys.push_back(key);
    std::sort(keys.begin(), keys.end());   // the settings list names whatever their case
    // In plain character order capitals come before small letters, so "Text Obj Use Arrow" stands
    // before "Text Obj color". The note's text has no key: it is not a setting.
    const std::vector<std::string> expected = {"Arrow Angle",   "Arrow Line Size",  "Arrow Width",       "ArrowColor",
                                               "Fill Arrow",    "Text Obj Face",    "Text Obj Italic",   "Text Obj Use Arrow",
                                               "Text Obj color", "Text Obj height", "Text Obj verticle", "Text Obj weight",
                                               "Text Obj width"};
    EXPECT_EQ(keys, expected);
    // Reads the profile into a second model, which shows that the stored values are also
    // understood again.
    const ChangeTextModel next = ChangeTextModel::FromSettings();
    EXPECT_EQ(next.UseArrow, 0);
    EXPECT_EQ(next.Arrow.Width, 12);
    EXPECT_FLOAT_EQ(next.Arrow.Angle, 0.6f);
    EXPECT_EQ(next.Arrow.Fill, 0);
    EXPECT_EQ(next.ArrowLineSize, 3);
    EXPECT_EQ(next.ArrowColor, 0x00FF00u);
    EXPECT_EQ(next.TextColor, 0x0000FFu);
}

// The angle is kept as typed; typed with a decimal comma it is the angle meant, now and next time.
TEST(ChangeText, AnAngleTypedWithADecimalCommaIsTheAngleMeant) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.SetAngleText("0,6");
    EXPECT_FLOAT_EQ(m.Arrow.Angle, 0.6f);
    m.SaveSettings();
    // The text is stored as typed, so the comma has to be understood on every reading, not just on
    // entry.
    EXPECT_EQ(profile.get().getString("Chromat Globals", "Arrow Angle", ""), "0,6");
    EXPECT_FLOAT_EQ(ChangeTextModel::FromSettings().Arrow.Angle, 0.6f);
    // A new note takes its arrow from the same settings without passing through the dialog's
    // model, so it must read the comma too.
    EXPECT_FLOAT_EQ(TextObject("peak 3", 10, 10, 40, 12, 0).Arrow.Angle, 0.6f);
}

TEST(ChangeText, EditingANoteStartsFromItsOwnArrowAndOrientation) {
    platform::ScopedMemoryProfile profile;
    auto& p = platform::profile();
    // The profile's values all differ from the note's own below: width 8 against 20, angle 0.4
    // against 0.8, filled against open, level against vertical. A value taken from the wrong
    // source therefore shows.
    p.writeString("Chromat Globals", "Arrow Width", "8");
    p.writeString("Chromat Globals", "Arrow Angle", "0.4");
    p.writeInt("Chromat Globals", "Fill Arrow", 1);
    p.writeInt("Chromat Globals", "Text Obj verticle", 0);
    TextObject note("peak 3", 10, 10, 40, 12, 0);
    note.Vertical = 1;
    // Width, angle and fill, in this order.
    note.Arrow = {20, 0.8f, 0};
    note.ArrowColor = 0xFF0000;
    note.ArrowLineSize = 4;
    note.TextColor = 0x00AA00;
    const ChangeTextModel m = ChangeTextModel::ForNote(note);
    EXPECT_EQ(m.Text, "peak 3");
    EXPECT_EQ(m.Vertical, 1);
    EXPECT_EQ(m.Arrow.Width, 20);
    EXPECT_FLOAT_EQ(m.Arrow.Angle, 0.8f);
    EXPECT_EQ(m.Arrow.Fill, 0);
    EXPECT_EQ(m.ArrowColor, 0xFF0000u);
    EXPECT_EQ(m.ArrowLineSize, 4);
    // The edit fields' texts must follow the note as well, not only the numbers behind them.
    EXPECT_EQ(m.WidthText, "20");
    EXPECT_EQ(m.AngleText, "0.8");
    // OK without a change gives the note back its own arrow.
    platform::RecordingCanvas dc;
    // A different note with a text and size of its own, so that what is checked afterwards can
    // only have come from ApplyTo.
    TextObject copy("x", 0, 0, 1, 1, 1);
    m.ApplyTo(copy, dc);
    EXPECT_EQ(copy.Arrow.Width, 20);
    EXPECT_EQ(copy.Arrow.Fill, 0);
    EXPECT_EQ(copy.Vertical, 1);
    EXPECT_EQ(copy.Text, "peak 3");
}

TEST(ChangeText, ChangeFontKeepsTheColourThePickerShows) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.TextColor = 0x00FF00;
    LogFont f = systemLogFont();
    f.FaceName = "DejaVu Serif";
    f.Height = -18;
    // A LogFont holds no colour, so the model must keep its own. Font, colour and point size are
    // written at once, without SaveSettings.
    m.FontChosen(f, 14);
    EXPECT_EQ(m.TextColor, 0x00FF00u);
    EXPECT_EQ(m.FontChanged, 1);
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Text Obj color", 0), 0x00FF00);
    EXPECT_EQ(platform::profile().getInt("Chromat Globals", "Text Obj pointsize", 0), 14);
}

TEST(ChangeText, SwitchingVerticalOffReportsAChangedFontAndOnDoesNot) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.ToggleVertical();
    EXPECT_EQ(m.Vertical, 1);
    EXPECT_EQ(m.FontChanged, 0);
    // Escapement counts in tenths of a degree, so 900 is text that reads upwards.
    EXPECT_EQ(m.PreviewFont().Escapement, 900);
    m.ToggleVertical();
    EXPECT_EQ(m.Vertical, 0);
    EXPECT_EQ(m.FontChanged, 1);
    EXPECT_EQ(m.PreviewFont().Escapement, 0);
}

TEST(ChangeText, SampleDrawsTheTextAndTheArrowOnlyWhenItIsOn) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.Text = "caffeine";
    platform::RecordingCanvas on{{0, 0, 300, 200}};
    drawChangeTextSample(on, {10, 10, 210, 110}, m);
    ASSERT_NE(on.findText("caffeine"), nullptr);
    // The middle of the sample, from (10 + 210) / 2.
    EXPECT_EQ(on.findText("caffeine")->points[0].x, 110);
    EXPECT_EQ(count(on, Op::Polygon), 1u);  // the filled head
    EXPECT_EQ(count(on, Op::Line), 1u);     // the shaft
    m.ToggleUseArrow();
    platform::RecordingCanvas off{{0, 0, 300, 200}};
    drawChangeTextSample(off, {10, 10, 210, 110}, m);
    EXPECT_NE(off.findText("caffeine"), nullptr);
    // Polylines are counted too, so no part of an arrow can slip by in another form.
    EXPECT_EQ(count(off, Op::Polygon) + count(off, Op::Line) + count(off, Op::Polyline), 0u);
}

TEST(ChangeText, AZeroAngleOrAZeroLengthArrowDrawsNoHead) {
    platform::ScopedMemoryProfile profile;
    ChangeTextModel m = ChangeTextModel::FromSettings();
    m.Text = "x";
    // With no angle between its sides the head has no area and is left out; the shaft is still
    // drawn.
    m.SetAngleText("0");
    platform::RecordingCanvas flat{{0, 0, 300, 200}};
    drawChangeTextSample(flat, {10, 10, 210, 110}, m);
    EXPECT_EQ(count(flat, Op::Polygon), 0u);
    EXPECT_EQ(count(flat, Op::Line), 1u);
    m.SetAngleText("0.4");
    platform::RecordingCanvas point{{0, 0, 300, 200}};
    // The sample is two pixels wide and high with its centre at (11, 11), so the arrow has no
    // length and gives no direction for a head.
    drawChangeTextSample(point, {10, 10, 12, 12}, m);  // the centre is the arrow's tip
    EXPECT_EQ(count(point, Op::Polygon), 0u);
}
