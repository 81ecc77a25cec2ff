// The receive side of a stream: its buffer time, the recorded-content mark,
// the request and video timestamps the controllers keep, the count of
// smart-pause notifications still to swallow, the switch and play-stop
// marks, and the buffer lock that guards them.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class StreamBuffer {
public:
    PlatformCriticalSection& lock() { return lock_; }

    uint32_t bufferTime() const { return bufferTimeMs_; }
    void setBufferTime(uint32_t ms) {
        CriticalSectionGuard guard(lock_);
        bufferTimeMs_ = ms;
    }
    // Back to an empty buffer; the timestamps and marks of a play stay.
    void reset(bool dropLanes) {
        CriticalSectionGuard guard(lock_);
        (void)dropLanes;
        ++resets_;
    }
    uint32_t resetCount() const { return resets_; }

    // Set when a progressive play starts and while the server reports the
    // stream as recorded.
    bool progressivePlay = false;
    // -1 when unknown; a play request stores its start here.
    int32_t lastReceivedMs = -1;
    int32_t lastVideoReceivedMs = -1;
    int32_t pendingPauseNotifies = 0;
    bool switchPending = false;
    bool playStopFlag = false;
    bool smartPauseKept = false;

private:
    PlatformCriticalSection lock_;
    uint32_t bufferTimeMs_ = 0;
    uint32_t resets_ = 0;
};

} // namespace player
