// The player's script clock: modal waits, which stop the frame timer and
// pause the script deadline while they last, the count of running frame
// timers, the script time limit and the watchdog's interval, and the
// player's threads, suspended and resumed together (PlayerScriptClock.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "player/core/PlayerPart.h"
#include "player/foundation/ThreadList.h"

namespace player {

class CorePlayer;

class PlayerScriptClock final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    static constexpr int32_t kDefaultScriptTimeLimitMs = 15000;
    static constexpr int32_t kMaxScriptTimeLimitMs = 60000;

    // Modal waits nest; the outermost pauses the script deadline and stops
    // a running frame timer, its end starts both again. An unbalanced end
    // is ignored.
    void beginModalWait();
    void endModalWait();
    int32_t modalDepth() const { return modalDepth_; }

    // The platform frame timers started and not yet stopped.
    int32_t frameTimersRunning() const { return frameTimersRunning_; }
    // Starts the platform frame timer (loading enables frames).
    void beginFrameTimer();
    // Starts the platform frame timer again after a modal wait stopped it.
    void restartFrameTimer();
    // Starts the platform timer at interval and tolerance, counted when it
    // runs; whether it does.
    bool startCountedTimer(int32_t interval, int32_t tolerance);
    // Stops the frame timer when one runs.
    void stopStartedTimer();

    // The limit a script may run before it is stopped, in milliseconds:
    // the content's, else the platform's default, at most 60 seconds; the
    // configuration's stuck-script time-out replaces either.
    int32_t scriptTimeLimit();
    // A limit from content, in milliseconds (0 when the tag is cut short).
    void setScriptTimeLimit(int32_t ms);
    // Set while a debugger holds the script (stopped at a breakpoint or
    // stepping): script time is not counted then. Read by the watchdog.
    bool scriptTimingHold() const { return scriptTimingHold_.load(std::memory_order_relaxed) != 0; }
    void setScriptTimingHold(bool on) { scriptTimingHold_.store(on ? 1 : 0, std::memory_order_relaxed); }
    // How often the VM core's watchdog looks at the deadline; read when the
    // core starts it (tests shorten it).
    uint32_t scriptWatchdogIntervalMs() const { return scriptWatchdogIntervalMs_; }
    void setScriptWatchdogIntervalMs(uint32_t ms) { scriptWatchdogIntervalMs_ = ms; }

    // The player's threads, suspended and resumed together.
    ThreadList& threadList() { return threadList_; }

private:
    int32_t modalDepth_ = 0;
    int32_t frameTimersRunning_ = 0;
    uint8_t stoppedForModal_ = 0;
    int32_t scriptTimeLimit_ = 0;
    std::atomic<uint8_t> scriptTimingHold_{0};
    uint32_t scriptWatchdogIntervalMs_ = 1000;
    ThreadList threadList_;
};

// The player's script clock, for code that needs no more of the player.
PlayerScriptClock& scriptClockOf(CorePlayer& player);

} // namespace player
