// The player's life cycle: what the player does when the application
// leaves the foreground, its view goes off screen or the system asks it to
// stop, the frame-rate cap while video plays, and the platform's
// life-cycle events with their listeners.
#include <algorithm>
#include <cstring>

#include "gc/GCHeap.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/StreamDecoderRefresh.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerTrace.h"
#include "player/media/SoundMix.h"

namespace player {

namespace {

constexpr int32_t kTimerTolerance = 400;
constexpr int32_t kThrottledInterval = 250;
constexpr double kThrottledRate = 4.0;
constexpr int32_t kVideoRateCap = 20;

PlayerActivity corePlayerActivity(CorePlayer* p) {
    PlayerActivity activity{};
    const PlayerLifecycle& life = p->lifecycle();
    activity.paused = life.isPaused();
    // A playing stream keeps the device as busy as a playing video.
    activity.videoCount = life.videoCount() + life.playingStreams();
    activity.soundCount = life.soundCount();
    return activity;
}

} // namespace

void PlayerLifecycle::addEventListener(EventListener* listener) {
    if (listener &&
        std::find(eventListeners_.begin(), eventListeners_.end(), listener) == eventListeners_.end())
        eventListeners_.push_back(listener);
}

void PlayerLifecycle::removeEventListener(EventListener* listener) {
    eventListeners_.erase(std::remove(eventListeners_.begin(), eventListeners_.end(), listener),
                          eventListeners_.end());
}

std::string PlayerLifecycle::rootUrlTail() const {
    const std::string url = player_.rootMovie_ ? player_.rootMovie_->url().url() : std::string();
    if (url.empty()) return "Unknown";
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

double PlayerLifecycle::rootFrameRate() const {
    return player_.rootMovie_ ? player_.rootMovie_->frameRate() : 0.0;
}

void PlayerLifecycle::settleMemoryRelease() {
    if (!player_.frameTick().state().memoryReleasePending) return;
    player_.frameTick().state().memoryReleasePending = 0;
    // Free pages above the soft limit go back to the system.
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance())
        if (heap->decommitWantedUnderSoftLimit()) heap->decommitFreePages();
}

void PlayerLifecycle::updateGlobalsPowerState() {
    CTGlobals::setPlayerActivityQuery(&corePlayerActivity);
    if (player_.globals_) player_.globals_->updatePowerState();
}

void CorePlayer::throttleEvent(const char* state, double frameRate) {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore())) core->throttleEvent(state, frameRate);
}

// ---- Pause and resume

bool PlayerLifecycle::isPaused() const {
    return player_.frameTick().state().paused != 0;
}

bool PlayerLifecycle::isThrottled() const {
    return player_.frameTick().state().throttled != 0;
}

bool PlayerLifecycle::throttleRequested() const {
    return player_.frameTick().state().throttleRequestByte != 0;
}

void PlayerLifecycle::requestMemoryRelease() {
    player_.frameTick().state().memoryReleasePending = 1;
}

void PlayerLifecycle::setStreamsActive(bool active) {
    if (streamsPaused_ == !active) return;
    streamsPaused_ = !active;
    if (PlayerService* connections = player_.services().get(PlayerServiceSlot::connections))
        connections->pause(!active);
}

void PlayerLifecycle::pause() {
    if (player_.vmCore_) player_.throttleEvent("pause", 0);
    settleMemoryRelease();
    player_.setSoundsPaused(true);
    // The network streams read nothing while the player is paused.
    setStreamsActive(false);
    player_.scriptClock().stopStartedTimer();
    traceLog(kTraceLifeEvents, "Player paused [%s]\r\n", rootUrlTail().c_str());
    // A flag per thread: a second pause changes nothing, one resume wakes.
    player_.scriptClock().threadList().suspendAll();
    player_.frameTick().state().paused = 1;
}

void CorePlayer::setSoundsPaused(bool paused) {
    sounds_.setPaused(paused);
}

void PlayerLifecycle::resume() {
    if (!player_.frameTick().state().paused) return;
    player_.frameTick().state().paused = 0;
    setStreamsActive(true);
    startTimer(timerValue_);
    player_.setSoundsPaused(false);
    traceLog(kTraceLifeEvents, "Player resumed [%s]\r\n", rootUrlTail().c_str());
    player_.throttleEvent("resume", rootFrameRate());
    player_.scriptClock().threadList().resumeAll();
}

// ---- Throttling

void PlayerLifecycle::throttle() {
    if (player_.frameTick().state().throttled) return;
    player_.throttleEvent("throttle", kThrottledRate);
    player_.frameTick().state().throttled = 1;
    player_.scriptClock().stopStartedTimer();
    player_.scriptClock().startCountedTimer(kThrottledInterval, kTimerTolerance);
}

void PlayerLifecycle::unthrottle() {
    if (!player_.frameTick().state().throttled) return;
    player_.frameTick().state().throttled = 0;
    player_.scriptClock().stopStartedTimer();
    player_.scriptClock().startCountedTimer(timerValue_, kTimerTolerance);
    player_.throttleEvent("resume", rootFrameRate());
}

bool PlayerLifecycle::startTimer(int32_t value) {
    value = std::max(value, 1);
    player_.tracing().recordMetric(".starttimer", value);
    timerValue_ = value;
    player_.frameTick().state().lastDisplayTime = 0;
    frameStartTimes_[0] = frameStartTimes_[1] = 0;
    bool running = player_.scriptClock().frameTimersRunning() > 0;
    if (!running) running = player_.scriptClock().startCountedTimer(value, kTimerTolerance);
    frameStartTimes_[0] = frameStartTimes_[1] = double(getTimerMs());
    return running;
}

