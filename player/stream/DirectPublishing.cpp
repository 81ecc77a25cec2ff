// Publishing straight to peers: a direct publisher stands in for a server.
// It matches the subscriber streams of its connection (one per remote peer)
// to the name it publishes, asks its client's "onPeerConnect" about each,
// answers a subscriber's "play", "pause", "pauseRaw", "receiveAudio",
// "receiveVideo" and "closeStream", sends what a server would send and
// fans its media out to the attached subscribers.
#include <algorithm>
#include <string>
#include <vector>

#include "player/core/PlayerLegacy.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/net/peer/PeerStreamRecord.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/StreamMessageTests.h"

namespace player {

namespace {

// The name as status texts show it: without its "/", "NULL" for none.
std::string shownName(const std::string& name) {
    if (name.empty()) return "NULL";
    return name[0] == '/' ? name.substr(1) : name;
}

std::string slashedName(const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : "/" + name;
}

bool integerAtom(ScriptAtom value, double wanted) {
    return (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber) &&
           value.toNumberFast() == wanted;
}

} // namespace

std::vector<NetStreamCore*> NetStreamCore::connectionStreams() {
    std::vector<NetStreamCore*> out;
    if (!connection_) return out;
    for (RtmpStreamSink* sink : connection_->streamList())
        if (NetStreamCore* core = NetStreamRtmpSink::streamOf(sink)) out.push_back(core);
    return out;
}

double NetStreamCore::streamClockSeconds() {
    return clock_.now(playerClockMs()) / 1000.0;
}

bool NetStreamCore::hasSubscriber(NetStreamCore* subscriber) {
    CriticalSectionGuard guard(peerLock_);
    return std::find(subscribers_.begin(), subscribers_.end(), subscriber) != subscribers_.end();
}

void NetStreamCore::attachSubscriber(NetStreamCore* subscriber) {
    {
        CriticalSectionGuard guard(peerLock_);
        if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
            subscribers_.push_back(subscriber);
        subscriber->attachedTo_ = this;
    }
    if (connection_) connection_->setUnattachedPeerStream(&subscriber->rtmpSink_, false);
    propagateReliability(7);
    // The subscriber tells its peer what the publisher grants.
    subscriber->publishAudioSampleAccess_ = publishAudioSampleAccess_;
    subscriber->publishVideoSampleAccess_ = publishVideoSampleAccess_;
}

bool NetStreamCore::detachSubscriber(NetStreamCore* subscriber) {
    {
        CriticalSectionGuard guard(peerLock_);
        auto at = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
        if (at == subscribers_.end()) return false;
        subscribers_.erase(at);
        if (subscriber->attachedTo_ == this) subscriber->attachedTo_ = nullptr;
    }
    subscriber->becomeUnattached();
    return true;
}

void NetStreamCore::detachAllSubscribers() {
    std::vector<NetStreamCore*> former;
    {
        CriticalSectionGuard guard(peerLock_);
        for (NetStreamCore* w : subscribers_)
            if (w->attachedTo_ == this) w->attachedTo_ = nullptr;
        former.swap(subscribers_);
    }
    for (NetStreamCore* w : former) w->becomeUnattached();
}

void NetStreamCore::becomeUnattached() {
    // A stream whose peer went away is attached to nothing again.
    if (!madeForPeer_ || !connection_) return;
    std::shared_ptr<PeerStreamRecord> record = peerRecord();
    connection_->setUnattachedPeerStream(&rtmpSink_, !(record && record->peerClosed()));
}

std::vector<NetStreamCore*> NetStreamCore::subscriberList() {
    CriticalSectionGuard guard(peerLock_);
    return subscribers_;
}

int32_t NetStreamCore::peerStreamCount() {
    if (!directPublisher_) return 0;
    CriticalSectionGuard guard(peerLock_);
    return int32_t(subscribers_.size());
}

bool NetStreamCore::askPeerConnect(NetStreamCore* subscriber) {
    if (!subscriber->legacyObject_) return true;
    RCScriptAtom result(ScriptAtom::undefined());
    const ScriptAtom argument = ScriptAtom::fromObjectPointer(subscriber->legacyObject_);
    if (!callClientMethod("onPeerConnect", &argument, 1, &result)) return true;
    const ScriptAtom answer = result.get().unboxed();
    return answer.kind() != ScriptAtom::kBoolean || answer.booleanValue();
}

void NetStreamCore::propagateReliability(int mask) {
    CriticalSectionGuard guard(peerLock_);
    for (NetStreamCore* w : subscribers_) {
        if ((mask & 1) && !(w->reliabilitySetByScript_ & 1)) w->audioReliable_ = audioReliable_;
        if ((mask & 2) && !(w->reliabilitySetByScript_ & 2)) w->videoReliable_ = videoReliable_;
        if ((mask & 4) && !(w->reliabilitySetByScript_ & 4)) w->dataReliable_ = dataReliable_;
    }
}

void NetStreamCore::sendSampleAccess() {
    if (!player_ || !connection_) return;
    CorePlayer& player = *player_;
    Qmf0Stream writer(&legacyOf(player), 0);
    const uint8_t type = beginDataBody(writer, objectEncoding() >= 3);
    netsupport::writeValue(writer, netsupport::text(player, "|RtmpSampleAccess"));
    netsupport::writeValue(writer, ScriptAtom::fromBool(publishAudioSampleAccess_));
    netsupport::writeValue(writer, ScriptAtom::fromBool(publishVideoSampleAccess_));
    writer.clearReferences();
    if (writer.overflow()) return;
    routeMessage(
        channels_[2].makeMessage(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs())), 2,
        false);
}

