#include "gc/PointerHashtable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "gc/tests/HeapTestSupport.h"

namespace HXgc {
namespace {

class PointerHashtableTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        makeHeap();
    }
    static uintptr_t key(uint32_t i) { return uintptr_t(0x10000) + uintptr_t(i) * 8; }
};

TEST_F(PointerHashtableTest, SharedEmptyArrayAnswersLookupsAndGrowsToEightOnTheFirstPut) {
    PointerHashtable table;
    table.useSharedEmpty();
    EXPECT_EQ(table.capacity(), 4u);
    EXPECT_EQ(table.get(key(1)), 0u);
    EXPECT_EQ(table.entries()[table.find(key(1))].key, PointerHashtable::kEmpty);
    table.put(key(1), 11);
    EXPECT_EQ(table.capacity(), 8u);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.get(key(1)), 11u);
    table.useSharedEmpty(); // frees the array it had, not the shared one
    EXPECT_EQ(table.get(key(1)), 0u);
    table.release();
}

TEST_F(PointerHashtableTest, ResizeHalvesBelowAFifthAndDoublesAboveAHalf) {
    PointerHashtable table;
    for (uint32_t i = 0; i < 40; ++i) table.put(key(i), i);
    ASSERT_EQ(table.capacity(), 64u);
    for (uint32_t i = 10; i < 40; ++i) EXPECT_EQ(table.remove(key(i), false), i);
    EXPECT_EQ(table.live(), 10u);
    table.resize(false);
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.count(), 10u);
    EXPECT_EQ(table.deleted(), 0u); // deleted markers are gone after a rebuild
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(table.get(key(i)), i);

    PointerHashtable full;
    for (uint32_t i = 0; i < 33; ++i) full.put(key(i), i);
    ASSERT_EQ(full.capacity(), 64u);
    full.resize(false);
    EXPECT_EQ(full.capacity(), 128u);
    for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(full.get(key(i)), i);
}

TEST_F(PointerHashtableTest, PutReusesADeletedEntryAndAgreesWithAMap) {
    PointerHashtable table;
    std::map<uintptr_t, uintptr_t> model;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // Keys that collide often: few distinct low bits after the rotation.
        uintptr_t k = key(random() % 300) << (random() % 2 ? 0 : 9);
        if (random() % 3 == 0) {
            EXPECT_EQ(table.remove(k, random() % 2), model.count(k) ? model[k] : 0u);
            model.erase(k);
        } else {
            uint32_t deletedBefore = table.deleted();
            uint32_t countBefore = table.count();
            table.put(k, uintptr_t(step) + 2);
            bool fresh = !model.count(k);
            model[k] = uintptr_t(step) + 2;
            // A new key takes a deleted entry (fewer deleted) or adds one in use.
            if (fresh && table.count() == countBefore + 1) {
                EXPECT_EQ(table.deleted(), deletedBefore);
            }
            if (fresh && table.deleted() + 1 == deletedBefore) {
                EXPECT_EQ(table.count(), countBefore);
            }
        }
        ASSERT_EQ(table.live(), model.size());
        ASSERT_LT(4 * uint64_t(table.count()), 4 * uint64_t(table.capacity()));
    }
    for (const auto& [k, v] : model) EXPECT_EQ(table.get(k), v);
}

TEST_F(PointerHashtableTest, PairValuesGrowOverwriteAndRemoveWhole) {
    PointerPairHashtable table;
    table.useSharedEmpty();
    EXPECT_EQ(table.get(key(3)).first, 0u);
    std::map<uintptr_t, std::pair<uintptr_t, uintptr_t>> model;
    for (uint32_t i = 0; i < 100; ++i) {
        table.put(key(i), {i, ~uintptr_t(i)});
        model[key(i)] = {i, ~uintptr_t(i)};
    }
    EXPECT_EQ(table.capacity(), 256u);
    table.put(key(7), {70, 71});
    model[key(7)] = {70, 71};
    for (uint32_t i = 0; i < 100; i += 3) {
        const PointerPair gone = table.remove(key(i), true);
        EXPECT_EQ(gone.first, model[key(i)].first);
        EXPECT_EQ(gone.second, model[key(i)].second);
        model.erase(key(i));
    }
    for (uint32_t i = 0; i < 100; ++i) {
        const PointerPair v = table.get(key(i));
        const auto it = model.find(key(i));
        EXPECT_EQ(v.first, it == model.end() ? 0u : it->second.first) << i;
        EXPECT_EQ(v.second, it == model.end() ? 0u : it->second.second) << i;
    }
}

} // namespace
} // namespace HXgc
