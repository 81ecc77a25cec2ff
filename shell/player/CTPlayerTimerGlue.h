// The glue through which the run loop drives the player: the frame tick
// (sent by the stage view's display link through the player) with its
// interval statistics, and a repeating 10 ms network timer that services
// the URL streams between ticks while root content is loaded. A play timer
// of its own exists but the shell does not start it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/foundation/Timer.h"

namespace ctshell {

class TimerGlueHost;

class _CTPlayerTimerGlue {
public:
    explicit _CTPlayerTimerGlue(TimerGlueHost* player) : _player(player) {}
    // Stops both timers.
    ~_CTPlayerTimerGlue();
    _CTPlayerTimerGlue(const _CTPlayerTimerGlue&) = delete;
    _CTPlayerTimerGlue& operator=(const _CTPlayerTimerGlue&) = delete;

    // From now on neither tick does anything; stops both timers.
    void killTimers();
    bool startNetworkTimer();
    void stopNetworkTimer();
    bool startPlayTimerWithMilliseconds(int32_t milliseconds);
    void stopPlayTimer();

    // The frame tick and the network tick.
    void _doPlay();
    void _doNetwork();

    // Statistics of the frame tick.
    int32_t doPlayInvocations() const { return _doPlayInvocations; }
    double doPlayIntervalSum() const { return _doPlayIntervalSum; }
    bool hasNetworkTimer() const { return _doNetworkTimer != nullptr; }

private:
    void tick();

    TimerGlueHost* _player;
    std::shared_ptr<hostfoundation::Timer> _doPlayTimer;
    // The run loop keeps the network timer; the glue only names it.
    hostfoundation::Timer* _doNetworkTimer = nullptr;
    int32_t _lastDoPlayTimerStamp = 0;
    int32_t _doPlayInvocations = 0;
    double _doPlayIntervalSum = 0;
    bool _didKillTimers = false;
};

// The device's hardware model identifier (for example "iPad3,1").
const std::string& deviceMachine();

} // namespace ctshell
