#include "player/net/p2p/SortedList.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "P2pTestSupport.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/SortedMap.h"

namespace rtmfp {
namespace {

class SortedListTest : public testing::LibraryFixture {};

// Probes ordered by key; equal when the keys are.
int probeBefore(const void* a, const void* b) {
    return testing::probeOf(const_cast<void*>(a))->key < testing::probeOf(const_cast<void*>(b))->key;
}
int probeEqual(const void* a, const void* b) {
    return testing::probeOf(const_cast<void*>(a))->key == testing::probeOf(const_cast<void*>(b))->key;
}
// Ordered by key / 4 only: keys of one bucket tie without being equal.
int bucketBefore(const void* a, const void* b) {
    return testing::probeOf(const_cast<void*>(a))->key / 4 < testing::probeOf(const_cast<void*>(b))->key / 4;
}

std::vector<int> keys(const SortedList& list) {
    std::vector<int> out;
    list.forEach(
        [](void* element, void* context) {
            static_cast<std::vector<int>*>(context)->push_back(testing::probeOf(element)->key);
            return 1;
        },
        &out);
    return out;
}

TEST_F(SortedListTest, EmptyAndSetReplacement) {
    SortedSet set(probeBefore, probeEqual, retainObject, releaseObject);
    testing::Probe three(3);
    EXPECT_EQ(set.first(), nullptr);
    EXPECT_EQ(set.removeFirst(), 0);
    EXPECT_EQ(set.find(&three), nullptr);
    EXPECT_EQ(set.forEach([](void*, void*) { return ADD_FAILURE(), 0; }, nullptr), 1);

    testing::Probe five(5), one(1), otherThree(3);
    for (testing::Probe* p : {&five, &one, &three}) ASSERT_EQ(set.insert(p), 1);
    EXPECT_EQ(keys(set), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(three.referenceCount(), 2);
    ASSERT_EQ(set.insert(&otherThree), 1);
    EXPECT_EQ(set.count(), 3);
    EXPECT_EQ(three.referenceCount(), 1) << "the replaced element was released";
    EXPECT_EQ(otherThree.referenceCount(), 2) << "its replacement retained";
    EXPECT_EQ(set.find(&three), &otherThree);
    set.clear();
    EXPECT_EQ(otherThree.referenceCount(), 1);
}

TEST_F(SortedListTest, DuplicatesFindTheLaterAndTiesQueueBehind) {
    SortedList list(probeBefore, probeEqual, retainObject, releaseObject);
    testing::Probe first(3), second(3), key(3);
    list.insert(&first);
    list.insert(&second);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.find(&key), &second) << "a new duplicate goes before the first equal one";
    ASSERT_EQ(list.removeElement(&first), 1);
    EXPECT_EQ(list.find(&key), &second);
    EXPECT_EQ(list.removeElement(&key), 0) << "removeElement matches the very pointer";
    EXPECT_EQ(list.remove(&key), 1);
    EXPECT_EQ(list.count(), 0);

    SortedList buckets(bucketBefore, probeEqual, nullptr, nullptr);
    testing::Probe a(8), b(9), c(10), d(4), again(9);
    for (testing::Probe* p : {&a, &b, &c, &d}) buckets.insert(p);
    EXPECT_EQ(keys(buckets), (std::vector<int>{4, 8, 9, 10})) << "ties keep insertion order";
    buckets.insert(&again);
    std::vector<void*> order;
    buckets.forEach([](void* e, void* ctx) { return static_cast<std::vector<void*>*>(ctx)->push_back(e), 1; },
                    &order);
    EXPECT_EQ(order, (std::vector<void*>{&d, &a, &again, &b, &c}));
}

TEST_F(SortedListTest, BlobKeysWithCollidingHashes) {
    SortedMap map(blobHashBefore, blobEqual);
    // Two different 4-byte blobs with one hash.
    const uint8_t left[] = {0xEB, 0x8B, 0xAC, 0x35};
    const uint8_t right[] = {0x3D, 0x20, 0x3C, 0xE2};
    auto* x = new Blob(left, 4, 0);
    auto* y = new Blob(right, 4, 0);
    ASSERT_EQ(x->hash(), y->hash());
    ASSERT_EQ(x->equals(y), 0);
    auto* valueX = new testing::Probe(1);
    auto* valueY = new testing::Probe(2);
    ASSERT_EQ(map.put(valueX, x), 1);
    ASSERT_EQ(map.put(valueY, y), 1);
    EXPECT_EQ(map.count(), 2);
    Blob copyOfY(y->bytes(), y->length(), 0);
    EXPECT_EQ(map.get(&copyOfY), valueY);
    EXPECT_EQ(map.get(x), valueX);
    ASSERT_EQ(map.put(valueY, x), 1);
    EXPECT_EQ(map.get(x), valueY) << "an equal key replaces the value";
    EXPECT_EQ(valueX->referenceCount(), 1);
    Blob absent("zz", 2, 0);
    EXPECT_EQ(map.get(&absent), nullptr);
    map.clear();
    RefObject::release(valueX);
    RefObject::release(valueY);
    RefObject::release(x);
    RefObject::release(y);
}

TEST_F(SortedListTest, UInt64KeysCompareHighWordFirst) {
    testing::Probe low(1), high(2), big(3);
    UInt64Map map;
    map.put(&high, 0, 1);
    map.put(&low, 0xFFFFFFFFu, 0);
    map.put(&big, 5, 0x80000000u);
    std::vector<uint64_t> order;
    map.forEach(
        [](uint32_t lo, uint32_t hi, void*, void* ctx) {
            static_cast<std::vector<uint64_t>*>(ctx)->push_back(uint64_t(hi) << 32 | lo);
            return 1;
        },
        &order);
    EXPECT_EQ(order, (std::vector<uint64_t>{0xFFFFFFFFull, 1ull << 32, 0x8000000000000005ull}));
    EXPECT_EQ(map.get(0, 1), &high);
    EXPECT_EQ(map.get(1, 0), nullptr);
    EXPECT_EQ(map.remove(0xFFFFFFFFu, 0), 1);
    EXPECT_EQ(low.referenceCount(), 1);
    EXPECT_EQ(map.forEach(nullptr, nullptr), 1);
}

TEST_F(SortedListTest, SafeWalkSurvivesRemovalAndLevelsComeDown) {
    SortedSet set(probeBefore, probeEqual, retainObject, releaseObject);
    std::vector<testing::Probe*> probes;
    for (int key = 0; key < 40; ++key) {
        probes.push_back(new testing::Probe(key));
        set.insert(probes.back());
    }
    struct Walk {
        SortedSet* set;
        std::vector<int> seen;
    } walk{&set, {}};
    int answer = set.forEachSafe(
        [](void* element, void* context) {
            auto* w = static_cast<Walk*>(context);
            w->seen.push_back(testing::probeOf(element)->key);
            w->set->removeElement(element);
            return 1;
        },
        &walk, retainObject, releaseObject);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(walk.seen.size(), 40u) << "every element visited once while removed";
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.topLevel(), 0);

