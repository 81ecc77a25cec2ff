// The outgoing media of a publishing stream that has a buffer time: the
// audio and video lanes the connection's chunk stream pulls from, stamped
// with the stream's id.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class PublishBuffer {
public:
    uint32_t bufferTime() const { return bufferTimeMs_; }
    void setBufferTime(uint32_t ms) {
        CriticalSectionGuard guard(lock_);
        bufferTimeMs_ = ms;
    }
    uint32_t streamId() const { return streamId_; }
    void setStreamId(uint32_t id) {
        CriticalSectionGuard guard(lock_);
        streamId_ = id;
    }
    void reset() {}

private:
    PlatformCriticalSection lock_;
    uint32_t bufferTimeMs_ = 0;
    uint32_t streamId_ = 0;
};

} // namespace player
