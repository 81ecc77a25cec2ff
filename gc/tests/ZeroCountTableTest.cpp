// Deferred reference counting: the count word rules, the zero-count table's
// growth and reaps, pinning by the stack and by RC root segments, the
// cascade of frees in one reap, the table's limit, sweep mode and the
// switch in the collector's configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gc/GCCallback.h"
#include "gc/GCMember.h"
#include "gc/RCObject.h"
#include "gc/ZeroCountTable.h"
#include "gc/tests/CollectorTestSupport.h"

namespace HXgc {
namespace {

constexpr uint32_t kCountedFlags = GC::kReferenceCounted | GC::kContainsPointers | GC::kFinalize;

// A counted object with counted slots; its destructor releases them, as
// counted classes do, and records its death.
struct Node : RCObject {
    static constexpr int kSlots = 3;
    explicit Node(int* deaths) : deaths(deaths) {}
    ~Node() override {
        for (Node*& s : slots) clear(s);
        if (deaths) ++*deaths;
    }
    // A counted store (the old value is released, the new one counted).
    static void store(Node*& slot, Node* value) {
        if (slot) RCObject::decrementRef(slot);
        slot = value;
        if (value) RCObject::incrementRef(value);
    }
    static void clear(Node*& slot) { store(slot, nullptr); }

