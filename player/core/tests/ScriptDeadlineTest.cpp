// The script deadline of the player's VM core under an injected clock, its
// watchdog thread, the interrupts it leads to, and the stack window's
// bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/PlayerClock.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

std::atomic<uint64_t> gDeadlineClockMicros{0};
uint64_t deadlineTestClock() {
    return gDeadlineClockMicros.load();
}
// The deadline counts on the player's clock here, which the tests step.
uint32_t deadlineTestMs() {
    return uint32_t(getTimerMs());
}

class ScriptDeadlineTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        gDeadlineClockMicros = 1'000'000'000;
        setMediaClockSource(&deadlineTestClock);
        setClockBaseMicros(gDeadlineClockMicros);
        PlayerQvmCore::setDeadlineClock(&deadlineTestMs);
        player()->scriptClock().setScriptTimeLimit(1000);
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, false, nullptr, nullptr);
            player()->adoptVmCore(core);
        }));
        // The tests look at the deadline themselves, on the injected clock.
        watchdogRanAtStart = core->watchdogRunning();
        threadsAtStart = player()->scriptClock().threadList().count();
        core->stopWatchdog();
    }
    void TearDown() override {
        platform->destroyPlayer();
        PlayerQvmCore::setDeadlineClock(nullptr);
        setMediaClockSource(nullptr);
        setClockBaseMicros(0);
        CorePlayerTest::TearDown();
    }
    static void advanceMs(uint64_t ms) { gDeadlineClockMicros += ms * 1000; }
    static uint32_t now() { return uint32_t(getTimerMs()); }
    // What an interrupt of code throws: its message, and whether a script
    // may catch it.
    struct Thrown {
        std::string message;
        bool catchable = true;
    };
    Thrown interruptWith(int32_t code) {
        Thrown out;
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            qvmplus::TryFrame frame(core);
            try {
                core->handleInterrupt(nullptr, code);
                ADD_FAILURE() << "no throw";
            } catch (const qvmplus::ScriptThrow& t) {
                frame.resumeAfterThrow();
                if (t.exception->message())
                    out.message = qvmplus::UTF8StringCopy(t.exception->message()).c_str();
                out.catchable = !(t.exception->flags & qvmplus::ScriptException::kNotCatchable);
            }
        }));
        return out;
    }

    PlayerQvmCore* core = nullptr;
    bool watchdogRanAtStart = false;
    uint32_t threadsAtStart = 0;
};

TEST_F(ScriptDeadlineTest, PausesMoveTheDeadlineByTheTimePaused) {
    ASSERT_TRUE(core->armScriptDeadline());
    EXPECT_FALSE(core->armScriptDeadline()) << "armed already";
    const uint32_t armedAt = now();
    EXPECT_EQ(core->deadline(), armedAt + 1000);

    // 10 s paused push it back by 10 s; a second pause keeps the first
    // start.
    core->pauseScriptDeadline();
    advanceMs(4000);
    core->pauseScriptDeadline();
    advanceMs(6000);
    core->resumeScriptDeadline();
    EXPECT_EQ(core->deadline(), armedAt + 1000 + 10000);
    EXPECT_FALSE(core->deadlinePaused());

    // A resume without time passing, and one that is not paused, change
    // nothing.
    core->pauseScriptDeadline();
    core->resumeScriptDeadline();
    core->resumeScriptDeadline();
    EXPECT_EQ(core->deadline(), armedAt + 11000);

    // Pausing while disarmed only records the start.
    core->disarmScriptDeadline();
    core->pauseScriptDeadline();
    advanceMs(500);
    core->resumeScriptDeadline();
    EXPECT_EQ(core->deadline(), armedAt + 11000);
}

TEST_F(ScriptDeadlineTest, TheWatchdogPostsOnlyOnceTheDeadlineHasPassed) {
    ASSERT_TRUE(core->armScriptDeadline());
    advanceMs(1000);
    EXPECT_EQ(core->deadline(), now());
    EXPECT_FALSE(core->checkScriptDeadline()) << "a deadline equal to the clock is not late";
    EXPECT_FALSE(core->interruptPending());

    advanceMs(1);
    core->pauseScriptDeadline();
    EXPECT_FALSE(core->checkScriptDeadline()) << "paused";
    core->resumeScriptDeadline();
    EXPECT_TRUE(core->checkScriptDeadline());
}

