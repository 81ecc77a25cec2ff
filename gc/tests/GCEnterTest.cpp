#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/ThreadTestSupport.h"

namespace HXgc {
namespace {

// Tests here manage their own scopes.
class EnterTest : public CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        scope.reset();
    }
};

struct RecordingCore : GCCoreHooks {
    void enterStackLimit() override { ++entered; }
    uintptr_t currentStackLimit() override { return 0x1234; }
    void restoreStackLimit(uintptr_t saved) override { restored = saved; }
    int entered = 0;
    uintptr_t restored = 0;
};

TEST_F(EnterTest, NestedScopesOnOneCollectorEnterOnceAndOnlyTheOuterReleases) {
    RecordingCore core;
    gc->core = &core;
    EXPECT_EQ(GC::current(), nullptr);
    {
        GCAutoEnter outer(gc);
        EXPECT_TRUE(outer.entered());
        EXPECT_EQ(GC::current(), gc);
        EXPECT_EQ(gc->enterer, &outer);
        EXPECT_EQ(frame->unwindList, &outer);
        {
            GCAutoEnter inner(gc);
            EXPECT_FALSE(inner.entered());
            EXPECT_EQ(gc->enterCount, 1);
        }
        EXPECT_TRUE(gc->isOwnedByCurrentThread());
        EXPECT_EQ(core.entered, 1);
    }
    EXPECT_FALSE(gc->isHeld());
    EXPECT_EQ(gc->enterCount, 0);
    EXPECT_EQ(gc->enterer, nullptr);
    EXPECT_EQ(frame->unwindList, nullptr);
    EXPECT_EQ(core.restored, 0x1234u);
    EXPECT_EQ(GC::current(), nullptr);
    gc->core = nullptr;
}

TEST_F(EnterTest, TwoCollectorsNestOnOneThreadAndEachLeaveRestoresThePrevious) {
    GC* other = new GC(heap);
    {
        GCAutoEnter a(gc);
        {
            GCAutoEnter b(other);
            EXPECT_TRUE(b.entered());
            EXPECT_EQ(GC::current(), other);
            // Entering A again from inside B does not block.
            EXPECT_TRUE(GC::enter(gc, nullptr, false, false));
            EXPECT_EQ(gc->enterCount, 2);
            EXPECT_EQ(GC::current(), gc);
            void* p = gc->allocate(32, 0);
            EXPECT_EQ(GC::collectorOf(p), gc);
            GC::leave(gc, false, other);
            EXPECT_EQ(GC::current(), other);
            void* q = other->allocate(32, 0);
            EXPECT_EQ(GC::collectorOf(q), other);
            EXPECT_EQ(gc->enterCount, 1);
        }
        EXPECT_EQ(GC::current(), gc);
        EXPECT_FALSE(other->isHeld());
    }
    EXPECT_EQ(GC::current(), nullptr);
    EXPECT_FALSE(gc->isHeld());
    delete other;
}

TEST_F(EnterTest, ASecondThreadIsRefusedOrWaitsWhileOneHoldsTheCollector) {
    auto scopeHolder = std::make_unique<GCAutoEnter>(gc);
    std::atomic<int> stage{0};
    bool tryRefused = false;
    bool waitedAndEntered = false;
    std::thread t([&] {
        HeapEnterFrame other;
        {
            GCAutoEnter attempt(gc, GCAutoEnter::kTry);
            tryRefused = !attempt.entered() && GC::current() == nullptr;
        }
        stage = 1;
        GCAutoEnter waiting(gc); // spins until the owner leaves
        waitedAndEntered = waiting.entered() && gc->isOwnedByCurrentThread();
        gc->allocate(64, 0);
        stage = 2;
    });
    while (stage.load() < 1) std::this_thread::yield();
    // The other thread is now spinning on the enter lock.
    EXPECT_TRUE(gc->isOwnedByCurrentThread());
    EXPECT_EQ(stage.load(), 1);
    scopeHolder.reset();
    t.join();
    EXPECT_TRUE(tryRefused);
    EXPECT_TRUE(waitedAndEntered);
    EXPECT_EQ(stage.load(), 2);
    EXPECT_FALSE(gc->isHeld());
    // A try entry by the owner itself is refused too.
    GCAutoEnter mine(gc);
    EXPECT_FALSE(GC::enter(gc, nullptr, false, true));
}