    int* deaths;
    Node* slots[kSlots] = {};
};

class ZeroCountTableTest : public CollectorTest {
protected:
    Node* make(int* counter = nullptr) {
        return new (gc->allocate(sizeof(Node), kCountedFlags)) Node(counter);
    }
    ZeroCountTable& table() { return gc->zct; }
    // Deaths of the objects made with &deaths; a member, since objects that
    // outlive the test body die with the collector.
    int deaths = 0;
    // Leaves and enters again: the last exit reaps without a stack scan.
    void leaveAndEnter() {
        scope.reset();
        scope.emplace(gc);
    }
};

// Overwrites the dead stack below the caller, so that no stale copy of a
// pointer made by an earlier call pins its object in a scanning reap.
// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

TEST_F(ZeroCountTableTest, NewObjectIsUnreferencedAndEnteredUnderTheNextIndex) {
    uint32_t before = table().size();
    Node* a = make();
    Node* b = make();
    EXPECT_EQ(&a->composite, reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(a) + sizeof(void*)));
    EXPECT_EQ(a->composite & RCObject::kCountMask, 1u);
    EXPECT_TRUE(a->inTable());
    EXPECT_EQ(a->tableIndex(), before);
    EXPECT_EQ(b->tableIndex(), before + 1);
    EXPECT_EQ(table().entryAt(before + 1), b);
    EXPECT_EQ(table().size(), before + 2);
}

TEST_F(ZeroCountTableTest, UnreferencedObjectDiesAtTheNextReap) {
    Node* kept = make(&deaths);
    Node* dropped = make(&deaths);
    Node* holder = make(&deaths);
    Node::store(holder->slots[0], kept);
    RCObject::incrementRef(holder); // as if a counted slot elsewhere held it
    leaveAndEnter();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(markOf(dropped) & kStateMask, kFree);
    EXPECT_EQ(kept->refCount(), 1u);
    EXPECT_FALSE(kept->inTable());
    EXPECT_EQ(table().size(), 0u);
    // The last counted reference goes: the next reap takes the object.
    Node::clear(holder->slots[0]);
    EXPECT_TRUE(kept->inTable());
    leaveAndEnter();
    EXPECT_EQ(deaths, 2);
}

// Makes an object after some unreferenced ones and leaves exactly one word
// for it on the caller's stack: the object's address plus offset.
__attribute__((noinline)) uint32_t makeHeldBy(GC* gc, volatile uintptr_t* word, uintptr_t offset,
                                              int* deaths) {
    for (int i = 0; i < 3; ++i) new (gc->allocate(sizeof(Node), kCountedFlags)) Node(nullptr);
    Node* node = new (gc->allocate(sizeof(Node), kCountedFlags)) Node(deaths);
    *word = reinterpret_cast<uintptr_t>(node) + offset;
    return node->tableIndex();
}

TEST_F(ZeroCountTableTest, ObjectOnTheStackSurvivesAScanningReapOnly) {
    struct Case {
        const char* what;
        uintptr_t offset;
    };
    const Case cases[] = {{"plain pointer", 0}, {"tagged value", 2}, {"interior pointer", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int before = deaths;
        volatile uintptr_t onStack = 0;
        uint32_t oldIndex = makeHeldBy(gc, &onStack, c.offset, &deaths);
        scrubStack();
        table().reap(true);
        ASSERT_EQ(deaths, before) << "nothing may die while its word is on the stack";
        auto* node = reinterpret_cast<Node*>(onStack - c.offset);
        EXPECT_TRUE(node->inTable());
        EXPECT_FALSE(node->isPinned());
        EXPECT_EQ(table().entryAt(node->tableIndex()), node);
        EXPECT_NE(node->tableIndex(), oldIndex);
        table().reap(false);
        EXPECT_EQ(deaths, before + 1);
        onStack = 0;
    }
}

TEST_F(ZeroCountTableTest, RCRootSegmentsPinEvenWithoutTheStackScan) {
    auto* memory = static_cast<Node**>(gc->allocRCRoot(4 * sizeof(Node*)));
    memory[2] = make(&deaths);
    make(&deaths);
    table().reap(false);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(memory[2]->inTable());
    memory[2] = nullptr;
    table().reap(false);
    EXPECT_EQ(deaths, 2);
    gc->freeRCRoot(memory);
}

TEST_F(ZeroCountTableTest, CountSticksAt255) {
    Node* node = make(&deaths);
    for (int i = 0; i < 253; ++i) RCObject::incrementRef(node);
    EXPECT_FALSE(node->isSticky());
    EXPECT_EQ(node->refCount(), 253u);
    RCObject::incrementRef(node);
    ASSERT_TRUE(node->isSticky());
    const uint32_t word = node->composite;
    EXPECT_EQ(word & RCObject::kCountMask, 255u);
    RCObject::incrementRef(node);
    for (int i = 0; i < 300; ++i) RCObject::decrementRef(node);
    EXPECT_EQ(node->composite, word);
    EXPECT_FALSE(node->inTable());
    leaveAndEnter();
    EXPECT_EQ(deaths, 0) << "only mark and sweep can free a sticky object";
}

TEST_F(ZeroCountTableTest, DecrementAtNoReferencesAndCountWordZeroChangeNothing) {
    Node* node = make();
    const uint32_t word = node->composite;
    RCObject::decrementRef(node);
    EXPECT_EQ(node->composite, word);
    EXPECT_EQ(table().size(), 1u);

    Node* uncounted = make();
    uncounted->~Node(); // destroyed: count word 0, entry null
    EXPECT_EQ(uncounted->composite, 0u);
    EXPECT_EQ(table().entryAt(1), nullptr);
    RCObject::incrementRef(uncounted);
    RCObject::decrementRef(uncounted);
    EXPECT_EQ(uncounted->composite, 0u);
    EXPECT_EQ(table().size(), 2u);
    gc->free(uncounted);
}

TEST_F(ZeroCountTableTest, IncrementNullsTheEntryAndTheReapSkipsIt) {
    Node* node = make(&deaths);
    uint32_t index = node->tableIndex();
    RCObject::incrementRef(node);
    EXPECT_EQ(table().entryAt(index), nullptr);
    EXPECT_FALSE(node->inTable());
    EXPECT_EQ(node->composite & RCObject::kIndexMask, 0u);
    table().reap(false);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table().lastReap().reaped, 0u);
    // Back to no counted reference: entered again, at the top.
    RCObject::decrementRef(node);
    EXPECT_TRUE(node->inTable());
    EXPECT_EQ(node->tableIndex(), table().size() - 1);
}

TEST_F(ZeroCountTableTest, ChainIsFreedInOneReapUnlessPinned) {
    for (bool pinMiddle : {false, true}) {
        SCOPED_TRACE(pinMiddle ? "middle pinned" : "nothing pinned");
        const int before = deaths;
        constexpr int kLength = 3 * ZeroCountTable::kEntriesPerPage;
        auto* root = static_cast<Node**>(gc->allocRCRoot(sizeof(Node*)));
        Node* head = make(&deaths);
        // Held while the chain is built, so that the reaps of the filling
        // table cannot take it.
        RCObject::incrementRef(head);
        Node* last = head;
        for (int i = 1; i < kLength; ++i) {
            // Reaps without the stack scan keep the table from filling: a
            // scanning reap would pin whatever this frame last held, and an
            // object pinned once keeps that bit until it next enters the
            // table outside a reap.
            if (i % 256 == 0) table().reap(false);
            Node* next = make(&deaths);
            Node::store(last->slots[0], next);
            if (pinMiddle && i == kLength / 2) root[0] = next;
            last = next;
        }
        ASSERT_EQ(deaths, before);
        table().reap(false);
        ASSERT_EQ(table().size(), 0u);
        RCObject::decrementRef(head);
        EXPECT_EQ(table().size(), 1u) << "only the head has no counted reference";
        uint32_t reaps = table().reapCount();
        table().reap(false);
        EXPECT_EQ(table().reapCount(), reaps + 1);
        if (!pinMiddle) {
            EXPECT_EQ(deaths - before, kLength);
            EXPECT_EQ(table().size(), 0u);
        } else {
            EXPECT_EQ(deaths - before, kLength / 2);
            EXPECT_TRUE(root[0]->inTable());
            EXPECT_EQ(table().size(), 1u);
            root[0] = nullptr;
            table().reap(false);
            EXPECT_EQ(deaths - before, kLength);
        }
        gc->freeRCRoot(root);
    }
}

__attribute__((noinline)) void makeGarbage(GC* gc, int n, int* deaths) {
    for (int i = 0; i < n; ++i) new (gc->allocate(sizeof(Node), kCountedFlags)) Node(deaths);
}

TEST_F(ZeroCountTableTest, FullPageReapsThenGrowsOnceThenReapsAgain) {
    constexpr int kPage = ZeroCountTable::kEntriesPerPage;
    uint32_t reaps = table().reapCount();
    makeGarbage(gc, kPage, &deaths);
    scrubStack();
    EXPECT_EQ(table().reapCount(), reaps) << "filling the page is not enough";
    makeGarbage(gc, 1, &deaths);
    EXPECT_EQ(table().reapCount(), reaps + 1) << "the first full page forces a reap";
    EXPECT_GE(deaths, kPage - 2);
    EXPECT_EQ(table().pages(), 1u);

    // The allowance after a forced reap: the next full page grows the
    // table instead, and the one after that reaps again.
    uint32_t top = table().size();
    makeGarbage(gc, kPage - int(top) + 1, &deaths);
    EXPECT_EQ(table().reapCount(), reaps + 1);
    EXPECT_EQ(table().pages(), 2u);
    scrubStack();
    makeGarbage(gc, kPage, &deaths);
    EXPECT_EQ(table().reapCount(), reaps + 2);
    EXPECT_EQ(table().pages(), 1u) << "the reap drops the emptied pages";
    EXPECT_GE(table().sparePages(), 1u);
}

TEST_F(ZeroCountTableTest, ReapThatLeavesNoRoomGrowsTheTableAtOnce) {
    constexpr uint32_t kPage = ZeroCountTable::kEntriesPerPage;
    auto* root = static_cast<Node**>(gc->allocRCRoot(kPage * sizeof(Node*)));
    for (uint32_t i = 0; i < kPage; ++i) root[i] = make(&deaths);
    ASSERT_EQ(table().size(), kPage);
    uint32_t reaps = table().reapCount();
    Node* next = make(&deaths);
    EXPECT_EQ(table().reapCount(), reaps + 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table().lastReap().pinned, kPage);
    EXPECT_EQ(table().pages(), 2u);
    EXPECT_EQ(next->tableIndex(), kPage);
    for (uint32_t i = 0; i < kPage; i += 97) EXPECT_EQ(table().entryAt(root[i]->tableIndex()), root[i]);
    std::memset(root, 0, kPage * sizeof(Node*));
    table().reap(false);
    EXPECT_EQ(deaths, int(kPage) + 1); // without the stack scan next dies too
    gc->freeRCRoot(root);
}

// A destructor that floods the table while the reap runs (no reap can
// start then, so the table grows to its limit).
struct Flood : RCObject {
    Flood(int* deaths, std::vector<Node*>* made, uint32_t n) : deaths(deaths), made(made), n(n) {}
    ~Flood() override {
        GC* gc = GCBlockHeader::of(this)->gc;
        for (uint32_t i = 0; i < n; ++i)
            made->push_back(new (gc->allocate(sizeof(Node), kCountedFlags)) Node(deaths));
    }
    int* deaths;
    std::vector<Node*>* made;
    uint32_t n;
};

TEST_F(ZeroCountTableTest, FullTableLeavesFurtherObjectsOut) {
    constexpr uint32_t kExtra = 100;
    std::vector<Node*> made;
    made.reserve(ZeroCountTable::kMaxEntries + kExtra);
    new (gc->allocate(sizeof(Flood), kCountedFlags))
        Flood(&deaths, &made, ZeroCountTable::kMaxEntries + kExtra);
    table().reap(false);
    ASSERT_EQ(made.size(), ZeroCountTable::kMaxEntries + kExtra);
    EXPECT_EQ(uint32_t(deaths), ZeroCountTable::kMaxEntries) << "every entered object dies in the same reap";
    EXPECT_EQ(table().size(), 0u);
    std::vector<Node*> left(made.end() - kExtra, made.end());
    for (Node* node : left) {
        ASSERT_NE(markOf(node) & kStateMask, kFree);
        EXPECT_FALSE(node->inTable());
        EXPECT_EQ(node->composite & RCObject::kCountMask, 1u);
    }
    // A later increment and decrement gives a left-out object its entry.
    RCObject::incrementRef(left[0]);
    RCObject::decrementRef(left[0]);
    EXPECT_TRUE(left[0]->inTable());
    table().reap(false);
    EXPECT_EQ(uint32_t(deaths), ZeroCountTable::kMaxEntries + 1);
    EXPECT_EQ(table().pages(), 1u);
    table().releaseFreePages();
    EXPECT_EQ(table().sparePages(), 0u);
    // The next marking collection reclaims the rest: nothing refers to
    // them (the list of them is unmanaged memory, which is not scanned).
    gc->collect(false, true);
    EXPECT_EQ(uint32_t(deaths), ZeroCountTable::kMaxEntries + kExtra);
}

TEST_F(ZeroCountTableTest, SweepEntersOnlyMarkedObjectsIntoTheSweepArea) {
    Node* liveHolder = make(&deaths);
    Node* deadHolder = make(&deaths);
    Node* marked = make(&deaths);
    Node* unmarked = make(&deaths);
    Node::store(liveHolder->slots[0], marked);
    Node::store(deadHolder->slots[0], unmarked);
    RCObject::incrementRef(liveHolder);
    RCObject::incrementRef(deadHolder);
    // Everything but deadHolder's pair survives marking; deadHolder's
    // destructor drops the count of the unmarked object, and a live object
    // loses its last counted reference during the sweep too.
    for (Node* n : {liveHolder, marked}) GCBlockHeader::of(n)->markByte(n) |= kMark;
    struct DropDuringSweep : Node {
        DropDuringSweep(int* deaths, Node* holder) : Node(deaths), holder(holder) {}
        ~DropDuringSweep() override {
            EXPECT_TRUE(GCBlockHeader::of(this)->gc->zct.inSweepMode());
            Node::clear(holder->slots[0]);
        }
        Node* holder;
    };
    new (gc->allocate(sizeof(DropDuringSweep), kCountedFlags)) DropDuringSweep(&deaths, liveHolder);
    uint32_t before = table().size();
    gc->sweep();
    gc->finishLazySweep();
    EXPECT_FALSE(table().inSweepMode());
    EXPECT_EQ(deaths, 3); // deadHolder, unmarked and the dropper
    ASSERT_TRUE(marked->inTable());
    EXPECT_EQ(marked->tableIndex(), before);
    EXPECT_EQ(table().entryAt(marked->tableIndex()), marked);
    EXPECT_EQ(table().size(), before + 1);
    leaveAndEnter();
    EXPECT_EQ(deaths, 4);
}

TEST_F(ZeroCountTableTest, ReapLogsItsLineWithMemoryStatistics) {
    heap->config().memoryStats = true;
    Node* big = new (gc->allocate(5000, kCountedFlags)) Node(nullptr);
    Node* small = make();
    make();
    uint32_t kb = (GCBlockHeader::of(big)->size + 2 * GCBlockHeader::of(small)->size) >> 10;
    uint32_t pages = GCLargeAlloc::pagesFor(5000);
    LogCapture log;
    table().reap(false);
    heap->config().memoryStats = false;
    const std::string& text = LogCapture::text();
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "[mem] DRC reaped 3 objects (%u kb) freeing %u pages (%u kb) in ", kb, pages, pages * 4);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find(" millis ("), std::string::npos);
    EXPECT_NE(text.find(" s)\n"), std::string::npos);
}

