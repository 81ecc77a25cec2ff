// The outgoing media of a publishing stream that has a buffer time: an
// audio and a video lane that the connection's chunk stream pulls from
// through two sources, stamped with the stream's id. When more than the
// buffer time piles up (a slow connection) video goes first, then both
// lanes, and video waits for its next key frame; disposable frames go while
// the buffer is over its time. Empty and Full are latched and reported at
// most once a second, after the lock is released.
#pragma once

#include <cstdint>
#include <memory>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/stream/MessageLane.h"

namespace player {

class ChunkStreamState;
class NetStreamCore;
class StreamMessage;

class PublishBuffer {
public:
    static constexpr uint32_t kNotLatched = 0xFFFFFFFFu;
    static constexpr uint32_t kMinimumBufferMs = 500;

    PublishBuffer() = default;
    ~PublishBuffer();
    PublishBuffer(const PublishBuffer&) = delete;
    PublishBuffer& operator=(const PublishBuffer&) = delete;
    void attach(NetStreamCore* owner);

    // 0 stays 0; up to 500 becomes 500.
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const { return bufferTimeMs_; }
    bool hasBufferTime() const { return bufferTimeMs_ != 0; }
    uint32_t streamId() const { return streamId_; }
    void setStreamId(uint32_t id);
    void reset();

    // Takes an outgoing audio or video tag.
    void push(StreamMessage* message);
    // The chunk stream's sources of the two lanes (new ones each time).
    void createSources();
    const std::shared_ptr<ChunkStreamState>& source(int lane) const { return sources_[lane & 1]; }
    static StreamMessage* pullAudio(void* buffer, int32_t, int32_t* streamId, int32_t* timestamp);
    static StreamMessage* pullVideo(void* buffer, int32_t, int32_t* streamId, int32_t* timestamp);

    uint32_t bufferedSpan();
    double laneBytes(int lane);
    double laneSpan(int lane);
    uint32_t laneCount(int lane);
    // The stream's tick: Empty and Full, earlier latch first.
    void postBufferStatus();

    uint32_t emptyAt = kNotLatched;
    uint32_t fullAt = kNotLatched;
    bool waitKeyframe = true;

private:
    StreamMessage* pull(int lane, int32_t* streamId, int32_t* timestamp);
    uint32_t now();

    NetStreamCore* owner_ = nullptr;
    PlatformCriticalSection lock_;
    MessageLane lanes_[2];
    std::shared_ptr<ChunkStreamState> sources_[2];
    uint32_t bufferTimeMs_ = 0;
    uint32_t streamId_ = 0;
    uint32_t lastPost_ = 0;
};

} // namespace player
