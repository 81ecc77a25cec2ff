#include "player/stream/NetStreamDirectPublishing.h"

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

std::vector<NetStreamCore*> NetStreamDirectPublishing::connectionStreams() {
    std::vector<NetStreamCore*> out;
    if (!stream_.connection_) return out;
    for (RtmpStreamSink* sink : stream_.connection_->streamList())
        if (NetStreamCore* core = NetStreamRtmpSink::streamOf(sink)) out.push_back(core);
    return out;
}

double NetStreamDirectPublishing::streamClockSeconds() {
    return stream_.clock_.now(stream_.playerClockMs()) / 1000.0;
}

bool NetStreamDirectPublishing::hasSubscriber(NetStreamCore* subscriber) {
    CriticalSectionGuard guard(peerLock_);
    return std::find(subscribers_.begin(), subscribers_.end(), subscriber) != subscribers_.end();
}

void NetStreamDirectPublishing::attachSubscriber(NetStreamCore* subscriber) {
    {
        CriticalSectionGuard guard(peerLock_);
        if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
            subscribers_.push_back(subscriber);
        subscriber->directPublishing_.attachedTo_ = &stream_;
    }
    if (stream_.connection_) stream_.connection_->setUnattachedPeerStream(&subscriber->rtmpSink_, false);
    propagateReliability(7);
    // The subscriber tells its peer what the publisher grants.
    subscriber->directPublishing_.publishAudioSampleAccess_ = publishAudioSampleAccess_;
    subscriber->directPublishing_.publishVideoSampleAccess_ = publishVideoSampleAccess_;
}

bool NetStreamDirectPublishing::detachSubscriber(NetStreamCore* subscriber) {
    {
        CriticalSectionGuard guard(peerLock_);
        auto at = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
        if (at == subscribers_.end()) return false;
        subscribers_.erase(at);
        NetStreamDirectPublishing& theirs = subscriber->directPublishing_;
        if (theirs.attachedTo_ == &stream_) theirs.attachedTo_ = nullptr;
    }
    subscriber->directPublishing_.becomeUnattached();
    return true;
}

void NetStreamDirectPublishing::detachAllSubscribers() {
    std::vector<NetStreamCore*> former;
    {
        CriticalSectionGuard guard(peerLock_);
        for (NetStreamCore* w : subscribers_)
            if (w->directPublishing_.attachedTo_ == &stream_) w->directPublishing_.attachedTo_ = nullptr;
        former.swap(subscribers_);
    }
    for (NetStreamCore* w : former) w->directPublishing_.becomeUnattached();
}

void NetStreamDirectPublishing::streamGone() {
    if (attachedTo_) attachedTo_->directPublishing_.detachSubscriber(&stream_);
    detachAllSubscribers();
}

void NetStreamDirectPublishing::becomeUnattached() {
    // A stream whose peer went away is attached to nothing again.
    if (!stream_.madeForPeer_ || !stream_.connection_) return;
    std::shared_ptr<PeerStreamRecord> record = stream_.peerRecord();
    stream_.connection_->setUnattachedPeerStream(&stream_.rtmpSink_, !(record && record->peerClosed()));
}

std::vector<NetStreamCore*> NetStreamDirectPublishing::subscriberList() {
    CriticalSectionGuard guard(peerLock_);
    return subscribers_;
}

int32_t NetStreamDirectPublishing::subscriberCount() {
    if (!stream_.directPublisher_) return 0;
    CriticalSectionGuard guard(peerLock_);
    return int32_t(subscribers_.size());
}

bool NetStreamDirectPublishing::askPeerConnect(NetStreamCore* subscriber) {
    if (!subscriber->legacyObject_) return true;
    RCScriptAtom result(ScriptAtom::undefined());
    const ScriptAtom argument = ScriptAtom::fromObjectPointer(subscriber->legacyObject_);
    if (!stream_.callClientMethod("onPeerConnect", &argument, 1, &result)) return true;
    const ScriptAtom answer = result.get().unboxed();
    return answer.kind() != ScriptAtom::kBoolean || answer.booleanValue();
}

void NetStreamDirectPublishing::propagateReliability(int mask) {
    CriticalSectionGuard guard(peerLock_);
    for (NetStreamCore* w : subscribers_) {
        if ((mask & 1) && !(w->reliabilitySetByScript_ & 1)) w->audioReliable_ = stream_.audioReliable_;
        if ((mask & 2) && !(w->reliabilitySetByScript_ & 2)) w->videoReliable_ = stream_.videoReliable_;
        if ((mask & 4) && !(w->reliabilitySetByScript_ & 4)) w->dataReliable_ = stream_.dataReliable_;
    }
}