class ZeroCountTableOffTest : public ZeroCountTableTest,
                              public ::testing::WithParamInterface<std::pair<uint8_t, uint32_t>> {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.deferredRC = GetParam().first;
        config.mode = GetParam().second;
        return config;
    }
};

TEST_P(ZeroCountTableOffTest, TableRefusesEveryObject) {
    for (int i = 0; i < 2000; ++i) {
        Node* node = make(&deaths);
        ASSERT_FALSE(node->inTable());
        EXPECT_EQ(node->composite, 1u);
        RCObject::incrementRef(node);
        RCObject::decrementRef(node);
        ASSERT_FALSE(node->inTable());
    }
    EXPECT_EQ(table().size(), 0u);
    leaveAndEnter();
    table().reap(true);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table().reapCount(), 0u);
    gc->sweepEverything();
    EXPECT_EQ(deaths, 2000);
}

INSTANTIATE_TEST_SUITE_P(Switches, ZeroCountTableOffTest,
                         ::testing::Values(std::make_pair(uint8_t(0), uint32_t(kGCModeIncremental)),
                                           std::make_pair(uint8_t(1), uint32_t(kGCModeOff))));

// Records the reap hooks in order.
struct ReapHooks : GCCallback {
    explicit ReapHooks(GC* gc) : GCCallback(gc) {}
    void prereap() override { events.push_back("prereap"); }
    void prereap(void* object) override {
        events.push_back(RCObject::compositeOf(object) & RCObject::kInTable ? "object in table" : "object");
    }
    void postreap() override { events.push_back("postreap"); }
    std::vector<std::string> events;
};

