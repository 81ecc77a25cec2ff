// The native side of a legacy XML socket: a player socket that assembles the
// NUL-terminated messages of its peer from the bytes it receives, decodes
// them (byte-order marks, the native code page) and hands each to the
// legacy object it serves.
#pragma once

#include <cstdint>
#include <cstring>

#include "player/foundation/PlayerSocket.h"
#include "player/foundation/SocketAddress.h"
#include "player/foundation/VantelString.h"

namespace player {

class XmlSocketPeer;

// One NUL-ended message's text as new UTF-8 (the caller frees it with
// HXgc::systemFree): after FE FF the whole UTF-16 big-endian units, after
// FF FE little-endian (an odd last byte is dropped), else with useCodePage
// the native code page; null when the bytes are to be taken as they are.
char* decodeSocketMessage(const uint8_t* bytes, int length, bool useCodePage);

// What the peer needs of the legacy XML socket object.
class XmlSocketTarget {
public:
    virtual ~XmlSocketTarget() = default;
    // Records the peer as the object's native data (null detaches).
    virtual void setNativePeer(XmlSocketPeer* peer) = 0;
    // One complete message as UTF-8 (or native text below content version 6).
    virtual void deliverMessage(const char* text, int length) = 0;
    // A message outgrew the peer's limit: its bytes are dropped and the
    // connection closed.
    virtual void messageTooLong() {}
};

class XmlSocketPeer : public PlayerSocket {
public:
    static constexpr int kSettingsBytes = 136;

    XmlSocketPeer(ASyncManager& manager, ASyncPlayer* player, PlayerSocketHost* host, XmlSocketTarget* target,
                  int32_t number, const void* settings);
    ~XmlSocketPeer() override;

    // The release hook: the legacy object is going away.
    void onTargetReleased();
    // Forgets the object and cancels outstanding completions.
    void detach();

    void onData(int errorFlag, const char* data, int length) override;

    XmlSocketTarget* target() const { return target_; }
    // For a target made after the peer (it is not told setNativePeer).
    void setTarget(XmlSocketTarget* target) { target_ = target; }
    // The most bytes one message may hold (0: no limit).
    void setMessageLimit(size_t bytes) { messageLimit_ = bytes; }
    const VantelString& pendingMessage() const { return message_; }
    int32_t number() const { return number_; }
    SocketAddress peerAddress;

private:
    void deliver();

    XmlSocketTarget* target_;
    VantelString message_;
    size_t messageLimit_ = 0;
    int32_t number_;
    unsigned char settings_[kSettingsBytes] = {};
};

} // namespace player
