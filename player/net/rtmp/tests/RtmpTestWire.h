// Byte plumbing for the chunk layer's tests: a chunk stream writing into a
// byte vector, a reader reading from one (in pieces when asked), a clock
// the test moves, and message sources over plain queues.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/RtmpChunkReader.h"
#include "player/net/rtmp/RtmpChunkStream.h"
#include "player/net/rtmp/RtmpConnectionLink.h"

namespace player::rtmptest {

struct ManualClock : RtmpConnectionLink {
    int32_t now = 0;
    int32_t playerClockMs() override { return now; }
};

// Collects what a chunk stream writes; takes at most `cap` bytes a call
// when cap is positive.
struct ByteSink {
    std::vector<uint8_t> bytes;
    int32_t cap = 0;
    static int32_t output(void* user, const uint8_t* b, int32_t n) {
        auto* self = static_cast<ByteSink*>(user);
        if (self->cap > 0) n = std::min(n, self->cap);
        self->bytes.insert(self->bytes.end(), b, b + n);
        return n;
    }
};

// Feeds a reader from a byte vector, at most `piece` bytes a call when
// piece is positive.
struct ByteSource {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    int32_t piece = 0;
    static int32_t input(void* user, uint8_t* d, int32_t n, bool* more) {
        auto* self = static_cast<ByteSource*>(user);
        size_t left = self->bytes.size() - self->at;
        size_t take = std::min<size_t>(left, size_t(n));
        if (self->piece > 0) take = std::min<size_t>(take, size_t(self->piece));
        std::memcpy(d, self->bytes.data() + self->at, take);
        self->at += take;
        *more = self->at < self->bytes.size();
        return int32_t(take);
    }
    void append(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

// A message source over a queue of (message, stream id, timestamp).
struct QueueSource {
    struct Item {
        StreamMessage* message;
        int32_t streamId;
        int32_t timestamp;
    };
    std::deque<Item> items;
    std::shared_ptr<ChunkStreamState> state = std::make_shared<ChunkStreamState>();
    QueueSource() { state->setSource(&QueueSource::next, this); }
    ~QueueSource() {
        state->setSource(nullptr, nullptr);
        for (Item& i : items) delete i.message;
    }
    static StreamMessage* next(void* user, int32_t, int32_t* streamId, int32_t* timestamp) {
        auto* self = static_cast<QueueSource*>(user);
        if (self->items.empty()) return nullptr;
        Item i = self->items.front();
        self->items.pop_front();
        *streamId = i.streamId;
        *timestamp = i.timestamp;
        return i.message;
    }
    void push(uint8_t type, uint32_t length, int32_t streamId, int32_t timestamp, uint8_t fill = 0) {
        auto* m = new StreamMessage(length);
        m->setType(type);
        m->setPayloadLength(length);
        m->setStreamId(uint32_t(streamId));
        m->setTimestamp(uint32_t(timestamp));
        for (uint32_t k = 0; k < length; ++k) m->payload()[k] = uint8_t(fill + k);
        items.push_back({m, streamId, timestamp});
    }
};

inline std::vector<uint8_t> u32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A whole chunk with a fmt-0 header (chunk stream ids up to 63), its
// payload given whole.
inline std::vector<uint8_t> fmt0Chunk(uint8_t csid, uint8_t type, uint32_t length, uint32_t streamId,
                                      uint32_t timestamp, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b = {csid,
                              uint8_t(timestamp >> 16),
                              uint8_t(timestamp >> 8),
                              uint8_t(timestamp),
                              uint8_t(length >> 16),
                              uint8_t(length >> 8),
                              uint8_t(length),
                              type,
                              uint8_t(streamId),
                              uint8_t(streamId >> 8),
                              uint8_t(streamId >> 16),
                              uint8_t(streamId >> 24)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// S0 3, S1 and S2 of a server.
inline std::vector<uint8_t> serverHandshake() {
    std::vector<uint8_t> b(1 + 2 * kRtmpHandshakeBytes);
    b[0] = 3;
    for (size_t i = 1; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
}

} // namespace player::rtmptest
