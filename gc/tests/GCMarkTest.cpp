// Marking and sweeping against the tests' own model of the object graph:
// full collections free exactly the unreachable nodes, incremental
// collections under a mutator never free a reachable one, and a mark stack
// that cannot grow still marks everything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace HXgc {
namespace {

using graph::Graph;
using graph::Node;

uint64_t fakeTicks = 0;
// Every reading of the clock moves it on by 250 µs, so a 1 ms increment
// sees four readings.
uint64_t steppingClock() {
    return fakeTicks += 250;
}

// NIMBRA_GC_SOAK=n runs n times as many seeds (a soak run; the default
// keeps the binary fast).
uint32_t soak() {
    const char* text = std::getenv("NIMBRA_GC_SOAK");
    int n = text ? std::atoi(text) : 1;
    return n > 0 ? uint32_t(n) : 1;
}

class MarkTest : public CollectorTest {
protected:
    // Outlives the collector, whose teardown finalizes what is left.
    std::vector<int> finalized = std::vector<int>(8, 0);
};

// Tests that drive marking by hand: a budget so large that no collection
// work starts on its own.
class ManualMarkTest : public CollectorTest {
protected:
    std::vector<int> finalized = std::vector<int>(8, 0);
    GCConfig collectorConfig() override {
        GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
};

class IncrementalMarkTest : public CollectorTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.fixedIncrement = 1;
        return config;
    }
    void SetUp() override {
        CollectorTest::SetUp();
        gc->policy.setClock(steppingClock, 1000000);
    }
};

