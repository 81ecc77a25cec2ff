#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "gc/GCHeap.h"
#include "gc/tests/HeapTestSupport.h"

namespace HXgc {
namespace {

using Event = std::pair<int32_t, int32_t>;

class RecordingCallback : public OOMCallback {
public:
    void memoryStatusChange(int32_t from, int32_t to) override {
        events.emplace_back(from, to);
        if (from == 0 && to == 0 && onRelease) onRelease();
    }
    std::vector<Event> events;
    std::function<void()> onRelease;
};

class StatusTest : public HeapTest {};

TEST_F(StatusTest, SoftLimitMovesTheStatusToTwoAndBackWithEveryCallbackTold) {
    GCHeapConfig config = testConfig(256);
    config.softLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    heap->config().initialPages = 0;
    RecordingCallback a, b;
    heap->registerOOMCallback(&a);
    heap->registerOOMCallback(&b);
    void* all = heap->allocPages(heap->freePages() - 1);
    void* more = heap->allocPages(100); // allocated pages pass the soft limit
    EXPECT_EQ(heap->status(), kMemSoftLimit);
    // The release pass asks callbacks until enough is freed; both hear (1, 2).
    EXPECT_EQ(a.events.back(), Event(1, 2));
    EXPECT_EQ(b.events.back(), Event(1, 2));

    heap->freePages(more);
    heap->freePages(all);
    EXPECT_EQ(heap->status(), kMemSoftLimit); // freeing alone does not re-check
    heap->decommitFreePages();
    EXPECT_LE(heap->totalHeapPages(), 300u);
    EXPECT_EQ(heap->status(), kMemNormal);
    EXPECT_EQ(a.events.back(), Event(2, 1));
    EXPECT_EQ(b.events.back(), Event(2, 1));
    heap->unregisterOOMCallback(&a);
    heap->unregisterOOMCallback(&b);
}

TEST_F(StatusTest, CanFailRequestPastTheSoftLimitIsRefusedAndGivenBack) {
    GCHeapConfig config = testConfig(256);
    config.softLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    void* all = heap->allocPages(heap->freePages() - 1);
    // Growth may move the page table; what was handed out stays the same.
    auto handedOut = [&] { return heap->allocatedPages() - GCHeapInspector::tablePages(heap); };
    const uint32_t before = handedOut();
    EXPECT_EQ(heap->allocPages(100, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(handedOut(), before);
    heap->freePages(all);
}

TEST_F(StatusTest, ReleaseRequestInSoftLimitStatusAsksNobody) {
    GCHeapConfig config = testConfig(256);
    config.softLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    RecordingCallback a;
    heap->registerOOMCallback(&a);
    void* all = heap->allocPages(heap->freePages() - 1);
    void* more = heap->allocPages(100);
    ASSERT_EQ(heap->status(), kMemSoftLimit);
    const size_t told = a.events.size();
    heap->requestRelease(~size_t(0));
    EXPECT_EQ(a.events.size(), told);
    heap->freePages(more);
    heap->freePages(all);
    heap->unregisterOOMCallback(&a);
}

TEST_F(StatusTest, ConsecutiveReleasePassesAskTheCallbacksInTurn) {
    GCHeap* heap = makeHeap(256);
    heap->addExternalBytes(100 * GCHeap::kBlockSize);
    std::vector<int> asked;
    RecordingCallback callbacks[3];
    for (int i = 0; i < 3; ++i) {
        // Each one gives back 10 pages of external memory: enough to end a
        // pass with a minimum below 10.
        callbacks[i].onRelease = [&, i] {
            asked.push_back(i);
            heap->removeExternalBytes(10 * GCHeap::kBlockSize);
        };
        heap->registerOOMCallback(&callbacks[i]);
    }
    heap->requestRelease(4 * GCHeap::kBlockSize);
    heap->requestRelease(4 * GCHeap::kBlockSize);
    heap->requestRelease(4 * GCHeap::kBlockSize);
    heap->requestRelease(4 * GCHeap::kBlockSize);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 0}));
    asked.clear();
    heap->requestRelease(~size_t(0)); // asks every callback
    EXPECT_EQ(asked.size(), 3u);
    // Removing a callback during a pass leaves a hole that is skipped.
    asked.clear();
    callbacks[1].onRelease = [&] {
        asked.push_back(1);
        heap->unregisterOOMCallback(&callbacks[2]);
    };
    heap->requestRelease(~size_t(0));
    EXPECT_EQ(asked.size(), 2u);
    heap->requestRelease(~size_t(0));
    EXPECT_EQ(asked.size(), 4u);
    heap->unregisterOOMCallback(&callbacks[0]);
    heap->unregisterOOMCallback(&callbacks[1]);
}

TEST_F(StatusTest, PassingTheHardLimitExitsWithTheConfiguredStatus) {
    EXPECT_EXIT(
        {
            logToStderr();
            GCHeapConfig config = testConfig(256);
            config.hardLimitPages = 300;
            config.oomExitStatus = 128;
            GCHeap::init(config);
            GCHeap* heap = GCHeap::instance();
            heap->allocPages(heap->freePages() - 1);
            HeapEnterFrame frame; // the exit comes before any unwinding
            heap->allocPages(100);
        },
        ::testing::ExitedWithCode(128), "error: out of memory");
}

TEST_F(StatusTest, ExternalChargesPastTheHardLimitAbort) {
    EXPECT_EXIT(
        {
            logToStderr();
            GCHeapConfig config = testConfig(256);
            config.hardLimitPages = 1000;
            config.oomExitStatus = 3;
            GCHeap::init(config);
            GCHeap::instance()->addExternalBytes(size_t(1020 - 257) * GCHeap::kBlockSize);
        },
        ::testing::ExitedWithCode(3), "error: out of memory");
}

TEST_F(StatusTest, AbortWithoutAFrameEndsTheProcess) {
    EXPECT_DEATH(
        {
            logToStderr();
            GCHeapConfig config = testConfig(256);
            config.hardLimitPages = 300;
            GCHeap::init(config);
            GCHeap* heap = GCHeap::instance();
            heap->allocPages(heap->freePages() - 1);
            heap->allocPages(100);
        },
        "error: out of memory");
}

class Unwinder : public AbortUnwindObject {
public:
    Unwinder(int id, std::vector<int>& log, HeapEnterFrame* unlinkFrom = nullptr)
        : id_(id), log_(log), unlinkFrom_(unlinkFrom) {}
    void unwind() override {
        log_.push_back(id_);
        if (unlinkFrom_) unlinkFrom_->unlinkUnwindObject(this);
    }

private:
    int id_;
    std::vector<int>& log_;
    HeapEnterFrame* unlinkFrom_;
};

TEST_F(StatusTest, AbortUnwindsToTheFrameAndBlocksLaterEntries) {
    GCHeapConfig config = testConfig(256);
    config.hardLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    heap->addDestroyHold();
    RecordingCallback callback;
    heap->registerOOMCallback(&callback);
    std::vector<int> unwound;
    bool reachedAfterAbort = false;
    int blockedHere = -1, blockedElsewhere = -1;
    {
        HeapEnterFrame frame;
        ASSERT_TRUE(frame.isActive());
        ASSERT_EQ(GCHeap::currentFrame(), &frame);
        Unwinder first(1, unwound), second(2, unwound, &frame), third(3, unwound);
        frame.linkUnwindObject(&first);
        frame.linkUnwindObject(&second);
        frame.linkUnwindObject(&third);
        bool completed = frame.run([&] {
            heap->allocPages(heap->freePages() - 1);
            heap->allocPages(100);
            reachedAfterAbort = true;
        });
        EXPECT_FALSE(completed);
        EXPECT_EQ(frame.unwindList, nullptr);
        blockedHere = GCHeap::isEntryBlocked();
        std::thread([&] { blockedElsewhere = GCHeap::isEntryBlocked(); }).join();
    }
    EXPECT_FALSE(reachedAfterAbort);
    EXPECT_EQ(unwound, (std::vector<int>{3, 2, 1})); // newest first
    EXPECT_EQ(heap->status(), kMemAbort);
    EXPECT_EQ(blockedHere, 0); // the aborting thread carries on until it leaves
    EXPECT_EQ(blockedElsewhere, 1);
    EXPECT_EQ(GCHeap::isEntryBlocked(), 1);
    // (3, 3) was announced once, when the frame left.
    EXPECT_EQ(std::count(callback.events.begin(), callback.events.end(), Event(3, 3)), 1);
    EXPECT_EQ(GCHeap::instance(), heap); // held
    heap->removeDestroyHold();
}

TEST_F(StatusTest, LastFrameToLeaveAnAbortedHeapDestroysIt) {
    GCHeapConfig config = testConfig(256);
    config.hardLimitPages = 300;
    GCHeap* heap = makeHeap(config);
    {
        HeapEnterFrame frame;
        EXPECT_FALSE(frame.run([&] { GCHeap::abortObjectTooLarge(); }));
        EXPECT_EQ(GCHeap::instance(), heap);
    }
    EXPECT_EQ(GCHeap::instance(), nullptr);
    EXPECT_EQ(GCHeap::isEntryBlocked(), 1);
}

TEST_F(StatusTest, NestedFramesStayInactiveUnlessTheOuterOneIsSuspended) {
    GCHeap* heap = makeHeap(256);
    HeapEnterFrame outer;
    ASSERT_TRUE(outer.isActive());
    {
        HeapEnterFrame inner;
        EXPECT_FALSE(inner.isActive());
        EXPECT_EQ(GCHeap::currentFrame(), &outer);
        // An abort inside the inner frame's run goes to the outer frame.
        bool innerCompleted = true;
        bool outerCompleted =
            outer.run([&] { innerCompleted = inner.run([] { GCHeap::abortOutOfMemory(); }); });
        EXPECT_FALSE(outerCompleted);
        EXPECT_TRUE(innerCompleted);
    }
    EXPECT_EQ(GCHeap::currentFrame(), &outer);
    heap->addDestroyHold(); // the aborted heap stays for the checks below
}

TEST_F(StatusTest, SuspendedFrameLetsANestedFrameInWithItsCollector) {
    GCHeap* heap = makeHeap(256);
    HeapEnterFrame outer;
    GC* collector = reinterpret_cast<GC*>(0x1000);
    outer.gc = collector;
    SuspendedHeapFrame suspension;
    heap->suspendFrame(&suspension);
    EXPECT_EQ(suspension.frame, &outer);
    {
        HeapEnterFrame inner;
        EXPECT_TRUE(inner.isActive());
        EXPECT_EQ(inner.gc, collector);
        EXPECT_EQ(GCHeap::currentFrame(), &inner);
    }
    EXPECT_EQ(GCHeap::currentFrame(), &outer);
    heap->resumeFrame(&suspension);
    EXPECT_FALSE(outer.suspended);
}

TEST_F(StatusTest, CanFailRequestsPastTheHardLimitReturnNullWithoutAborting) {
    GCHeapConfig config = testConfig(256);
    config.hardLimitPages = 400;
    GCHeap* heap = makeHeap(config);
    std::vector<void*> held;
    // Sizes that grow the heap, take a large region, or simply cannot fit.
    for (uint32_t pages : {1u, 7u, 40u, 130u, 300u, 1000u}) {
        SCOPED_TRACE(pages);
        for (int i = 0; i < 200; i++) {
            void* p = heap->allocPages(pages, GCHeap::kExpand | GCHeap::kCanFail);
            if (!p) break;
            held.push_back(p);
        }
        EXPECT_NE(heap->status(), kMemAbort);
        EXPECT_LE(heap->totalHeapPages(), 400u);
    }
    for (void* p : held) heap->freePages(p);
}

// A heap at its hard limit whose free pages are mostly uncommitted runs of
// 20 pages between pages in use: serving a one-page request from such a run
// must commit no more than the limit leaves room for. Can-fail requests end
// in null, ordinary ones succeed while there is room; neither aborts.
TEST_F(StatusTest, RequestsServedFromUncommittedRunsNeverPassTheHardLimit) {
    constexpr uint32_t kHard = 400;
    for (bool canFail : {true, false}) {
        SCOPED_TRACE(canFail ? "can-fail" : "ordinary");
        GCHeapConfig config = testConfig(64);
        config.hardLimitPages = kHard;
        config.trimRegions = false;
        GCHeap* heap = makeHeap(config);
        HeapEnterFrame frame;
        std::vector<void*> held, gaps;
        bool completed = frame.run([&] {
            const uint32_t fill = GCHeap::kExpand | GCHeap::kCanFail;
            while (void* gap = heap->allocPages(20, fill)) {
                gaps.push_back(gap);
                void* separator = heap->allocPages(1, fill);
                if (!separator) break;
                held.push_back(separator);
            }
            for (void* gap : gaps) heap->freePages(gap);
            heap->decommitFreePages();
            ASSERT_GT(heap->decommittedPages(), 40u);
            // Growth takes the heap back up to the limit; the 20-page runs
            // stay uncommitted because none of them fits these requests.
            while (void* p = heap->allocPages(40, fill)) held.push_back(p);
            ASSERT_GT(heap->decommittedPages(), 20u);
            for (int i = 0; i < 1000; ++i) {
                void* p = nullptr;
                if (canFail) {
                    p = heap->allocPages(1, GCHeap::kExpand | GCHeap::kCanFail);
                    if (!p) break;
                } else {
                    if (heap->totalHeapPages() >= kHard || heap->decommittedPages() == 0) break;
                    p = heap->allocPages(1);
                }
                held.push_back(p);
                ASSERT_LE(heap->totalHeapPages(), kHard) << "after " << i << " requests";
            }
        });
        EXPECT_TRUE(completed);
        EXPECT_NE(heap->status(), kMemAbort);
        EXPECT_LE(heap->totalHeapPages(), kHard);
        if (heap->status() == kMemAbort) heap->addDestroyHold();
        if (completed)
            for (void* p : held) heap->freePages(p);
        GCHeap::destroy();
    }
}

} // namespace
} // namespace HXgc
