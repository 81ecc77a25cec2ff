// The base of the player's outgoing byte channels (sockets, pipes, the
// telemetry transport): bytes written while the channel is not connected
// wait in its queue; a flush pushes as much as the transport takes.
#pragma once

#include <cstdint>

#include "player/foundation/NetworkASync.h"
#include "player/media/ChunkedByteQueue.h"

namespace player {

class QueuedSendChannel : public NetworkASync {
public:
    enum State : int { kClosed = 0, kConnected = 3 };

    QueuedSendChannel(ASyncManager& manager, ASyncPlayer* player, int initialState = kClosed);
    ~QueuedSendChannel() override = default;

    // Queued unless the channel is closed, when they are dropped.
    void write(const void* bytes, int n);
    void writeByte(uint8_t byte);
    void writeText(const char* text);

    // Sends what the transport takes, while connected.
    virtual void flush();
    // 0 closed, 1 and 2 the subclass's intermediate states, 3 connected.
    virtual void setState(int state, bool quiet);

    int state() const { return state_; }
    int bytesSent() const { return bytesSent_; }
    ChunkedByteQueue& sendQueue() { return sendQueue_; }

protected:
    virtual void connectResult(bool failed) { (void)failed; }
    virtual void closed() {}
    virtual void sendProgress(int pending, int bytesSent) {
        (void)pending;
        (void)bytesSent;
    }
    // Bytes the transport took (0 or less: none).
    virtual int sendRaw(const void* bytes, int n) = 0;
    virtual void closeTransport() {}

private:
    int state_;
    int bytesSent_ = 0;
    ChunkedByteQueue sendQueue_;
};

} // namespace player
