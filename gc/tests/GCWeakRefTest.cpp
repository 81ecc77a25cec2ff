// Weak references, collector callbacks, object locks and calls with the
// stack kept as a root.
#include <gtest/gtest.h>

#include <thread>

#include "gc/GCCallback.h"
#include "gc/GCObjectLock.h"
#include "gc/GCWeakRef.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace HXgc {
namespace {

using graph::Node;

class WeakRefTest : public CollectorTest {
protected:
    Node* node(uint32_t id, uint32_t edges = 0) { return graph::newNode(gc, id, edges, true, &finalized); }
    // Collects with the roots only: the test's locals do not count.
    void collect() {
        graph::wipeStack();
        gc->collect(false, true);
    }
    std::vector<int> finalized = std::vector<int>(16, 0);
};

TEST_F(WeakRefTest, OneReferencePerObjectReadingNullOnceItDied) {
    Node* n = node(0);
    GCWeakRef* w = GC::weakRefFor(n);
    EXPECT_EQ(GC::weakRefFor(n), w);
    EXPECT_EQ(w->referent(), n);
    void* slots[1] = {w}; // the reference itself stays reachable
    GCRoot root(gc, slots, sizeof slots);
    n = nullptr;
    collect();
    EXPECT_EQ(finalized[0], 1);
    EXPECT_EQ(w->referent(), nullptr);
    EXPECT_NE(GC::weakRefFor(w), nullptr);
}

// The destructor runs after the reference was cleared.
struct Observed : GCTraceableBase {
    ~Observed() override { seen = ref ? ref->referent() : reinterpret_cast<void*>(1); }
    GCWeakRef* ref = nullptr;
    static void* seen;
};
void* Observed::seen = nullptr;

TEST_F(WeakRefTest, TheDestructorRunsInTheSweepThatClearedTheReference) {
    auto* o = new (gc->allocate(sizeof(Observed), GC::kFinalize | GC::kContainsPointers)) Observed;
    o->ref = GC::weakRefFor(o);
    GCWeakRef* w = o->ref;
    void* slots[1] = {w};
    GCRoot root(gc, slots, sizeof slots);
    Observed::seen = o;
    o = nullptr;
    collect();
    EXPECT_EQ(Observed::seen, nullptr);
    EXPECT_EQ(w->referent(), nullptr);
}

struct Reviver : GCCallback {
    Reviver(GC* gc, GCWeakRef* ref) : GCCallback(gc), ref(ref) {}
    void presweep() override { revived = ref->get<Node>(); }
    GCWeakRef* ref;
    Node* revived = nullptr;
};

TEST_F(WeakRefTest, APresweepReadRevivesTheObjectAndWhatItReaches) {
    Node* n = node(0, 1);
    n->edge(0) = node(1);
    GCWeakRef* w = GC::weakRefFor(n);
    void* slots[1] = {w};
    GCRoot root(gc, slots, sizeof slots);
    {
        Reviver reviver(gc, w);
        n = nullptr;
        collect();
        EXPECT_EQ(finalized[0], 0);
        EXPECT_EQ(finalized[1], 0);
        EXPECT_EQ(w->referent(), reviver.revived);
        EXPECT_EQ(reviver.revived->edge(0)->magic, graph::kAlive);
    }
    collect(); // nobody revives it now
    EXPECT_EQ(finalized[0], 1);
    EXPECT_EQ(finalized[1], 1);
    EXPECT_EQ(w->referent(), nullptr);
}

TEST_F(WeakRefTest, ReadingDuringIncrementalMarkingDoesNotKeepTheObject) {
    Node* n = node(0);
    GCWeakRef* w = GC::weakRefFor(n);
    void* slots[1] = {w};
    GCRoot root(gc, slots, sizeof slots);
    n = nullptr;
    gc->startIncrementalMark();
    EXPECT_NE(w->referent(), nullptr);
    graph::wipeStack();
    gc->finishIncrementalMark(false, true);
    EXPECT_EQ(finalized[0], 1);
    EXPECT_EQ(w->referent(), nullptr);
}

TEST_F(WeakRefTest, ExplicitFreeClearsTheReferenceAtOnce) {
    void* small = gc->allocate(40, 0);
    void* large = gc->allocate(10000, 0);
    GCWeakRef* ws = GC::weakRefFor(small);
    GCWeakRef* wl = GC::weakRefFor(large);
    EXPECT_TRUE(GCBlock::of(small)->blockFlags & kBlockHasWeakRef);
    gc->free(small);
    gc->free(large);
    EXPECT_EQ(ws->referent(), nullptr);
    EXPECT_EQ(wl->referent(), nullptr);
    EXPECT_EQ(gc->weakRefTable.live(), 0u);
}

struct SweepProbe : GCCallback {
    SweepProbe(GC* gc, Node* dying) : GCCallback(gc), dying(dying) {}
    void presweep() override {
        ++presweeps;
        if (!late) late = new SweepProbe(collector(), nullptr);
        // Nested collections are refused; a dying object gets the shared
        // null reference.
        uint32_t before = collector()->collectionsCompleted;
        collector()->collect(true, true);
        nestedCollected = collector()->collectionsCompleted != before;
        if (dying) nullRef = GC::weakRefFor(dying);
    }
    void postsweep() override { ++postsweeps; }
    ~SweepProbe() override { delete late; }
    Node* dying;
    SweepProbe* late = nullptr;
    GCWeakRef* nullRef = nullptr;
    bool nestedCollected = false;
    int presweeps = 0, postsweeps = 0;
};

TEST_F(WeakRefTest, CallbacksAddedInPresweepWaitForTheirTurnAndNestedCollectionsAreRefused) {
    SweepProbe probe(gc, node(0));
    collect();
    EXPECT_EQ(probe.presweeps, 1);
    EXPECT_EQ(probe.postsweeps, 1);
    ASSERT_NE(probe.late, nullptr);
    EXPECT_EQ(probe.late->presweeps, 0);
    EXPECT_EQ(probe.late->postsweeps, 1);
    EXPECT_FALSE(probe.nestedCollected);
    EXPECT_EQ(probe.nullRef, gc->sharedNullWeakRef());
    EXPECT_EQ(finalized[0], 1);
    probe.late->detach();
    EXPECT_EQ(probe.late->collector(), nullptr);
}

TEST_F(WeakRefTest, LockedObjectsLiveUntilTheirLastUnlock) {
    Node* n = node(0);
    GCObjectLock* first = gc->lockObject(n);
    GCObjectLock* second = gc->lockObject(n);
    Node* other = node(1);
    GCObjectLock* third = gc->lockObject(other);
    n = other = nullptr;
    collect();
    EXPECT_EQ(finalized[0], 0);
    gc->unlockObject(first);
    collect();
    EXPECT_EQ(finalized[0], 0);
    gc->unlockObject(second);
    collect();
    EXPECT_EQ(finalized[0], 1);
    EXPECT_EQ(finalized[1], 0);
    gc->unlockObject(third);
    collect();
    EXPECT_EQ(finalized[1], 1);
    EXPECT_EQ(gc->objectLocks, nullptr);
}

struct RootedCall {
    GC* gc;
    bool leftCollector = false;
    bool otherThreadCollected = false;
};

__attribute__((noinline)) void callRootedWork(void* argument) {
    auto* call = static_cast<RootedCall*>(argument);
    call->leftCollector = !call->gc->isHeld();
    std::thread other([call] {
        HeapEnterFrame frame;
        GCAutoEnter in(call->gc);
        uint32_t before = call->gc->collectionsCompleted;
        call->gc->collect(false, true);
        call->otherThreadCollected = call->gc->collectionsCompleted == before + 1;
    });
    other.join();
}

__attribute__((noinline)) void holdOnStackAndCall(GC* gc, RootedCall& call, Node* n) {
    Node* volatile local = n;
    gc->callWithStackRooted(callRootedWork, &call);
    asm volatile("" : : "r"(local) : "memory");
}

TEST_F(WeakRefTest, CallWithStackRootedLeavesTheCollectorButKeepsTheStackAsARoot) {
    RootedCall call{gc};
    GC::RCRootSegment* segments = gc->rcSegments;
    Node* n = node(0);
    holdOnStackAndCall(gc, call, n);
    n = nullptr;
    EXPECT_TRUE(call.leftCollector);
    EXPECT_TRUE(call.otherThreadCollected);
    EXPECT_EQ(finalized[0], 0);
    EXPECT_TRUE(gc->isOwnedByCurrentThread());
    EXPECT_EQ(gc->rcSegments, segments);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

// Two items per block: the block holding the revived object stays, the
// block with nothing marked goes back in the same sweep.
TEST_F(WeakRefTest, OnlyTheBlockOfTheRevivedObjectStays) {
    Node* a1 = node(0, 200);
    Node* a2 = node(1, 200);
    Node* b1 = node(2, 200);
    Node* b2 = node(3, 200);
    ASSERT_EQ(GCBlock::of(a1), GCBlock::of(a2));
    ASSERT_EQ(GCBlock::of(b1), GCBlock::of(b2));
    ASSERT_NE(GCBlock::of(a1), GCBlock::of(b1));
    GCWeakRef* w = GC::weakRefFor(a1);
    void* slots[1] = {w};
    GCRoot root(gc, slots, sizeof slots);
    Reviver reviver(gc, w);
    a2 = b1 = b2 = nullptr;
    collect();
    EXPECT_EQ(finalized[0], 0);
    EXPECT_EQ(finalized[1], 1);
    EXPECT_EQ(finalized[2], 1);
    EXPECT_EQ(finalized[3], 1);
    EXPECT_EQ(gc->pageType(a1), kPageSmallBlock);
    EXPECT_GE(gc->lastSweepPagesFreed, 1u);
    reviver.detach();
}

} // namespace
} // namespace HXgc