struct Logged : RCObject {
    explicit Logged(std::vector<std::string>* events) : events(events) {}
    ~Logged() override { events->push_back("destructor"); }
    std::vector<std::string>* events;
};

TEST_F(ZeroCountTableTest, ReapCallsTheCallbacksAroundEachDeath) {
    ReapHooks hooks(gc);
    new (gc->allocate(sizeof(Logged), kCountedFlags)) Logged(&hooks.events);
    new (gc->allocate(sizeof(Logged), kCountedFlags)) Logged(&hooks.events);
    uint64_t reapsBefore = gc->policy.reapCount;
    table().reap(false);
    const std::vector<std::string> expected = {"prereap", "object",     "destructor",
                                               "object",  "destructor", "postreap"};
    EXPECT_EQ(hooks.events, expected);
    EXPECT_EQ(gc->policy.reapCount, reapsBefore + 1);
    // An empty table is not reaped at all.
    hooks.events.clear();
    table().reap(true);
    EXPECT_TRUE(hooks.events.empty());
}

// Callbacks that want no per-object calls get none, and the objects still
// die; one callback that wants them is enough for every callback to get them.
TEST_F(ZeroCountTableTest, PerObjectHooksRunOnlyWhenACallbackWantsThem) {
    struct Choosing : ReapHooks {
        Choosing(GC* gc, bool wants) : ReapHooks(gc), wants(wants) {}
        bool wantsObjectReaps() const override { return wants; }
        bool wants;
    };
    using Events = std::vector<std::string>;
    const struct {
        bool secondWants;
        Events first, second;
    } cases[] = {
        {false, {"prereap", "destructor", "destructor", "postreap"}, {"prereap", "postreap"}},
        {true,
         {"prereap", "object", "destructor", "object", "destructor", "postreap"},
         {"prereap", "object", "object", "postreap"}},
    };
    for (const auto& c : cases) {
        Choosing first(gc, false), second(gc, c.secondWants);
        new (gc->allocate(sizeof(Logged), kCountedFlags)) Logged(&first.events);
        new (gc->allocate(sizeof(Logged), kCountedFlags)) Logged(&first.events);
        table().reap(false);
        EXPECT_EQ(first.events, c.first) << c.secondWants;
        EXPECT_EQ(second.events, c.second) << c.secondWants;
        EXPECT_EQ(table().lastReap().reaped, 2u);
    }
}

