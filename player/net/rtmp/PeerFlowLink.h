// The peer-to-peer side of a connection as its message channels and
// routing see it: a flow that carries one channel, and the session that
// carries the flows. The peer-to-peer layer implements both; tests
// implement them with recorders.
#pragma once

#include <cstdint>

namespace player {

class RtmpStreamSink;

class PeerFlowLink {
public:
    virtual ~PeerFlowLink() = default;
    // Messages may go out on the flow.
    virtual bool isReady() = 0;
    // The stream the flow carries, or null.
    virtual RtmpStreamSink* stream() = 0;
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
};

} // namespace player
