// The decoded pictures waiting to be shown, oldest first, in a fixed set
// of records. A picture is shown from the midpoint between the previous
// one's time and its own; pictures whose successor is already due are
// dropped. The pipeline gets each frame's buffers back through its release.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/YuvFrameBuffer.h"
#include "player/stream/PointerArray.h"

namespace player {

class FrameReleaser {
public:
    virtual ~FrameReleaser() = default;
    virtual void releaseFrame(DecodedFrame& frame) = 0;
};

class FramePool {
public:
    FramePool(FrameReleaser* pipeline, int32_t records, int32_t maxReady);
    virtual ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    bool put(const DecodedFrame& frame, int32_t now);
    bool take(int32_t now, DecodedFrame* out, bool force);
    void reset();
    int32_t dropped() const { return dropped_; }
    int32_t lastTakenTime() const { return lastTakenTime_; }
    uint32_t readyCount() {
        CriticalSectionGuard guard(lock_);
        return ready_.count();
    }

private:
    void dropStale(int32_t now);
    void giveBack(DecodedFrame* record, bool unlocked);

    PointerArray<DecodedFrame*> ready_;
    PointerArray<DecodedFrame*> free_;
    PlatformCriticalSection lock_;
    int32_t maxReady_;
    FrameReleaser* pipeline_;
    int32_t lastTakenTime_ = 0;
    int32_t dropped_ = 0;
};

} // namespace player