TEST_F(ScriptDeadlineTest, LateDeadlinePostsTheTimeoutInterrupt) {
    ASSERT_TRUE(core->armScriptDeadline());
    advanceMs(1001);
    EXPECT_TRUE(core->checkScriptDeadline());
    EXPECT_EQ(core->interruptCode.load(), qvmplus::QvmCore::kInterruptTimeout);
    core->clearInterrupt();

    core->disarmScriptDeadline();
    EXPECT_FALSE(core->checkScriptDeadline()) << "disarmed";
}

TEST_F(ScriptDeadlineTest, ADebuggerHoldingTheScriptSuspendsTiming) {
    ASSERT_TRUE(core->armScriptDeadline());
    advanceMs(5000);
    player()->scriptClock().setScriptTimingHold(true);
    EXPECT_TRUE(core->isScriptTimingSuspended());
    EXPECT_FALSE(core->checkScriptDeadline());
    EXPECT_FALSE(core->interruptPending());
    core->disarmScriptDeadline();
    EXPECT_FALSE(core->armScriptDeadline()) << "no arming while held";
    EXPECT_FALSE(core->deadlineArmed());

    player()->scriptClock().setScriptTimingHold(false);
    EXPECT_TRUE(core->armScriptDeadline());
}

TEST_F(ScriptDeadlineTest, TheScopeDisarmsOnlyWhatItArmed) {
    {
        ScriptDeadlineScope outer(core);
        EXPECT_TRUE(outer.armed());
        {
            ScriptDeadlineScope inner(core);
            EXPECT_FALSE(inner.armed());
        }
        EXPECT_TRUE(core->deadlineArmed()) << "the inner scope left the outer's deadline";
    }
    EXPECT_FALSE(core->deadlineArmed());
}

TEST_F(ScriptDeadlineTest, ModalWaitsPauseTheDeadline) {
    ASSERT_TRUE(core->armScriptDeadline());
    const uint32_t before = core->deadline();
    player()->scriptClock().beginModalWait();
    player()->scriptClock().beginModalWait();
    EXPECT_TRUE(core->deadlinePaused());
    advanceMs(3000);
    player()->scriptClock().endModalWait();
    EXPECT_TRUE(core->deadlinePaused()) << "only the last level resumes";
    player()->scriptClock().endModalWait();
    EXPECT_FALSE(core->deadlinePaused());
    EXPECT_EQ(core->deadline(), before + 3000);
}

TEST_F(ScriptDeadlineTest, FirstTimeoutIsCatchableAndGrantsAnotherLimitTheSecondTerminates) {
    ASSERT_TRUE(core->armScriptDeadline());
    advanceMs(1500);
    const Thrown first = interruptWith(qvmplus::QvmCore::kInterruptTimeout);
    EXPECT_TRUE(first.catchable);
    EXPECT_EQ(first.message, "Error #1502");
    EXPECT_TRUE(core->timeoutRaised());
    EXPECT_TRUE(core->deadlineArmed());
    EXPECT_EQ(core->deadline(), now() + 1000) << "one more full limit from now";

    advanceMs(1001);
    const Thrown second = interruptWith(qvmplus::QvmCore::kInterruptTimeout);
    EXPECT_FALSE(second.catchable);
    EXPECT_FALSE(core->deadlineArmed());
    EXPECT_FALSE(core->terminated());

    // Arming anew (the next script) starts with a catchable time-out again.
    ASSERT_TRUE(core->armScriptDeadline());
    EXPECT_FALSE(core->timeoutRaised());
}

