#include "player/foundation/PlatformCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FoundationTestSupport.h"

namespace player {
namespace {

using testing::eventually;
using testing::Gate;

class CriticalSectionTest : public testing::HeapFixture {};

// Whether another thread can take and release the section (false when it is
// still held after 30 s; the waiting thread is then left behind).
bool enterableElsewhere(CriticalSection& section) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> entered = done->get_future();
    std::thread([&section, done] {
        { CriticalSectionGuard hold(section); }
        done->set_value();
    }).detach();
    return entered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST_F(CriticalSectionTest, HoldsInAFrameAreCountedAndLinkedOnce) {
    TMutex section;
    HXgc::HeapEnterFrame frame;
    ASSERT_TRUE(frame.isActive());
    EXPECT_TRUE(section.enter());
    section.enter();
    section.enter();
    EXPECT_EQ(section.holdCount(), 3u);
    EXPECT_EQ(frame.unwindList, &section);
    EXPECT_EQ(section.next, nullptr); // linked once, not three times
    for (int i = 0; i < 3; ++i) {
        section.dropHold();
        section.unlock();
    }
    EXPECT_EQ(section.holdCount(), 0u);
    EXPECT_FALSE(section.isLinked());
    EXPECT_EQ(frame.unwindList, nullptr);
    EXPECT_TRUE(enterableElsewhere(section));
}

TEST_F(CriticalSectionTest, HoldsWithoutAFrameAreNotCounted) {
    TMutex section;
    ASSERT_EQ(HXgc::GCHeap::currentFrame(), nullptr);
    EXPECT_FALSE(section.enter());
    EXPECT_EQ(section.holdCount(), 0u);
    EXPECT_FALSE(section.isLinked());
    EXPECT_TRUE(section.isHeldByCurrentThread());
    section.dropHold(); // nothing to drop
    section.unlock();
    EXPECT_FALSE(section.isHeldByCurrentThread());
    EXPECT_TRUE(enterableElsewhere(section));
}

TEST_F(CriticalSectionTest, AnAbortUnlocksEverySectionTheThreadHolds) {
    heap->addDestroyHold(); // the aborted heap stays for the checks below
    TMutex first, second, heldOutside;
    CriticalSectionGuard outside(heldOutside); // taken before the frame: not counted
    bool reachedAfterAbort = false;
    {
        HXgc::HeapEnterFrame frame;
        bool completed = frame.run([&] {
            CriticalSectionGuard a(first);
            CriticalSectionGuard b(second);
            first.enter(); // a second hold, taken by hand and never left
            EXPECT_EQ(first.holdCount(), 2u);
            HXgc::GCHeap::abortOutOfMemory();
            reachedAfterAbort = true;
        });
        EXPECT_FALSE(completed);
        EXPECT_EQ(frame.unwindList, nullptr);
    }
    EXPECT_FALSE(reachedAfterAbort);
    for (TMutex* section : {&first, &second}) {
        EXPECT_EQ(section->holdCount(), 0u);
        EXPECT_FALSE(section->isLinked());
        // Released exactly as often as taken: neither held here nor by the
        // guards' destructors a second time.
        EXPECT_FALSE(section->isHeldByCurrentThread());
        EXPECT_TRUE(enterableElsewhere(*section));
    }
    EXPECT_TRUE(heldOutside.isHeldByCurrentThread());
    heap->removeDestroyHold();
}

TEST_F(CriticalSectionTest, DestroyRefusesASectionThatIsHeld) {
    TMutex section;
    section.enter();
    EXPECT_FALSE(section.destroy()); // held by this thread
    section.dropHold();
    section.unlock();

    Gate taken, release;
    std::thread holder([&] {
        CriticalSectionGuard hold(section);
        taken.open();
        release.waitOpen();
    });
    ASSERT_TRUE(taken.waitOpen());
    EXPECT_FALSE(section.destroy()); // held by another thread
    EXPECT_TRUE(section.isInitialised());
    release.open();
    holder.join();

    // Still a working lock after the refusals.
    EXPECT_TRUE(enterableElsewhere(section));
    EXPECT_TRUE(section.destroy());
    EXPECT_FALSE(section.isInitialised());
    section.lock(); // a destroyed section ignores lock and unlock
    section.unlock();
}

TEST_F(CriticalSectionTest, DestroyingAHeldSectionIsFatal) {
    EXPECT_DEATH(
        {
            auto* section = new TMutex;
            section->enter();
            delete section;
        },
        "destroyed while held");
}

TEST_F(CriticalSectionTest, ConditionWaitGivesUpEveryLevelOfTheSection) {
    TMutex section;
    pthread_cond_t condition;
    pthread_cond_init(&condition, nullptr);
    bool ready = false;
    std::atomic<bool> waiting{false};

    CriticalSectionGuard outer(section);
    section.enter(); // held twice
    std::thread signaller([&] {
        ASSERT_TRUE(eventually([&] { return waiting.load(); }));
        // Enterable only if the wait released both levels.
        CriticalSectionGuard hold(section);
        ready = true;
        pthread_cond_signal(&condition);
    });
    int32_t result = 1;
    waiting = true;
    while (!ready && result == 1) result = conditionWaitMs(&condition, &section, kWaitForever);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(section.isHeldByCurrentThread());
    EXPECT_EQ(conditionWaitMs(&condition, &section, 5), 0); // times out
    section.dropHold();
    section.unlock();
    EXPECT_TRUE(section.isHeldByCurrentThread()); // the guard's level remains
    signaller.join();
    pthread_cond_destroy(&condition);
}

TEST(PlayerRegistryLock, IsReadyBeforeMain) {
    EXPECT_TRUE(playerRegistryLock().isInitialised());
    CriticalSectionGuard hold(playerRegistryLock());
    EXPECT_TRUE(playerRegistryLock().isHeldByCurrentThread());
}

} // namespace
} // namespace player