    // Insert until a level above 0 exists, then remove the elements the top
    // level holds: it comes down.
    for (testing::Probe* p : probes) set.insert(p);
    ASSERT_GT(set.topLevel(), 0);
    int32_t before = set.topLevel();
    for (testing::Probe* p : probes) {
        set.removeElement(p);
        if (set.topLevel() < before) break;
    }
    EXPECT_LT(set.topLevel(), before);
    set.clear();
    for (testing::Probe* p : probes) RefObject::release(p);
}

// Random operations against a std::multiset with the same order and tie
// rule: a new element goes in front of the first equal one among its ties,
// else behind them; a set replaces the equal one.
TEST_F(SortedListTest, AgreesWithAMultisetOverRandomOperations) {
    struct BucketOrder {
        bool operator()(const testing::Probe* a, const testing::Probe* b) const {
            return a->key / 4 < b->key / 4;
        }
    };
    for (int unique = 0; unique < 2; ++unique) {
        std::mt19937 random(unique ? 77 : 78);
        SortedList* list = unique ? new SortedSet(bucketBefore, probeEqual, retainObject, releaseObject)
                                  : new SortedList(bucketBefore, probeEqual, retainObject, releaseObject);
        std::multiset<testing::Probe*, BucketOrder> model;
        auto firstEqual = [&](int key) {
            testing::Probe probe(key);
            auto range = model.equal_range(&probe);
            for (auto it = range.first; it != range.second; ++it)
                if ((*it)->key == key) return std::make_pair(it, range.second);
            return std::make_pair(model.end(), range.second);
        };
        for (int step = 0; step < 200000; ++step) {
            int key = int(random() % 400);
            unsigned op = random() % 8;
            if (op < 4) {
                auto* probe = new testing::Probe(key);
                // The model first: a replaced element is gone once the set let go of it.
                auto [equal, tiesEnd] = firstEqual(key);
                if (equal != model.end() && unique) {
                    model.emplace_hint(equal, probe);
                    model.erase(equal);
                } else {
                    model.emplace_hint(equal != model.end() ? equal : tiesEnd, probe);
                }
                ASSERT_EQ(list->insert(probe), 1);
                RefObject::release(probe);
            } else if (op < 6) {
                testing::Probe probe(key);
                auto [equal, tiesEnd] = firstEqual(key);
                (void)tiesEnd;
                ASSERT_EQ(list->remove(&probe), equal != model.end() ? 1 : 0) << step;
                if (equal != model.end()) model.erase(equal);
            } else if (op == 6) {
                testing::Probe probe(key);
                auto [equal, tiesEnd] = firstEqual(key);
                (void)tiesEnd;
                ASSERT_EQ(list->find(&probe), equal != model.end() ? *equal : nullptr) << step;
            } else if (!model.empty()) {
                ASSERT_EQ(list->first(), *model.begin());
                ASSERT_EQ(list->removeFirst(), 1);
                model.erase(model.begin());
            }
            ASSERT_EQ(list->count(), int32_t(model.size())) << step;
            if (step % 1000 == 0) {
                std::vector<void*> order;
                list->forEach(
                    [](void* e, void* ctx) { return static_cast<std::vector<void*>*>(ctx)->push_back(e), 1; },
                    &order);
                ASSERT_EQ(order, std::vector<void*>(model.begin(), model.end())) << step;
            }
        }
        RefObject::release(list);
    }
}

TEST_F(SortedListTest, LevelsComeFromTheMinimalStandardGenerator) {
    ParkMillerRandom random;
    EXPECT_GE(random.state(), 1u);
    EXPECT_LE(random.state(), 0x7FFFFFFEu) << "an address reduced into the valid states";
    random.setSeed(1);
    EXPECT_EQ(random.next(), 16807u);
    for (int i = 2; i < 10000; ++i) random.next();
    EXPECT_EQ(random.next(), 1043618065u);
    EXPECT_EQ(random.setSeed(0x7FFFFFFEu)->next(), 0x80000000u - 16808u);
    EXPECT_EQ(random.setSeed(0)->next(), 0u);
    for (uint64_t seed : {uint64_t(0), uint64_t(0x7FFFFFFE), uint64_t(0x7FFFFFFF), ~uint64_t(0)}) {
        uint32_t reduced = ParkMillerRandom::reducedSeed(seed);
        EXPECT_GE(reduced, 1u) << seed;
        EXPECT_LE(reduced, 0x7FFFFFFEu) << seed;
    }
}

} // namespace
} // namespace rtmfp
