// The transport object of one RTMP connection: its chunk reader and chunk
// stream, the routing of the messages the reader completes, the handling
// of the reader's events, the list of messages that wait for a stream to
// learn its id, and the wake event of the send thread. The sockets,
// tunnels and loops that move the bytes bind the reader's input and the
// chunk stream's output.
//
// Messages for a stream that never appears would wait here until the
// transport goes: the pending list is kept within MessageListBounds,
// dropping the oldest first, counted.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/WaitEvent.h"
#include "player/net/rtmp/MessageList.h"
#include "player/net/rtmp/RtmpChunkReader.h"
#include "player/net/rtmp/RtmpChunkStream.h"

namespace player {

class PeerFlowLink;
class PeerSessionLink;
class RtmpConnectionLink;
class RtmpStreamSink;
class StreamMessage;

class NetConnectionIO {
public:
    // The send buffer of a socket transport and of the HTTP tunnel.
    static constexpr int32_t kSocketSendCapacity = 4096;
    static constexpr int32_t kTunnelSendCapacity = 8192;

    explicit NetConnectionIO(RtmpConnectionLink* connection);
    ~NetConnectionIO();
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    RtmpChunkReader& reader() { return reader_; }
    RtmpChunkStream& chunkStream() { return chunkStream_; }
    RtmpConnectionLink* connection() const { return connection_; }

    // Mode 0: routes every message the reader completes from the bytes at
    // hand, then acknowledges when due. Mode 1: one message a peer session
    // delivered with its flow (protocol control goes to the reader).
    // Answers the messages routed.
    int32_t processReceived(int32_t mode, StreamMessage* message, PeerFlowLink* flow,
                            PeerSessionLink* session);
    // The reader's event function (user: the transport).
    static bool onChunkEvent(void* user, int32_t event, void* object, int32_t value);

    // The oldest pending message of the stream id, unlinked; null when none.
    StreamMessage* takePending(uint32_t streamId);
    uint32_t pendingCount();
    uint64_t droppedPending() const { return droppedPending_.load(std::memory_order_relaxed); }
    void setPendingBounds(const MessageListBounds& bounds);

    // Wakes the send thread and the peer network loop.
    void wake();
    WaitEvent& wakeEvent() { return wakeEvent_; }
    // Stops the transport for a reason (1: the chunk layer refused an
    // event or failed); the loops end on it.
    void stop(int32_t reason);
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }
    int32_t stopReason() const { return stopReason_.load(std::memory_order_relaxed); }
    PlatformCriticalSection& stateLock() { return stateLock_; }

private:
    bool handleChunkEvent(int32_t event, void* object, int32_t value);
    void handleUserControl(const StreamMessage* message);
    void route(StreamMessage* message, PeerFlowLink* flow, PeerSessionLink* session);
    void routeToStream(RtmpStreamSink* stream, StreamMessage* message, PeerSessionLink* session);
    void addPending(StreamMessage* message);

    RtmpConnectionLink* connection_;
    RtmpChunkReader reader_;
    RtmpChunkStream chunkStream_;
    PlatformCriticalSection stateLock_;
    MessageList pending_;
    MessageListBounds pendingBounds_;
    std::atomic<uint64_t> droppedPending_{0};
    WaitEvent wakeEvent_;
    std::atomic<bool> stopped_{false};
    std::atomic<int32_t> stopReason_{0};
};

} // namespace player
