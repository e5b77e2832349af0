#include <gtest/gtest.h>

#include <libxml/parser.h>

#include "platform/Canvas.h"

using namespace platform;

namespace {
void drawSample(Canvas& c) {
    c.setPen({PenStyle::Dash, 2, rgb(255, 0, 0)});
    c.setBrush({false, rgb(0, 0, 255)});
    c.moveTo({10, 10});
    c.lineTo({100, 10});
    c.rectangle({20, 20, 80, 60});
    c.setClip(Rect{0, 0, 50, 50});
    c.ellipse({30, 30, 40, 40});
    c.setClip(std::nullopt);
    const Point pts[] = {{1, 1}, {5, 9}, {9, 1}};
    c.polyline(pts);
    c.setFont({"Arial", 14, 700, true, false, 900});
    c.setTextAlign(HAlign::Center, VAlign::Baseline);
    c.textOut({50, 50}, "m/z <100> & \"more\"");
}
}  // namespace

TEST(RecordingCanvas, RemembersWhatWasDrawn) {
    RecordingCanvas c;
    drawSample(c);
    ASSERT_EQ(c.items().size(), 5u);
    EXPECT_EQ(c.items()[0].op, RecordingCanvas::Op::Line);
    EXPECT_EQ(c.items()[0].points[1], (Point{100, 10}));
    EXPECT_EQ(c.items()[0].pen.width, 2);
    EXPECT_TRUE(c.items()[2].clip.has_value());
    const auto* t = c.findText("m/z");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->font.escapement, 900);
    EXPECT_EQ(t->hAlign, HAlign::Center);
    EXPECT_EQ(c.textExtent("abcde").cx, 5 * 14 * 6 / 10);
}

TEST(SvgCanvas, WritesAWellFormedDocument) {
    SvgCanvas c({0, 0, 200, 100});
    drawSample(c);
    const std::string svg = c.svg();
    xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "copy.svg", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << svg;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    xmlFreeDoc(doc);
    EXPECT_NE(svg.find("&lt;100&gt; &amp;"), std::string::npos);
}

// Texts stand on their baseline's y, which every renderer honours, and are measured as the device
// the SVG copies measures them: a line 20 high with 4 below its baseline, in a font of em 16.5.
TEST(SvgCanvas, PutsEachTextOnItsBaselineAsItsDeviceMeasuresIt) {
    struct Case {
        VAlign v;
        int escapement;
        const char* element;
    };
    const Case cases[] = {
        {VAlign::Top, 0, R"(<text x="40" y="76" font-family="Arial" font-size="16.5" font-weight="400")"},
        {VAlign::Bottom, 0, R"(<text x="40" y="56" font-family="Arial" font-size="16.5" font-weight="400")"},
        {VAlign::Baseline, 0, R"(<text x="40" y="60" font-family="Arial" font-size="16.5" font-weight="400")"},
        // Turned about the point it is drawn at, its baseline across the text as on the window.
        {VAlign::Top, 900,
         R"x(<text x="40" y="76" font-family="Arial" font-size="16.5" font-weight="400" transform="rotate(-90 40 60)")x"},
    };
    for (const Case& c : cases) {
        SvgCanvas svg({0, 0, 200, 100}, [](const Font&, std::string_view text) {
            return TextMetrics{{static_cast<int>(text.size()) * 7, 20}, 4, 16.5};
        });
        svg.setFont({"Arial", 14, 400, false, false, c.escapement});
        svg.setTextAlign(HAlign::Center, c.v);
        EXPECT_EQ(svg.textExtent("abc"), (Size{21, 20}));
        svg.textOut({40, 60}, "a  b");
        const std::string written = svg.svg();
        EXPECT_NE(written.find(std::string(c.element) + R"( text-anchor="middle" xml:space="preserve" fill="#000000">a  b</text>)"),
                  std::string::npos)
            << written;
        EXPECT_EQ(written.find("dominant-baseline"), std::string::npos);
    }
    // Without a measure: 0.6 of the height a character, the baseline 0.8 of it below the top.
    SvgCanvas plain({0, 0, 200, 100});
    plain.setFont({"Arial", 20});
    plain.setTextAlign(HAlign::Left, VAlign::Top);
    EXPECT_EQ(plain.textExtent("abcde"), (Size{60, 20}));
    plain.textOut({10, 30}, "abcde");
    EXPECT_NE(plain.svg().find(R"(<text x="10" y="46" font-family="Arial" font-size="20")"), std::string::npos) << plain.svg();
}

TEST(Contrast, RatesColoursAsTheEyeReadsThem) {
    EXPECT_NEAR(contrastRatio(rgb(0, 0, 0), rgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(rgb(255, 255, 255), rgb(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(rgb(120, 30, 200), rgb(120, 30, 200)), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(rgb(0, 0, 255), rgb(255, 255, 255)), 8.59, 0.01);  // pure blue on white
    EXPECT_NEAR(contrastRatio(rgb(118, 118, 118), rgb(255, 255, 255)), 4.54, 0.01);
}

// A colour that reads stays; one that does not moves, as little as it must, away from the
// background, even from the background's dark side to its light one.
TEST(Contrast, AColourIsMadeReadableOnItsBackground) {
    struct Case {
        const char* name;
        ColorRef wanted, background;
        bool kept;
    };
    const ColorRef navy = rgb(16, 40, 72), darkGrey = rgb(53, 53, 53), white = rgb(255, 255, 255);
    const Case cases[] = {{"navy on white", navy, white, true},
                          {"navy on a dark grey", navy, darkGrey, false},
                          {"blue on a dark grey", rgb(0, 0, 255), darkGrey, false},
                          {"pale yellow on white", rgb(255, 255, 180), white, false},
                          {"mid grey on black", rgb(128, 128, 128), rgb(0, 0, 0), true}};
    for (const Case& c : cases) {
        const ColorRef made = readableOn(c.wanted, c.background);
        EXPECT_GE(contrastRatio(made, c.background), 4.5) << c.name;
        EXPECT_EQ(made == c.wanted, c.kept) << c.name;
        if (c.kept) continue;
        // The least move: a step less falls short.
        const auto back = [&](unsigned v, unsigned w) { return v == w ? v : v > w ? v - 1 : v + 1; };
        const ColorRef less = rgb(back(redOf(made), redOf(c.wanted)), back(greenOf(made), greenOf(c.wanted)),
                                  back(blueOf(made), blueOf(c.wanted)));
        EXPECT_LT(contrastRatio(less, c.background), 4.6) << c.name;
    }
    // Blue on the dark grey keeps its hue: lighter, still more blue than red.
    const ColorRef blue = readableOn(rgb(0, 0, 255), darkGrey);
    EXPECT_GT(blueOf(blue), redOf(blue) + 60);
}
