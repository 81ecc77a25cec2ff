// The pair of message queues through which one party of a connection
// talks RTMP: the connection itself (stream 0) or one media kind of a
// stream. Outgoing messages wait until the chunk stream pulls them through
// the channel's chunk record (nextToSend is its source); received messages
// wait in the incoming list until the owner takes them. Any thread may
// queue; the send thread pulls; the receive thread delivers. The channel's
// lock guards both lists.
//
// The incoming list is filled by the peer: besides the owner's limit it is
// kept within MessageListBounds, dropping the oldest first, counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/MessageList.h"

namespace player {

class PeerFlowLink;
class RtmpConnectionLink;
class RtmpStreamSink;
class StreamMessage;

class MessageChannel {
public:
    MessageChannel();
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // Set by the owner.
    void setOwner(RtmpConnectionLink* owner) { owner_ = owner; }
    void setStream(RtmpStreamSink* stream, int mediaKind) {
        stream_ = stream;
        mediaKind_ = mediaKind;
    }
    void setFlow(PeerFlowLink* flow);
    void setLimit(int32_t limit, int32_t dropCount);
    void setIncomingBounds(const MessageListBounds& bounds);
    RtmpConnectionLink* owner() const { return owner_; }
    RtmpStreamSink* stream() const { return stream_; }
    PeerFlowLink* flow();

    // The record the chunk stream pulls through; a fresh one replaces it
    // when the stream reopens (the old one yields nothing more).
    const std::shared_ptr<ChunkStreamState>& chunkRecord() const { return record_; }
    void renewChunkRecord();

    // makeMessage, then queue.
    void send(uint8_t type, const uint8_t* payload, uint32_t length, uint32_t timestamp);
    // A new message of the channel's stream id with a copy of the payload;
    // null when it cannot be made.
    StreamMessage* makeMessage(uint8_t type, const uint8_t* payload, uint32_t length, uint32_t timestamp);
    // Queues the message to go out (media on stream 0 and types 40 and 41
    // are released), and wakes the send thread and the peer loop.
    void queue(StreamMessage* message);
    // The source of the chunk record.
    static StreamMessage* nextToSend(void* user, int32_t argument, int32_t* streamId, int32_t* timestamp);
    void clearOutgoing();
    // A received message for the owner.
    void deliver(StreamMessage* message);
    // The first incoming message of the type (-1: any; 18, 19 and 20 also
    // take 15, 16 and 17), unlinked; null when none.
    StreamMessage* takeIncoming(int32_t type);
    // The stream learnt its id: outgoing messages are restamped, and the
    // transport's pending messages of that id come in.
    void adoptStreamId();

    uint32_t outgoingCount();
    uint32_t incomingCount();
    // Incoming messages dropped by the limit or the bounds.
    uint64_t droppedIncoming() const { return droppedIncoming_.load(std::memory_order_relaxed); }

private:
    StreamMessage* takeNext(int32_t* streamId, int32_t* timestamp);
    void wakeTransport();

    std::shared_ptr<ChunkStreamState> record_;
    RtmpConnectionLink* owner_ = nullptr;
    RtmpStreamSink* stream_ = nullptr;
    int mediaKind_ = 2;
    PeerFlowLink* flow_ = nullptr;
    MessageList outgoing_;
    MessageList incoming_;
    std::atomic<bool> hasIncoming_{false};
    PlatformCriticalSection lock_;
    int32_t limit_ = -1;
    int32_t dropCount_ = 1;
    MessageListBounds incomingBounds_;
    std::atomic<uint64_t> droppedIncoming_{0};
};

} // namespace player
