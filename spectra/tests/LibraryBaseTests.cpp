/*
 * Exercises the hit list kept by HP_LIBRARY: its order by score, its growth and release, and its
 * reduction to a single entry. The tests write pairs and counts straight into the object instead
 * of running a search.
 */
#include <gtest/gtest.h>

#include "spectra/HP_LIBRARY.h"

TEST(LIBRARY, SortHitsOrdersByScoreWithLaterPairsFirstOnTies) {
    HP_LIBRARY lib("Nill");
    lib.pairs[0] = {11, 90};
    lib.pairs[1] = {22, 95};
    lib.pairs[2] = {33, 90};
    lib.hitCount = 3;
    lib.SortHits();
    // Entries 11 and 33 tie at 90; 33 sits at the later index, so it comes out first.
    EXPECT_EQ(lib.hits[0], 22);
    EXPECT_EQ(lib.hits[1], 33);
    EXPECT_EQ(lib.hits[2], 11);
    EXPECT_EQ(lib.scores[0], 95);
    EXPECT_EQ(lib.scores[2], 90);
}

TEST(LIBRARY, HitListGrowsAndResetsAsDocumented) {
    HP_LIBRARY lib("Nill");
    EXPECT_EQ(lib.GrowHitList(), 0);
    EXPECT_EQ(lib.hitCapacity, 1024u);
    lib.hitCount = 1024;
    lib.keptCount = 1024;
    EXPECT_EQ(lib.GrowHitList(), 0);
    EXPECT_EQ(lib.hitCapacity, 3072u);
    lib.ResetHitList();  // more than 1024: freed
    EXPECT_FALSE(lib.hasHitList());
    EXPECT_EQ(lib.hitCapacity, 0u);

    lib.keptCount = 0;
    lib.GrowHitList();
    lib.hitCount = 5;
    lib.ResetHitList();  // 1024 stays for reuse
    EXPECT_TRUE(lib.hasHitList());
    EXPECT_EQ(lib.hitCapacity, 1024u);
    EXPECT_EQ(lib.hitCount, 0u);
}

TEST(LIBRARY, SelectEntryMakesAOneHitList) {
    HP_LIBRARY lib("Nill");
    // The argument counts from 1 and the stored hit from 0, so 8 selects 7.
    EXPECT_EQ(lib.SelectEntry(8), 7);
    EXPECT_EQ(lib.hitCount, 1u);
    EXPECT_EQ(lib.hits[0], 7);
}
