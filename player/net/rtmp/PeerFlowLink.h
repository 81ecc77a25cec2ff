// The peer-to-peer side of a connection as its message channels and
// routing see it: a flow that carries one channel, and the session that
// carries the flows. The peer-to-peer layer implements both; tests
// implement them with recorders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class MessageChannel;
class NetConnectionIO;
class NetStreamStatusLink;
class RtmpStreamSink;
class StreamMessage;

// The multicast figures of a stream on a group, in the order script reads
// them (NetStreamMulticastInfo's): four rates in bytes a second, the bytes
// and fragments pushed to, requested by, pushed from and requested from
// peers, then the server's two rates, bytes and fragments, and the rate,
// bytes and fragments over IP multicast. Counts become the nearest double.
struct MulticastStatistics {
    static constexpr int kFields = 19;
    double values[kFields] = {};
};

// What a stream's peer-to-peer flows measured: the smoothed round trip of
// their session in milliseconds, and the share of the audio and of the
// video fragments that arrived (of those sent), for the kinds that came.
struct PeerFlowFigures {
    double roundTripMs = 0;
    bool hasAudio = false, hasVideo = false;
    double audioDelivery = 1, videoDelivery = 1;
};

class PeerFlowLink {
public:
    virtual ~PeerFlowLink() = default;
    // Messages may go out on the flow.
    virtual bool isReady() = 0;
    // The stream the flow carries, or null.
    virtual RtmpStreamSink* stream() = 0;
    // The figures of the stream's flows; false while none has measured any.
    virtual bool flowFigures(PeerFlowFigures* out) {
        (void)out;
        return false;
    }
};

class PeerSessionLink {
public:
    virtual ~PeerSessionLink() = default;
    // The timing value the session gives a message it delivers.
    virtual int32_t timingValue() = 0;
    virtual bool realTime() = 0;
    virtual void setRealTime(bool on) = 0;
    // The session takes the stream's data channel over (it makes the flow).
    virtual void takeOverStream(RtmpStreamSink* stream) = 0;
    virtual void wakeNetworkLoop() = 0;

    // ---- As the transport of an rtmfp connection
    // Starts connecting to host:port with the uri; false when refused.
    virtual bool connectTo(const char*, int32_t, const char*) { return false; }
    // Runs the session's network loop on the calling thread until the
    // session ends; -1 when it never connected.
    virtual int32_t runNetworkLoop(NetConnectionIO*) { return -1; }
    virtual bool isConnected() { return false; }
    virtual void close() {}
    // The local address changed under a connected session.
    virtual void onAddressChange() {}
    // A message the send loop moves, with the channel it came from (the
    // session owns it).
    virtual void sendMessage(StreamMessage* message, MessageChannel*);
    // The identity texts of the session (0 the near peer id, 1 the far
    // one, 2 and 3 the near and far nonces of the main flow), lower-case
    // hexadecimal; empty without a session.
    virtual std::string identityText(int) { return {}; }
    // The addresses the peer info command lists ("address:port", IPv6 in
    // brackets).
    virtual std::vector<std::string> peerInfoAddresses() { return {}; }

    // ---- Streams between peers
    // Peers' requests for streams published here (main thread): the next
    // one not taken yet, marked taken, with the asking peer's id; false
    // when none waits.
    virtual bool takePeerStreamRequest(uint32_t*, std::string*) { return false; }
    // Accepts a taken request on the stream (its id set: what the peer
    // sends reaches it, what it sends answers the peer), or refuses it
    // (null stream).
    virtual void answerPeerStream(uint32_t, RtmpStreamSink*) {}
    // The peer streams accepted and still open.
    virtual int32_t peerStreamCount() { return 0; }
    // The stream of the id is going: its flows close.
    virtual void closePeerStream(uint32_t) {}

    // ---- Streams on a group (their peer target is a group specifier)
    // Joins the group for the stream of this id (main thread; the link
    // hears the stream's reset); false when no group could be joined.
    virtual bool joinGroupStream(uint32_t, const std::string&, NetStreamStatusLink*) { return false; }
    // Plays the group's multicast stream of the name, or stops playing
    // (no name); false when refused.
    virtual bool playGroupStream(uint32_t, const char*) { return false; }
    // Publishes the stream's messages under the name, or stops (no name);
    // false when refused.
    virtual bool publishGroupStream(uint32_t, const char*) { return false; }
    // The stream leaves its group; nothing more reaches its link.
    virtual void leaveGroupStream(uint32_t) {}
    // The multicast settings of a stream on a group, by index: 0 the push
    // neighbour limit, 1 the window, 2 the relay margin, 3 the availability
    // update period, 4 the fetch period (1 to 4 in milliseconds), 5 whether
    // availability goes to every neighbour (1 or 0). 0 without a group.
    virtual double groupStreamSetting(uint32_t, int) { return 0; }
    virtual void setGroupStreamSetting(uint32_t, int, uint32_t) {}
    // The figures of the stream's current multicast stream (the one it
    // publishes, else the one it plays); false when it has none.
    virtual bool groupStreamStatistics(uint32_t, MulticastStatistics*) { return false; }
    // A counted session has an owner for the connection, one for a connect
    // under way and one for a running network loop; the last to let go
    // frees it. A session that counts nothing belongs to whoever made it.
    virtual void retain() {}
    virtual void release() {}
};

} // namespace player
