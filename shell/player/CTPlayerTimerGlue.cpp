#include "shell/player/CTPlayerTimerGlue.h"

#include "host/uikit/Screen.h"
#include "shell/player/TimerGlueHost.h"
#include "shell/support/HostView.h"

namespace ctshell {

_CTPlayerTimerGlue::~_CTPlayerTimerGlue() {
    stopPlayTimer();
    stopNetworkTimer();
}

void _CTPlayerTimerGlue::killTimers() {
    _didKillTimers = true;
    stopNetworkTimer();
    stopPlayTimer();
}

bool _CTPlayerTimerGlue::startNetworkTimer() {
    stopNetworkTimer();
    _doNetworkTimer =
        hostfoundation::Timer::schedule(0.01, true, [this](hostfoundation::Timer&) { _doNetwork(); }).get();
    return true;
}

void _CTPlayerTimerGlue::stopNetworkTimer() {
    if (_doNetworkTimer) _doNetworkTimer->invalidate();
    _doNetworkTimer = nullptr;
}

bool _CTPlayerTimerGlue::startPlayTimerWithMilliseconds(int32_t milliseconds) {
    stopPlayTimer();
    _doPlayTimer = hostfoundation::Timer::schedule(milliseconds / 1000.0, true,
                                                   [this](hostfoundation::Timer&) { _doPlay(); });
    return true;
}

void _CTPlayerTimerGlue::stopPlayTimer() {
    if (_doPlayTimer) _doPlayTimer->invalidate();
    _doPlayTimer = nullptr;
}

void _CTPlayerTimerGlue::_doPlay() {
    if (_didKillTimers) return;
    // All of the tick runs inside the entry: an abort ends it before the
    // statistics change, and a pending close or a refused entry runs none of it.
    _player->enterPlayer({[](void* context) { static_cast<_CTPlayerTimerGlue*>(context)->tick(); }, this});
}

void _CTPlayerTimerGlue::tick() {
    int32_t now = _player->playerClockMillis();
    _player->doPlay();
    _player->sendDidLoadOnce();
    _player->serviceStreams();
    if (_lastDoPlayTimerStamp != 0) {
        _doPlayIntervalSum += now - _lastDoPlayTimerStamp;
        ++_doPlayInvocations;
    }
    if (_player->mixerNeedsTimerService()) _player->serviceMixerTimer();
    _lastDoPlayTimerStamp = now;
}

void _CTPlayerTimerGlue::_doNetwork() {
    if (!_doNetworkTimer || _didKillTimers) return;
    _player->enterPlayer(
        {[](void* context) { static_cast<_CTPlayerTimerGlue*>(context)->_player->serviceStreams(); }, this});
}

const std::string& deviceMachine() {
    return hostuikit::Device::current().machine();
}

} // namespace ctshell
