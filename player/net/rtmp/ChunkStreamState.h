// The state of one RTMP chunk stream id, used by both directions: on the
// receive side one per chunk stream id seen, holding the partial message
// being reassembled; on the send side one per message source, holding the
// message being cut into chunks and the source that supplies the next one.
// The last message header and the extended timestamp are kept as raw wire
// bytes so a chunk's header is read into them or written from them as is.
#pragma once

#include <cstdint>

#include "bytes/ByteOrder.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class MessageChannel;
class StreamMessage;

// Fetches the next message of a sender: (user, argument, out stream id, out
// timestamp); null when it has nothing. Called with the chunk stream's lock
// held.
using ChunkSource = StreamMessage* (*)(void* user, int32_t argument, int32_t* streamId, int32_t* timestamp);

class ChunkStreamState {
public:
    static constexpr int kHeaderBytes = 11;
    static constexpr uint32_t kExtendedMarker = 0xFFFFFF;

    ChunkStreamState() = default;
    explicit ChunkStreamState(int32_t id) : chunkStreamId(id) {}
    ~ChunkStreamState();
    ChunkStreamState(const ChunkStreamState&) = delete;
    ChunkStreamState& operator=(const ChunkStreamState&) = delete;

    // The 24-bit timestamp field, or the extended timestamp when the field
    // holds the 0xFFFFFF marker.
    uint32_t timestampField() const;
    // Writes t into the 24-bit field (clearing the extended timestamp) when
    // t, as a signed value, is below 0xFFFFFF; else the marker and t as the
    // extended timestamp.
    void setTimestampField(int32_t t);
    bool hasExtendedTimestamp() const { return get24(0) == kExtendedMarker; }

    uint32_t headerLength() const { return get24(3); }
    void setHeaderLength(uint32_t n) { put24(3, n); }
    uint8_t headerType() const { return header[6]; }
    void setHeaderType(uint8_t t) { header[6] = t; }
    // The message stream id, little-endian on the wire.
    uint32_t headerStreamId() const;
    void setHeaderStreamId(uint32_t id);

    // Send side. The source is detached (set to null) by an owner that goes
    // away while the chunk stream may still hold the state: the state's lock
    // makes the detach wait for a fetch in progress.
    void setSource(ChunkSource fn, void* sourceUser);
    // Calls the source for the next message into `message`. The chunk
    // stream's lock is held.
    void fetchMessage();

    ChunkSource source = nullptr;
    void* user = nullptr;
    // The message channel whose messages the source hands out, for the
    // transports that send whole messages; null for the control channel.
    MessageChannel* owner = nullptr;
    int32_t argument = 0;
    uint32_t weight = 1;
    int32_t recentCount = 0;
    bool skip = false;
    bool closing = false;
    // Set once a chunk stream has the state in its channel list.
    bool registered = false;
    // The message being received or sent (owned).
    StreamMessage* message = nullptr;
    int32_t messageStreamId = 0;
    int32_t messageTimestamp = 0;
    int32_t done = 0;
    int32_t chunkStreamId = 0;
    int32_t lastTimestamp = 0;
    uint8_t header[kHeaderBytes] = {};
    uint8_t extendedTimestamp[4] = {};

private:
    uint32_t get24(int at) const { return bytes::loadBe24(header + at); }
    void put24(int at, uint32_t v) { bytes::storeBe24(header + at, v); }

    PlatformCriticalSection lock_;
};

} // namespace player