// Roots only (no stack scan): the collection must free exactly what the
// model says is unreachable, each node once.
TEST_F(MarkTest, FullCollectionOfRandomGraphsMatchesTheModel) {
    for (uint32_t seed = 1; seed <= 50 * soak(); ++seed) {
        Graph g(gc, seed);
        g.build(800);
        gc->collect(false, true);
        g.check(g.reachable(), true, "first collection");
        // Change the graph and collect again: newly unreachable nodes go,
        // nothing is finalized twice.
        for (int i = 0; i < 200; ++i) {
            Node* a = g.anyLiveNode();
            if (a && a->edgeCount) a->edge(g.random(a->edgeCount)) = nullptr;
            g.rootArray[g.random(uint32_t(g.rootArray.size()))] = nullptr;
        }
        gc->collect(false, true);
        g.check(g.reachable(), true, "second collection");
        std::fill(g.rootArray.begin(), g.rootArray.end(), nullptr);
        std::fill(g.stackArray.begin(), g.stackArray.end(), nullptr);
        gc->collect(false, true);
        g.check(g.reachable(), true, "no roots");
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

__attribute__((noinline)) void buildForStackTest(Graph& g) {
    g.build(400);
}

// The thread's stack is a root: a local holding a node (or a pointer into
// its middle) keeps it and what it reaches alive.
__attribute__((noinline)) void collectWithLocals(GC* gc, Graph& g, std::vector<Node*>& picked) {
    Node* volatile locals[4];
    char* volatile interior;
    for (auto& l : locals) {
        l = g.nodes[g.random(uint32_t(g.nodes.size()))];
        picked.push_back(static_cast<Node*>(l));
    }
    Node* inner = g.nodes[g.random(uint32_t(g.nodes.size()))];
    interior = reinterpret_cast<char*>(inner) + 12;
    picked.push_back(inner);
    gc->collect(true, true);
    asm volatile("" : : "r"(locals), "r"(interior) : "memory");
}

TEST_F(MarkTest, StackReferencesIncludingInteriorPointersKeepNodesAlive) {
    for (uint32_t seed = 100; seed < 100 + 10 * soak(); ++seed) {
        Graph g(gc, seed);
        buildForStackTest(g);
        std::fill(g.rootArray.begin(), g.rootArray.end(), nullptr);
        std::vector<Node*> picked;
        graph::wipeStack();
        collectWithLocals(gc, g, picked);
        // Words left on the stack may keep a few unreachable nodes: only
        // the reachable ones are checked strictly here.
        g.check(g.reachable(picked), false, "stack roots");
        std::fill(g.stackArray.begin(), g.stackArray.end(), nullptr);
        gc->collect(false, true);
        g.check(g.reachable(), true, "after the stack let go");
        if (HasFailure()) return;
    }
}

// The mutator changes the graph through the barriers between small mark
// steps; at every sweep no reachable node may be freed.
void runMutator(GC* gc, uint32_t seed, uint32_t steps) {
    Graph g(gc, seed);
    g.build(500);
    for (uint32_t step = 0; step < steps; ++step) {
        switch (g.random(12)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            Node* a = g.anyLiveNode();
            if (a && a->edgeCount) a->edge(g.random(a->edgeCount)) = g.random(5) ? g.anyLiveNode() : nullptr;
            break;
        }
        case 4: {
            bool large = g.random(30) == 0;
            Node* n = g.add(large ? 300 : g.random(5), g.random(2) == 0);
            if (n->edgeCount) n->edge(0) = g.anyLiveNode();
            Node* a = g.anyLiveNode();
            if (a && a->edgeCount && g.random(2))
                a->edge(g.random(a->edgeCount)) = n;
            else
                g.rootArray[g.random(uint32_t(g.rootArray.size()))] = n;
            break;
        }
        case 5:
            g.rootArray[g.random(uint32_t(g.rootArray.size()))] = g.random(3) ? g.anyLiveNode() : nullptr;
            break;
        case 6:
            g.stackArray[g.random(uint32_t(g.stackArray.size()))] = g.random(3) ? g.anyLiveNode() : nullptr;
            break;
        case 7:
        case 8: {
            // Moves and reversals inside one node's edge array.
            Node* a = g.anyLiveNode();
            if (!a || a->edgeCount < 4) break;
            uint32_t base = uint32_t(sizeof(Node));
            uint32_t count = 1 + g.random(a->edgeCount / 2);
            uint32_t from = g.random(a->edgeCount - count + 1), to = g.random(a->edgeCount - count + 1);
            if (g.random(2))
                gc->movePointers(a, base + to * 8, base + from * 8, count, g.random(2) == 0);
            else
                gc->reversePointers(a, base + from * 8, count);
            break;
        }
        default:
            gc->collectionWork();
            if (!gc->marking) g.check(g.reachable(), false, "after a sweep");
            break;
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << " step " << step;
            return;
        }
    }
    if (gc->marking) gc->finishIncrementalMark(false, true);
    g.check(g.reachable(), false, "end of the incremental collection");
    gc->collect(false, true);
    g.check(g.reachable(), true, "full collection after");
    std::fill(g.rootArray.begin(), g.rootArray.end(), nullptr);
    std::fill(g.stackArray.begin(), g.stackArray.end(), nullptr);
    gc->collect(false, true);
}

TEST_F(IncrementalMarkTest, MutatorUnderIncrementalMarkingNeverLosesAReachableNode) {
    for (uint32_t seed = 1; seed <= 40 * soak() && !HasFailure(); ++seed) {
        uint32_t before = gc->collectionsCompleted;
        runMutator(gc, seed, 4000);
        EXPECT_GT(gc->collectionsCompleted, before);
    }
    EXPECT_GT(gc->policy.incrementCount, 20u);
}

TEST_F(IncrementalMarkTest, MarkStackOverflowWithPagesRefusedStillMarksEverything) {
    gc->markStack.refusePages = true;
    gc->barrierStack.refusePages = true;
    for (uint32_t seed = 1000; seed < 1000 + 8 * soak() && !HasFailure(); ++seed) runMutator(gc, seed, 2000);

    // A long chain and a wide node: far more grey work than one segment.
    Graph g(gc, 7);
    Node* wide = g.add(3000, false);
    g.rootArray[0] = wide;
    Node* previous = nullptr;
    for (uint32_t i = 0; i < 6000; ++i) {
        Node* n = g.add(2, i % 2 == 0);
        if (i < 3000) wide->edge(i) = n;
        if (previous) previous->edge(0) = n;
        previous = n;
    }
    g.add(0, true); // unreachable
    gc->collect(false, true);
    g.check(g.reachable(), true, "overflow");
    EXPECT_FALSE(gc->markStackOverflow);
    EXPECT_EQ(gc->markStack.pagesHeld(), 1u);
}

// ---- Tracing rules

struct Plain {
    uintptr_t words[4];
};

TEST_F(MarkTest, AtomTagsAreIgnoredButInteriorPointersOnlyCountOnStacks) {
    Node* tagged = graph::newNode(gc, 0, 0, true, &finalized);
    Node* interior = graph::newNode(gc, 1, 0, true, &finalized);
    uintptr_t slots[2] = {reinterpret_cast<uintptr_t>(tagged) | 1,
                          reinterpret_cast<uintptr_t>(interior) + 16};
    GCRoot root(gc, slots, sizeof slots);
    tagged = interior = nullptr;
    graph::wipeStack();
    gc->collect(false, true);
    EXPECT_EQ(finalized[0], 0);
    EXPECT_EQ(finalized[1], 1);
}

TEST_F(ManualMarkTest, LargeConservativeObjectIsScannedInPiecesUnderItsProtectMarker) {
    void* object = gc->allocate(5000, GC::kZero | GC::kContainsPointers);
    uint32_t size = GCBlockHeader::of(object)->size & ~7u;
    gc->marking = 1;
    gc->markObject(object);
    GCLargeBlock* block = GCLargeBlock::of(object);
    EXPECT_TRUE(block->protectFlags & kProtected);
    EXPECT_TRUE(GC::isMarked(object));
    uint32_t scanned = GC::kMarkPieceBytes, pieces = 0;
    while (GCMarkStack::kindOf(gc->markStack.peek()) == GCMarkStack::kItemObjectPiece) {
        gc->markItems(1);
        ++pieces;
        EXPECT_TRUE(block->protectFlags & kProtected);
        scanned += std::min<uint32_t>(size - scanned, GC::kMarkPieceBytes);
    }
    EXPECT_EQ(scanned, size);
    EXPECT_EQ(pieces, (size - 1) / GC::kMarkPieceBytes);
    EXPECT_EQ(GCMarkStack::kindOf(gc->markStack.peek()), GCMarkStack::kItemProtectMarker);
    gc->drainMarkStack();
    EXPECT_FALSE(block->protectFlags & kProtected);
    gc->clearMarks();
    gc->marking = 0;
}

struct SlicedList : GCTraceableBase {
    explicit SlicedList(uint32_t n) : n(n) {}
    bool gcTrace(GC* gc, size_t cursor) override {
        cursors.push_back(cursor);
        for (uint32_t i = uint32_t(cursor) * 500; i < n && i < (cursor + 1) * 500; ++i)
            gc->tracePointer(items()[i]);
        return (cursor + 1) * 500 < n;
    }
    void** items() { return reinterpret_cast<void**>(this + 1); }
    uint32_t n;
    std::vector<size_t> cursors;
};

TEST_F(ManualMarkTest, ExactObjectsTraceInSlicesLargeOnesOnePerWorkItem) {
    for (uint32_t n : {1200u, 200u}) {
        uint32_t flags = GC::kZero | GC::kContainsPointers | GC::kExact;
        auto* list = new (gc->allocateExtra(sizeof(SlicedList), n * 8, flags)) SlicedList(n);
        for (uint32_t i = 0; i < n; ++i) list->items()[i] = gc->allocate(16, 0);
        bool large = n > 200;
        gc->marking = 1;
        gc->markObject(list);
        if (large) {
            EXPECT_EQ(list->cursors.size(), 1u);
            EXPECT_EQ(GCMarkStack::kindOf(gc->markStack.peek()), GCMarkStack::kItemTraceContinuation);
            gc->drainMarkStack();
        }
        EXPECT_EQ(list->cursors, (large ? std::vector<size_t>{0, 1, 2} : std::vector<size_t>{0}));
        for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(GC::isMarked(list->items()[i]));
        EXPECT_TRUE(gc->markStack.isEmpty());
        gc->clearMarks();
        gc->marking = 0;
        list->~SlicedList();
    }
}

TEST_F(ManualMarkTest, RootDestroyedMidScanHasItsRemainingPiecesNeverScanned) {
    std::vector<void*> range(1000, nullptr);
    void* early = gc->allocate(16, 0);
    void* late = gc->allocate(16, 0);
    range[2] = early;
    range[900] = late;
    auto* root = new GCRoot(gc, range.data(), uint32_t(range.size() * 8));
    auto* small = new GCRoot(gc, range.data(), 1968);
    gc->marking = 1;
    gc->markRoots(false, false);
    EXPECT_NE(root->sentinel, nullptr);
    EXPECT_EQ(small->sentinel, nullptr);
    EXPECT_TRUE(GC::isMarked(early));
    delete root;
    gc->drainMarkStack();
    EXPECT_FALSE(GC::isMarked(late));
    delete small;
    gc->clearMarks();
    gc->marking = 0;
    gc->markStack.clear();
}

TEST_F(ManualMarkTest, AnIncrementWithNothingToDoSignalsItsBoundsAndMarksNothing) {
    gc->marking = 1;
    uint64_t increments = gc->policy.incrementCount;
    uint64_t marked = gc->policy.totalObjectsMarked();
    gc->incrementalMark();
    EXPECT_EQ(gc->policy.incrementCount, increments + 1);
    EXPECT_EQ(gc->policy.totalObjectsMarked(), marked);
    EXPECT_EQ(gc->policy.currentEvent, 0u);
    gc->marking = 0;
}

TEST_F(MarkTest, FullCollectionFinishesAHalfDoneIncrementalMarking) {
    Graph g(gc, 3);
    g.build(300);
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->marking);
    uint64_t starts = gc->policy.startWorkCount;
    gc->collect(false, true);
    EXPECT_EQ(gc->policy.startWorkCount, starts);
    EXPECT_FALSE(gc->marking);
    for (int f = 0; f < GC::kNumFamilies; ++f)
        for (int i = 0; i < GC::kNumSizeClasses; ++i) EXPECT_EQ(gc->sets[f][i]->needsSweep, nullptr);
    g.check(g.reachable(), true, "finished");
}