void PlayerLifecycle::stopPlaying() {
    if (playing_) {
        settleMemoryRelease();
        player_.scriptClock().stopStartedTimer();
        playing_ = 0;
        // The performance line of a stop (the core writes none; a platform
        // that logs performance does).
        player_.writePerformanceLog(3);
        // Each stopped timeline leaves the list.
        while (ScriptThreadList::Node* node = player_.soundStreams_.head()) {
            ScriptThread* timeline = node->timeline;
            player_.soundStreams_.removeNode(node);
            if (timeline && timeline->sound) timeline->sound->stopStreamSound();
        }
        player_.stopSounds();
    }
    auto& tick = player_.frameTick().state();
    tick.startTime = tick.workEndTime = tick.framesRun = tick.framesSkipped = 0;
    tick.peakHeap = tick.heapSampleTime = tick.logTime = tick.displayTimeTotal = tick.workTimeTotal = 0;
}

// ---- Platform events

void PlayerLifecycle::handlePlatformEvent(PlatformEvent event, const void* data) {
    using E = PlatformEvent;
    if (int32_t(event) < int32_t(E::kThrottleRequest) || int32_t(event) > int32_t(E::kResume)) return;
    switch (event) {
    case E::kThrottleRequest:
        player_.frameTick().state().throttleRequestByte = 1;
        if (isOffscreen()) throttle();
        return;
    case E::kThrottleRelease:
        player_.frameTick().state().throttleRequestByte = 0;
        return;
    case E::kScreenResolution:
        // The screen's new resolution: two integers.
        if (data) {
            const auto* size = static_cast<const int32_t*>(data);
            player_.capabilities_.updateScreenResolution(size[0], size[1]);
        }
        return;
    case E::kResume:
        if (!data) {
            if (player_.frameTick().state().paused) {
                traceLog(kTraceLifeEvents, "Player kEventPlayerResume event [%s] non selective \r\n",
                         rootUrlTail().c_str());
                setStreamsActive(true);
                resume();
            }
            if (player_.globals_) player_.globals_->updatePowerState();
            return;
        }
        break;
    case E::kBackgrounded:
    case E::kForegrounded:
    case E::kWillResignActive:
    case E::kDidBecomeActive:
    case E::kForcedPause:
    case E::kForcedResume:
    case E::kPause:
        break;
    }
    // A listener may leave the list while it is told.
    const std::vector<EventListener*> listeners = eventListeners_;
    for (EventListener* l : listeners) {
        switch (event) {
        case E::kBackgrounded:
            l->onBackgrounded(&player_);
            break;
        case E::kForegrounded:
            l->onForegrounded(&player_);
            break;
        case E::kWillResignActive:
            l->onWillResignActive(&player_);
            break;
        case E::kDidBecomeActive:
            l->onDidBecomeActive(&player_);
            break;
        case E::kForcedPause:
            l->onForcedPause(&player_);
            break;
        case E::kForcedResume:
            l->onForcedResume(&player_);
            break;
        case E::kPause:
            l->onPause(&player_);
            break;
        case E::kResume:
            l->onResume(&player_);
            break;
        case E::kThrottleRequest:
        case E::kThrottleRelease:
        case E::kScreenResolution:
            break;
        }
    }
}

// ---- Video and sound

void PlayerLifecycle::videoStarted(int32_t direction) {
    videoCount_ = direction ? videoCount_ + 1 : std::max(videoCount_ - 1, 0);
    updateGlobalsPowerState();
    const uint8_t before = frameRateCap_;
    if (videoCount_ != 0) {
        if (rootFrameRate() >= kVideoRateCap + 1) frameRateCap_ = kVideoRateCap;
    } else if (frameRateCap_) {
        frameRateCap_ = 0;
    }
    if (frameRateCap_ != before) {
        player_.scriptClock().stopStartedTimer();
        startTimer(timerValue_);
    }
}

void PlayerLifecycle::setVideoPlaying(bool playing) {
    const bool awake = keepsDeviceAwake();
    playingStreams_ = playing ? playingStreams_ + 1 : std::max(playingStreams_ - 1, 0);
    updateGlobalsPowerState();
    if (keepsDeviceAwake() != awake) player_.applySystemIdleMode();
}

std::shared_ptr<StreamDecoderList> PlayerLifecycle::streamDecoders() {
    if (!streamDecoders_) streamDecoders_ = std::make_shared<StreamDecoderList>();
    return streamDecoders_;
}

void PlayerLifecycle::refreshStreamDecoders() {
    if (streamDecoders_) streamDecoders_->refreshAll();
}

void PlayerLifecycle::setContentVisible(bool visible) {
    if (streamDecoders_) streamDecoders_->setContentVisible(visible);
}

void PlayerLifecycle::setInBackground(bool on) {
    const bool was = isInBackground();
    setHiddenBit(kHiddenBackground, on);
    if (on == was) return;
    if (on)
        player_.polledServices_.suspendAll();
    else
        player_.polledServices_.resumeAll();
}

void PlayerLifecycle::soundCountChanged(int32_t direction) {
    if (direction) {
        if (player_.frameTick().state().throttled) unthrottle();
    } else if (soundCount_ <= 1 && isHidden() && !player_.frameTick().state().throttled) {
        throttle();
    }
    soundCount_ = direction ? soundCount_ + 1 : std::max(soundCount_ - 1, 0);
    updateGlobalsPowerState();
}

} // namespace player