void NetStreamCore::sendStreamBegin() {
    sendSampleAccess();
    const uint8_t begin[6] = {0,
                              0,
                              uint8_t(streamId_ >> 24),
                              uint8_t(streamId_ >> 16),
                              uint8_t(streamId_ >> 8),
                              uint8_t(streamId_)};
    routeMessage(channels_[2].makeMessage(4, begin, 6, uint32_t(playerClockMs())), 2, false);
}

// ---- Publishing a name

int32_t NetStreamCore::publishDirect(NativeCallInfo& call) {
    if (mode_ != kPublishing) {
        unpublishDirect();
        return 1;
    }
    const ScriptAtom name = call.arg(3);
    if (!name.isStringLike() || !player_) return 1;
    const std::string text = legacyOf(*player_).atomToText(name);
    if (text.empty()) {
        postStatus("NetStream.Publish.BadName", "error", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        return 1;
    }
    const std::string published = slashedName(text);
    // The name is taken over from another direct publisher of the connection.
    for (NetStreamCore* other : connectionStreams()) {
        if (other == this || !other->directPublisher_ || other->publishedName_ != published) continue;
        const std::string gone = shownName(published) + " is now unpublished.";
        other->postStatus("NetStream.Unpublish.Success", "status", gone.c_str(), nullptr, nullptr, nullptr,
                          nullptr, false);
        other->close(false);
    }
    const std::string old = publishedName_;
    const std::string oldGone = shownName(old) + " is now unpublished.";
    if (!old.empty() && old != published)
        postStatus("NetStream.Unpublish.Success", "status", oldGone.c_str(), nullptr, nullptr, nullptr,
                   nullptr, false);
    publishedName_ = published;
    const std::string description = shownName(published) + " is now published.";
    std::vector<NetStreamCore*> former;
    {
        CriticalSectionGuard guard(peerLock_);
        former = subscribers_;
    }
    for (NetStreamCore* w : former) {
        w->emitStreamStatus("status", "NetStream.Play.UnpublishNotify", oldGone.c_str());
        detachSubscriber(w);
    }
    bool attached = false;
    for (NetStreamCore* w : connectionStreams()) {
        if (w == this || w->playedName_ != published) continue;
        if (askPeerConnect(w)) {
            w->publishTimeBase_ += streamClockSeconds() - w->peerStartOffset_;
            if (w->attachedTo_ && w->attachedTo_ != this) w->attachedTo_->detachSubscriber(w);
            attachSubscriber(w);
            w->sendStreamBegin();
            w->emitStreamStatus("status", "NetStream.Play.PublishNotify", description.c_str());
            attached = true;
        } else {
            w->emitStreamStatus("error", "NetStream.Play.Failed", nullptr);
        }
    }
    if (attached) emitStreamStatus("status", "NetStream.Play.PublishNotify", description.c_str());
    postStatus("NetStream.Publish.Start", "status", description.c_str(), nullptr, nullptr, nullptr, nullptr,
               false);
    return 1;
}

void NetStreamCore::unpublishDirect() {
    const std::string description = shownName(publishedName_) + " is now unpublished.";
    bool any = false;
    if (!publishedName_.empty()) {
        for (NetStreamCore* w : connectionStreams()) {
            if (w == this || w->playedName_ != publishedName_) continue;
            detachSubscriber(w);
            w->emitStreamStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
            any = true;
        }
    }
    if (any) emitStreamStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
    publishedName_.clear();
    postStatus("NetStream.Unpublish.Success", "status", description.c_str(), nullptr, nullptr, nullptr,
               nullptr, false);
}

// ---- A subscriber's commands

void NetStreamCore::detachPeerStream() {
    for (NetStreamCore* p : connectionStreams()) {
        if (!p->directPublisher_ || !p->detachSubscriber(this)) continue;
        playedName_.clear();
        peerStartOffset_ = p->streamClockSeconds();
        return;
    }
}

void NetStreamCore::peerPlay(const ScriptAtom* arguments, int32_t count) {
    // A direct publisher serves live streams only: start -2 or -1, length -1.
    const bool startOk = count < 2 || integerAtom(arguments[1], -2) || integerAtom(arguments[1], -1);
    const bool lengthOk = count < 3 || integerAtom(arguments[2], -1);
    if (count < 1 || count > 4 || !startOk || !lengthOk) {
        emitStreamStatus("error", "NetConnection.Call.BadValue", nullptr);
        return;
    }
    const ScriptAtom name = arguments[0].unboxed();
    const bool stop = (name.kind() == ScriptAtom::kBoolean && !name.booleanValue()) ||
                      (name.isStringLike() && legacyOf(*player_).atomToText(name).empty());
    if (stop) {
        peerStop();
        return;
    }
    if (!name.isStringLike()) return;
    const std::string wanted = slashedName(legacyOf(*player_).atomToText(name));
    playedName_ = wanted;
    const std::string shown = shownName(wanted);
    for (NetStreamCore* p : connectionStreams()) {
        if (p == this || !p->directPublisher_) continue;
        publishTimeBase_ = peerStartOffset_ = p->streamClockSeconds();
        if (p->publishedName_ != wanted) continue;
        if (!p->askPeerConnect(this)) {
            emitStreamStatus("error", "NetStream.Play.Failed", nullptr);
            continue;
        }
        if (attachedTo_) attachedTo_->detachSubscriber(this);
        p->attachSubscriber(this);
        sendStreamBegin();
        const std::string reset = "Playing and resetting " + shown;
        emitStreamStatus("status", "NetStream.Play.Reset", reset.c_str());
        p->postStatus("NetStream.Play.Reset", "status", reset.c_str(), nullptr, nullptr, nullptr, nullptr,
                      false);
        const std::string started = "Started playing " + shown;
        emitStreamStatus("status", "NetStream.Play.Start", started.c_str());
        p->postStatus("NetStream.Play.Start", "status", started.c_str(), nullptr, nullptr, nullptr, nullptr,
                      false);
        return;
    }
}

void NetStreamCore::peerStop() {
    for (NetStreamCore* p : connectionStreams()) {
        if (!p->directPublisher_ || !p->hasSubscriber(this)) continue;
        const std::string description = "Stopped playing " + shownName(p->publishedName_);
        playedName_.clear();
        p->detachSubscriber(this);
        propagateReliability(7);
        postStatus("NetStream.Play.Stop", "status", description.c_str(), nullptr, nullptr, nullptr, nullptr,
                   false);
        p->postStatus("NetStream.Play.Stop", "status", description.c_str(), nullptr, nullptr, nullptr,
                      nullptr, false);
        return;
    }
}

bool NetStreamCore::handlePeerCommand(const std::string& name, const ScriptAtom* arguments, int32_t count) {
    if (!peerStreamFlag() || !player_) return false;
    const ScriptAtom first = count > 0 ? arguments[0].unboxed() : ScriptAtom::undefined();
    if (name == "play") {
        peerPlay(arguments, count);
    } else if (name == "pause" || name == "pauseRaw") {
        if (first.kind() == ScriptAtom::kBoolean)
            pausedByPeer_ = first.booleanValue();
        else if (first.kind() == ScriptAtom::kUndefined)
            pausedByPeer_ = !pausedByPeer_;
        const std::string shown = shownName(playedName_);
        if (pausedByPeer_) {
            emitStreamStatus("status", "NetStream.Pause.Notify", ("Pausing " + shown).c_str());
        } else {
            emitStreamStatus("status", "NetStream.Unpause.Notify", ("Unpausing " + shown).c_str());
            emitStreamStatus("status", "NetStream.Play.Start", ("Started playing " + shown).c_str());
        }
    } else if (name == "receiveAudio") {
        if (first.kind() != ScriptAtom::kBoolean) return true;
        const bool was = peerReceiveAudio_;
        peerReceiveAudio_ = first.booleanValue();
        if (was && !peerReceiveAudio_ && connection_ && !connection_->nullConnection()) {
            // The peer's sound ends cleanly.
            auto* empty = new StreamMessage(0);
            empty->setType(8);
            empty->setPayloadLength(0);
            empty->setTimestamp(uint32_t(playerClockMs()));
            empty->setStreamId(streamId_);
            routeMessage(empty, 0, true);
        }
    } else if (name == "receiveVideo") {
        if (first.kind() == ScriptAtom::kBoolean) peerReceiveVideo_ = first.booleanValue();
    } else if (name == "closeStream") {
        detachPeerStream();
    } else {
        return false;
    }
    return true;
}

// ---- The fan-out

void NetStreamCore::fanOut(const StreamMessage* message, int kind) {
    CriticalSectionGuard guard(peerLock_);
    for (NetStreamCore* w : subscribers_) {
        if (w->pausedByPeer_) continue;
        if (kind == 0 && !w->peerReceiveAudio_) continue;
        if (kind == 1) {
            if (!w->peerReceiveVideo_) continue;
            if (PeerFlowLink* flow = w->channels_[1].flow()) {
                if (!flow->isReady()) {
                    // Congested: no video until a key frame finds room.
                    w->waitingForKeyFrame_ = true;
                    continue;
                }
                if (w->waitingForKeyFrame_) {
                    if (!(message->payloadLength() && (message->payload()[0] >> 4) == 1)) continue;
                    w->waitingForKeyFrame_ = false;
                }
            }
        }
        // Each copy travels on the subscriber's own stream.
        if (StreamMessage* copy = message->clone()) {
            copy->setStreamId(w->streamId_);
            w->routeMessage(copy, kind, true);
        }
    }
}

} // namespace player
