// The inert system clipboard hooks, the buffer-release pair and the
// condition wait on the monotonic clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gc/SystemAlloc.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/SystemClipboardHooks.h"

namespace player {
namespace {

TEST(SystemClipboardHooksTest, StoreNothingAndFindNothing) {
    EXPECT_EQ(uintptr_t(0x1234), openSystemClipboard(0x1234));
    const char* text = "copied";
    EXPECT_EQ(text, setSystemClipboardText(text));
    EXPECT_EQ(nullptr, getSystemClipboardText());
    EXPECT_EQ(0, hasSystemClipboardText());
    EXPECT_EQ(uintptr_t(0x1234), closeSystemClipboard(0x1234));
}

TEST(SystemClipboardHooksTest, BufferReleasePair) {
    void* buffer = HXgc::systemMalloc(16);
    EXPECT_EQ(nullptr, releaseClipboardText(&buffer));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(nullptr, releaseClipboardText(&buffer));
    EXPECT_EQ(nullptr, buffer);

    void* held = HXgc::systemMalloc(16);
    void* const before = held;
    EXPECT_EQ(&held, freeHeldBuffer(&held));
    // Freed, but the pointer keeps its value.
    EXPECT_EQ(before, held);
    void* none = nullptr;
    EXPECT_EQ(&none, freeHeldBuffer(&none));
    EXPECT_EQ(nullptr, releaseClipboardText(nullptr));
}

TEST(ConditionWaitTest, DeadlineArithmetic) {
    struct Case {
        timespec now;
        uint32_t ms;
        timespec deadline;
    };
    const Case cases[] = {
        {{10, 0}, 0, {10, 0}},
        {{10, 0}, 999, {10, 999000000}},
        {{10, 0}, 1000, {11, 0}},
        {{10, 0}, 1500, {11, 500000000}},
        {{10, 600000000}, 500, {11, 100000000}},
        {{5, 999999999}, 1999, {7, 998999999}},
        {{0, 400000000}, 600, {1, 0}},
        {{100, 1}, 0xFFFFFFFEu, {100 + 4294967, 294000001}},
    };
    for (const Case& c : cases) {
        const timespec got = conditionDeadline(c.now, c.ms);
        EXPECT_EQ(c.deadline.tv_sec, got.tv_sec) << c.ms;
        EXPECT_EQ(c.deadline.tv_nsec, got.tv_nsec) << c.ms;
    }
}

TEST(ConditionWaitTest, TimesOutWithNobodySignalling) {
    PlatformCondition condition;
    PlatformCriticalSection section;
    section.lock();
    section.lock();
    EXPECT_EQ(0, waitCondition(&condition, &section, 20));
    // Still held twice by this thread.
    EXPECT_TRUE(section.isHeldByCurrentThread());
    section.unlock();
    EXPECT_TRUE(section.isHeldByCurrentThread());
    section.unlock();
    EXPECT_FALSE(section.isHeldByCurrentThread());
}

TEST(ConditionWaitTest, AnUnlimitedWaitAnswersOneAfterABroadcast) {
    PlatformCondition condition;
    PlatformCriticalSection section;
    bool ready = false;
    std::atomic<int32_t> answer{-1};
    std::thread waiter([&] {
        section.lock();
        int32_t result = 1;
        while (!ready) result = waitCondition(&condition, &section, kWaitForever);
        answer.store(result);
        section.unlock();
    });
    section.lock();
    ready = true;
    broadcastCondition(&condition);
    section.unlock();
    waiter.join();
    EXPECT_EQ(1, answer.load());
}

TEST(ConditionWaitTest, ATimedWaitWokenInTimeAnswersOne) {
    PlatformCondition condition;
    PlatformCriticalSection section;
    bool ready = false;
    std::atomic<int32_t> answer{-1};
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        section.lock();
        waiting.store(true);
        int32_t result = 1;
        while (!ready && result == 1) result = waitCondition(&condition, &section, 60000);
        answer.store(result);
        section.unlock();
    });
    while (!waiting.load()) std::this_thread::yield();
    section.lock();
    ready = true;
    broadcastCondition(&condition);
    section.unlock();
    waiter.join();
    EXPECT_EQ(1, answer.load());
}

} // namespace
} // namespace player
