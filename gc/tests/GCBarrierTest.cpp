// Write barriers, the typed members, counted pointers and the bulk moves.
#include <gtest/gtest.h>

#include "gc/GCMember.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace HXgc {
namespace {

class BarrierTest : public CollectorTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.lowerLimitPages = 100000; // no collection work of its own
        return config;
    }
    void TearDown() override {
        gc->clearMarkStacks();
        gc->clearMarks();
        gc->marking = gc->collecting = 0;
        CollectorTest::TearDown();
    }
    uint8_t& mark(const void* object) { return GCBlockHeader::of(object)->markByte(object); }
    // Black as the marker leaves an object it scanned (the barrier passes a
    // container by only until then).
    void blacken(void* object) { gc->markObject(object); }
    void* container(uint32_t size = 64) { return gc->allocate(size, GC::kContainsPointers | GC::kZero); }

    std::vector<int> finalized = std::vector<int>(8, 0);
};

TEST_F(BarrierTest, OnlyAMarkedContainerIsQueuedAndOnlyOnceUntilRescanned) {
    void* c = container();
    void* v = gc->allocate(16, 0);
    void** slot = static_cast<void**>(c);
    gc->marking = 1;
    gc->barrierStore(c, slot, v); // white
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    mark(c) = (mark(c) & ~kStateMask) | kQueued; // grey
    gc->barrierStore(c, slot, v);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    blacken(c);
    gc->barrierStore(c, slot + 1, v);
    gc->barrierStore(c, slot + 2, v);
    EXPECT_EQ(gc->barrierStack.count(), 1u);
    EXPECT_EQ(mark(c) & kStateMask, kQueued);
    EXPECT_EQ(slot[1], v);
    // Not marking: nothing at all.
    gc->clearMarkStacks();
    gc->marking = 0;
    mark(c) = (mark(c) & ~kStateMask) | kMark;
    gc->barrierStore(c, slot, nullptr);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    EXPECT_EQ(mark(c) & kStateMask, kMark);
}

TEST_F(BarrierTest, DuringTheSweepAMarkedContainerStaysMarkedAndNothingIsQueued) {
    void* c = container();
    gc->marking = gc->collecting = 1;
    mark(c) |= kMark;
    gc->barrierStore(c, c, gc->allocate(16, 0));
    EXPECT_EQ(mark(c) & kStateMask, kMark);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    EXPECT_TRUE(gc->markStack.isEmpty());
}

struct Holder : GCTraceableBase {
    GCMember<void> first;
    GCMember<void> second;
};

TEST_F(BarrierTest, MemberStoresFindTheirContainerInSmallAndLargeObjects) {
    auto* small = new (container(sizeof(Holder))) Holder;
    void* large = container(20000);
    auto* far = reinterpret_cast<GCMember<void>*>(static_cast<char*>(large) + 12000);
    void* v = gc->allocate(16, 0);
    gc->marking = 1;
    mark(small) |= kMark;
    mark(large) |= kMark;
    small->second = v;
    *far = v;
    EXPECT_EQ(small->second.get(), v);
    EXPECT_EQ(far->get(), v);
    EXPECT_EQ(mark(small) & kStateMask, kQueued);
    EXPECT_EQ(mark(large) & kStateMask, kQueued);
    EXPECT_EQ(gc->barrierStack.count(), 2u);
    EXPECT_EQ(gc->barrierStack.pop(), GCMarkStack::Word(large));
    EXPECT_EQ(gc->barrierStack.pop(), GCMarkStack::Word(small));
    // Small values (null, tags below 8) need no test.
    mark(small) = (mark(small) & ~kStateMask) | kMark;
    small->first = nullptr;
    EXPECT_TRUE(gc->barrierStack.isEmpty());
}

struct RC : RCObject {}; // counted, no references yet

struct RCHolder : GCTraceableBase {
    GCRCMember<RC> slots[300];
};

TEST_F(BarrierTest, CountedStoresCountAndTheCountTurnsStickyAt255) {
    auto* rc = new (gc->allocate(sizeof(RC), 0x1F)) RC;
    ASSERT_TRUE(gc->isRCObject(rc));
    auto* holder = new (container(sizeof(RCHolder))) RCHolder;
    holder->slots[0] = rc;
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 2u);
    holder->slots[1] = rc;
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 3u);
    holder->slots[0] = nullptr;
    holder->slots[1].clear();
    // Back to zero references: in the zero-count table again.
    const uint32_t unreferenced = RCObject::compositeOf(rc);
    EXPECT_EQ(unreferenced & (RCObject::kCountMask | RCObject::kInTable), 1u | RCObject::kInTable);
    holder->slots[1].clear();
    EXPECT_EQ(RCObject::compositeOf(rc), unreferenced); // never below zero

    for (int i = 0; i < 254; ++i) holder->slots[i] = rc;
    EXPECT_EQ(RCObject::compositeOf(rc), 255u | RCObject::kSticky);
    for (int i = 0; i < 254; ++i) holder->slots[i].clear();
    holder->slots[0] = rc;
    EXPECT_EQ(RCObject::compositeOf(rc), 255u | RCObject::kSticky);

    // An object that is not counted (count word 0) is left alone.
    void* plain = gc->allocate(32, GC::kContainsPointers);
    holder->slots[5] = static_cast<RC*>(plain);
    EXPECT_EQ(RCObject::compositeOf(plain), 0u);
}

