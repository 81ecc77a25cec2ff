// What the RTMP layer of one connection needs of the connection that owns
// it: the player clock, the pending connect command, the streams (under
// the stream-list lock), the connection's own message channel, its
// current transport and its peer session. The connection core implements
// it; tests implement it with recorders.
#pragma once

#include <cstdint>

#include "player/foundation/PlayerClock.h"

namespace player {

class MessageChannel;
class NetConnectionIO;
class PeerSessionLink;
class PlatformCriticalSection;
class RtmpStreamSink;
class StreamMessage;

class RtmpConnectionLink {
public:
    virtual ~RtmpConnectionLink() = default;
    // The player clock of the connection's player, in milliseconds.
    virtual int32_t playerClockMs() { return getTimerMs(); }

    // The connect command to send before anything else (the caller owns
    // it); the connection then holds the taken mark. Null otherwise, with
    // `held` true while the mark is held: nothing else may go out until
    // the server's answer clears it.
    virtual StreamMessage* takePendingConnect(bool* held) {
        *held = false;
        return nullptr;
    }
    // Streams stay with the connection after its transport stops.
    virtual bool isKeptForStreams() { return false; }

    // The lock of the stream list; held around findStream and while a
    // stream found is fed.
    virtual PlatformCriticalSection* streamListLock() { return nullptr; }
    // The first stream with the id (an open one only when openOnly).
    virtual RtmpStreamSink* findStream(uint32_t, bool) { return nullptr; }
    // The channel of stream 0.
    virtual MessageChannel* commandChannel() { return nullptr; }
    // The transport of the connection, null between transports.
    virtual NetConnectionIO* transport() { return nullptr; }
    virtual PeerSessionLink* peerSession() { return nullptr; }
};

// The clock of a link, or the process's player clock without one.
inline int32_t rtmpClockMs(RtmpConnectionLink* link) {
    return link ? link->playerClockMs() : getTimerMs();
}

} // namespace player