// A destructor run by a reap allocates enough to start collection work:
// no collection may start inside the reap.
TEST_F(ZeroCountTableTest, NoCollectionRunsInsideAReap) {
    struct Collects : RCObject {
        ~Collects() override {
            GC* gc = GCBlockHeader::of(this)->gc;
            gc->collect(true, true);
            gc->collectionWork();
            EXPECT_EQ(gc->marking, 0);
        }
    };
    uint32_t collections = gc->collectionsCompleted;
    new (gc->allocate(sizeof(Collects), kCountedFlags)) Collects();
    table().reap(false);
    EXPECT_EQ(gc->collectionsCompleted, collections);
    gc->collect(false, true);
    EXPECT_EQ(gc->collectionsCompleted, collections + 1);
}

// Counted objects with counted members, exactly traced.
struct MNode : RCObject {
    static constexpr uint32_t kEdges = 3;
    MNode(uint32_t id, std::vector<int>* deaths) : id(id), deaths(deaths) {}
    ~MNode() override {
        for (auto& e : edges) e.clear();
        if (deaths) (*deaths)[id] += 1;
    }
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)cursor;
        for (auto& e : edges) e.trace(gc);
        return false;
    }
    uint32_t id;
    std::vector<int>* deaths;
    GCRCMember<MNode> edges[kEdges];
};

