// The pointer hash table, the bit set and the exact struct container.
#include <gtest/gtest.h>

#include "gc/BitSet.h"
#include "gc/ExactStructContainer.h"
#include "gc/GCMember.h"
#include "gc/PointerHashtable.h"
#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

class PointerHashtableTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        makeHeap(testConfig(64));
    }
    static uintptr_t key(uint32_t i) { return 0x10000 + uintptr_t(i) * 8; }
};

TEST_F(PointerHashtableTest, GrowsBeforeThe13thInsertionOf16Entries) {
    PointerHashtable t;
    EXPECT_FALSE(t.hasArray());
    EXPECT_EQ(t.capacity(), 16u);
    t.resize(false);
    ASSERT_TRUE(t.hasArray());
    EXPECT_EQ(t.capacity(), 16u);
    for (uint32_t i = 0; i < 12; ++i) t.put(key(i), i + 100);
    EXPECT_EQ(t.capacity(), 16u);
    t.put(key(12), 112);
    EXPECT_EQ(t.capacity(), 32u);
    EXPECT_EQ(t.count(), 13u);
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(t.get(key(i)), i + 100);
    EXPECT_EQ(t.get(key(99)), 0u);
}

TEST_F(PointerHashtableTest, ReplacingAndReusingDeletedEntries) {
    PointerHashtable t;
    t.resize(false);
    t.put(key(1), 1);
    t.put(key(1), 2);
    EXPECT_EQ(t.get(key(1)), 2u);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(t.deleted(), 0u);
    // Keys that collide: the same bits after the rotation, masked.
    uintptr_t a = key(3), b = a + 16 * 8;
    t.put(a, 30);
    t.put(b, 31);
    EXPECT_EQ(t.remove(a, false), 30u);
    EXPECT_EQ(t.deleted(), 1u);
    EXPECT_EQ(t.get(b), 31u); // the deleted marker does not stop the probe
    uintptr_t c = b + 16 * 8;
    t.put(c, 32); // passes the deleted entry and reuses it
    EXPECT_EQ(t.deleted(), 0u);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(t.get(c), 32u);
}

TEST_F(PointerHashtableTest, ResizeHalvesSparseTablesButNotSmallOnes) {
    PointerHashtable t;
    t.resize(false);
    for (uint32_t i = 0; i < 40; ++i) t.put(key(i), i + 1);
    ASSERT_EQ(t.capacity(), 64u);
    for (uint32_t i = 6; i < 40; ++i) t.remove(key(i), false);
    t.resize(false);
    EXPECT_EQ(t.capacity(), 32u);
    EXPECT_EQ(t.count(), 6u);
    EXPECT_EQ(t.deleted(), 0u);

    PointerHashtable u;
    u.resize(false);
    for (uint32_t i = 0; i < 5; ++i) u.put(key(i), 1);
    u.remove(key(3), false);
    u.remove(key(4), false);
    u.resize(false);
    EXPECT_EQ(u.capacity(), 16u); // 16 is not above 16
    EXPECT_EQ(u.count(), 3u);
    EXPECT_EQ(u.deleted(), 0u);
}

TEST(BitSetTest, InlineWordsThenGrowth) {
    BitSet s;
    s.set(127);
    EXPECT_TRUE(s.isInline());
    EXPECT_TRUE(s.test(127));
    EXPECT_FALSE(s.test(1000));
    s.set(128);
    EXPECT_EQ(s.capacity(), 8);
    EXPECT_TRUE(s.test(127));
    EXPECT_TRUE(s.test(128));
    EXPECT_FALSE(s.test(129));
    s.clearAll();
    EXPECT_FALSE(s.test(127));
    BitSet big(1000);
    EXPECT_EQ(big.capacity(), 32);
    big.set(999);
    EXPECT_TRUE(big.test(999));
}

struct Entry {
    GCMember<void> value;
    void gcTrace(GC* gc) const { value.trace(gc); }
};

class ExactStructContainerTest : public CollectorTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
};

TEST_F(ExactStructContainerTest, TracesFiveHundredRecordsPerSlice) {
    auto* c = ExactStructContainer<Entry>::create(gc, nullptr, 1000);
    for (uint32_t i = 0; i < 1000; ++i) (*c)[i].value = gc->allocate(16, 0);
    gc->marking = 1;
    EXPECT_TRUE(c->gcTrace(gc, 0));
    EXPECT_TRUE(GC::isMarked((*c)[499].value));
    EXPECT_FALSE(GC::isMarked((*c)[500].value));
    EXPECT_FALSE(c->gcTrace(gc, 1));
    EXPECT_TRUE(GC::isMarked((*c)[999].value));
    EXPECT_FALSE(c->gcTrace(gc, 2));
    gc->clearMarks();
    gc->marking = 0;
}

int finalizerCalls = 0;

TEST_F(ExactStructContainerTest, TheFinalizerRunsWhenTheContainerDies) {
    finalizerCalls = 0;
    ExactStructContainer<Entry>::create(
        gc, [](ExactStructContainer<Entry>*) { ++finalizerCalls; }, 3);
    void* kept = ExactStructContainer<Entry>::create(gc, nullptr, 3);
    void* slots[1] = {kept};
    GCRoot root(gc, slots, sizeof slots);
    gc->collect(false, true);
    EXPECT_EQ(finalizerCalls, 1);
    EXPECT_FALSE(GC::isMarked(kept)); // marks are cleared again
    EXPECT_EQ(GCBlockHeader::of(kept)->markByte(kept) & kStateMask, 0);
}

// A record that counts how often it is cleared (assigned an empty record).
int clearedRecords = 0;
struct Probe {
    bool armed = false;
    Probe& operator=(const Probe& other) {
        if (armed && !other.armed) ++clearedRecords;
        armed = other.armed;
        return *this;
    }
    void gcTrace(GC*) const {}
};

TEST_F(ExactStructContainerTest, RecordZeroIsClearedWithOrWithoutAFinalizer) {
    struct Case {
        ExactStructContainer<Probe>::Finalizer finalizer;
        int cleared; // records cleared when the container dies
    };
    const Case cases[] = {
        {nullptr, 1}, // record 0 only
        {[](ExactStructContainer<Probe>* c) {
             for (uint32_t i = 1; i < c->count(); ++i) (*c)[i] = Probe();
         },
         3}, // the finalizer's 1 and 2, then 0
    };
    for (const Case& k : cases) {
        clearedRecords = 0;
        auto* c = ExactStructContainer<Probe>::create(gc, k.finalizer, 3);
        for (uint32_t i = 0; i < 3; ++i) (*c)[i].armed = true;
        c = nullptr;
        gc->collect(false, true);
        EXPECT_EQ(clearedRecords, k.cleared);
    }
}

} // namespace
} // namespace HXgc
