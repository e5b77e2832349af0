/*
 * Tests the text of XML results, which joins a source file name, a function and a line number to a
 * message that is either looked up by code or given by the caller. A prefix part that is null or
 * zero is left out together with its separator. A small last test checks the element an
 * EventResult writes.
 */
#include <gtest/gtest.h>

#include "mervane/ABString.h"
#include "mervane/XMLResult.h"

TEST(CreateXmlResult, PrefixesFileFunctionAndLine) {
    // The path is cut after its last backslash. A line number ends the prefix with ": ", and
    // without one the message follows the '#' directly.
    const auto r = CreateXmlResult(L"a\\b\\c.src", L"F", 7, 1038);
    EXPECT_EQ(r.code, 1038u);
    EXPECT_EQ(r.message, L"c.src#F#7: Missing time.");
    EXPECT_EQ(CreateXmlResult(L"a\\b\\c.src", L"F", 0, 1038).message, L"c.src#F#Missing time.");
    EXPECT_EQ(CreateXmlResult(nullptr, nullptr, 0, 1038).message, L"Missing time.");
    EXPECT_EQ(CreateXmlResult(L"run.src", L"Run", 42, 1057).message, L"run.src#Run#42: Error opening tune.");
}

TEST(CreateXmlResult, KeepsPlaceholdersAndTrailingBlanks) {
    // Placeholders are returned unfilled, so replacing them is left to the caller.
    EXPECT_EQ(CreateXmlResult(nullptr, nullptr, 0, 1054).message,
              L"Invalid profile node. XAxis has %1% elements while yAxis has %2% elements.");
    EXPECT_EQ(CreateXmlResult(nullptr, nullptr, 0, 1059).message, L"Invalid tune id (%1).");
    EXPECT_EQ(CreateXmlResult(nullptr, nullptr, 0, 1085).message,
              L"Insufficient memory resources in order to execute request ");
    EXPECT_EQ(LoadMervaneResourceStr(1000), L"No Error");
}

TEST(CreateXmlResult, ACodeOutsideTheTableThrowsTheStringTableError) {
    // These codes have no entry in the table and no message is supplied, so the lookup throws.
    EXPECT_THROW(CreateXmlResult(nullptr, nullptr, 0, 1025), ABStringResourceError);
    EXPECT_THROW(CreateXmlResult(nullptr, nullptr, 0, 1088), ABStringResourceError);
}

TEST(CreateXmlResult, TakesAGivenMessageWithoutTheTable) {
    // 5000 would not be looked up successfully either, but a supplied message takes the table's
    // place.
    const auto r = CreateXmlResult(L"x.src", nullptr, 3, 5000, L"Own text.");
    EXPECT_EQ(r.code, 5000u);
    EXPECT_EQ(r.message, L"x.src#3: Own text.");
}

TEST(EventResult, IsAnEventElementWithItsId) {
    EventResult e(static_cast<EventResult::EventId>(3));
    EXPECT_EQ(e.QXML(), L"<Event Id=\"3\"/>");
    // The second call checks that asking for the text does not alter the element.
    EXPECT_EQ(e.QXML(), L"<Event Id=\"3\"/>");
}
