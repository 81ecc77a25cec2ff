// The clock a publishing stream stamps its outgoing messages with: free
// running from the player clock (paused spans cut out through base and
// resumeAt), or pinned to a time set by the pipeline and counted on from
// when it was set. Every value starts at -1 (unset).
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class StreamClock {
public:
    // The stream time at player clock `nowMs`.
    int32_t now(int32_t nowMs) {
        CriticalSectionGuard guard(lock_);
        if (offsetMs_ == -1) {
            if (base_ == -1) base_ = nowMs;
            if (resumeAt_ == -1) resumeAt_ = nowMs;
            return nowMs + base_ - resumeAt_;
        }
        return nowMs + offsetMs_ - setAtClock_;
    }
    // -1: keep the current value as the base and run free again; else pin
    // the clock to t from now.
    void set(int32_t t, int32_t nowMs) {
        CriticalSectionGuard guard(lock_);
        if (t == -1) {
            const int32_t current = offsetMs_ == -1 ? (base_ == -1 ? nowMs : nowMs + base_ - resumeAt_)
                                                    : nowMs + offsetMs_ - setAtClock_;
            base_ = current;
            resumeAt_ = -1;
            offsetMs_ = -1;
            return;
        }
        setAtClock_ = nowMs;
        offsetMs_ = t;
    }

private:
    PlatformCriticalSection lock_;
    int32_t offsetMs_ = -1;
    int32_t setAtClock_ = -1;
    int32_t base_ = -1;
    int32_t resumeAt_ = -1;
};

} // namespace player