TEST_F(ManualMarkTest, ExplicitFreeOfAQueuedObjectDefersAndSkipsItsDestructor) {
    Node* n = graph::newNode(gc, 0, 1, true, &finalized);
    void* slots[1] = {n};
    GCRoot root(gc, slots, sizeof slots);
    gc->startIncrementalMark();
    gc->markStack.clear();
    // Queue it by hand as the tracer would, then free it while marking.
    gc->clearMarks();
    GCBlockHeader::of(n)->markByte(n) |= kQueued;
    gc->markStack.push(GCMarkStack::Word(n));
    gc->free(n);
    EXPECT_NE(*reinterpret_cast<void**>(n), nullptr); // the vtable survives
    gc->drainMarkStack();
    slots[0] = nullptr;
    gc->collect(false, true);
    EXPECT_EQ(finalized[0], 0);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

class AbortMarkTest : public CollectorTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.hardLimitPages = 1024;
        return config;
    }
    GCConfig collectorConfig() override {
        GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
};

// An out-of-memory abort in the middle of incremental marking abandons the
// collection; the next one starts afresh and is exact again.
TEST_F(AbortMarkTest, AnAbortAbandonsIncrementalMarkingAndTheNextCollectionIsExact) {
    heap->addDestroyHold();
    Graph g(gc, 77);
    g.build(300);
    bool returned = frame->run([&] {
        GCAutoEnter in(gc);
        gc->startIncrementalMark();
        ASSERT_TRUE(gc->marking);
        ASSERT_FALSE(gc->markStack.isEmpty());
        gc->allocate(4096 * 2048, 0); // beyond the hard limit
        ADD_FAILURE() << "the allocation returned";
    });
    EXPECT_FALSE(returned);
    EXPECT_FALSE(gc->marking);
    EXPECT_EQ(gc->nesting, 0);
    EXPECT_TRUE(gc->markStack.isEmpty());
    EXPECT_TRUE(gc->barrierStack.isEmpty());
    EXPECT_EQ(gc->policy.currentEvent, 0u);
    {
        GCAutoEnter in(gc);
        gc->collect(false, true);
        g.check(g.reachable(), true, "after the abort");
    }
    heap->removeDestroyHold();
}

