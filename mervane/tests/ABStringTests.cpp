/*
 * Checks the string, timer, account, error text and lock helpers through their visible results, so
 * the expected values here are contracts that callers may lean on. Text cases pin wide strings as
 * UTF-16 units, one per wchar_t, and spell UTF-8 as escaped bytes. Lock cases probe a section from
 * a second thread, because its owner could simply enter it again.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "mervane/ABLock.h"
#include "mervane/ABString.h"
#include "platform/StringTable.h"

TEST(ABNarrowToWideStr, SignExtendsHighBytesAndNarrowingGivesThemBack) {
    const std::string bytes = "A\xE9";
    const std::wstring wide = ABNarrowToWideStr(bytes);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(wide[0]), 0x41u);
    // As a signed char \xE9 is -23, which widens to FFE9 in 16 bits rather than to 00E9.
    EXPECT_EQ(static_cast<std::uint32_t>(wide[1]), 0xFFE9u);
    EXPECT_EQ(ABWideToNarrowStr(wide), bytes);
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(ABWideToNarrowStr(ABNarrowToWideStr(all)), all);
}

TEST(ABWideToNarrowStr, KeepsTheLowByteOfEachUnit) {
    EXPECT_EQ(ABWideToNarrowStr(std::wstring(1, 0x00E9)), "\xE9");
    EXPECT_EQ(ABWideToNarrowStr(std::wstring(1, 0x0141)), "A");
}

TEST(ABTrimSpaces, RemovesWhiteSpaceAtBothEnds) {
    EXPECT_EQ(ABTrimSpaces(L"\ta b\n"), L"a b");
    EXPECT_EQ(ABTrimSpaces(L"  "), L"");
    EXPECT_EQ(ABTrimSpaces(L"\r\v\fx\f"), L"x");
}

TEST(ABUtf8ToWide, GivesUtf16UnitsWithSurrogatePairs) {
    // U+1F600 less 10000 is F600: its upper ten bits, 3D, give D83D and its lower ten, 200, give
    // DE00.
    const std::wstring w = ABUtf8ToWide("\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(w[0]), 0xE9u);
    EXPECT_EQ(static_cast<std::uint32_t>(w[1]), 0xD83Du);
    EXPECT_EQ(static_cast<std::uint32_t>(w[2]), 0xDE00u);
    EXPECT_EQ(ABWideToUtf8(w), "\xC3\xA9\xF0\x9F\x98\x80");
    // Broken input never reads past its end.
    EXPECT_EQ(ABUtf8ToWide("\xE2\x82"), std::wstring(2, 0xFFFD));
    EXPECT_EQ(ABWideToUtf8(std::wstring(1, 0xD800)), "\xEF\xBF\xBD");
}

// An ASCII start is taken in one pass; whatever follows it converts character by character.
TEST(ABUtf8ToWide, ConvertsAsciiTextsAndTheRestAfterAnAsciiStart) {
    EXPECT_EQ(ABUtf8ToWide(""), L"");
    EXPECT_EQ(ABUtf8ToWide("plain <Text/> 1.5"), L"plain <Text/> 1.5");
    EXPECT_EQ(ABWideToUtf8(L"plain <Text/> 1.5"), "plain <Text/> 1.5");
    // The literal is split because the c would otherwise be read as part of the hex escape. E2 82
    // lacks its third byte, and each of the two becomes FFFD.
    const std::wstring mixed = ABUtf8ToWide("ab\xC3\xA9" "c\xE2\x82");
    EXPECT_EQ(mixed, (std::wstring {L'a', L'b', 0xE9, L'c', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(ABWideToUtf8(std::wstring {L'a', 0xE9, L'b'}), "a\xC3\xA9" "b");
    // Only the low 16 bits of a unit count: -1 is taken as FFFF.
    EXPECT_EQ(ABWideToUtf8(std::wstring {L'a', static_cast<wchar_t>(-1)}), "a\xEF\xBF\xBF");
}

TEST(ABLoadString, LoadsByIdAndAMissOrEmptyTextIsNotARuntimeError) {
    const platform::StringTable table {{7, "Seven"}, {8, ""}};
    EXPECT_EQ(ABLoadString(table, 7), L"Seven");
    EXPECT_EQ(ABLoadNarrowStr(table, 7), "Seven");
    // Id 8 exists with an empty text and id 9 does not exist; both must fail alike.
    for (const std::uint32_t id : {8u, 9u}) {
        bool caughtAsRuntimeError = false;
        std::string text;
        // The inner handler would swallow a std::runtime_error and leave text empty, so the error
        // has to reach the outer one.
        try {
            try {
                ABLoadString(table, id);
            } catch (const std::runtime_error&) {
                caughtAsRuntimeError = true;
            }
        } catch (const std::exception& e) {
            text = e.what();
        }
        EXPECT_FALSE(caughtAsRuntimeError) << id;
        EXPECT_EQ(text, "Error loading string resource") << id;
    }
    EXPECT_THROW(ABLoadNarrowStr(table, 9), ABStringResourceError);
}

TEST(RemoveDuplicates, LeavesDistinctValuesAscending) {
    std::vector<std::uint32_t> v {5, 1, 5, 3, 1};
    RemoveDuplicates(v);
    EXPECT_EQ(v, (std::vector<std::uint32_t> {1, 3, 5}));
    std::vector<std::uint32_t> empty;
    RemoveDuplicates(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ABTimer, DiffIsZeroForOneTimeAndNegativeWhenSwapped) {
    const auto t = ABTimerGetTime();
    EXPECT_NE(t, 0);
    EXPECT_EQ(ABTimerDiff(t, t), 0.0);
    // Times are in nanoseconds and differences in seconds: 1500000000 apart is 1.5.
    const std::int64_t later = t + 1500000000;
    EXPECT_DOUBLE_EQ(ABTimerDiff(t, later), 1.5);
    EXPECT_DOUBLE_EQ(ABTimerDiff(later, t), -1.5);
}

TEST(ABGetUserName, NamesTheProcessUserFromTheAccountDatabase) {
    const passwd* entry = ::getpwuid(::geteuid());
    EXPECT_EQ(ABGetUserName(), entry && entry->pw_name ? ABUtf8ToWide(entry->pw_name) : std::wstring());
}

TEST(GetLastErrorMsg, GivesTheCodeAndItsText) {
    errno = ENOENT;
    std::wstring text;
    EXPECT_EQ(GetLastErrorMsg(text), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(text.empty());
}

namespace {
bool heldByAnotherThread(ABCriticalSection& section) {
    bool acquired = true;
    // join ends the probe before acquired is read, and t has given up any hold by then.
    std::thread([&] {
        ABTryLock t(section);
        acquired = static_cast<bool>(t);
    }).join();
    return !acquired;
}
}  // namespace

TEST(ABLock, IsReentrantAndReleaseThenDestructionLeavesOnce) {
    ABCriticalSection section;
    {
        ABLock outer(section);
        {
            ABLock inner(section);  // the same thread enters again
            EXPECT_TRUE(heldByAnotherThread(section));
        }
        // Destroying inner gave back one level only; outer still holds the section.
        EXPECT_TRUE(heldByAnotherThread(section));
        outer.Release();
        EXPECT_FALSE(heldByAnotherThread(section));
        outer.Release();
    }
    EXPECT_FALSE(heldByAnotherThread(section));
}

TEST(ABTryLock, FailsOnASectionAnotherThreadHoldsAndLeavesNothing) {
    ABCriticalSection section;
    std::atomic<bool> held {false}, done {false};
    std::thread owner([&] {
        ABLock lock(section);
        held = true;
        while (!done) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    {
        // The owner surely holds the section here. A failed try must not leave it when t is
        // destroyed.
        ABTryLock t(section);
        EXPECT_FALSE(static_cast<bool>(t));
    }
    // Without this the owner would spin on and join would never return.
    done = true;
    owner.join();
    ABTryLock t(section);
    EXPECT_TRUE(static_cast<bool>(t));
    t.Release();
    EXPECT_FALSE(static_cast<bool>(t));
    EXPECT_FALSE(heldByAnotherThread(section));
}

TEST(ABTryLock, AssignmentSharesTheAcquisitionAndOneReleaseEndsIt) {
    ABCriticalSection a, b;
    ABTryLock first(a);
    ABTryLock second(b);
    // Gives up b first, since the assignment replaces what second refers to.
    second.Release();
    second = first;
    EXPECT_TRUE(static_cast<bool>(second));
    second.Release();
    // first and second stand for one entry into a, so releasing second alone frees it.
    EXPECT_FALSE(heldByAnotherThread(a));
    first = second;  // the caller lets only one of them release
}

TEST(ABNativePath, AcceptsBothSeparatorsAndGivesUtf8) {
    // The drive prefix is kept and only the separators change; the accented letter becomes its two
    // UTF-8 bytes.
    EXPECT_EQ(ABNativePath(L"C:\\data\\run\u00e9.TOFdata2"), "C:/data/run\xC3\xA9.TOFdata2");
    EXPECT_EQ(ABNativePath(L"/tmp/a/b"), "/tmp/a/b");
}