void NetStreamDirectPublishing::sendSampleAccess() {
    if (!stream_.player_ || !stream_.connection_) return;
    CorePlayer& player = *stream_.player_;
    Qmf0Stream writer(&legacyOf(player), 0);
    const uint8_t type = beginDataBody(writer, stream_.objectEncoding() >= 3);
    netsupport::writeValue(writer, netsupport::text(player, "|RtmpSampleAccess"));
    netsupport::writeValue(writer, ScriptAtom::fromBool(publishAudioSampleAccess_));
    netsupport::writeValue(writer, ScriptAtom::fromBool(publishVideoSampleAccess_));
    writer.clearReferences();
    if (writer.overflow()) return;
    stream_.routeMessage(stream_.channels_[2].makeMessage(type, writer.data(), uint32_t(writer.size()),
                                                          uint32_t(stream_.playerClockMs())),
                         2, false);
}

void NetStreamDirectPublishing::sendStreamBegin() {
    sendSampleAccess();
    const uint32_t id = stream_.streamId_;
    const uint8_t begin[6] = {0, 0, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    stream_.routeMessage(stream_.channels_[2].makeMessage(4, begin, 6, uint32_t(stream_.playerClockMs())), 2,
                         false);
}

// ---- Publishing a name

int32_t NetStreamDirectPublishing::publish(NativeCallInfo& call) {
    if (stream_.mode_ != NetStreamCore::kPublishing) {
        unpublish();
        return 1;
    }
    const ScriptAtom name = call.arg(3);
    if (!name.isStringLike() || !stream_.player_) return 1;
    const std::string text = legacyOf(*stream_.player_).atomToText(name);
    if (text.empty()) {
        stream_.postStatus("NetStream.Publish.BadName", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                           false);
        return 1;
    }
    const std::string published = slashedName(text);
    // The name is taken over from another direct publisher of the connection.
    for (NetStreamCore* other : connectionStreams()) {
        if (other == &stream_ || !other->directPublisher_ || other->publishedName_ != published) continue;
        const std::string gone = shownName(published) + " is now unpublished.";
        other->postStatus("NetStream.Unpublish.Success", "status", gone.c_str(), nullptr, nullptr, nullptr,
                          nullptr, false);
        other->close(false);
    }
    const std::string old = stream_.publishedName_;
    const std::string oldGone = shownName(old) + " is now unpublished.";
    if (!old.empty() && old != published)
        stream_.postStatus("NetStream.Unpublish.Success", "status", oldGone.c_str(), nullptr, nullptr,
                           nullptr, nullptr, false);
    stream_.publishedName_ = published;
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
        NetStreamDirectPublishing& theirs = w->directPublishing_;
        if (w == &stream_ || theirs.playedName_ != published) continue;
        if (askPeerConnect(w)) {
            w->publishTimeBase_ += streamClockSeconds() - theirs.peerStartOffset_;
            if (theirs.attachedTo_ && theirs.attachedTo_ != &stream_)
                theirs.attachedTo_->directPublishing_.detachSubscriber(w);
            attachSubscriber(w);
            theirs.sendStreamBegin();
            w->emitStreamStatus("status", "NetStream.Play.PublishNotify", description.c_str());
            attached = true;
        } else {
            w->emitStreamStatus("error", "NetStream.Play.Failed", nullptr);
        }
    }
    if (attached) stream_.emitStreamStatus("status", "NetStream.Play.PublishNotify", description.c_str());
    stream_.postStatus("NetStream.Publish.Start", "status", description.c_str(), nullptr, nullptr, nullptr,
                       nullptr, false);
    return 1;
}

void NetStreamDirectPublishing::unpublish() {
    const std::string& publishedName = stream_.publishedName_;
    const std::string description = shownName(publishedName) + " is now unpublished.";
    bool any = false;
    if (!publishedName.empty()) {
        for (NetStreamCore* w : connectionStreams()) {
            if (w == &stream_ || w->directPublishing_.playedName_ != publishedName) continue;
            detachSubscriber(w);
            w->emitStreamStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
            any = true;
        }
    }
    if (any) stream_.emitStreamStatus("status", "NetStream.Play.UnpublishNotify", description.c_str());
    stream_.publishedName_.clear();
    stream_.postStatus("NetStream.Unpublish.Success", "status", description.c_str(), nullptr, nullptr,
                       nullptr, nullptr, false);
}

// ---- A subscriber's commands

void NetStreamDirectPublishing::leavePublisher() {
    for (NetStreamCore* p : connectionStreams()) {
        if (!p->directPublisher_ || !p->directPublishing_.detachSubscriber(&stream_)) continue;
        playedName_.clear();
        peerStartOffset_ = p->directPublishing_.streamClockSeconds();
        return;
    }
}