// A random mix of counted stores through the barriers, drops, reaps (with
// and without the stack scan), incremental collection work and full
// collections, checked against a model: no object reachable from the roots
// (a stack-memory segment, which every reap treats as pinning) is ever
// destroyed, none is destroyed twice, and once the roots are cleared
// everything is reclaimed.
TEST_F(ZeroCountTableTest, RandomisedCountedStoresNeverFreeAReachableObject) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto random = [&](uint32_t n) { return n ? uint32_t(rng() % n) : 0u; };
        constexpr uint32_t kRoots = 16, kSteps = 6000;
        std::vector<int> deaths;
        deaths.reserve(kSteps + 1);
        std::vector<MNode*> nodes;
        auto* roots = static_cast<MNode**>(gc->allocRCRoot(kRoots * sizeof(MNode*)));

        // The model's reachable set: a walk over the real edges from the
        // roots (edges of reachable nodes are only changed by the test).
        auto reachable = [&] {
            std::vector<char> seen(nodes.size(), 0);
            std::vector<MNode*> work;
            for (uint32_t r = 0; r < kRoots; ++r)
                if (roots[r] && !seen[roots[r]->id]) {
                    seen[roots[r]->id] = 1;
                    work.push_back(roots[r]);
                }
            while (!work.empty()) {
                MNode* n = work.back();
                work.pop_back();
                for (auto& e : n->edges)
                    if (MNode* m = e.get(); m && !seen[m->id]) {
                        seen[m->id] = 1;
                        work.push_back(m);
                    }
            }
            return seen;
        };
        auto pick = [&](const std::vector<char>& seen) -> MNode* {
            std::vector<MNode*> live;
            for (uint32_t i = 0; i < nodes.size(); ++i)
                if (seen[i]) live.push_back(nodes[i]);
            return live.empty() ? nullptr : live[random(uint32_t(live.size()))];
        };

        std::vector<char> seen;
        for (uint32_t step = 0; step < kSteps; ++step) {
            if (step % 64 == 0) seen = reachable();
            uint32_t op = random(100);
            if (op < 30) {
                deaths.push_back(0);
                auto* n = new (gc->allocate(sizeof(MNode), kCountedFlags | GC::kExact))
                    MNode(uint32_t(nodes.size()), &deaths);
                nodes.push_back(n);
                seen.push_back(0);
                uint32_t where = random(3);
                if (where == 0) {
                    roots[random(kRoots)] = n;
                } else if (where == 1) {
                    if (MNode* a = pick(seen)) a->edges[random(MNode::kEdges)] = n;
                } // else garbage from birth
                seen = reachable();
            } else if (op < 60) {
                MNode* a = pick(seen);
                if (a) a->edges[random(MNode::kEdges)] = pick(seen);
            } else if (op < 75) {
                if (MNode* a = pick(seen)) a->edges[random(MNode::kEdges)].clear();
                seen = reachable();
            } else if (op < 85) {
                roots[random(kRoots)] = random(2) ? pick(seen) : nullptr;
                seen = reachable();
            } else if (op < 92) {
                table().reap(random(2) == 0);
            } else if (op < 97) {
                gc->collectionWork();
            } else if (op < 99) {
                leaveAndEnter();
            } else {
                gc->collect(random(2) == 0, true);
            }
            if (step % 64 == 63 || op >= 85) {
                std::vector<char> now = reachable();
                for (uint32_t i = 0; i < nodes.size(); ++i) {
                    ASSERT_LE(deaths[i], 1) << "node " << i << " destroyed twice at step " << step;
                    if (now[i]) {
                        ASSERT_EQ(deaths[i], 0) << "reachable node " << i << " destroyed at step " << step;
                    }
                }
            }
        }
        std::memset(roots, 0, kRoots * sizeof(MNode*));
        gc->collect(false, true);
        table().reap(false);
        gc->collect(false, true);
        for (uint32_t i = 0; i < nodes.size(); ++i)
            ASSERT_EQ(deaths[i], 1) << "node " << i << " was not reclaimed";
        gc->freeRCRoot(roots);
    }
}

