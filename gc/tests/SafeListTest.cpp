#include "gc/SafeList.h"

#include <gtest/gtest.h>

#include <vector>

namespace HXgc {
namespace {

int values[10];

std::vector<int> visit(SafeList<int>& list) {
    std::vector<int> seen;
    list.walk([&](int* item, uint32_t) {
        seen.push_back(int(item - values));
        return true;
    });
    return seen;
}

TEST(SafeList, GrowsByFourAndWalksFromTheCursor) {
    SafeList<int> list;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(list.add(&values[i]));
    EXPECT_EQ(list.capacity, 8u);
    EXPECT_EQ(visit(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    list.cursor = 4;
    EXPECT_EQ(visit(list), (std::vector<int>{4, 5, 0, 1, 2, 3}));
    list.clear();
}

TEST(SafeList, RemovalDuringAWalkLeavesAHoleCompactedAtTheEnd) {
    SafeList<int> list;
    for (int i = 0; i < 5; ++i) list.add(&values[i]);
    list.cursor = 3; // on values[3]
    std::vector<int> seen;
    list.walk([&](int* item, uint32_t) {
        seen.push_back(int(item - values));
        if (item == &values[4]) {
            list.remove(&values[1]);
            list.remove(&values[3]); // the cursor's entry: the cursor moves on
            list.add(&values[7]);    // fills the first hole
        }
        return true;
    });
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 0, 7, 2}));
    EXPECT_FALSE(list.holes);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.items[list.cursor], &values[4]); // followed its entry
    EXPECT_EQ(visit(list), (std::vector<int>{4, 0, 7, 2}));
    list.clear();
}

TEST(SafeList, RemovingTheLastEntryLeavesNoHole) {
    SafeList<int> list;
    list.add(&values[0]);
    list.add(&values[1]);
    list.remove(&values[1]);
    EXPECT_FALSE(list.holes);
    list.remove(&values[9]); // absent: nothing
    EXPECT_EQ(list.size(), 1u);
    list.remove(&values[0]);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(visit(list).empty());
    list.clear();
}

TEST(SafeList, AnAddAfterARemovalOutsideAWalkCompactsFirstThenAppends) {
    SafeList<int> list;
    for (int i = 0; i < 4; ++i) list.add(&values[i]);
    list.cursor = 2;
    list.remove(&values[1]); // not the last live entry: a hole
    EXPECT_TRUE(list.holes);
    EXPECT_EQ(list.items[1], nullptr);
    list.add(&values[8]);
    EXPECT_FALSE(list.holes);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(list.items[0], &values[0]);
    EXPECT_EQ(list.items[1], &values[2]);
    EXPECT_EQ(list.items[2], &values[3]);
    EXPECT_EQ(list.items[3], &values[8]);
    EXPECT_EQ(list.cursor, 1u); // followed values[2] down
    list.clear();
}

} // namespace
} // namespace HXgc
