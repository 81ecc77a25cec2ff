// The script deadline with its watchdog thread, the interrupts the VM
// delivers to running script, and the native stack window from whose
// reserve stack-overflow errors are built.
#include <algorithm>
#include <atomic>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/Platform.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CriticalSection.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::Toplevel;

namespace {

// Milliseconds of the machine's own clock. Not the player's clock: where
// that is virtual (the shell's headless runs) it stands still while a
// script runs, and a script that never returns would never be late.
// Counted from the first reading, as the player's own clock is.
uint32_t machineMs() {
    static const uint64_t start = HXgc::absoluteTicks();
    return uint32_t((HXgc::absoluteTicks() - start) / (HXgc::ticksTimebase() / 1000));
}

std::atomic<PlayerQvmCore::DeadlineClock> deadlineClock{nullptr};

uint32_t deadlineNow() {
    const PlayerQvmCore::DeadlineClock clock = deadlineClock.load(std::memory_order_acquire);
    return clock ? clock() : machineMs();
}

// The collector's time in all its phases so far, in its policy's ticks.
uint64_t collectionTicks(HXgc::GC* gc) {
    if (!gc) return 0;
    const HXgc::CollectionPolicy& p = gc->policy;
    return p.startWorkTotal + p.incrementTotal + p.finalMarkTotal + p.sweepTotal + p.reapTotal;
}

uintptr_t currentStackPointer() {
    return uintptr_t(__builtin_frame_address(0));
}

// The lowest address of the calling thread's stack, as the thread library
// knows it (0 when it cannot tell).
uintptr_t threadStackEnd() {
    const uintptr_t top = uintptr_t(HXgc::platformStackBase());
    const size_t size = HXgc::platformStackSize();
    return top > size ? top - size : 0;
}

} // namespace

// ---- The deadline

void PlayerQvmCore::setDeadlineClock(DeadlineClock clock) {
    deadlineClock.store(clock, std::memory_order_release);
}

bool PlayerQvmCore::isScriptTimingSuspended() {
    return (player_ && player_->scriptClock().scriptTimingHold()) || sampler() != nullptr;
}

bool PlayerQvmCore::armScriptDeadline() {
    // Only this core's own thread writes the flag (the watchdog reads it
    // under the lock), so reading it here needs no lock: a nested scope
    // under a running script's deadline, the common case (each dispatch of
    // an event script sends), costs no lock and no clock read.
    if (deadlineArmed_) return false;
    if (isScriptTimingSuspended()) return false;
    CriticalSectionGuard hold(deadlineLock_);
    if (deadlineArmed_) return false;
    timeoutRaised_ = false;
    deadline_ = deadlineNow() + uint32_t(player_ ? player_->scriptClock().scriptTimeLimit()
                                                 : PlayerScriptClock::kDefaultScriptTimeLimitMs);
    deadlineArmed_ = true;
    creditedCollectionTicks_ = collectionTicks(gc());
    return true;
}

void PlayerQvmCore::creditForcedCollections() {
    HXgc::GC* collector = gc();
    if (!collector || !collector->greedy) return;
    const uint64_t total = collectionTicks(collector);
    const uint64_t spent = total - creditedCollectionTicks_;
    creditedCollectionTicks_ = total;
    const uint64_t perSecond = collector->policy.ticksPerSecond();
    if (!perSecond || !spent) return;
    const auto ms = uint32_t(std::min<double>(double(spent) * 1000.0 / double(perSecond), 0x7fffffff));
    CriticalSectionGuard hold(deadlineLock_);
    if (deadlineArmed_) deadline_ += ms;
}

void PlayerQvmCore::disarmScriptDeadline() {
    CriticalSectionGuard hold(deadlineLock_);
    deadlineArmed_ = false;
}

void PlayerQvmCore::endIntervalPass() {
    inIntervalPass_ = false;
    if (!intervalPassArmed_) return;
    intervalPassArmed_ = false;
    disarmScriptDeadline();
}

void PlayerQvmCore::pauseScriptDeadline() {
    CriticalSectionGuard hold(deadlineLock_);
    if (deadlinePaused_) return;
    pauseStart_ = deadlineNow();
    deadlinePaused_ = true;
}

void PlayerQvmCore::resumeScriptDeadline() {
    CriticalSectionGuard hold(deadlineLock_);
    if (!deadlinePaused_) return;
    const uint32_t now = deadlineNow();
    if (deadlineArmed_ && pauseStart_ < now) deadline_ += now - pauseStart_;
    deadlinePaused_ = false;
}