class ZeroCountTableAbortTest : public ZeroCountTableTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.hardLimitPages = 1024;
        return config;
    }
};

// An out-of-memory abort from a reap hook unwinds the reap: the pinned
// objects it had already moved get entries of the table proper again, so
// that every index still names its own entry; the object whose hook
// aborted is left outside the table for mark and sweep.
TEST_F(ZeroCountTableAbortTest, AbortDuringAReapLeavesEveryIndexTrue) {
    struct AbortOnFourth : GCCallback {
        explicit AbortOnFourth(GC* gc) : GCCallback(gc) {}
        void prereap(void*) override {
            if (++seen == 4) collector()->allocate(4096 * 4096, 0);
        }
        int seen = 0;
    };
    auto* root = static_cast<Node**>(gc->allocRCRoot(4 * sizeof(Node*)));
    std::vector<Node*> bottom;
    heap->addDestroyHold();
    scope.reset();
    AbortOnFourth hook(gc);
    // Taken last in, first out: three unreferenced objects die, the two
    // pinned ones move to the pinned pages, the first bottom one aborts.
    bool returned = frame->run([&] {
        GCAutoEnter in(gc);
        for (int i = 0; i < 3; ++i) bottom.push_back(make(&deaths));
        root[0] = make(&deaths);
        root[1] = make(&deaths);
        for (int i = 0; i < 3; ++i) make(&deaths);
        gc->zct.reap(false);
    });
    EXPECT_FALSE(returned);
    EXPECT_FALSE(gc->isHeld());
    hook.detach();
    EXPECT_EQ(deaths, 3);
    EXPECT_FALSE(table().isReaping());
    for (Node* n : {root[0], root[1]}) {
        ASSERT_TRUE(n->inTable());
        EXPECT_FALSE(n->isPinned());
        EXPECT_EQ(table().entryAt(n->tableIndex()), n);
    }
    for (Node* n : {bottom[0], bottom[1]}) EXPECT_EQ(table().entryAt(n->tableIndex()), n);
    EXPECT_FALSE(bottom[2]->inTable());
    EXPECT_EQ(table().size(), 4u);

    scope.emplace(gc); // the first entry reaps: the two bottom ones die
    EXPECT_EQ(deaths, 5);
    RCObject::incrementRef(root[1]);
    EXPECT_EQ(table().entryAt(root[0]->tableIndex()), root[0]);
    RCObject::decrementRef(root[1]);
    root[0] = root[1] = nullptr;
    table().reap(false);
    EXPECT_EQ(deaths, 7);
    EXPECT_EQ(table().size(), 0u);
    gc->collect(false, true);
    EXPECT_EQ(deaths, 8) << "the object left outside the table dies by mark and sweep";
    gc->freeRCRoot(root);
    heap->removeDestroyHold();
}

} // namespace
} // namespace HXgc