class GreedyTest : public CollectorTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = kGCModeGreedy;
        return config;
    }
};

TEST_F(GreedyTest, EveryAllocationRunsAFullCollection) {
    uint32_t before = gc->collectionsCompleted;
    for (int i = 0; i < 5; ++i) gc->allocate(32, 0);
    EXPECT_EQ(gc->collectionsCompleted, before + 5);
    EXPECT_EQ(gc->policy.budgetRemaining, CollectionPolicy::kGreedyBudget);
    EXPECT_FALSE(gc->marking);
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

// A large root destroyed by a thread outside the collector while its
// sentinel and a piece are on the mark stack: the marker neither scans the
// piece nor touches the dead root object.
TEST_F(ManualMarkTest, ARootDestroyedOnAnotherThreadLeavesItsPiecesUnscanned) {
    auto* range = static_cast<void**>(std::calloc(1000, sizeof(void*)));
    void* early = gc->allocate(16, 0);
    void* late = gc->allocate(16, 0);
    range[1] = early;
    range[900] = late;
    void* memory = std::malloc(sizeof(GCRoot));
    auto* root = new (memory) GCRoot(gc, range, 1000 * sizeof(void*));
    gc->marking = 1;
    gc->markRoots(false, false);
    ASSERT_NE(root->sentinel, nullptr);
    std::thread other([&] {
        root->~GCRoot();
        std::free(memory);
        std::free(range);
    });
    other.join();
    gc->drainMarkStack();
    EXPECT_TRUE(GC::isMarked(early));
    EXPECT_FALSE(GC::isMarked(late));
    gc->clearMarks();
    gc->clearMarkStacks();
    gc->marking = 0;
}

// A thread outside the collector moves a large root between two ranges
// while the owner marks it over and over, writing its sentinel under the
// root lock each time. The mover must not read the sentinel (only the
// owner may: ThreadSanitizer sees the race), and each marking finds what
// one of the ranges holds at its start.
TEST_F(ManualMarkTest, ARootMovedOnAnotherThreadWhileItIsMarkedKeepsItsObjectsAlive) {
    std::vector<void*> first(1000, nullptr), second(1000, nullptr);
    void* inFirst = gc->allocate(16, 0);
    void* inSecond = gc->allocate(16, 0);
    first[10] = inFirst; // in the first piece, scanned while the root lock is held
    second[10] = inSecond;
    GCRoot root(gc, first.data(), uint32_t(first.size() * sizeof(void*)));
    std::atomic<bool> done{false};
    std::thread mover([&] {
        for (uint32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            std::vector<void*>& range = (i & 1) ? first : second;
            root.setRange(range.data(), uint32_t(range.size() * sizeof(void*)));
        }
    });
    for (int round = 0; round < 2000; ++round) {
        gc->marking = 1;
        gc->markRoots(false, false);
        gc->drainMarkStack();
        ASSERT_TRUE(GC::isMarked(inFirst) || GC::isMarked(inSecond)) << "round " << round;
        gc->clearMarks();
        gc->marking = 0;
    }
    done = true;
    mover.join();
    gc->markStack.clear();
}

} // namespace
} // namespace HXgc