TEST_F(BarrierTest, BulkMovesRequeueOnlyLargeContainers) {
    void* small = container(100 * 8);
    void* large = container(1000 * 8);
    auto* words = static_cast<uintptr_t*>(large);
    for (uintptr_t i = 0; i < 1000; ++i) words[i] = i + 1;
    gc->marking = 1;
    mark(small) |= kMark;
    mark(large) |= kMark;
    gc->movePointers(small, 0, 8, 50, true);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    gc->movePointers(large, 0, 80, 100, true); // down by ten words
    EXPECT_EQ(gc->barrierStack.count(), 1u);
    EXPECT_EQ(words[0], 11u);
    EXPECT_EQ(words[99], 110u);
    for (int i = 100; i < 110; ++i) EXPECT_EQ(words[i], 0u) << i;
    EXPECT_EQ(words[110], 111u);
    // Down by more than the count: the source words are vacated, the words
    // between the two ranges are left alone.
    gc->movePointers(large, 8 * 500, 8 * 600, 2, true);
    EXPECT_EQ(words[500], 601u);
    EXPECT_EQ(words[501], 602u);
    EXPECT_EQ(words[502], 503u);
    EXPECT_EQ(words[599], 600u);
    EXPECT_EQ(words[600], 0u);
    EXPECT_EQ(words[601], 0u);
    EXPECT_EQ(words[602], 603u);
    gc->movePointers(large, 800, 792, 3, true); // up by one word
    EXPECT_EQ(words[100], 110u);
    EXPECT_EQ(words[99], 0u);
    gc->reversePointers(large, 8 * 200, 4);
    EXPECT_EQ(words[200], 204u);
    EXPECT_EQ(words[203], 201u);
    gc->copyPointers(small, small, 0, large, 200, 2); // between buffers: re-queued
    EXPECT_EQ(static_cast<uintptr_t*>(small)[0], 204u);
    EXPECT_EQ(gc->barrierStack.count(), 2u);
}

// With both stacks unable to grow, the container turns white and the
// overflow flag goes up; the final phase still marks what it holds.
TEST_F(BarrierTest, WhenNeitherStackCanGrowTheContainerTurnsWhiteAndIsFoundLater) {
    auto* c = new (container(sizeof(Holder))) Holder;
    void* slots[1] = {c};
    GCRoot root(gc, slots, sizeof slots);
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_EQ(mark(c) & kStateMask, kMark);
    gc->markStack.refusePages = gc->barrierStack.refusePages = true;
    auto filler = GCMarkStack::Word(gc->nullWeakRef);
    while (gc->barrierStack.push(filler)) {
    }
    while (gc->markStack.push(filler)) {
    }
    graph::Node* v = graph::newNode(gc, 0, 0, true, &finalized);
    c->first = v;
    EXPECT_EQ(mark(c) & kStateMask, 0);
    EXPECT_TRUE(gc->markStackOverflow);
    v = nullptr;
    gc->finishIncrementalMark(false, true);
    EXPECT_EQ(finalized[0], 0);
    EXPECT_EQ(static_cast<graph::Node*>(c->first.get())->magic, graph::kAlive);
}

