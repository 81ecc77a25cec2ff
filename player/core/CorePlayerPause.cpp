// Pause, resume and throttling: what the player does when the application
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
    activity.paused = p->isPaused();
    // A playing stream keeps the device as busy as a playing video.
    activity.videoCount = p->videoCount() + p->playingStreams();
    activity.soundCount = p->soundCount();
    return activity;
}

} // namespace

void CorePlayer::addEventListener(EventListener* listener) {
    if (listener &&
        std::find(eventListeners_.begin(), eventListeners_.end(), listener) == eventListeners_.end())
        eventListeners_.push_back(listener);
}

void CorePlayer::removeEventListener(EventListener* listener) {
    eventListeners_.erase(std::remove(eventListeners_.begin(), eventListeners_.end(), listener),
                          eventListeners_.end());
}

std::string CorePlayer::rootUrlTail() const {
    const std::string url = rootMovie_ ? rootMovie_->url().url() : std::string();
    if (url.empty()) return "Unknown";
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

double CorePlayer::rootFrameRate() const {
    return rootMovie_ ? rootMovie_->frameRate() : 0.0;
}

void CorePlayer::stopStartedTimer() {
    if (frameTimersRunning_ <= 0) return;
    stopFrameTimer();
    --frameTimersRunning_;
}

void CorePlayer::settleMemoryRelease() {
    if (!tick_.memoryReleasePending) return;
    tick_.memoryReleasePending = 0;
    // Free pages above the soft limit go back to the system.
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance())
        if (heap->decommitWantedUnderSoftLimit()) heap->decommitFreePages();
}

void CorePlayer::updateGlobalsPowerState() {
    CTGlobals::setPlayerActivityQuery(&corePlayerActivity);
    if (globals_) globals_->updatePowerState();
}

void CorePlayer::throttleEvent(const char* state, double frameRate) {
    if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore())) core->throttleEvent(state, frameRate);
}

// ---- Pause and resume

void CorePlayer::setStreamsActive(bool active) {
    if (streamsPaused_ == !active) return;
    streamsPaused_ = !active;
    if (PlayerService* connections = services().get(PlayerServiceSlot::connections))
        connections->pause(!active);
}

void CorePlayer::pause() {
    if (vmCore_) throttleEvent("pause", 0);
    settleMemoryRelease();
    setSoundsPaused(true);
    // The network streams read nothing while the player is paused.
    setStreamsActive(false);
    stopStartedTimer();
    traceLog(kTraceLifeEvents, "Player paused [%s]\r\n", rootUrlTail().c_str());
    // A flag per thread: a second pause changes nothing, one resume wakes.
    threadList_.suspendAll();
    tick_.paused = 1;
}

void CorePlayer::setSoundsPaused(bool paused) {
    soundsPaused_.store(paused, std::memory_order_relaxed);
    if (!timelineMix_ || !timelineMixer_) return;
    if (paused)
        timelineMix_->suspendPlayer(timelineMixer_);
    else
        timelineMix_->resumePlayer(timelineMixer_);
}

void CorePlayer::resume() {
    if (!tick_.paused) return;
    tick_.paused = 0;
    setStreamsActive(true);
    startTimer(timerValue_);
    setSoundsPaused(false);
    traceLog(kTraceLifeEvents, "Player resumed [%s]\r\n", rootUrlTail().c_str());
    throttleEvent("resume", rootFrameRate());
    threadList_.resumeAll();
}

// ---- Throttling

void CorePlayer::throttle() {
    if (tick_.throttled) return;
    throttleEvent("throttle", kThrottledRate);
    tick_.throttled = 1;
    stopStartedTimer();
    if (startPlatformTimer(kThrottledInterval, kTimerTolerance) == 1) ++frameTimersRunning_;
}

void CorePlayer::unthrottle() {
    if (!tick_.throttled) return;
    tick_.throttled = 0;
    stopStartedTimer();
    if (startPlatformTimer(timerValue_, kTimerTolerance) == 1) ++frameTimersRunning_;
    throttleEvent("resume", rootFrameRate());
}

bool CorePlayer::startTimer(int32_t value) {
    value = std::max(value, 1);
    recordMetric(".starttimer", value);
    timerValue_ = value;
    tick_.lastDisplayTime = 0;
    frameStartTimes_[0] = frameStartTimes_[1] = 0;
    bool running = frameTimersRunning_ > 0;
    if (!running && startPlatformTimer(value, kTimerTolerance) == 1) {
        ++frameTimersRunning_;
        running = true;
    }
    frameStartTimes_[0] = frameStartTimes_[1] = double(getTimerMs());
    return running;
}

