/*
 * Tests how LoggingFile cuts a log into entries and filters them, and how ParseLogFileEntry splits
 * one entry. The helper writes the given text to a temporary file and reads it through a new
 * LoggingFile, so each call starts afresh. A line that does not begin a valid entry belongs to the
 * entry before it and shares its fate, kept or dropped. Lines within an entry are joined with CR
 * LF whatever line ends the file used.
 */
#include <gtest/gtest.h>

#include "mervane/ABString.h"
#include "mervane/LoggingFile.h"
#include "platform/testing/TestSupport.h"

namespace {
constexpr long long kDay = 86400;
constexpr long long k20210305 = 1614902400;  // midnight UTC; tests run with TZ=UTC

std::vector<std::wstring> entries(std::string_view text, long long start, long long end, LoggingFile::Levels level) {
    kestrum_test::TempDir dir;
    const std::string path = dir.write("app.log", text);
    return LoggingFile(ABUtf8ToWide(path)).GetLogEntries(start, end, level);
}
}  // namespace

TEST(LoggingFile, KeepsEntriesUpToTheLevelWithTheirContinuationLines) {
    // The level is a threshold: at Info the ERROR entry stays and the DEBUG entry goes. "detail
    // two" goes with the DEBUG entry, which it continues.
    const auto e = entries(
        "2021-03-05 10:00:00,123 [7] INFO : started\n"
        "  detail one\n"
        "2021-03-05 10:00:01,000 [7] DEBUG : chatter\n"
        "  detail two\n"
        "2021-03-05 10:00:02,000 [8] ERROR : failed\n",
        k20210305, k20210305 + kDay - 1, LoggingFile::Info);
    EXPECT_EQ(e, (std::vector<std::wstring> {L"2021-03-05 10:00:00,123 [7] INFO : started\r\n  detail one",
                                             L"2021-03-05 10:00:02,000 [8] ERROR : failed"}));
}

TEST(LoggingFile, BlankLinesContinueTheEntryAndReadingGoesOnToTheEnd) {
    // The last blank line belongs to the first entry. It adds a separator and an empty line, which
    // is why the expected text ends in CR LF. Start and end are the same midnight, yet entries
    // from 10:00 and 11:00 match.
    const auto e = entries(
        "2021-03-05 10:00:00 [1] WARN : first line\r\n"
        "\r\n"
        "after the blank\r\n"
        "\n"
        "2021-03-05 11:00:00 [1] FATAL : later entry\n",
        k20210305, k20210305, LoggingFile::Trace);
    EXPECT_EQ(e, (std::vector<std::wstring> {L"2021-03-05 10:00:00 [1] WARN : first line\r\n\r\nafter the blank\r\n",
                                             L"2021-03-05 11:00:00 [1] FATAL : later entry"}));
}

TEST(LoggingFile, ALogWrittenWithCrAloneGivesTheSameEntries) {
    // Two CRs in a row must count as a line end and a blank line. No blank line precedes the
    // second entry here, so the first one has no CR LF at its end.
    const auto e = entries(
        "2021-03-05 10:00:00 [1] WARN : first line\r"
        "\r"
        "after the blank\r"
        "2021-03-05 11:00:00 [1] FATAL : later entry\r",
        k20210305, k20210305, LoggingFile::Trace);
    EXPECT_EQ(e, (std::vector<std::wstring> {L"2021-03-05 10:00:00 [1] WARN : first line\r\n\r\nafter the blank",
                                             L"2021-03-05 11:00:00 [1] FATAL : later entry"}));
}

TEST(LoggingFile, FiltersByDateOnlyWithBothBoundsInclusive) {
    const std::string_view log =
        "2021-03-04 23:59:59 [1] INFO : day before\n"
        "2021-03-05 00:00:00 [1] INFO : the day\n"
        "2021-03-06 00:00:00 [1] INFO : day after\n";
    EXPECT_EQ(entries(log, k20210305, k20210305, LoggingFile::Trace),
              (std::vector<std::wstring> {L"2021-03-05 00:00:00 [1] INFO : the day"}));
    // The time of day is not read: a start at noon leaves the day out.
    EXPECT_TRUE(entries(log, k20210305 + kDay / 2, k20210305 + kDay / 2, LoggingFile::Trace).empty());
    EXPECT_EQ(entries(log, k20210305 - kDay, k20210305 + kDay, LoggingFile::Trace).size(), 3u);
}

TEST(LoggingFile, LinesThatStartNoEntryContinueThePreviousOne) {
    // Four lines look like entries but fail on the year, the width of month and day, or the case
    // of the level name. Each is joined to the first entry, which gives the four line breaks
    // counted below.
    const auto e = entries(
        "2021-03-05 10:00:00 [1] INFO : entry\n"
        "1969-12-31 10:00:00 [1] INFO : too early\n"
        "3001-01-01 10:00:00 [1] INFO : too late\n"
        "2021-003-005 10:00:00 [1] INFO : blank too far\n"
        "2021-03-05 10:00:00 [1] Info : not a level name\n",
        k20210305, k20210305, LoggingFile::Trace);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(std::count(e[0].begin(), e[0].end(), L'\n'), 4);
}

TEST(LoggingFile, AMissingFileGivesNothing) {
    // The range is wide and the level the most detailed, so the empty result comes from the
    // missing file and not from a filter.
    EXPECT_TRUE(LoggingFile(L"/no/such/file.log").GetLogEntries(0, 1LL << 40, LoggingFile::Trace).empty());
}

TEST(ParseLogFileEntry, SplitsTheFourFields) {
    std::wstring ts, thread, level, message;
    // The thread loses the blanks inside its brackets, and the message starts after the first " :
    // ", so a later " : " stays in it.
    ASSERT_TRUE(ParseLogFileEntry(L"2021-03-05 10:00:00,5 [ 7 ] WARN : disk : nearly full", ts, thread, level, message));
    EXPECT_EQ(ts, L"2021-03-05 10:00:00,5");
    EXPECT_EQ(thread, L"7");
    EXPECT_EQ(level, L"WARN");
    EXPECT_EQ(message, L"disk : nearly full");
    // A thread of blanks alone, a missing separator, missing brackets and a level in mixed case
    // each make the parse fail.
    EXPECT_FALSE(ParseLogFileEntry(L"2021-03-05 [   ] WARN : x", ts, thread, level, message));
    EXPECT_FALSE(ParseLogFileEntry(L"2021-03-05 [1] WARN no separator", ts, thread, level, message));
    EXPECT_FALSE(ParseLogFileEntry(L"no brackets at all", ts, thread, level, message));
    EXPECT_FALSE(ParseLogFileEntry(L"2021-03-05 [1] Warn : x", ts, thread, level, message));
}