// Stores into one container while marking test its mark once; once the
// marker has scanned it, the next store queues it again, so that what it
// then holds is marked.
TEST_F(BarrierTest, AContainerPassedByIsTestedAgainOnceTheMarkerScannedIt) {
    auto* c = new (container(sizeof(Holder))) Holder;
    void* slots[1] = {c};
    GCRoot root(gc, slots, sizeof slots);
    gc->startIncrementalMark();
    graph::Node* early = graph::newNode(gc, 0, 0, true, &finalized);
    c->first = early;
    ASSERT_NE(mark(c) & kStateMask, kMark);
    const uint32_t queued = uint32_t(gc->barrierStack.count());
    for (int i = 0; i < 3; ++i) c->first = early; // not black: nothing more queued
    EXPECT_EQ(gc->barrierStack.count(), queued);
    ASSERT_TRUE(gc->markStack.transferAll(gc->barrierStack));
    gc->drainMarkStack();
    ASSERT_EQ(mark(c) & kStateMask, kMark);
    graph::Node* late = graph::newNode(gc, 1, 0, true, &finalized);
    c->second = late;
    EXPECT_EQ(mark(c) & kStateMask, kQueued);
    EXPECT_EQ(gc->barrierStack.count(), 1u);
    early = late = nullptr;
    gc->finishIncrementalMark(false, true);
    EXPECT_EQ(finalized[0], 0);
    EXPECT_EQ(finalized[1], 0);
    EXPECT_EQ(static_cast<graph::Node*>(c->second.get())->magic, graph::kAlive);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

struct AtomHolder : GCTraceableBase {
    GCAtomSlot slot;
    bool gcTrace(GC* gc, size_t) override {
        slot.trace(gc);
        return false;
    }
};

TEST_F(BarrierTest, AtomSlotsBarrierAndCountTheirPointerKinds) {
    auto* holder = new (gc->allocate(sizeof(AtomHolder), GC::kContainsPointers | GC::kExact)) AtomHolder;
    auto* rc = new (gc->allocate(sizeof(RC), 0x1F)) RC;
    gc->marking = 1;
    mark(holder) |= kMark;
    holder->slot = reinterpret_cast<uintptr_t>(rc) | 2; // a string atom
    EXPECT_EQ(mark(holder) & kStateMask, kQueued);
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 2u);
    gc->clearMarkStacks();
    mark(holder) = (mark(holder) & ~kStateMask) | kMark;
    holder->slot = (uintptr_t(42) << 3) | 6; // an integer atom: no pointer
    EXPECT_EQ(mark(holder) & kStateMask, kMark);
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 1u);
    // Traced atoms mark their objects with the tag bits ignored.
    holder->slot = reinterpret_cast<uintptr_t>(rc) | 1;
    gc->clearMarks();
    gc->markObject(holder);
    gc->drainMarkStack();
    EXPECT_TRUE(GC::isMarked(rc));
}

struct MixedHolder : GCTraceableBase {
    GCMember<void> plain;
    GCRCMember<RC> counted;
    GCAtomSlot atom;
};

TEST_F(BarrierTest, StoresNamingTheirContainerTestItsMarkAndKeepTheCounts) {
    auto* holder = new (container(sizeof(MixedHolder))) MixedHolder;
    auto* rc = new (gc->allocate(sizeof(RC), 0x1F)) RC;
    void* v = gc->allocate(16, 0);
    gc->marking = 1;
    // A white (new) container: stored, nothing queued.
    holder->plain.setIn(holder, v);
    holder->counted.setIn(holder, rc);
    EXPECT_EQ(holder->plain.get(), v);
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 2u);
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    // A black one is queued once, whichever member is stored.
    for (int kind = 0; kind < 3; ++kind) {
        gc->clearMarkStacks();
        blacken(holder);
        if (kind == 0) holder->plain.setIn(holder, v);
        if (kind == 1) holder->counted.setIn(holder, rc);
        if (kind == 2) holder->atom.setIn(holder, reinterpret_cast<uintptr_t>(rc) | 2);
        EXPECT_EQ(mark(holder) & kStateMask, kQueued) << kind;
        EXPECT_EQ(gc->barrierStack.count(), 1u) << kind;
    }
    // Counted like the plain stores: the member's and the atom's reference.
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 3u);
    gc->clearMarkStacks();
    mark(holder) = (mark(holder) & ~kStateMask) | kMark;
    holder->atom.setIn(holder, (uintptr_t(7) << 3) | 6); // no pointer: no test
    holder->counted.setIn(holder, nullptr);
    EXPECT_EQ(RCObject::compositeOf(rc) & RCObject::kCountMask, 1u);
    EXPECT_EQ(holder->atom.get(), (uintptr_t(7) << 3) | 6);
}

// A root made with new scans its own allocation.
struct OwnRoot : GCRoot {
    explicit OwnRoot(GC* gc) : GCRoot(gc) {}
    void* held[3] = {nullptr, nullptr, nullptr};
};

TEST_F(BarrierTest, ARootMadeWithNewCoversItsOwnAllocation) {
    auto* root = new OwnRoot(gc);
    EXPECT_EQ(root->start(), root);
    EXPECT_GE(root->size(), sizeof(OwnRoot));
    graph::Node* n = graph::newNode(gc, 1, 0, true, &finalized);
    root->held[2] = n;
    n = nullptr;
    graph::wipeStack();
    gc->collect(false, true);
    EXPECT_EQ(finalized[1], 0);
    delete root;
    gc->collect(false, true);
    EXPECT_EQ(finalized[1], 1);
}

} // namespace
} // namespace HXgc
