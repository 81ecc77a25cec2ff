#include "player/net/p2p/RangeSet.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <utility>
#include <vector>

#include "P2pTestSupport.h"
#include "player/net/p2p/CountedRangeSet.h"

namespace rtmfp {
namespace {

class RangeSetTest : public testing::LibraryFixture {};

constexpr uint64_t kMax = ~uint64_t(0);
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

Ranges rangesOf(const RangeSet& set) {
    Ranges out;
    set.forEachRange(
        [](uint64_t low, uint64_t high, void* context) {
            static_cast<Ranges*>(context)->emplace_back(low, high);
            return 1;
        },
        &out);
    return out;
}

using Counted = std::vector<std::tuple<uint64_t, uint64_t, int32_t>>;

Counted piecesOf(const IndexList& list) {
    Counted out;
    for (int32_t i = list.next(0); i > 0; i = list.next(i)) {
        auto* p = static_cast<CountedRange*>(static_cast<RefObject*>(list.at(i)));
        out.emplace_back(p->low, p->high, p->count);
    }
    return out;
}

TEST_F(RangeSetTest, AddingJoinsAndRemovingSplits) {
    RangeSet set;
    EXPECT_EQ(set.lowest(), 0u);
    EXPECT_EQ(set.highest(), 0u);
    EXPECT_EQ(set.firstRange(), nullptr);
    set.add(5);
    set.add(7);
    set.add(6);
    EXPECT_EQ(rangesOf(set), (Ranges{{5, 7}}));
    set.addRange(1, 3);
    EXPECT_EQ(rangesOf(set), (Ranges{{1, 3}, {5, 7}}));
    set.add(4);
    EXPECT_EQ(rangesOf(set), (Ranges{{1, 7}}));
    set.addRange(9, 8);
    EXPECT_EQ(set.rangeCount(), 1) << "an empty range adds nothing";

    RangeSet holed;
    holed.addRange(5, 7);
    holed.remove(6);
    EXPECT_EQ(rangesOf(holed), (Ranges{{5, 5}, {7, 7}}));
    holed.addRange(20, 30);
    holed.addRange(0, 2);
    holed.addRange(3, 19);
    EXPECT_EQ(rangesOf(holed), (Ranges{{0, 30}})) << "one addition swallows several ranges";
    holed.removeRange(0, kMax);
    EXPECT_EQ(holed.isEmpty(), 1);

    RangeSet ends;
    ends.add(kMax);
    ends.add(0);
    EXPECT_EQ(rangesOf(ends), (Ranges{{0, 0}, {kMax, kMax}}));
    ends.addRange(1, kMax - 1);
    EXPECT_EQ(rangesOf(ends), (Ranges{{0, kMax}}));
    EXPECT_EQ(ends.valueCount(), kMax);
    EXPECT_EQ(ends.contains(12345), 1);

    RangeSet top;
    top.addRange(kMax - 1, kMax);
    int calls = 0;
    top.forEachValue([](uint64_t, void* c) { return ++*static_cast<int*>(c), 1; }, &calls);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(top.valueCount(), 2u);
}

TEST_F(RangeSetTest, SetOperations) {
    RangeSet a, b;
    a.addRange(1, 10);
    b.addRange(5, 20);
    a.intersectWith(&b);
    EXPECT_EQ(rangesOf(a), (Ranges{{5, 10}}));
    RangeSet complement;
    complement.addComplementOf(&a);
    EXPECT_EQ(rangesOf(complement), (Ranges{{0, 4}, {11, kMax}}));
    complement.removeAll(&b);
    EXPECT_EQ(rangesOf(complement), (Ranges{{0, 4}, {21, kMax}}));
    complement.addAll(&a);
    EXPECT_EQ(rangesOf(complement), (Ranges{{0, 10}, {21, kMax}}));
    complement.removeAll(&complement);
    EXPECT_EQ(complement.isEmpty(), 1);
    EXPECT_EQ(a.forEachRange(nullptr, nullptr), 1);
    EXPECT_EQ(b.forEachRange([](uint64_t, uint64_t, void*) { return 7; }, nullptr), 7);
    EXPECT_EQ(b.forEachRange([](uint64_t, uint64_t, void*) { return 1; }, nullptr), 0);
}

TEST_F(RangeSetTest, CountedPiecesAndCountsFor) {
    CountedRangeSet counts;
    counts.addRange(10, 20);
    counts.addRange(10, 20);
    counts.addRange(15, 30);
    EXPECT_EQ(piecesOf(counts.pieces()), (Counted{{10, 14, 2}, {15, 20, 3}, {21, 30, 1}}));
    counts.addRange(0, 40);
    EXPECT_EQ(piecesOf(counts.pieces()),
              (Counted{{0, 9, 1}, {10, 14, 3}, {15, 20, 4}, {21, 30, 2}, {31, 40, 1}}));

    CountedRangeSet twice;
    twice.addRange(10, 20);
    twice.addRange(10, 20);
    struct Case {
        Ranges wanted;
        Counted expected;
    } cases[] = {
        {{{12, 13}, {15, 16}, {40, 41}}, {{12, 13, 2}, {15, 16, 2}, {40, 41, 0}}},
        {{{1, 5}, {12, 15}}, {{1, 5, 0}, {12, 15, 2}}},
        {{{5, 25}}, {{5, 9, 0}, {10, 20, 2}, {21, 25, 0}}},
    };
    for (const Case& c : cases) {
        RangeSet wanted;
        for (auto [low, high] : c.wanted) wanted.addRange(low, high);
        ObjectList out;
        twice.countsFor(&wanted, &out);
        EXPECT_EQ(piecesOf(out), c.expected);
    }
    ObjectList untouched;
    twice.countsFor(nullptr, &untouched);
    EXPECT_EQ(untouched.count(), 0);

    CountedRangeSet full;
    full.addRange(kMax - 2, kMax);
    full.addRange(kMax, kMax);
    EXPECT_EQ(piecesOf(full.pieces()), (Counted{{kMax - 2, kMax - 1, 1}, {kMax, kMax, 2}}));
    RangeSet all;
    all.addRange(0, kMax);
    ObjectList out;
    full.countsFor(&all, &out);
    EXPECT_EQ(piecesOf(out), (Counted{{0, kMax - 3, 0}, {kMax - 2, kMax - 1, 1}, {kMax, kMax, 2}}));
}

// Random operations over 256 values placed at both ends of the 64-bit space
// (so the saturating bounds are exercised), against a bitset and a count
// array.
TEST_F(RangeSetTest, AgreesWithABitsetOverRandomOperations) {
    std::mt19937_64 random(2552);
    auto place = [](unsigned v) { return v < 128 ? uint64_t(v) : kMax - 255 + v; };
    for (int round = 0; round < 200; ++round) {
        RangeSet set, other;
        std::bitset<256> model, otherModel;
        CountedRangeSet counts;
        int32_t modelCounts[256] = {};
        for (int step = 0; step < 1500; ++step) {
            unsigned low = unsigned(random() % 256), high = unsigned(low + random() % 12);
            if (high > 255) high = 255;
            if (low < 128 && high >= 128) high = 127; // one end of the space at a time
            switch (random() % 6) {
            case 0:
            case 1:
                set.addRange(place(low), place(high));
                for (unsigned v = low; v <= high; ++v) model.set(v);
                break;
            case 2:
                set.removeRange(place(low), place(high));
                for (unsigned v = low; v <= high; ++v) model.reset(v);
                break;
            case 3:
                other.addRange(place(low), place(high));
                for (unsigned v = low; v <= high; ++v) otherModel.set(v);
                break;
            case 4:
                counts.addRange(place(low), place(high));
                for (unsigned v = low; v <= high; ++v) ++modelCounts[v];
                break;
            default:
                if (random() % 8 == 0) {
                    set.addAll(&other);
                    model |= otherModel;
                } else if (random() % 8 == 0) {
                    set.removeAll(&other);
                    model &= ~otherModel;
                } else if (random() % 16 == 0) {
                    set.intersectWith(&other);
                    model &= otherModel;
                }
                break;
            }
        }
        // Values 128 … 255 sit at the top; the gap between holds nothing.
        std::bitset<256> seen;
        uint64_t previousHigh = 0;
        bool firstRange = true;
        for (auto [low, high] : rangesOf(set)) {
            ASSERT_LE(low, high);
            if (!firstRange) {
                ASSERT_GT(low, previousHigh + 1) << "ranges neither overlap nor adjoin";
            }
            firstRange = false;
            previousHigh = high;
            for (uint64_t v = low;; ++v) {
                unsigned slot = v < 128 ? unsigned(v) : unsigned(v - (kMax - 255));
                ASSERT_TRUE(v < 128 || v > kMax - 128) << v;
                seen.set(slot);
                if (v == high) break;
            }
        }
        ASSERT_EQ(seen, model) << round;
        ASSERT_EQ(set.valueCount(), model.count());
        for (unsigned v = 0; v < 256; v += 17) ASSERT_EQ(set.contains(place(v)), int(model.test(v)));

        ObjectList labelled;
        counts.countsFor(&set, &labelled);
        std::bitset<256> covered;
        for (auto [low, high, count] : piecesOf(labelled)) {
            for (uint64_t v = low;; ++v) {
                {
                    ASSERT_TRUE(v < 128 || v > kMax - 128) << v;
                    unsigned slot = v < 128 ? unsigned(v) : unsigned(v - (kMax - 255));
                    ASSERT_EQ(count, modelCounts[slot]) << v;
                    ASSERT_FALSE(covered.test(slot));
                    covered.set(slot);
                }
                if (v == high) break;
            }
        }
        ASSERT_EQ(covered, model);
    }
}

} // namespace
} // namespace rtmfp
