// A stream as its connection's message routing and channels see it: the
// received messages and user control events it takes, what the channels
// read of it, and the connection's main-thread steps. The stream owns it
// and lists it on its connection; the stream's channels name it as theirs.
#pragma once

#include <cstdint>

#include "player/net/rtmp/RtmpStreamSink.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamRtmpSink final : public RtmpStreamSink, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    // The stream of a sink a connection lists, or null for a sink that is
    // no stream's.
    static NetStreamCore* streamOf(RtmpStreamSink* sink);

    uint32_t streamId() override;
    bool isClosed() override;
    // A stream's outgoing messages are always sent.
    bool discardFlag() override { return false; }
    bool peerStreamFlag() override;
    MessageChannel* channel(int mediaKind) override;
    void countMessage(uint32_t length, uint8_t type) override;
    // The stream measures its peers' timing from its own clock.
    void notePeerTiming(uint8_t, int32_t) override {}
    // Received messages are never queued whole: each goes to its intake.
    bool queueMode() override { return false; }
    void pushToQueue(StreamMessage* message) override;
    void receiveAudio(StreamMessage* message) override;
    void receiveVideo(StreamMessage* message) override;
    void receiveData(StreamMessage* message) override;
    void onStreamBegin(bool begin) override;
    void markQueueEnded() override;
    void setRecorded(bool recorded) override;
    int32_t bufferValue() override;
    bool bufferFlag() override { return false; }
    void applyStoredBufferSetting() override;
    void onBufferEvent(int32_t type) override;
    // The server restarts the stream at a time (user control events 43 to
    // 45): 44 names the seek point, 43 and 44 end the wait for the restart.
    void onValueNotice(uint32_t timeMs, int32_t withEnd) override;
    void clearNoticeByte() override;
    void storeQueueValue(uint32_t timeMs) override;
    // The stream keeps no value slot of the queue.
    void setValueSlot(int32_t) override {}

    void handleCommandMessage(StreamMessage* message) override;
    void connectionGone() override;
    void connectionClosed() override;
    void tick() override;
    void setPlayerPaused(bool paused) override;
    ScriptObject* takePeerEndReport() override;
    void peerEndReported() override;
    ScriptObject* takePeerReadyReport() override;
    PeerStreamSettings* peerSettings() override;
};

} // namespace player