void NetStreamDirectPublishing::peerPlay(const ScriptAtom* arguments, int32_t count) {
    // A direct publisher serves live streams only: start -2 or -1, length -1.
    const bool startOk = count < 2 || integerAtom(arguments[1], -2) || integerAtom(arguments[1], -1);
    const bool lengthOk = count < 3 || integerAtom(arguments[2], -1);
    if (count < 1 || count > 4 || !startOk || !lengthOk) {
        stream_.emitStreamStatus("error", "NetConnection.Call.BadValue", nullptr);
        return;
    }
    const ScriptAtom name = arguments[0].unboxed();
    CorePlayer& player = *stream_.player_;
    const bool stop = (name.kind() == ScriptAtom::kBoolean && !name.booleanValue()) ||
                      (name.isStringLike() && legacyOf(player).atomToText(name).empty());
    if (stop) {
        peerStop();
        return;
    }
    if (!name.isStringLike()) return;
    const std::string wanted = slashedName(legacyOf(player).atomToText(name));
    playedName_ = wanted;
    const std::string shown = shownName(wanted);
    for (NetStreamCore* p : connectionStreams()) {
        if (p == &stream_ || !p->directPublisher_) continue;
        NetStreamDirectPublishing& publisher = p->directPublishing_;
        stream_.publishTimeBase_ = peerStartOffset_ = publisher.streamClockSeconds();
        if (p->publishedName_ != wanted) continue;
        if (!publisher.askPeerConnect(&stream_)) {
            stream_.emitStreamStatus("error", "NetStream.Play.Failed", nullptr);
            continue;
        }
        if (attachedTo_) attachedTo_->directPublishing_.detachSubscriber(&stream_);
        publisher.attachSubscriber(&stream_);
        sendStreamBegin();
        const std::string reset = "Playing and resetting " + shown;
        stream_.emitStreamStatus("status", "NetStream.Play.Reset", reset.c_str());
        p->postStatus("NetStream.Play.Reset", "status", reset.c_str(), nullptr, nullptr, nullptr, nullptr,
                      false);
        const std::string started = "Started playing " + shown;
        stream_.emitStreamStatus("status", "NetStream.Play.Start", started.c_str());
        p->postStatus("NetStream.Play.Start", "status", started.c_str(), nullptr, nullptr, nullptr, nullptr,
                      false);
        return;
    }
}

void NetStreamDirectPublishing::peerStop() {
    for (NetStreamCore* p : connectionStreams()) {
        if (!p->directPublisher_ || !p->directPublishing_.hasSubscriber(&stream_)) continue;
        const std::string description = "Stopped playing " + shownName(p->publishedName_);
        playedName_.clear();
        p->directPublishing_.detachSubscriber(&stream_);
        propagateReliability(7);
        stream_.postStatus("NetStream.Play.Stop", "status", description.c_str(), nullptr, nullptr, nullptr,
                           nullptr, false);
        p->postStatus("NetStream.Play.Stop", "status", description.c_str(), nullptr, nullptr, nullptr,
                      nullptr, false);
        return;
    }
}

bool NetStreamDirectPublishing::handlePeerCommand(const std::string& name, const ScriptAtom* arguments,
                                                  int32_t count) {
    if (!stream_.peerStreamFlag() || !stream_.player_) return false;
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
            stream_.emitStreamStatus("status", "NetStream.Pause.Notify", ("Pausing " + shown).c_str());
        } else {
            stream_.emitStreamStatus("status", "NetStream.Unpause.Notify", ("Unpausing " + shown).c_str());
            stream_.emitStreamStatus("status", "NetStream.Play.Start", ("Started playing " + shown).c_str());
        }
    } else if (name == "receiveAudio") {
        if (first.kind() != ScriptAtom::kBoolean) return true;
        const bool was = peerReceiveAudio_;
        peerReceiveAudio_ = first.booleanValue();
        NetConnection* connection = stream_.connection_;
        if (was && !peerReceiveAudio_ && connection && !connection->nullConnection()) {
            // The peer's sound ends cleanly.
            auto* empty = new StreamMessage(0);
            empty->setType(8);
            empty->setPayloadLength(0);
            empty->setTimestamp(uint32_t(stream_.playerClockMs()));
            empty->setStreamId(stream_.streamId_);
            stream_.routeMessage(empty, 0, true);
        }
    } else if (name == "receiveVideo") {
        if (first.kind() == ScriptAtom::kBoolean) peerReceiveVideo_ = first.booleanValue();
    } else if (name == "closeStream") {
        leavePublisher();
    } else {
        return false;
    }
    return true;
}

// ---- The fan-out

void NetStreamDirectPublishing::fanOut(const StreamMessage* message, int kind) {
    CriticalSectionGuard guard(peerLock_);
    for (NetStreamCore* w : subscribers_) {
        NetStreamDirectPublishing& theirs = w->directPublishing_;
        if (theirs.pausedByPeer_) continue;
        if (kind == 0 && !theirs.peerReceiveAudio_) continue;
        if (kind == 1) {
            if (!theirs.peerReceiveVideo_) continue;
            if (PeerFlowLink* flow = w->channels_[1].flow()) {
                if (!flow->isReady()) {
                    // Congested: no video until a key frame finds room.
                    theirs.waitingForKeyFrame_ = true;
                    continue;
                }
                if (theirs.waitingForKeyFrame_) {
                    if (!(message->payloadLength() && (message->payload()[0] >> 4) == 1)) continue;
                    theirs.waitingForKeyFrame_ = false;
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