TEST_F(EnterTest, RequestedFullCollectionRunsAtTheNextFirstEntryOrLastExit) {
    {
        GCAutoEnter in(gc);
        uint32_t before = gc->collectionRequests();
        gc->policy.fullCollectionRequested = true;
        { GCAutoEnter nested(gc); } // nested: no work
        EXPECT_EQ(gc->collectionRequests(), before);
        in.leave(true); // last exit with work
        EXPECT_EQ(gc->collectionRequests(), before + 1);
        EXPECT_FALSE(gc->policy.fullCollectionRequested);
        EXPECT_FALSE(gc->isHeld());
    }
    uint32_t before = gc->collectionRequests();
    gc->policy.fullCollectionRequested = true;
    GCAutoEnter again(gc); // first entry with work
    EXPECT_EQ(gc->collectionRequests(), before + 1);
}

TEST_F(EnterTest, LeaveScopedLetsAnotherThreadInAndEntersAgain) {
    GCAutoEnter in(gc);
    {
        GC::LeaveScoped out(gc);
        EXPECT_FALSE(gc->isHeld());
        EXPECT_EQ(GC::current(), gc); // still the thread's current collector
        bool entered = false;
        std::thread t([&] {
            HeapEnterFrame other;
            GCAutoEnter theirs(gc, GCAutoEnter::kTry);
            entered = theirs.entered();
        });
        t.join();
        EXPECT_TRUE(entered);
    }
    EXPECT_TRUE(gc->isOwnedByCurrentThread());
    EXPECT_EQ(gc->enterer, &in);
}

TEST_F(EnterTest, DestroyingACollectorWhileAScopeHoldsItLeavesTheScopeHarmless) {
    GC* doomed = new GC(heap);
    {
        GCAutoEnter holder(doomed);
        delete doomed;
        EXPECT_FALSE(holder.entered());
        EXPECT_EQ(GC::current(), nullptr);
        EXPECT_EQ(frame->unwindList, nullptr);
    }
    EXPECT_EQ(GC::current(), nullptr);
}

// Collectors created, filled and deleted on two threads while two others
// keep asking the heap for memory back: each release pass enters every
// collector it can and collects. A pass that picked a collector up before
// its deletion must be over before the deletion frees anything, and no
// pass may enter it afterwards (AddressSanitizer and ThreadSanitizer see
// what a plain build does not).
TEST_F(EnterTest, CollectorsDeletedWhileOtherThreadsAskForReleaseAreNeverEnteredAfterwards) {
    constexpr int kCyclesPerThread = 40;
    std::atomic<int> creatorsLeft{2};
    std::atomic<uint32_t> passes{0};
    int finalized[2] = {0, 0};
    auto releaser = [&] {
        HeapEnterFrame own;
        while (creatorsLeft.load() > 0) {
            heap->requestRelease(~size_t(0));
            passes.fetch_add(1, std::memory_order_relaxed);
        }
    };
    auto creator = [&](int id) {
        HeapEnterFrame own;
        for (int cycle = 0; cycle < kCyclesPerThread; ++cycle) {
            GC* doomed = new GC(heap);
            {
                GCAutoEnter in(doomed);
                for (int i = 0; i < 50; ++i) {
                    new (doomed->allocate(sizeof(Counted), 0x17)) Counted(&finalized[id]);
                    doomed->allocate(48 + 16 * i, GC::kContainsPointers);
                }
            }
            // Give the passes a chance to pick this collector up.
            const uint32_t seen = passes.load();
            for (int spin = 0; spin < 1000 && passes.load() == seen; ++spin) std::this_thread::yield();
            delete doomed;
        }
        creatorsLeft.fetch_sub(1);
    };
    std::thread releasers[] = {std::thread(releaser), std::thread(releaser)};
    std::thread creators[] = {std::thread(creator, 0), std::thread(creator, 1)};
    for (std::thread& t : creators) t.join();
    for (std::thread& t : releasers) t.join();
    // Every object was finalized once, by a collection or by the deletion.
    EXPECT_EQ(finalized[0], 50 * kCyclesPerThread);
    EXPECT_EQ(finalized[1], 50 * kCyclesPerThread);
    EXPECT_GT(passes.load(), 0u);
}

// A collector whose release handling first runs the test's hook.
std::function<bool()>* releaseHook = nullptr;
struct HookedGC : GC {
    using GC::GC;
    void memoryStatusChange(int32_t from, int32_t to) override {
        if (releaseHook && !(*releaseHook)()) return;
        GC::memoryStatusChange(from, to);
    }
};