void CorePlayer::stopPlaying() {
    if (playing_) {
        settleMemoryRelease();
        stopStartedTimer();
        playing_ = 0;
        // The performance line of a stop (the core writes none; a platform
        // that logs performance does).
        writePerformanceLog(3);
        // Each stopped timeline leaves the list.
        while (ScriptThreadList::Node* node = soundStreams_.head()) {
            ScriptThread* timeline = node->timeline;
            soundStreams_.removeNode(node);
            if (timeline && timeline->sound) timeline->sound->stopStreamSound();
        }
        stopSounds();
    }
    tick_.startTime = tick_.workEndTime = tick_.framesRun = tick_.framesSkipped = 0;
    tick_.peakHeap = tick_.heapSampleTime = tick_.logTime = tick_.displayTimeTotal = tick_.workTimeTotal = 0;
}

// ---- Platform events

void CorePlayer::handlePlatformEvent(PlatformEvent event, const void* data) {
    using E = PlatformEvent;
    if (int32_t(event) < int32_t(E::kThrottleRequest) || int32_t(event) > int32_t(E::kResume)) return;
    switch (event) {
    case E::kThrottleRequest:
        tick_.throttleRequestByte = 1;
        if (isOffscreen()) throttle();
        return;
    case E::kThrottleRelease:
        tick_.throttleRequestByte = 0;
        return;
    case E::kScreenResolution:
        // The screen's new resolution: two integers.
        if (data) {
            const auto* size = static_cast<const int32_t*>(data);
            capabilities_.updateScreenResolution(size[0], size[1]);
        }
        return;
    case E::kResume:
        if (!data) {
            if (tick_.paused) {
                traceLog(kTraceLifeEvents, "Player kEventPlayerResume event [%s] non selective \r\n",
                         rootUrlTail().c_str());
                setStreamsActive(true);
                resume();
            }
            if (globals_) globals_->updatePowerState();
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
            l->onBackgrounded(this);
            break;
        case E::kForegrounded:
            l->onForegrounded(this);
            break;
        case E::kWillResignActive:
            l->onWillResignActive(this);
            break;
        case E::kDidBecomeActive:
            l->onDidBecomeActive(this);
            break;
        case E::kForcedPause:
            l->onForcedPause(this);
            break;
        case E::kForcedResume:
            l->onForcedResume(this);
            break;
        case E::kPause:
            l->onPause(this);
            break;
        case E::kResume:
            l->onResume(this);
            break;
        case E::kThrottleRequest:
        case E::kThrottleRelease:
        case E::kScreenResolution:
            break;
        }
    }
}

// ---- Video and sound

void CorePlayer::videoStarted(int32_t direction) {
    videoCount_ = direction ? videoCount_ + 1 : std::max(videoCount_ - 1, 0);
    updateGlobalsPowerState();
    const uint8_t before = frameRateCap_;
    if (videoCount_ != 0) {
        if (rootFrameRate() >= kVideoRateCap + 1) frameRateCap_ = kVideoRateCap;
    } else if (frameRateCap_) {
        frameRateCap_ = 0;
    }
    if (frameRateCap_ != before) {
        stopStartedTimer();
        startTimer(timerValue_);
    }
}

void CorePlayer::setVideoPlaying(bool playing) {
    const bool awake = keepsDeviceAwake();
    playingStreams_ = playing ? playingStreams_ + 1 : std::max(playingStreams_ - 1, 0);
    updateGlobalsPowerState();
    if (keepsDeviceAwake() != awake) applySystemIdleMode();
}

std::shared_ptr<StreamDecoderList> CorePlayer::streamDecoders() {
    if (!streamDecoders_) streamDecoders_ = std::make_shared<StreamDecoderList>();
    return streamDecoders_;
}

void CorePlayer::refreshStreamDecoders() {
    if (streamDecoders_) streamDecoders_->refreshAll();
}

void CorePlayer::setSystemKeepAwake(bool on) {
    systemKeepAwake_ = on;
}

void CorePlayer::setInBackground(bool on) {
    const bool was = isInBackground();
    setHiddenBit(kHiddenBackground, on);
    if (on == was) return;
    if (on)
        polledServices_.suspendAll();
    else
        polledServices_.resumeAll();
}

void CorePlayer::soundCountChanged(int32_t direction) {
    if (direction) {
        if (tick_.throttled) unthrottle();
    } else if (soundCount_ <= 1 && isHidden() && !tick_.throttled) {
        throttle();
    }
    soundCount_ = direction ? soundCount_ + 1 : std::max(soundCount_ - 1, 0);
    updateGlobalsPowerState();
}

} // namespace player