namespace HXgc {
namespace {

// A slot of an uncounted container that takes counted and uncounted objects
// alike: a counted one is kept from the reap by the store and let go by the
// next store; an uncounted one is stored as it is, its words untouched.
TEST_F(ZeroCountTableTest, MixedSlotCountsOnlyCountedObjects) {
    void** box = static_cast<void**>(gc->allocate(sizeof(void*), GC::kContainsPointers | GC::kZero));
    Node* counted = make(&deaths);
    gc->barrierStoreMixed(box, box, counted);
    EXPECT_EQ(counted->refCount(), 1u);
    leaveAndEnter();
    EXPECT_EQ(deaths, 0);

    auto* plain = static_cast<uint32_t*>(gc->allocate(4 * sizeof(uint32_t), GC::kZero));
    plain[2] = 0xA5A5A5A5u; // where a counted object keeps its count word
    EXPECT_FALSE(GC::isCountedObject(plain));
    gc->barrierStoreMixed(box, box, plain);
    EXPECT_EQ(plain[2], 0xA5A5A5A5u);
    EXPECT_EQ(*box, plain);
    EXPECT_TRUE(counted->inTable());
    leaveAndEnter();
    EXPECT_EQ(deaths, 1);
    gc->barrierStoreMixed(box, box, nullptr);
    EXPECT_EQ(plain[2], 0xA5A5A5A5u);
}

} // namespace
} // namespace HXgc