// A release pass on another thread has picked a collector up and is held at
// the door of its release handling while the collector is deleted: the
// deletion waits for the pass, which then still finds the collector whole.
TEST_F(EnterTest, DeletionWaitsForAReleasePassThatHasPickedTheCollectorUp) {
    auto* doomed = new HookedGC(heap);
    std::atomic<bool> atDoor{false}, deleted{false};
    bool deletedUnderThePass = false;
    std::function<bool()> hook = [&] {
        atDoor = true;
        // Until the deletion has either finished or is waiting for this call.
        EXPECT_TRUE(vmbase::testing::eventually(
            [&] { return deleted.load() || GCHeapInspector::callAwaited(heap); }));
        deletedUnderThePass = deleted.load();
        return !deletedUnderThePass; // a freed collector is not entered
    };
    releaseHook = &hook;
    std::thread pass([&] {
        HeapEnterFrame own;
        heap->requestRelease(~size_t(0));
    });
    ASSERT_TRUE(vmbase::testing::eventually([&] { return atDoor.load(); }));
    delete doomed;
    deleted = true;
    pass.join();
    releaseHook = nullptr;
    EXPECT_FALSE(deletedUnderThePass);
}

// Deleting a collector that another thread is inside is refused loudly
// instead of racing with that thread's use of it.
TEST_F(EnterTest, DeletingACollectorAnotherThreadIsInsideStopsTheProcess) {
    EXPECT_DEATH(
        {
            GC* busy = new GC(heap);
            std::atomic<bool> inside{false};
            std::thread holder([&] {
                HeapEnterFrame own;
                GCAutoEnter in(busy);
                inside = true;
                for (;;) std::this_thread::yield();
            });
            holder.detach();
            while (!inside.load()) std::this_thread::yield();
            delete busy;
        },
        "a collector is deleted while another thread is inside it");
}

class AbortEnterTest : public EnterTest {
protected:
    GCHeapConfig heapConfig() override {
        GCHeapConfig config = testConfig(256);
        config.hardLimitPages = 512;
        return config;
    }
};

TEST_F(AbortEnterTest, AnAbortDuringMarkingLeavesTheCollectorFreeAndUnmarked) {
    heap->addDestroyHold();
    void* kept = nullptr;
    bool returned = frame->run([&] {
        GCAutoEnter in(gc);
        kept = gc->allocate(48, 0);
        GCBlockHeader::of(kept)->markByte(kept) |= kMark;
        gc->marking = 1;
        gc->policy.currentEvent = 3;
        gc->allocate(4096 * 1024, 0); // beyond the hard limit: the abort
        ADD_FAILURE() << "the allocation returned";
    });
    EXPECT_FALSE(returned);
    EXPECT_FALSE(gc->isHeld());
    EXPECT_EQ(gc->enterCount, 0);
    EXPECT_EQ(gc->marking, 0);
    EXPECT_EQ(gc->policy.currentEvent, 0u);
    EXPECT_EQ(GCBlockHeader::of(kept)->markByte(kept) & kStateMask, 0);
    EXPECT_EQ(frame->unwindList, nullptr);
    bool otherEntered = false;
    std::thread t([&] {
        HeapEnterFrame other;
        GCAutoEnter theirs(gc, GCAutoEnter::kTry);
        otherEntered = theirs.entered();
    });
    t.join();
    EXPECT_TRUE(otherEntered);
    heap->removeDestroyHold();
}

struct CountingSampler : IMemorySampler {
    void recordAllocation(const void*, size_t) override { ++allocations; }
    int allocations = 0;
};

TEST_F(EnterTest, AttachingAMemorySamplerKeepsTheFirstUntilDetached) {
    CountingSampler a, b;
    // No collector entered on this thread yet: nothing changes.
    GC::attachMemorySampler(&a);
    EXPECT_EQ(gc->attachedMemorySampler, nullptr);

    GCAutoEnter enter(gc);
    heap->setHooksEnabled(true);
    struct Step {
        IMemorySampler* attach;
        IMemorySampler* expected;
    };
    // Twice is once; another is ignored; null empties it; then the next fills it.
    for (Step step : {Step{&a, &a}, Step{&a, &a}, Step{&b, &a}, Step{nullptr, nullptr}, Step{&b, &b},
                      Step{nullptr, nullptr}, Step{&a, &a}}) {
        GC::attachMemorySampler(step.attach);
        EXPECT_EQ(gc->attachedMemorySampler, step.expected);
    }
    int before = a.allocations, beforeB = b.allocations;
    GC::attachMemorySampler(&b);
    ASSERT_NE(gc->allocate(32, 0), nullptr);
    EXPECT_EQ(a.allocations, before + 1);
    EXPECT_EQ(b.allocations, beforeB);
    GC::attachMemorySampler(nullptr);
    heap->setHooksEnabled(false);

    // A thread with no heap enter frame changes nothing.
    GC::attachMemorySampler(&a);
    std::thread([&] { GC::attachMemorySampler(nullptr); }).join();
    EXPECT_EQ(gc->attachedMemorySampler, &a);
    GC::attachMemorySampler(nullptr);
}

} // namespace
} // namespace HXgc
