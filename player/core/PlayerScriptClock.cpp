#include "player/core/PlayerScriptClock.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"

namespace player {

// ---- Modal waits and frame timers

void PlayerScriptClock::beginModalWait() {
    if (modalDepth_ == 0 && player_.vmCore()) {
        player_.pauseScriptDeadline();
        if (frameTimersRunning_ > 0) {
            stopStartedTimer();
            stoppedForModal_ = 1;
        }
    }
    ++modalDepth_;
}

void PlayerScriptClock::endModalWait() {
    if (modalDepth_ == 0) return; // unbalanced: nothing to end
    if (--modalDepth_ == 0 && player_.vmCore()) {
        restartFrameTimer();
        player_.resumeScriptDeadline();
    }
}

void PlayerScriptClock::restartFrameTimer() {
    if (modalDepth_ > 0 || !stoppedForModal_) return;
    stoppedForModal_ = 0;
    beginFrameTimer();
}

void PlayerScriptClock::beginFrameTimer() {
    player_.startFrameTimer();
    ++frameTimersRunning_;
}

bool PlayerScriptClock::startCountedTimer(int32_t interval, int32_t tolerance) {
    if (player_.startPlatformTimer(interval, tolerance) != 1) return false;
    ++frameTimersRunning_;
    return true;
}

void PlayerScriptClock::stopStartedTimer() {
    if (frameTimersRunning_ <= 0) return;
    player_.stopFrameTimer();
    --frameTimersRunning_;
}

void CorePlayer::pauseScriptDeadline() {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore_)) core->pauseScriptDeadline();
}

void CorePlayer::resumeScriptDeadline() {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore_)) core->resumeScriptDeadline();
}

// ---- Script time limit

namespace {

int32_t stuckTimeoutMs(const CTGlobals* globals) {
    return globals ? globals->settings.scriptStuckTimeoutMs : 0;
}

} // namespace

int32_t PlayerScriptClock::scriptTimeLimit() {
    if (scriptTimeLimit_ != 0) return scriptTimeLimit_;
    int32_t limit = player_.defaultScriptTimeLimit();
    if (limit > kMaxScriptTimeLimitMs) limit = kMaxScriptTimeLimitMs;
    if (stuckTimeoutMs(player_.globals()) >= 1) limit = stuckTimeoutMs(player_.globals());
    scriptTimeLimit_ = limit;
    return limit;
}

void PlayerScriptClock::setScriptTimeLimit(int32_t ms) {
    int32_t limit = ms;
    if (limit > kMaxScriptTimeLimitMs) limit = kMaxScriptTimeLimitMs;
    if (limit <= 0) limit = player_.defaultScriptTimeLimit();
    if (stuckTimeoutMs(player_.globals()) >= 1) limit = stuckTimeoutMs(player_.globals());
    scriptTimeLimit_ = limit;
}

} // namespace player
