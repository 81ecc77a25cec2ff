// Publishing straight to peers: a direct publisher stands in for a server.
// It matches the subscriber streams of its connection (one per remote peer)
// to the name it publishes, asks its client's "onPeerConnect" about each,
// answers a subscriber's "play", "pause", "pauseRaw", "receiveAudio",
// "receiveVideo" and "closeStream", sends what a server would send and
// fans its media out to the attached subscribers. Every stream owns one: a
// publisher's holds its subscribers, a subscriber's its publisher and what
// its peer asked of it.
//
// The peer lock lives here. It guards the subscriber list and the
// subscribers' link to their publisher, and the stream's record of its flow
// between peers (NetStreamCore::peerRecord), which the connection's threads
// hand over. Nothing else is locked while it is taken, except in the
// fan-out: a publisher's lock is held while its copies are routed onto each
// subscriber's stream (their channel and buffer locks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/legacy/ScriptAtom.h"
#include "player/stream/NetStreamNatives.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class StreamMessage;

class NetStreamDirectPublishing final : public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;

    // A direct publisher's publish (of a name, or false to stop).
    int32_t publish(NativeCallInfo& call);
    void unpublish();
    // The publisher's client decides whether the subscriber may play (no
    // such method, or an answer that is not false, allows).
    bool askPeerConnect(NetStreamCore* subscriber);
    // Reliability bits (1 audio, 2 video, 4 data) of the publisher to its
    // subscribers, except those they set themselves.
    void propagateReliability(int mask);
    void sendStreamBegin();
    void sendSampleAccess();
    // What a stream between peers grants its subscribers: sent in the
    // "|RtmpSampleAccess" each subscriber gets as it attaches.
    bool publishAudioSampleAccess() const { return publishAudioSampleAccess_; }
    bool publishVideoSampleAccess() const { return publishVideoSampleAccess_; }
    void setPublishAudioSampleAccess(bool on) { publishAudioSampleAccess_ = on; }
    void setPublishVideoSampleAccess(bool on) { publishVideoSampleAccess_ = on; }
    // The subscriber leaves its publisher ("closeStream").
    void leavePublisher();
    // A direct publisher's attached subscribers.
    int32_t subscriberCount();
    std::vector<NetStreamCore*> subscriberList();
    // The commands a peer sends its subscriber stream; false for others.
    bool handlePeerCommand(const std::string& name, const ScriptAtom* arguments, int32_t count);
    // Copies of a direct publisher's message to its subscribers.
    void fanOut(const StreamMessage* message, int kind);
    // A closed publisher's subscribers are unattached again.
    void detachAllSubscribers();
    // The stream goes: no publisher keeps it, no subscriber keeps it as
    // its publisher.
    void streamGone();
    const std::string& playedName() const { return playedName_; }
    bool pausedByPeer() const { return pausedByPeer_; }
    bool waitingForKeyFrame() const { return waitingForKeyFrame_; }
    PlatformCriticalSection& peerLock() { return peerLock_; }

private:
    std::vector<NetStreamCore*> connectionStreams();
    double streamClockSeconds();
    bool hasSubscriber(NetStreamCore* subscriber);
    // A stream made for a peer that left its publisher joins the
    // connection's unattached ones (unless its peer is gone).
    void becomeUnattached();
    void attachSubscriber(NetStreamCore* subscriber);
    bool detachSubscriber(NetStreamCore* subscriber);
    void peerPlay(const ScriptAtom* arguments, int32_t count);
    void peerStop();

    PlatformCriticalSection peerLock_;
    // A direct publisher's attached subscriber streams (under the peer
    // lock); a subscriber's publisher.
    std::vector<NetStreamCore*> subscribers_;
    NetStreamCore* attachedTo_ = nullptr;
    std::string playedName_;
    double peerStartOffset_ = 0;
    bool publishAudioSampleAccess_ = false;
    bool publishVideoSampleAccess_ = false;
    bool peerReceiveAudio_ = true;
    bool peerReceiveVideo_ = true;
    bool pausedByPeer_ = false;
    bool waitingForKeyFrame_ = false;
};

} // namespace player
