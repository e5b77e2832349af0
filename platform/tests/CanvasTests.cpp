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
