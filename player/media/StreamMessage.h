// One media message: a payload buffer with the 11-byte tag header (type,
// 24-bit payload length, timestamp with its extension byte, 24-bit stream
// id), all big-endian. Every payload byte held is counted in one
// process-wide counter. Media builds and reads audio messages with it; the
// network layer adopts it.
#pragma once

#include "bytes/ByteOrder.h"
#include <atomic>
#include <cstdint>

namespace player {

class StreamMessage {
public:
    static constexpr uint8_t kAudio = 8;
    static constexpr uint8_t kVideo = 9;
    // Flags of media: set by the local microphone loopback on the messages
    // it makes, the only ones whose transform trailer is honoured.
    static constexpr uint8_t kLocalLoopback = 0x01;
    // The stream id of a message that carries a transform trailer.
    static constexpr uint32_t kTransformStreamId = 0xFFFFFF;

    // A payload buffer of n bytes (length 0); n = 0 for the silence marker.
    explicit StreamMessage(uint32_t n = 0);
    virtual ~StreamMessage();
    StreamMessage(const StreamMessage&) = delete;
    StreamMessage& operator=(const StreamMessage&) = delete;

    // Copies the header and the whole buffer into `into` (a new message when
    // null), growing it when smaller; answers it (null out of memory).
    virtual StreamMessage* clone(StreamMessage* into = nullptr) const;
    static void destroy(StreamMessage* message) { delete message; }

    // A buffer of exactly n bytes; false (nothing changed) out of memory.
    bool reallocatePayload(uint32_t n);
    // Grows the buffer to n when smaller and sets the length to n.
    bool resizePayload(uint32_t n);
    bool appendPayload(const void* bytes, uint32_t n);

    void setType(uint8_t type) { header_[0] = type; }
    uint8_t type() const { return header_[0]; }
    // The 24-bit length field only.
    void setPayloadLength(uint32_t n);
    uint32_t payloadLength() const { return get24(1); }
    void setTimestamp(uint32_t ms);
    uint32_t timestamp() const { return uint32_t(header_[7]) << 24 | get24(4); }
    void setStreamId(uint32_t id) { put24(8, id); }
    uint32_t streamId() const { return get24(8); }
    uint8_t* payload() { return payload_; }
    const uint8_t* payload() const { return payload_; }
    uint32_t capacity() const { return capacity_; }
    const uint8_t* header() const { return header_; }

    // 0 audio (types 8 and 40), 1 video (9 and 41), 3 type 23, else 2.
    int mediaKind() const;
    // Audio: the high nibble of the first payload byte; video: its low
    // nibble; otherwise -1.
    int codecId() const;

    StreamMessage* next = nullptr;
    StreamMessage* next2 = nullptr;
    int32_t mark1 = -1;
    int32_t mark2 = -1;
    uint8_t flags = 0;

    // The capacity of every live message.
    static uint64_t payloadBytes() { return totalPayloadBytes.load(std::memory_order_relaxed); }

private:
    uint32_t get24(int at) const { return bytes::loadBe24(header_ + at); }
    void put24(int at, uint32_t v) { bytes::storeBe24(header_ + at, v); }

    static std::atomic<uint64_t> totalPayloadBytes;

    uint32_t capacity_ = 0;
    uint8_t header_[11] = {};
    uint8_t* payload_ = nullptr;
};

} // namespace player
