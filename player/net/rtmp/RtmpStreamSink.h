// A media stream as the message routing of a connection sees it: what a
// received message or user control event reaches, and what a stream's
// message channels read of it. The stream cores of the stream engine
// implement it; tests implement it with recorders. Called on the
// connection's receive thread under the connection's stream-list lock, and
// from a channel's nextToSend on its send thread.
#pragma once

#include <cstdint>

namespace player {

class MessageChannel;
class PeerStreamSettings;
class ScriptObject;
class StreamMessage;

class RtmpStreamSink {
public:
    virtual ~RtmpStreamSink() = default;

    // ---- Required: every stream answers these
    // The stream's id (24 bits), 0 until the server gave one.
    virtual uint32_t streamId() = 0;
    virtual bool isClosed() = 0;
    // Outgoing messages are released instead of sent.
    virtual bool discardFlag() = 0;
    // The stream travels over a peer-to-peer session.
    virtual bool peerStreamFlag() = 0;
    // The stream's channel of a media kind (0 audio, 1 video, 2 data, 3).
    virtual MessageChannel* channel(int mediaKind) = 0;

    // Byte accounting per type of a message sent or received.
    virtual void countMessage(uint32_t length, uint8_t type) = 0;
    // The peer session's timing value for a message it delivered.
    virtual void notePeerTiming(uint8_t type, int32_t value) = 0;

    // The media queue's queue mode, and the push into it (takes the
    // message; drops duplicates).
    virtual bool queueMode() = 0;
    virtual void pushToQueue(StreamMessage* message) = 0;
    // Intakes by media kind; each takes the message.
    virtual void receiveAudio(StreamMessage* message) = 0;
    virtual void receiveVideo(StreamMessage* message) = 0;
    virtual void receiveData(StreamMessage* message) = 0;

    // User control events.
    virtual void onStreamBegin(bool begin) = 0;
    virtual void markQueueEnded() = 0;
    // The recorded flag, set under the media queue's lock.
    virtual void setRecorded(bool recorded) = 0;
    virtual int32_t bufferValue() = 0;
    virtual bool bufferFlag() = 0;
    // Calls the stream's buffer setter with its stored setting.
    virtual void applyStoredBufferSetting() = 0;
    virtual void onBufferEvent(int32_t type) = 0;
    virtual void onValueNotice(uint32_t value, int32_t flag) = 0;
    virtual void clearNoticeByte() = 0;
    // The value a kept connection stores on the media queue.
    virtual void storeQueueValue(uint32_t value) = 0;
    virtual void setValueSlot(int32_t value) = 0;

    // ---- Optional hooks, each with a default: what the connection's
    // main-thread steps hand the stream, and its side between peers
    // A command message taken from its data channel by the connection's
    // command step (takes the message).
    virtual void handleCommandMessage(StreamMessage* message);
    // The connection is going: the stream lets go of it (called once,
    // after the stream left the connection's list).
    virtual void connectionGone() {}
    // The script closed the connection; the stream stays on its list.
    virtual void connectionClosed() {}
    // The stream's step of the connection's per-tick pass.
    virtual void tick() {}
    // The player was paused (true) or resumed: the stream reads nothing of
    // the network meanwhile.
    virtual void setPlayerPaused(bool paused) { (void)paused; }
    // A stream between peers whose far end went away, once: its script
    // object, for the connection's "NetStream.Connect.Closed"; else null.
    virtual ScriptObject* takePeerEndReport() { return nullptr; }
    // That report went out (called while the stream is still on the
    // connection's list).
    virtual void peerEndReported() {}
    // A stream played from a peer whose flow to the peer opened, once: its
    // script object, for the connection's "NetStream.Connect.Success".
    virtual ScriptObject* takePeerReadyReport() { return nullptr; }
    // What the stream tells an "rtmfp:" connection about itself; null for
    // a stream sent with the defaults (nothing asked reliable, times from
    // the connection's start).
    virtual PeerStreamSettings* peerSettings() { return nullptr; }
};

} // namespace player
