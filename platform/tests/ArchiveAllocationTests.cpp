// Hostile counts and lengths: refused as end-of-file before anything is sized by them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/AllocationWatch.h"
#include "platform/Archive.h"

using platform::Archive;
using platform::ArchiveException;

// Every case declares far more than its few bytes could hold, and the test asks for both the right
// cause and no large allocation on the way to it.
TEST(ArchiveHostileCounts, AreEndOfFileWithoutALargeAllocation) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool isString;
    };
    // ElementCount is the 0xFFFF escape, then 0x7FFFFFFF in 32 bits, with eight bytes left.
    const std::vector<Case> cases = {
        {"ElementCount", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"WideStringLength", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, true},
        {"NarrowStringLength", {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'}, true},
    };
    for (const Case& c : cases) {
        Archive in = Archive::Loading(c.bytes);
        // Made after the archive, so that it brackets the read alone.
        const kestrum_test::AllocationWatch watch;
        try {
            if (c.isString) {
                std::wstring s;
                in >> s;
            } else {
                in.ReadCount(8);
            }
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile) << c.name;
        }
        // The bound leaves room for small allocations, such as the exception's message.
        EXPECT_LT(watch.largest(), 4096u) << c.name;
    }
}
