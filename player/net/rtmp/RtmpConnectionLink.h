// What the RTMP layer of one connection needs of the connection that owns
// it: the player clock, the pending connect command, the streams (under
// the stream-list lock), the connection's own message channel, its
// current transport and its peer session; and for the transports, the
// statuses they report, the proxy type, the player's threads, proxy
// settings and network detector. The connection core implements it; tests
// implement it with recorders.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/PlayerClock.h"

namespace player {

class CorePlayer;
class MessageChannel;
class NetConnectionIO;
class NetworkDetector;
class ProxyServer;
class ThreadList;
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

    // ---- What the transports use
    // The player of the connection, or null (tests). The defaults below
    // answer through it.
    virtual CorePlayer* player() { return nullptr; }
    // Hands the connect command over to be sent first (the connection
    // takes it, sets the taken mark when the send side takes it, and wakes
    // the send thread); null withdraws one.
    virtual void setPendingConnect(StreamMessage* message);
    // A status code the main thread reports for the transport
    // ("NetConnection.Connect.ProxyAuthFailed", a certificate status).
    virtual void addTransportStatus(const char*) {}
    // A status the connection posts at once (main thread).
    virtual void postStatus(const char*, const char*) {}
    // The proxy type stored on the connection (0 none, 1 "HTTP", 2
    // "CONNECT", 3 "best", 4 "CONNECTOnly").
    virtual int32_t proxyType() { return proxyType_; }
    virtual void setProxyType(int32_t type) { proxyType_ = type; }
    // The peer-to-peer session, made when missing (under the transport's
    // state lock); null when the connection cannot have one.
    virtual PeerSessionLink* ensurePeerSession() { return nullptr; }
    // The receive thread has been asked to suspend (resumed false) or has
    // been resumed (true): the connection enters the player and tells
    // every stream. False ends the receive thread (the player closes).
    virtual bool notifyStreamsSuspended(bool resumed);

    virtual ThreadList* threadList();
    // The system's proxy as the platform read it (through the player's
    // globals); null without a player or where the platform has none.
    virtual ProxyServer* proxyServer();
    // The player's detector (made on first use), null without a player.
    virtual NetworkDetector* networkDetector();
    // Whether the administrator lets connections ask the local network for
    // a streaming proxy (the player's settings; off without them).
    virtual bool proxyDiscoveryEnabled();
    // The root content file's version (the CONNECT request line follows it).
    virtual int32_t rootContentVersion();
    // The player's version text (the legacy version variable), which the
    // peer-to-peer transport sends.
    virtual std::string playerVersionText() { return {}; }

private:
    int32_t proxyType_ = 0;
};

// The clock of a link, or the process's player clock without one.
inline int32_t rtmpClockMs(RtmpConnectionLink* link) {
    return link ? link->playerClockMs() : getTimerMs();
}

} // namespace player