TEST_F(ScriptDeadlineTest, ATimeoutPostedForAScriptThatEndedIsDropped) {
    // Posted as the late script ended, taken by the next one.
    ASSERT_TRUE(core->armScriptDeadline());
    advanceMs(1001);
    core->disarmScriptDeadline();
    ASSERT_TRUE(
        enterPlayer(*player(), [&] { core->handleInterrupt(nullptr, qvmplus::QvmCore::kInterruptTimeout); }));
    ASSERT_TRUE(core->armScriptDeadline());
    ASSERT_TRUE(
        enterPlayer(*player(), [&] { core->handleInterrupt(nullptr, qvmplus::QvmCore::kInterruptTimeout); }));
    EXPECT_FALSE(core->timeoutRaised());
    EXPECT_TRUE(core->deadlineArmed());
}

TEST_F(ScriptDeadlineTest, TerminationIsUncatchableAtOnce) {
    ASSERT_TRUE(core->armScriptDeadline());
    const Thrown t = interruptWith(qvmplus::QvmCore::kInterruptTerminate);
    EXPECT_FALSE(t.catchable);
    EXPECT_TRUE(core->terminated());
    EXPECT_FALSE(core->deadlineArmed());
}

TEST_F(ScriptDeadlineTest, TheWatchdogRunsRegisteredAndEndsWhenWoken) {
    // The core started it in the player's thread list; the fixture's stop
    // woke it, and it ended and left the list.
    EXPECT_TRUE(watchdogRanAtStart);
    EXPECT_EQ(threadsAtStart, 1u);
    EXPECT_FALSE(core->watchdogRunning());
    EXPECT_EQ(player()->scriptClock().threadList().count(), 0u);
}

TEST_F(ScriptDeadlineTest, OverflowsBeforeTheStackUnwindsTurnUncatchableAtTheFourth) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        qvmplus::TryFrame outer(core);
        // The window's limit above the stack pointer: as in a handler that
        // has not unwound out of the reserve.
        char here;
        core->setNativeStackBase(uintptr_t(&here) - PlayerQvmCore::kStackReserve / 2);
        const uintptr_t limit = core->nativeStackLimit;
        for (int32_t n = 1; n <= 4; n++) {
            qvmplus::TryFrame frame(core);
            frame.setKind(qvmplus::TryFrame::kScript);
            try {
                core->handleStackOverflow(nullptr);
                ADD_FAILURE() << "no throw";
            } catch (const qvmplus::ScriptThrow& t) {
                frame.resumeAfterThrow();
                EXPECT_EQ(t.exception->errorId(), qvmplus::kStackOverflowError);
                EXPECT_EQ(bool(t.exception->flags & qvmplus::ScriptException::kNotCatchable), n >= 4) << n;
                EXPECT_EQ(core->overflowCount(), n);
                EXPECT_EQ(core->codeStackLimit, limit - PlayerQvmCore::kOverflowHandlerRoom);
            }
        }
        // Once the catching frame is back above the limit, a catch restores
        // it, though the call that reports the catch runs below (judged by
        // that call's own frames, the answer would differ from build to
        // build).
        core->nativeStackLimit = uintptr_t(&here);
        core->afterCatch(qvmplus::TryFrame::kScript, uintptr_t(&here));
        EXPECT_EQ(core->overflowCount(), 0);
        EXPECT_EQ(core->codeStackLimit, core->nativeStackLimit);
        core->setNativeStackBase(uintptr_t(&here) - PlayerQvmCore::kStackWindow);
    }));
}

TEST(NativeStackWindow, StaysInsideTheThreadsStack) {
    constexpr uintptr_t window = PlayerQvmCore::kStackWindow;
    constexpr uintptr_t gap = PlayerQvmCore::kStackEndGap;
    const uintptr_t end = 0x7f0000000000;
    const uintptr_t deep = end + 4 * window;
    // A large stack: the whole window below the entry point.
    EXPECT_EQ(PlayerQvmCore::boundedStackBase(deep, end), deep - window);
    // A worker's small stack: the window ends above the stack's end.
    EXPECT_EQ(PlayerQvmCore::boundedStackBase(end + window / 2, end), end + gap);
    EXPECT_EQ(PlayerQvmCore::boundedStackBase(end + window, end), end + gap);
    // A thread whose end is unknown keeps the plain window.
    EXPECT_EQ(PlayerQvmCore::boundedStackBase(deep, 0), deep - window);
}

} // namespace
} // namespace player::testing