bool PlayerQvmCore::deadlineArmed() {
    CriticalSectionGuard hold(deadlineLock_);
    return deadlineArmed_;
}

bool PlayerQvmCore::deadlinePaused() {
    CriticalSectionGuard hold(deadlineLock_);
    return deadlinePaused_;
}

uint32_t PlayerQvmCore::deadline() {
    CriticalSectionGuard hold(deadlineLock_);
    return deadline_;
}

void PlayerQvmCore::scriptTimeoutWatchdog() {
    const uint32_t interval =
        player_ ? player_->scriptClock().scriptWatchdogIntervalMs() : kWatchdogIntervalMs;
    while (!watchdog_.isStopRequested()) {
        (void)checkScriptDeadline();
        if (watchdogWake_.wait(interval) == 0) break;
        watchdog_.suspendPoint();
    }
}

bool PlayerQvmCore::checkScriptDeadline() {
    CriticalSectionGuard hold(deadlineLock_);
    if (!deadlineArmed_ || deadlinePaused_) return false;
    // A deadline equal to the clock is not late yet.
    if (!(deadline_ < deadlineNow()) || isScriptTimingSuspended()) return false;
    requestInterrupt(kInterruptTimeout);
    return true;
}

int32_t PlayerQvmCore::watchdogEntry(void* core) {
    static_cast<PlayerQvmCore*>(core)->scriptTimeoutWatchdog();
    return 0;
}

void PlayerQvmCore::stopWatchdog() {
    if (!watchdog_.isRunning()) return;
    watchdogWake_.signal();
    // A watchdog parked with the player's suspended threads wakes to end.
    watchdog_.resume();
    watchdog_.stop(kWatchdogStopMs);
}

// ---- Interrupts

void PlayerQvmCore::interrupt(Toplevel* toplevel, int32_t code) {
    handleInterrupt(toplevel, code);
}

void PlayerQvmCore::handleInterrupt(Toplevel* toplevel, int32_t code) {
    if (code == kInterruptTimeout) {
        creditForcedCollections();
        // The watchdog may have posted just as the late script ended (or
        // the credit above moved the deadline): a time-out that finds no
        // late deadline belongs to no running script.
        CriticalSectionGuard hold(deadlineLock_);
        if (!deadlineArmed_ || !(deadline_ < deadlineNow())) return;
    }
    disarmScriptDeadline();
    if (code == kInterruptTerminate) raiseScriptTermination(toplevel);
    if (code != kInterruptTimeout) return;
    if (timeoutRaised_) {
        // The script caught the first time-out and ran on for another limit.
        qvmplus::ClassClosure* cls = playerClass(toplevel, "vantel.errors:ScriptTimeoutError");
        Atom value = qvmplus::nullObjectAtom;
        if (cls) {
            Atom argv[3] = {qvmplus::nullObjectAtom, errorMessageFor(qvmplus::kScriptTerminatedError)->atom(),
                            intToAtom(qvmplus::kScriptTerminatedError)};
            value = cls->construct(2, argv);
        }
        qvmplus::ScriptException* e = qvmplus::ScriptException::create(gc(), value, captureStackTrace());
        e->flags |= qvmplus::ScriptException::kNotCatchable;
        throwException(e);
    }
    timeoutRaised_ = true;
    {
        CriticalSectionGuard hold(deadlineLock_);
        deadline_ = deadlineNow() + uint32_t(player_ ? player_->scriptClock().scriptTimeLimit()
                                                     : PlayerScriptClock::kDefaultScriptTimeLimitMs);
        deadlineArmed_ = true;
        deadlinePaused_ = false;
    }
    qvmplus::ClassClosure* cls = playerClass(toplevel, "vantel.errors:ScriptTimeoutError");
    if (!cls) raiseErrorOfClass(qvmplus::ErrorClass::kError, qvmplus::kScriptTimeoutError);
    raiseErrorWithArgs(cls, qvmplus::kScriptTimeoutError, nullptr, 0);
}

