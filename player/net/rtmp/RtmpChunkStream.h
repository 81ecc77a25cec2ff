// The send side of an RTMP connection: writes C0, C1 and C2, then
// multiplexes the messages of its registered sources into chunks with
// compressed headers, sends the protocol control messages of chunk stream
// 2, and keeps the send-side bandwidth limit the peer's acknowledgements
// allow. It writes through the output function it is given and knows
// nothing of sockets. Also the handler of the reader's events for the send
// side (handleEvent).
//
// The channel list shares its states with their owners: a closed channel
// leaves the list at the next pick, and a state whose owner went first only
// loses its source (ChunkStreamState::setSource with null).
//
// A peer fills both control queues: each ping asks an answer, each
// acknowledgement window an Acknowledgement, each Set Peer Bandwidth that
// changes the bandwidth a Window Acknowledgement Size, and they leave only
// at the pace the bandwidth allows. So the queues are bounded
// (RtmpControlLimits); past a bound the message is refused and the
// transport stops, as on a protocol error.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/RtmpChunkEvents.h"

namespace player {

class RtmpConnectionLink;
class SecureRandom;
class StreamMessage;

struct RtmpControlLimits {
    // Protocol control messages (acknowledgements, window sizes, chunk
    // sizes, aborts) waiting to be sent.
    uint32_t maxControlMessages = 256;
    // User control messages (ping answers among them) waiting to be sent.
    uint32_t maxUserControlMessages = 256;
};

class RtmpChunkStream {
public:
    static constexpr int kRecentChunks = 100;
    static constexpr uint32_t kControlWeight = 1000;

    explicit RtmpChunkStream(RtmpConnectionLink* connection = nullptr);
    ~RtmpChunkStream();
    RtmpChunkStream(const RtmpChunkStream&) = delete;
    RtmpChunkStream& operator=(const RtmpChunkStream&) = delete;

    void setOutput(ChunkOutput fn, void* user);
    void setLimits(const RtmpControlLimits& limits);

    // Writes at most one chunk (or a step of the handshake) and answers the
    // message whose last chunk was just written (the caller deletes it), or
    // null. `wrote` is true when any write was attempted.
    StreamMessage* send(bool* wrote);
    // Registers a source; ids are given from 3 upwards (2 goes first).
    // False when every id is taken.
    bool addChannel(const std::shared_ptr<ChunkStreamState>& state, uint32_t weight, int32_t argument);
    // Marks the channel closing; it leaves at the next pick, with an Abort
    // Message when it still held a message.
    void closeChannel(ChunkStreamState* state);
    void queueControl(StreamMessage* message);
    // A User Control Message of the n bytes; false (nothing queued) when
    // the user control queue is full.
    bool queueUserControl(const uint8_t* bytes, int32_t n);
    // For transports that send whole messages: the next message of a pick
    // that fetched one, with the owner of its channel (left as set for the
    // control channel); null otherwise.
    StreamMessage* takeNextMessage(MessageChannel** owner);
    // Forgets the chunk in progress, empties both queues and the ring.
    void reset();
    // Acts on a reader event; false stops the transport (an event refused,
    // or a control queue past its bound).
    bool handleEvent(int32_t event, void* object, int32_t value);

    void onAcknowledgement(uint32_t sequence);
    // False when the Window Acknowledgement Size it asks would pass the
    // control queue's bound.
    bool onSetPeerBandwidth(uint32_t window, uint32_t limitType);
    void onS2(const uint8_t* s2);
    void makeC2(const uint8_t* s1, int32_t readMs);

    // The basic header of a chunk: one byte for ids up to 63, two up to
    // 319, three above. Answers the byte count.
    static int32_t encodeBasicHeader(int fmt, int32_t id, uint8_t* out);

    void setLimitEnabled(bool on);
    void setVersion(uint8_t v) { version_ = v; }

    // Read by tests and the transport's statistics.
    int32_t chunkSize();
    uint32_t bandwidth();
    uint32_t sendLimit();
    uint32_t bytesSent();
    bool ackPending();
    int32_t handshakeState();
    uint32_t peerWindowAckSize();
    uint32_t estimatedBandwidth();
    int32_t handshakeRoundTrip();
    // The chunk stream ids of the ring, oldest entry first.
    std::vector<int32_t> recentIds();
    std::vector<int32_t> channelIds();
    size_t queuedControlCount();

private:
    static StreamMessage* controlSource(void* user, int32_t argument, int32_t* streamId, int32_t* timestamp);
    int32_t clock();
    void sendHandshake(bool* wrote);
    void sendC2(bool* wrote);
    // Writes from bytes at pos_ toward needed_; true when the item is out.
    bool writeStep(const uint8_t* bytes, bool* wrote);
    ChunkStreamState* pickChannel(bool* fresh);
    void purgeClosedChannels();
    void clearRecent();
    void beginChunk(ChunkStreamState* c, bool fresh);
    void onOwnControlSent(StreamMessage* message);
    bool controlQueueFull() const { return controlQueue_.size() >= limits_.maxControlMessages; }

    PlatformCriticalSection lock_;
    std::vector<std::shared_ptr<ChunkStreamState>> channels_;
    ChunkStreamState* current_ = nullptr;
    ChunkOutput output_ = nullptr;
    void* outputUser_ = nullptr;
    int32_t recent_[kRecentChunks] = {};
    int32_t recentPos_ = 0;
    uint32_t totalWeight_ = kControlWeight;
    int32_t sendState_ = 2;
    uint8_t basicHeader_[3] = {};
    int32_t basicHeaderBytes_ = 0;
    int32_t messageHeaderBytes_ = 0;
    int32_t pos_ = 0;
    int32_t needed_ = 0;
    int32_t chunkSize_ = 128;
    // The Set Chunk Size value queued and not yet written (0: none).
    int32_t chunkSizeQueued_ = 0;
    std::deque<StreamMessage*> controlQueue_;
    std::deque<StreamMessage*> userControlQueue_;
    bool handshakeWritten_ = false;
    int32_t baseTime_;
    bool limitEnabled_ = true;
    uint32_t bandwidth_ = 250000;
    uint32_t peerAck_ = 0;
    uint32_t bytesSent_ = 0;
    bool ackPending_ = false;
    uint32_t sentAtLastAck_ = 0;
    uint32_t sendLimit_ = 250000;
    int32_t lastAckTime_;
    int32_t handshakeState_ = 1;
    std::unique_ptr<uint8_t[]> c2_;
    int32_t c2Left_ = kRtmpHandshakeBytes;
    uint8_t version_ = 3;
    uint32_t estimatedBandwidth_ = 0;
    int32_t handshakeRoundTrip_ = 0;
    uint32_t lastPeerBandwidth_ = 0;
    bool lastLimitHard_ = true;
    uint32_t peerWindowAckSize_ = 0;
    RtmpConnectionLink* connection_;
    std::shared_ptr<ChunkStreamState> control_;
    RtmpControlLimits limits_;
};

} // namespace player
