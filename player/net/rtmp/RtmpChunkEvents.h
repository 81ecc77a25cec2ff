// The events the chunk reader raises towards its transport, and the
// function types through which the chunk layer moves bytes.
#pragma once

#include "bytes/ByteOrder.h"
#include <cstdint>

namespace player {

enum ChunkEvent : int32_t {
    // A new type-3 message with the 4-byte sequence number; the handler
    // owns it.
    kChunkEventSendAck = 1,
    // An Acknowledgement arrived (the message).
    kChunkEventAckReceived = 2,
    // The S0 byte was 2 or less, read as signed.
    kChunkEventOldVersion = 3,
    // A User Control Message arrived (the message).
    kChunkEventUserControl = 5,
    // S0 was read (the byte, 0..255, as the value of the object argument).
    kChunkEventVersion = 6,
    // S1 was read (the 1,536 bytes; value: milliseconds spent reading it).
    kChunkEventS1 = 7,
    // S2 was read (the 1,536 bytes).
    kChunkEventS2 = 8,
    // A Set Peer Bandwidth arrived (the message).
    kChunkEventPeerBandwidth = 9,
    // A Window Acknowledgement Size arrived (the window as the value of the
    // object argument).
    kChunkEventWindowAckSize = 10,
};

// The value an event carries in its object argument (events 6 and 10).
inline void* chunkEventValue(uint32_t v) {
    return reinterpret_cast<void*>(uintptr_t(v));
}
inline uint32_t chunkEventValueOf(const void* object) {
    return uint32_t(reinterpret_cast<uintptr_t>(object));
}

// The reader's input: copies up to count bytes to destination and answers
// how many; `more` tells whether unread input remains.
using ChunkInput = int32_t (*)(void* user, uint8_t* destination, int32_t count, bool* more);
// The reader's event function: (user, event, object, value).
using ChunkEventFn = bool (*)(void* user, int32_t event, void* object, int32_t value);
// The chunk stream's output: takes up to count bytes and answers how many.
using ChunkOutput = int32_t (*)(void* user, const uint8_t* bytes, int32_t count);

// Protocol control message types.
enum RtmpControlType : uint8_t {
    kRtmpSetChunkSize = 1,
    kRtmpAbort = 2,
    kRtmpAcknowledgement = 3,
    kRtmpUserControl = 4,
    kRtmpWindowAckSize = 5,
    kRtmpSetPeerBandwidth = 6,
};

inline constexpr int32_t kRtmpHandshakeBytes = 1536;
inline constexpr int32_t kRtmpControlChunkStream = 2;
inline constexpr int32_t kRtmpMaxChunkStreamId = 65599;

inline void rtmpWriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace player