void PlayerQvmCore::raiseScriptTermination(Toplevel* toplevel) {
    terminated_ = true;
    qvmplus::ClassClosure* cls = playerClass(toplevel, "vantel.errors:ScriptTimeoutError");
    Atom value = qvmplus::nullObjectAtom;
    if (cls) {
        Atom argv[3] = {qvmplus::nullObjectAtom, errorMessageFor(qvmplus::kScriptTerminatedError)->atom(),
                        intToAtom(qvmplus::kScriptTerminatedError)};
        value = cls->construct(2, argv);
    }
    qvmplus::ScriptException* e = qvmplus::ScriptException::create(gc(), value, captureStackTrace());
    e->flags |= qvmplus::ScriptException::kNotCatchable;
    throwException(e);
}

// ---- The native stack window

uintptr_t PlayerQvmCore::boundedStackBase(uintptr_t sp, uintptr_t stackEnd) {
    // The window reaches kStackWindow below the entry point, but never past
    // the thread's own stack: on a smaller stack (a worker's) the window
    // and its reserve stay kStackEndGap above the stack's end.
    const uintptr_t wanted = sp > kStackWindow ? sp - kStackWindow : 0;
    const uintptr_t floor = stackEnd ? stackEnd + kStackEndGap : 0;
    return wanted > floor ? wanted : floor;
}

void PlayerQvmCore::initNativeStackWindow() {
    setNativeStackBase(boundedStackBase(currentStackPointer(), threadStackEnd()));
}

void PlayerQvmCore::setNativeStackBase(uintptr_t base) {
    nativeStackBase_ = base;
    overflowCount_ = 0;
    errorBuildRoom = kOverflowBuildRoom;
    setNativeStackBound(base + kStackReserve);
}

void PlayerQvmCore::onFirstTryFrame() {
    initNativeStackWindow();
}

void PlayerQvmCore::stackOverflow(Toplevel* toplevel) {
    handleStackOverflow(toplevel);
}

void PlayerQvmCore::handleStackOverflow(Toplevel* toplevel) {
    // Overflowing again while the error is built: there is no error to give.
    if (overflowHandling_ > 0) HXgc::GCHeap::abortOutOfMemory();
    overflowCount_ += 1;
    setCodeStackLimit(nativeStackLimit - kOverflowBuildRoom);

    overflowHandling_ += 1;
    qvmplus::ScriptException* e;
    {
        // The depth goes back on every way out, the abort's included, and
        // the handler keeps part of the reserve until the stack unwinds.
        struct Handling {
            PlayerQvmCore* core;
            ~Handling() {
                core->overflowHandling_ -= 1;
                core->setCodeStackLimit(core->nativeStackLimit - kOverflowHandlerRoom);
            }
        } handling{this};
        qvmplus::ClassClosure* cls = playerClass(toplevel, "vantel.errors:StackOverflowError");
        qvmplus::String* message = errorMessageFor(qvmplus::kStackOverflowError);
        Atom value = qvmplus::nullObjectAtom;
        // The error carries its number, as the VM's own stack errors do
        // (scripts test errorID).
        if (cls) {
            Atom argv[3] = {qvmplus::nullObjectAtom, message->atom(),
                            intToAtom(qvmplus::kStackOverflowError)};
            value = cls->construct(2, argv);
        }
        e = qvmplus::ScriptException::create(gc(), value, captureStackTrace());
        // Without the player library the error travels by number.
        if (!cls) e->setError(int32_t(qvmplus::ErrorClass::kError), qvmplus::kStackOverflowError, message);
    }
    if (overflowCount_ >= kUncatchableOverflow) e->flags |= qvmplus::ScriptException::kNotCatchable;
    throwException(e);
}

void PlayerQvmCore::onCatch(int32_t kind, uintptr_t frameAt) {
    afterCatch(kind, frameAt);
}

void PlayerQvmCore::afterCatch(int32_t frameKind, uintptr_t frameAt) {
    if (overflowCount_ == 0) return;
    // Judged where the handler runs, not where this call runs: the native
    // frames between the catch and here differ from build to build, and a
    // handler whose frame is just above the limit must see it whole in
    // every build.
    if (frameAt >= nativeStackLimit) {
        // Unwound out of the reserve: the window is whole again.
        overflowCount_ = 0;
        setCodeStackLimit(nativeStackLimit);
        return;
    }
    // The frames of queued actions and of the VM itself leave things be.
    if (frameKind == qvmplus::TryFrame::kCleanup || frameKind == qvmplus::TryFrame::kScript) return;
    if (frameAt < nativeStackLimit - kOverflowBuildRoom || overflowCount_ >= kUncatchableOverflow)
        HXgc::GCHeap::abortOutOfMemory();
}

} // namespace player
