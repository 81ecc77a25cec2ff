// The receive side of an RTMP connection: reads S0, S1 and S2, then cuts
// the incoming bytes into chunks and reassembles them into messages,
// handling the protocol control messages of chunk stream 2 itself and
// raising events for what the send side and the transport must act on. It
// reads through the input function it is given and knows nothing of
// sockets. Used by the transport's receive thread only; no lock.
//
// A peer can name any chunk stream id and announce messages of up to
// 10 MiB on each, so the states and the bytes held by partial messages are
// bounded (RtmpReaderLimits); past them the reader fails like on any other
// protocol error.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/RtmpChunkEvents.h"

namespace player {

class RtmpConnectionLink;
class StreamMessage;

struct RtmpReaderLimits {
    // Chunk stream states of one connection.
    uint32_t maxChunkStreams = 1024;
    // Payload bytes held by the partial messages of one connection.
    uint64_t maxPartialBytes = uint64_t(64) << 20;
};

class RtmpChunkReader {
public:
    static constexpr uint32_t kMaxMessageLength = 0xA00000;
    static constexpr uint32_t kInitialPayload = 65536;

    explicit RtmpChunkReader(RtmpConnectionLink* connection = nullptr);
    ~RtmpChunkReader();
    RtmpChunkReader(const RtmpChunkReader&) = delete;
    RtmpChunkReader& operator=(const RtmpChunkReader&) = delete;

    void setInput(ChunkInput fn, void* user) {
        input_ = fn;
        inputUser_ = user;
    }
    void setEventHandler(ChunkEventFn fn, void* user) {
        event_ = fn;
        eventUser_ = user;
    }
    void setLimits(const RtmpReaderLimits& limits) { limits_ = limits; }

    // The next completed message (the caller owns it), or null when the
    // available bytes complete none or the reader has failed. `more` ends as
    // the input's last report of whether unread input remains.
    StreamMessage* receive(bool* more);
    // Acts on one protocol control message and deletes it; also used for
    // control messages that arrive whole over a peer-to-peer session.
    void handleControlMessage(StreamMessage* message);
    // Raises an acknowledgement when more than windowAckSize >> shift bytes
    // arrived since the last one.
    void acknowledgeIfDue(int32_t shift);
    // Deletes every chunk stream state and its partial message.
    void reset();

    bool failed() const { return failed_; }
    // What made the reader fail, for the transport's log; null while sound.
    const char* failureReason() const { return failure_; }
    int32_t chunkSize() const { return chunkSize_; }
    uint32_t windowAckSize() const { return windowAckSize_; }
    uint32_t bytesReceived() const { return bytesReceived_; }
    uint32_t lastAck() const { return lastAck_; }
    bool ackEnabled() const { return ackEnabled_; }
    size_t chunkStreamCount() const { return streams_.size(); }
    uint64_t partialBytes() const { return partialBytes_; }
    // For restoring a long-running connection's counters (and tests of the
    // restart of the count).
    void setByteCounts(uint32_t received, uint32_t lastAck) {
        bytesReceived_ = received;
        lastAck_ = lastAck;
    }

private:
    // Reads toward the current item (`pos_`, `needed_`); true when complete.
    // At most `limit` bytes are asked for.
    bool readStep(uint8_t* destination, bool* more, int32_t limit = INT32_MAX);
    bool readHandshake(bool* more);
    ChunkStreamState* stateFor(int32_t id);
    bool startMessage(ChunkStreamState* s);
    void dropPartial(ChunkStreamState* s);
    void raise(int32_t event, void* object, int32_t value);
    void fail(const char* why) {
        failed_ = true;
        if (!failure_) failure_ = why;
    }

    std::unordered_map<int32_t, std::unique_ptr<ChunkStreamState>> streams_;
    ChunkStreamState* current_ = nullptr;
    ChunkInput input_ = nullptr;
    void* inputUser_ = nullptr;
    int32_t state_ = 1;
    uint8_t basicHeader_[3] = {};
    int32_t pos_ = 0;
    int32_t needed_ = 0;
    int32_t lastTaken_ = 0;
    int32_t chunkSize_ = 128;
    int8_t peerVersion_ = 0;
    int32_t handshakeTime_ = 0;
    int32_t handshakeLeft_ = 2 * kRtmpHandshakeBytes;
    std::unique_ptr<uint8_t[]> handshakeBuffer_;
    ChunkEventFn event_ = nullptr;
    void* eventUser_ = nullptr;
    uint32_t windowAckSize_ = 250000;
    uint32_t lastAck_ = 0;
    uint32_t bytesReceived_ = 0;
    bool ackEnabled_ = true;
    bool failed_ = false;
    const char* failure_ = nullptr;
    RtmpConnectionLink* connection_;
    RtmpReaderLimits limits_;
    uint64_t partialBytes_ = 0;
};

} // namespace player
