// The state of the player's frame tick: the pacing clock, the display
// skipping, the timing averages, the adaptive-quality counters and the
// performance counters; and the lag window through which a streaming sound
// paces the frames. Times are milliseconds of the player clock.
#pragma once

#include <cmath>
#include <cstdint>

#include "player/core/CoreLists.h"
#include "player/core/ScriptThreadList.h"

namespace player {

class CorePlayer;
class ScriptThread;

// Rounded to the nearest integer, halves to even.
inline int32_t nearestInt(double value) {
    return int32_t(std::nearbyint(value));
}

// The last five lags of sound-paced ticks.
class SoundLagWindow {
public:
    static constexpr int32_t kSamples = 5;
    // Records the lag and returns the extra frames it calls for: with the
    // largest sample left out, a total lag in 44 ... 3,999 ms adds frames
    // by the stream's block duration; otherwise a window holding a positive
    // lag is cleared. rateCode 0 ... 3 is 5.5, 11, 22 or 44 kHz.
    int32_t add(int32_t lag, double frameInterval, int32_t samplesPerBlock, int32_t rateCode);
    // The extra frames five samples call for; clear is set when the
    // window must be emptied.
    static int32_t correction(const int32_t (&samples)[kSamples], double frameInterval,
                              int32_t samplesPerBlock, int32_t rateCode, bool& clear);
    int32_t sample(int32_t i) const { return samples_[i]; }
    int32_t index() const { return index_; }

private:
    int32_t samples_[kSamples] = {};
    int32_t index_ = 0;
};

// Told at the start of every pacing step.
class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void frameTick(CorePlayer& player) = 0;
    // Content was handed a "clicktag" variable in the URL-encoded text.
    virtual void clickTag(CorePlayer& player, const char* text) {
        (void)player;
        (void)text;
    }
};

// The player's sound as the tick drives it: the media layer's host, which
// keeps the finished channels the mixer hands it and raises their
// completion events when the tick asks.
class SoundCompletionRunner {
public:
    virtual ~SoundCompletionRunner() = default;
    // Main thread, inside the player.
    virtual void runSoundCompletions(CorePlayer& player) = 0;
};

// A timeline's stream sound as the pacing reads it.
struct StreamPacing {
    // The frame the stream sound has reached, and the timeline's own.
    int32_t position = 0;
    int32_t currentFrame = 0;
    int32_t samplesPerBlock = 0;
    int32_t rateCode = 3;
};

// The timeline work the frame tick hands to the floors that own it: a
// timeline of the frame list advances one frame; a timeline of the
// sound-stream list tells whether its stream sound paces the tick (it has
// stream-sound information, a playing channel with samples, is not stopped
// or finished and its content follows its sound).
class TickTimelines {
public:
    virtual ~TickTimelines() = default;
    virtual void advanceFrame(ScriptThread* timeline) = 0;
    virtual bool soundPacing(ScriptThread* timeline, StreamPacing& pacing) {
        (void)timeline;
        (void)pacing;
        return false;
    }
    // A timeline with a playing, running stream sound its content follows
    // waits for it: while the channel has no samples yet, or while the
    // stream is behind the timeline and may not let it run ahead.
    virtual bool waitsForItsSound(ScriptThread* timeline) {
        (void)timeline;
        return false;
    }
};

// The platform's frame-skipping values: the work limit W, the slow-frame
// threshold S and the minimum frame time M.
struct FrameSkipSettings {
    bool enabled = false;
    int32_t workLimit = 0;
    int32_t slowThreshold = 0;
    int32_t minimumFrameTime = 0;
};

struct FrameTickState {
    static constexpr uint32_t kAverageLimit = 30000;
    static constexpr double kShortestFrame = 1000.0 / 60.0;

    int32_t tickDepth = 0;
    uint8_t paused = 0;
    uint8_t soundCallout = 0;
    uint8_t throttled = 0;
    uint8_t movieStartReported = 0;
    uint8_t memoryReleasePending = 0;
    uint8_t handlerMasksStale = 0;
    // Set and cleared by the platform's throttle events: timelines then do
    // not wait for their sounds.
    uint8_t throttleRequestByte = 0;
    int32_t tickTime = 0;
    int32_t framesDue = 0;
    double frameClock = 0;
    double frameTargetTime = 0;
    int32_t lastFrameTime = 0;
    int32_t lastDisplayTime = 0;
    int16_t displayEighths = 8;
    int32_t minimumDisplayGap = 0;
    int32_t nextSkipAdjustment = 0;
    ScriptThread* soundSyncedTimeline = nullptr;
    SoundLagWindow lagWindow;
    RunningAverage frameIntervals;
    RunningAverage workTimes;
    RunningAverage displayTimes;
    FrameSkipSettings frameSkip;
    // Adaptive quality.
    int32_t slowFrames = 0;
    int32_t fastFrames = 0;
    int32_t countedFrames = 0;
    int32_t framesSinceQualitySwitch = 1000;
    int32_t quality = 2;
    uint8_t automaticQuality = 0;
    // Throttle events: no operation writes the request, so none is sent.
    int32_t throttleState = 0;
    int32_t throttleRequest = 0;
    double throttleRate = 0;
    // Performance counters.
    int32_t startTime = 0;
    int32_t workEndTime = 0;
    int32_t framesRun = 0;
    int32_t framesSkipped = 0;
    int32_t peakHeap = 0;
    int32_t heapSampleTime = 0;
    int32_t logTime = 0;
    int32_t displayTimeTotal = 0;
    int32_t workTimeTotal = 0;
    uint8_t textFieldsUpdating = 0;
    // The timelines that advance a frame per due frame.
    ScriptThreadList frameTimelines;
    TickTimelines* timelines = nullptr;
};

} // namespace player
