#include "player/stream/NetStreamCore.h"
#include "player/core/StageSoundRoute.h"
#include "player/media/RtmpMessageTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerTrace.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/MixerChannel.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpChunkStream.h"
#include "player/security/SecurityContext.h"
#include "player/stream/ProgressiveSource.h"
#include "player/stream/StreamCameraFeed.h"

namespace player {

namespace {

NetStreamCore::Factory scriptStreamFactory = nullptr;

// The chunk-stream weights of the four channels: audio, video, data and
// the fourth.
constexpr uint32_t kChannelWeights[4] = {100, 1, 10, 10};

// Released with the legacy object: the core leaves its connection's list
// and goes.
void finalizeStream(ScriptObject* object, uintptr_t data) {
    auto* core = reinterpret_cast<NetStreamCore*>(data);
    if (object) {
        object->setNativeData(0);
        object->setKind(0);
    }
    delete core;
}

} // namespace

// ---- Creation and teardown

NetStreamCore::NetStreamCore(CorePlayer* player, NetConnection* connection, SecurityContext* context)
    : connection_(connection), securityContext_(context), player_(player) {
    for (int i = 0; i < 4; ++i) channels_[i].setStream(&rtmpSink_, i);
    if (connection_ && !connection_->nullConnection()) connectionUrl_ = connection_->uri();
    statistics_.setClock(connection_ ? &NetStreamCore::clockOf : nullptr, this);
    buffer_.attach(this);
    publish_.attach(this);
    appendInput_.setSeekPoints([this](int32_t timeMs, uint64_t position) { onSeekPoint(timeMs, position); });
    resetPlayback(true, false);
    if (player_) {
        decoderList_ = player_->lifecycle().streamDecoders();
        decoderList_->add(&decoderRefresh_);
    }
}

uint64_t NetStreamCore::heldBytesOf(void* stream) {
    NetStreamCore* core = static_cast<NetStreamCore*>(stream);
    // The buffered messages of every lane, and the units already handed to
    // the decoder that it keeps for a restart.
    double bytes = 0;
    for (int lane = 0; lane < 4; ++lane) bytes += core->buffer_.laneBytes(lane);
    return uint64_t(bytes) + uint64_t(std::max(core->decoding_.backBuffer_.totalBytes(), 0));
}

void NetStreamCore::onSeekPoint(int32_t timeMs, uint64_t position) {
    if (!scriptObject() || !player_) return;
    // The time in seconds and the tag's byte position, to the client's
    // "onSeekPoint" when it has one.
    const RCScriptAtom time(ScriptAtom::fromNumber(timeMs / 1000.0, player_->legacy().collector()));
    const RCScriptAtom at(ScriptAtom::fromNumber(double(position), player_->legacy().collector()));
    const ScriptAtom arguments[2] = {time.get(), at.get()};
    callClientMethod("onSeekPoint", arguments, 2, nullptr);
}

int32_t NetStreamCore::clockOf(void* core) {
    return static_cast<NetStreamCore*>(core)->playerClockMs();
}

NetStreamCore::~NetStreamCore() {
    if (decoderList_) decoderList_->remove(&decoderRefresh_);
    videoOutput_.streamGone();
    // No publisher keeps a gone subscriber, no subscriber a gone publisher.
    directPublishing_.streamGone();
    detach();
    decoding_.closePipeline();
    decoding_.feeder_.stop(2000);
    timelineSound_.drop();
}

void NetStreamCore::setScriptStreamFactory(Factory factory) {
    scriptStreamFactory = factory;
}

NetStreamCore* NetStreamCore::create(CorePlayer* player, NetConnection* connection, QvmBridgeObject* owner,
                                     SecurityContext* context) {
    if (owner && scriptStreamFactory)
        if (NetStreamCore* core = scriptStreamFactory(player, connection, owner, context)) return core;
    return new NetStreamCore(player, connection, context);
}

NetStreamCore* NetStreamCore::ofObject(ScriptObject* object) {
    if (!object || object->kind() != kObjectKind || !object->nativeData() || !object->nativeBlock() ||
        object->nativeBlock()->releaseRoutine != finalizeStream)
        return nullptr;
    return reinterpret_cast<NetStreamCore*>(object->nativeData());
}

void NetStreamCore::bindLegacyObject(ScriptObject* object) {
    legacyObject_ = object;
    object->setNativeFinalizer(finalizeStream);
    object->setNativeData(reinterpret_cast<uintptr_t>(this));
    object->setKind(kObjectKind);
}

void NetStreamCore::detach() {
    if (connection_) {
        unregisterChannels();
        decoding_.playbackOptions_ |= 0x4;
        close(true);
        leaveGroup();
        leavePeers();
        connection_->removeStream(&rtmpSink_);
        connection_ = nullptr;
    }
    if (legacyObject_ && ofObject(legacyObject_) == this) {
        legacyObject_->setNativeFinalizer(nullptr);
        legacyObject_->setNativeData(0);
    }
    legacyObject_ = nullptr;
    setSnapshot(false, 0);
    cameraFeed_.reset();
    if (microphone()) microphone()->removeStream(&microphoneLink_);
    microphoneSlot_ = nullptr;
    {
        CriticalSectionGuard input(inputLock_);
        CriticalSectionGuard guard(buffer_.lock());
        soundPlayer_.reset();
    }
    soundTransform_.reset();
    releaseMetadata();
}

void NetStreamCore::connectionGone() {
    // The connection left first: what would talk to it goes quietly (its
    // groups went with it).
    groupJoined_ = false;
    unregisterChannels();
    for (MessageChannel& c : channels_) {
        c.clearOutgoing();
        c.setOwner(nullptr);
    }
    connection_ = nullptr;
    holdScriptObject(false);
}

// ---- A stream on a group

bool NetStreamCore::joinGroup() {
    if (groupJoined_ || !isGroupStream() || !connection_) return groupJoined_;
    PeerSessionLink* session = connection_->peerSession();
    groupJoined_ = session && session->joinGroupStream(streamId_, peerText_, &groupStatus_);
    return groupJoined_;
}

// ---- A stream between peers

PeerReliability NetStreamCore::reliability() {
    PeerReliability out;
    out.audio = audioReliable();
    out.video = videoReliable();
    out.data = dataReliable();
    return out;
}

void NetStreamCore::adoptPeerRecord(std::shared_ptr<PeerStreamRecord> record) {
    CriticalSectionGuard guard(directPublishing_.peerLock());
    peerRecord_ = std::move(record);
}

std::shared_ptr<PeerStreamRecord> NetStreamCore::peerRecord() {
    CriticalSectionGuard guard(directPublishing_.peerLock());
    return peerRecord_;
}

ScriptObject* NetStreamCore::takePeerEndReport() {
    std::shared_ptr<PeerStreamRecord> record = peerRecord();
    if (!record || !record->takePeerClosedReport()) return nullptr;
    // Nothing reaches a peer that went away: its stream leaves the
    // publisher and is no longer waiting to be attached.
    if (madeForPeer_) {
        directPublishing_.leavePublisher();
        if (connection_) connection_->setUnattachedPeerStream(&rtmpSink_, false);
    }
    return legacyObject_;
}

ScriptObject* NetStreamCore::takePeerReadyReport() {
    std::shared_ptr<PeerStreamRecord> record = peerRecord();
    if (!record || !record->takeReadyReport()) return nullptr;
    return legacyObject_;
}

void NetStreamCore::acceptAsPeerStream(uint32_t id, const std::string& peerId) {
    peerText_ = peerId;
    isPeerStream_ = true;
    peerStreamFlag_.store(!peerText_.empty(), std::memory_order_release);
    madeForPeer_ = true;
    peerTarget_.set(&peerId);
    streamIdAssigned(id);
    if (connection_) connection_->setUnattachedPeerStream(&rtmpSink_, true);
}

std::string NetStreamCore::peerNonce(bool nearEnd) {
    std::shared_ptr<PeerStreamRecord> record = peerRecord();
    return record ? record->nonce(nearEnd) : std::string();
}

void NetStreamCore::leavePeers() {
    if (!peerRecord()) return;
    channels_[2].setFlow(nullptr);
    if (PeerSessionLink* session = connection_ ? connection_->peerSession() : nullptr)
        session->closePeerStream(streamId_);
}

void NetStreamCore::leaveGroup() {
    if (!groupJoined_) return;
    groupJoined_ = false;
    if (PeerSessionLink* session = connection_ ? connection_->peerSession() : nullptr)
        session->leaveGroupStream(streamId_);
}

void NetStreamCore::restartGroupPlay(bool keepLanes) {
    resetPlayback(false, false);
    buffer_.reset(0, keepLanes);
    markPlayStarted(true);
    CriticalSectionGuard guard(decoding_.decodeLock_);
    decoding_.reconfigurePending_ = true;
    decoding_.pendingTimeMs_ = -1;
    decoding_.holdTimeMs_ = -1;
    decoding_.timeResync_ = true;
}

void NetStreamCore::dispatchStreamStatus(const char* code, const char* level) {
    postStatus(code, level, nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

void NetStreamCore::resetMulticast() {
    // Another multicast stream of the name took over: what is buffered
    // belongs to the old one, and the clock follows the new one.
    if (mode_ != kPlaying) return;
    buffer_.reset(0, false);
    CriticalSectionGuard guard(decoding_.decodeLock_);
    decoding_.pendingTimeMs_ = -1;
    decoding_.holdTimeMs_ = -1;
    decoding_.timeResync_ = true;
}

// ---- Channels

void NetStreamCore::registerChannels() {
    NetConnectionIO* io = connection_ ? connection_->transport() : nullptr;
    for (int i = 0; i < 4; ++i) {
        MessageChannel& c = channels_[i];
        c.clearOutgoing();
        c.setOwner(connection_);
        c.setStream(&rtmpSink_, i);
        if (i == 0)
            c.setLimit(kAudioQueueLimit, kAudioQueueDrop);
        else
            c.setLimit(-1, 1);
        if (io) io->chunkStream().addChannel(c.chunkRecord(), kChannelWeights[i], i);
    }
    // The publish buffer's lanes are pulled beside the audio and video
    // channels, at their weights.
    publish_.createSources();
    if (io)
        for (int lane = 0; lane < 2; ++lane)
            io->chunkStream().addChannel(publish_.source(lane), kChannelWeights[lane], lane);
}

void NetStreamCore::unregisterChannels() {
    NetConnectionIO* io = connection_ ? connection_->transport() : nullptr;
    if (!io) return;
    for (MessageChannel& c : channels_) io->chunkStream().closeChannel(c.chunkRecord().get());
    for (int lane = 0; lane < 2; ++lane)
        if (publish_.source(lane)) io->chunkStream().closeChannel(publish_.source(lane).get());
}

void NetStreamCore::stopChannelPulls() {
    for (MessageChannel& c : channels_) c.chunkRecord()->setSource(nullptr, nullptr);
}

void NetStreamCore::rebindChannels() {
    if (!connection_ || !connection_->isConnected()) return;
    streamId_ = 0;
    publish_.setStreamId(0);
    for (MessageChannel& c : channels_) c.renewChunkRecord();
    registerChannels();
}

void NetStreamCore::routeMessage(StreamMessage* message, int kind, bool localSource) {
    if (!message) return;
    // The first video message releases the video channel's hold (a direct
    // publisher's, from its construction), wherever the message goes.
    if (kind == 1) videoHeld_ = false;
    if (kind < 0 || kind > 3 || !connection_ || directPublisher_) {
        // A direct publisher fans its messages out to its subscribers'
        // streams; the message itself goes.
        if (directPublisher_ && kind >= 0 && kind <= 3) directPublishing_.fanOut(message, kind);
        delete message;
        return;
    }
    if (localSource && publish_.hasBufferTime() && kind < 2) {
        publish_.push(message);
        return;
    }
    channels_[kind].queue(message);
}

void NetStreamCore::sendAudio(StreamMessage* message, int32_t) {
    routeMessage(message, 0, true);
}

void NetStreamCore::sendEndOfAudio() {
    if (connection_ && !connection_->nullConnection()) {
        auto* empty = new StreamMessage(0);
        empty->setType(8);
        empty->setPayloadLength(0);
        empty->setTimestamp(uint32_t(playerClockMs()));
        empty->setStreamId(streamId_);
        routeMessage(empty, 0, true);
    }
    updatePublishTime(false);
    clock_.set(-1, playerClockMs());
}

void NetStreamCore::attachMicrophone(MicrophoneInstance* next) {
    if (!connection_) return;
    MicrophoneInstance* current = microphone();
    if (next == current) {
        clock_.set(-1, playerClockMs());
        return;
    }
    if (current) current->removeStream(&microphoneLink_);
    microphoneSlot_ = nullptr;
    if (next) {
        microphoneSlot_ = next;
        next->addStream(&microphoneLink_, &microphoneSlot_);
    }
    if (current)
        sendEndOfAudio();
    else
        clock_.set(-1, playerClockMs());
}

void NetStreamCore::attachCamera(LegacyCamera* next, int32_t snapshotMs) {
    if (next && next == camera()) return;
    if (cameraFeed_) {
        std::unique_ptr<StreamCameraFeed> old = std::move(cameraFeed_);
        old->release(true);
    }
    setSnapshot(false, 0);
    if (!next) return;
    if (snapshotMs >= 0) setSnapshot(true, snapshotMs);
    cameraFeed_ = std::make_unique<StreamCameraFeed>(*this, *next, snapshotMs);
}

LegacyCamera* NetStreamCore::camera() const {
    return cameraFeed_ ? cameraFeed_->camera() : nullptr;
}

// ---- Time

int32_t NetStreamCore::playerClockMs() {
    if (testClock_) return testClock_(testClockArgument_);
    return player_ ? int32_t(player_->clockMs() & 0x7FFFFFFF) : 0;
}

void NetStreamCore::updatePublishTime(bool countFrame) {
    {
        CriticalSectionGuard guard(timeLock_);
        timeSeconds_ = playerClockMs() / 1000.0 - publishTimeBase_;
    }
    if (countFrame) countRenderedFrame(true);
}

double NetStreamCore::bufferLengthMs() {
    if (mode_ == kPublishing) return publish_.bufferedSpan();
    if (mode_ != kPlaying) return 0;
    if (buffer_.bufferTime()) return buffer_.lengthMs(true);
    bool direct;
    {
        CriticalSectionGuard guard(inputLock_);
        direct = directInput_;
    }
    return direct ? directQueue_.span() : 0;
}

std::string NetStreamCore::statisticsLine() {
    const bool video = decoding_.pipeline() != nullptr;
    std::string url;
    if (controller_)
        if (ProgressiveStreamController* progressive = controller_->asProgressive())
            if (ProgressiveSource* source = progressive->source()) url = source->url();
    if (url.empty()) url = connectionUrl_;
    return statistics_.line(video, video ? decoding_.configuredVideoCodec() : kNoCodec, useHardwareDecoder(),
                            url);
}

void NetStreamCore::logStatistics() {
    if (!NetStreamStatistics::traced() || !statistics_.rateSampled()) return;
    traceLog(NetStreamStatistics::kTraceCategory, "%s", statisticsLine().c_str());
}

void NetStreamCore::setPublishTimeBase() {
    publishTimeBase_ = clock_.now(playerClockMs()) / 1000.0;
}

// ---- Playback state

void NetStreamCore::resetPlayback(bool forget, bool destroyController) {
    decoding_.stopFeeder();
    {
        CriticalSectionGuard guard(decoding_.decodeLock_);
        decoding_.playbackOptions_ = 0x80;
        videoOutput_.forgetSizes();
        decoding_.stepPending_ = decoding_.firstFramePending_ = decoding_.flushOnStart_ = false;
        decoding_.pendingTimeMs_ = -1;
        decoding_.holdTimeMs_ = -1;
        decoding_.stepTargetMs_ = -1;
        decoding_.heldPlayComplete_.reset();
    }
    if (forget || destroyController) replaceController(nullptr);
}

void NetStreamCore::applyBufferTime(uint32_t bufferMs, bool flush) {
    buffer_.setBufferTime(bufferMs);
    publish_.setBufferTime(bufferMs);
    if (bufferMs == 0 || flush) {
        buffer_.reset(0, false);
        publish_.reset();
    }
    if (mode_ == kPublishing && bufferMs != 0) {
        // The publish buffer carries the media from now on.
        channels_[0].clearOutgoing();
        channels_[1].clearOutgoing();
    }
    if (mode_ == kPlaying) {
        CriticalSectionGuard guard(inputLock_);
        directInput_ = bufferMs == 0;
    }
}

void NetStreamCore::setBufferTimeRequest(uint32_t ms) {
    const uint32_t old = bufferTimeRequestedMs_;
    if (ms == old) return;
    uint32_t effective = ms;
    bool hasSource = false;
    RtmpStreamController* server = nullptr;
    if (StreamController* c = controller_.get()) {
        if (ProgressiveStreamController* p = c->asProgressive()) hasSource = p->source() != nullptr;
        server = c->asRtmp();
    }
    const bool toDirect = old > 0 && ms == 0 && !hasSource && buffer_.bufferTime() != 0;
    // (The buffer's growth rule calls this under the buffer's lock: it
    // never switches, and no lock is taken then.)
    const bool fromDirect = old == 0 && ms > 0 && directInput();
    // A switch between the buffer and direct input moves what waits from
    // one to the other (nothing is dropped); the feeder stops meanwhile.
    const bool feeding = (toDirect || fromDirect) && decoding_.feederRunning_;
    if (feeding) decoding_.stopFeeder();
    bool stopSound = false;
    if (toDirect && paused_ && server && server->smartPausePending) {
        if (server->keepBufferedData && buffer_.progressivePlay) effective = 100;
        server->sendPauseRequest(false);
    }
    if (toDirect || fromDirect) {
        CriticalSectionGuard decode(decoding_.decodeLock_);
        CriticalSectionGuard input(inputLock_);
        CriticalSectionGuard guard(buffer_.lock());
        // The new time first, with the side that takes what arrives: the
        // receive side chooses by it under the input lock, so nothing lands
        // on the side left once what waits has moved; and what moves into
        // the buffer fills it by the new time, not by 0.
        buffer_.setBufferTime(effective);
        if (toDirect && effective == 0) {
            for (int lane : {2, 3, 1, 0})
                while (StreamMessage* m = buffer_.pop(lane)) directQueue_.push(m);
            // The time shown holds (a start still to be chosen holds none).
            decoding_.holdTimeMs_ = !decoding_.timeResync_          ? int32_t(timeSeconds() * 1000)
                                    : decoding_.pendingTimeMs_ >= 0 ? decoding_.pendingTimeMs_.load()
                                                                    : -1;
            directInput_ = true;
            decoding_.timeResync_ = true;
            stopSound = true;
        } else if (fromDirect) {
            buffer_.waitKeyframe = directQueue_.waitKeyframe;
            for (int lane : {2, 3, 1, 0})
                while (StreamMessage* m = directQueue_.takeHead(lane)) buffer_.push(m, true);
            if (!decoding_.timeResync_) decoding_.pendingTimeMs_ = int32_t(timeSeconds() * 1000);
            decoding_.holdTimeMs_ = -1;
            directInput_ = false;
            decoding_.timeResync_ = true;
            // What the sound player still holds goes; the buffer's channel
            // plays from here.
            soundPlayer_.reset();
        }
    }
    if (stopSound) buffer_.stopAudio();
    bufferTimeRequestedMs_ = effective;
    applyBufferTime(effective, false);
    if (!peerStreamFlag() && !isGroupStream() && !directPublisher_) sendSetBufferLength();
    // A progressive stream buffering that already holds the lower time is
    // full.
    if (hasSource && effective < old) buffer_.checkFull(nullptr);
    decoding_.applyLookahead();
    if (feeding) decoding_.startFeeder();
}

void NetStreamCore::sendSetBufferLength() {
    if (!connection_ || connection_->nullConnection() || streamId_ == 0) return;
    const uint32_t id = streamId_, ms = bufferTimeRequestedMs_;
    const uint8_t event[10] = {0,
                               3,
                               uint8_t(id >> 24),
                               uint8_t(id >> 16),
                               uint8_t(id >> 8),
                               uint8_t(id),
                               uint8_t(ms >> 24),
                               uint8_t(ms >> 16),
                               uint8_t(ms >> 8),
                               uint8_t(ms)};
    connection_->queueUserControl(event, 10);
}

void NetStreamCore::streamIdAssigned(uint32_t id) {
    streamId_ = id;
    for (MessageChannel& c : channels_) c.adoptStreamId();
    publish_.setStreamId(id);
    if (bufferTimeRequestedMs_) sendSetBufferLength();
}

void NetStreamCore::updateSoundPlayer() {
    CriticalSectionGuard input(inputLock_);
    CriticalSectionGuard guard(buffer_.lock());
    if (!directInput_)
        soundPlayer_.reset();
    else if (!soundPlayer_) {
        soundPlayer_ = std::make_unique<StreamSoundPlayer>(&SpeakerManager::process(), nullptr);
        // Heard wherever the player's mix goes, as the stage's sound.
        StreamMixerRoute route;
        if (stageSoundRoute(player_, &route)) soundPlayer_->playThroughMixer(route);
        if (soundTransform_) soundPlayer_->setStreamXform(*soundTransform_);
        // An AAC configuration that came before the player was made.
        if (decoding_.aacConfigUnit_ && decoding_.aacConfigUnit_->data && decoding_.aacConfigUnit_->size > 1)
            soundPlayer_->setCodecConfiguration(decoding_.aacConfigUnit_->data,
                                                int(decoding_.aacConfigUnit_->size));
    }
}

void NetStreamCore::cancelLoads() {
    // A stream's loads are its progressive download: it is cancelled and
    // the source goes with it.
    if (StreamController* c = controller_.get())
        if (ProgressiveStreamController* p = c->asProgressive()) p->dropSource();
}

void NetStreamCore::releaseMetadata() {
    metadataReleasePending_.store(false, std::memory_order_release);
    streamName_.clear();
    metaDataPayload_.clear();
    xmpDataPayload_.clear();
    metadataReleased();
}

void NetStreamCore::setSoundTransform(const SoundXform& x) {
    if (!soundTransform_) soundTransform_ = std::make_unique<SoundXform>();
    *soundTransform_ = x;
    if (soundPlayer_) soundPlayer_->setStreamXform(x);
    // The channel already playing the decoder's sound takes it at once.
    if (MixerChannel* c = buffer_.channel()) c->setTransform(x);
}

void NetStreamCore::setReliable(int kind, bool on) {
    if (kind & 1) audioReliable_ = on ? 2 : 0;
    if (kind & 2) videoReliable_ = on;
    if (kind & 4) dataReliable_ = on;
    reliabilitySetByScript_ |= uint8_t(kind);
    if (directPublisher_) directPublishing_.propagateReliability(kind);
}

// ---- Close

void NetStreamCore::stop() {
    holdScriptObject(false);
    resetPlayback(false, false);
    close(false);
}

void NetStreamCore::close(bool final) {
    struct Span {
        CorePlayer* player;
        explicit Span(CorePlayer* p) : player(p) {
            if (player) player->tracing().beginSpan(".network.close", 0);
        }
        ~Span() {
            if (player) player->tracing().endSpan(".network.close");
        }
    } span(player_);
    closing_ = true;
    preloading_ = false;
    logStatistics();
    statistics_.clearFrameRate();
    // A closed publisher's subscribers are unattached again.
    if (directPublisher_) directPublishing_.detachAllSubscribers();
    if (controller_) controller_->close(final);
    // A Video node still showing the stream would keep its last frame; no
    // node keeps one here, so the playback state goes.
    resetPlayback(false, final);
    {
        // The units kept for a decoder restart belong to the stream that
        // closed: a later play must not feed them again, nor the closed
        // stream keep their memory.
        CriticalSectionGuard decode(decoding_.decodeLock_);
        decoding_.backBuffer_.clear();
    }
    cancelLoads();
    applyBufferTime(bufferTimeRequestedMs_, true);
    paused_ = false;
    setTimeSeconds(0);
    mode_ = kIdle;
    {
        CriticalSectionGuard guard(inputLock_);
        directInput_ = false;
    }
    {
        CriticalSectionGuard guard(buffer_.lock());
        buffer_.lastReceivedMs = -1;
        buffer_.pendingPauseNotifies = 0;
        buffer_.stopFlag = false;
    }
    statistics_.clear();
    playStarted_ = playStopped_ = false;
    decoding_.updateKeepAwake();
    maxPauseBufferTimeMs_ = kDefaultMaxPauseBufferMs;
    audioSampleAccess_ = videoSampleAccess_ = false;
    connectionUrl_.clear();
    releaseMetadata();
    closing_ = false;
}

void NetStreamCore::requestClose() {
    if (directPublisher_ && !publishedName_.empty()) {
        directPublishing_.unpublish();
    } else if (isGroupStream() && !publishedName_.empty()) {
        const std::string shown =
            (publishedName_[0] == '/' ? publishedName_.substr(1) : publishedName_) + " is now unpublished.";
        emitStreamStatus("status", "NetStream.Play.UnpublishNotify", shown.c_str());
        postStatus("NetStream.Unpublish.Success", "status", shown.c_str(), nullptr, nullptr, nullptr, nullptr,
                   false);
        publishedName_.clear();
    } else if (isPeerStream_ && !peerText_.empty()) {
        postStatus("NetStream.Play.Stop", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    }
    if (inStatusCallback_)
        closePending_ = true;
    else
        close(false);
    // A stream between peers ends there: its far end hears its flows close.
    leavePeers();
}

// ---- Received media

void NetStreamCore::pushToQueue(StreamMessage* message) {
    buffer_.push(message, false);
}

void NetStreamCore::receiveAudio(StreamMessage* message) {
    if (message) timelineSound_.queue(*message);
    receiveAudioDirect(message);
}

void NetStreamCore::receiveVideo(StreamMessage* message) {
    receiveDirect(message);
}

void NetStreamCore::receiveData(StreamMessage* message) {
    receiveDirect(message);
}

void NetStreamCore::receiveDirect(StreamMessage* message) {
    if (!message) return;
    {
        // The buffer time is read under the input lock, which a switch
        // between the buffer and the direct queue holds while it changes it.
        CriticalSectionGuard guard(inputLock_);
        if (buffer_.bufferTime()) {
            buffer_.push(message, false);
            return;
        }
        directInput_ = true;
        directQueue_.push(message);
    }
    // Played as it comes: the feeder takes it now, not at its next step.
    decoding_.feederWake_.signal();
}

void NetStreamCore::receiveAudioDirect(StreamMessage* message) {
    if (!message) return;
    {
        CriticalSectionGuard guard(timelineSound_.lock());
        {
            CriticalSectionGuard input(inputLock_);
            if (buffer_.bufferTime()) {
                buffer_.push(message, false);
                return;
            }
        }
        if (message->payloadLength()) {
            const int format = message->payload()[0] >> 4;
            if (!(format <= 8 || format == 10 || format == 11)) {
                delete message;
                return;
            }
        }
        // A linked timeline's own stream sound plays it (the timelines come
        // with the display link); else the direct queue holds it.
        CriticalSectionGuard input(inputLock_);
        if (!directInput_) {
            delete message;
            return;
        }
        directQueue_.push(message);
    }
    // Woken once the locks it takes are free.
    decoding_.feederWake_.signal();
}

double NetStreamCore::nextMinimumBufferMs() {
    minProgressiveBufferMs_ = rebufferCount_ == 0 ? 5000 : 10000;
    ++rebufferCount_;
    return minProgressiveBufferMs_;
}

void NetStreamCore::setPlayerPaused(bool paused) {
    // A stream of a server connection reads on its connection's receive
    // thread, which the player suspends with its other threads.
    if (ProgressiveStreamController* progressive = controller_ ? controller_->asProgressive() : nullptr)
        progressive->holdDownload(paused);
}

void NetStreamCore::tick() {
    releasePendingMetadata();
    if (controller_) controller_->tick();
    if (preloading_) {
        // Only the data: as many messages as a data step takes.
        for (int passes = 0; passes < 17 && preloading_ && dispatchPreloadedData(); ++passes) {
        }
        postLatchedStreamStatus();
        closeWhenAsked();
        return;
    }
    if (mode_ == kPlaying || decoding_.pipeline_) decoding_.decodeStep();
    timelineSound_.deliver();
    deliverDueData();
    {
        // The mixer's played blocks go back to the direct sound player.
        CriticalSectionGuard input(inputLock_);
        if (soundPlayer_ && soundPlayer_->output()) soundPlayer_->output()->settle();
    }
    videoOutput_.postVideoReports();
    buffer_.serviceAudio();
    postLatchedStreamStatus();
    closeWhenAsked();
}

void NetStreamCore::closeWhenAsked() {
    // A file's stream that a status handler of this tick closed ends now,
    // its download and temporary file with it, rather than at its next play.
    if (!closePending_ || !controller_ || !controller_->asProgressive()) return;
    closePending_ = false;
    close(false);
}

void NetStreamCore::postLatchedStreamStatus() {
    buffer_.postLatched();
    publish_.postBufferStatus();
}

void NetStreamCore::markQueueEnded() {
    // The server's stream ended (or ran dry): a buffer still filling holds
    // all that comes, so it is full and plays out what it holds, as a file
    // that ends short of the buffer time does.
    CriticalSectionGuard guard(buffer_.lock());
    buffer_.latchFlush();
    if (buffer_.head(0) || buffer_.head(1) || buffer_.head(2)) buffer_.checkFull(nullptr);
}

void NetStreamCore::onStreamBegin(bool begin) {
    if (begin) {
        // This runs on the connection's thread, under its stream list: the
        // start time and the flush are the feeder's and the player's, read
        // and written under the decode lock, and the buffer is emptied under
        // it too, so neither sees a begin half made. Nothing holding the
        // decode lock waits for the stream list or the connection's thread.
        CriticalSectionGuard decode(decoding_.decodeLock_);
        auto* rtmp = controller_ ? controller_->asRtmp() : nullptr;
        if (buffer_.bufferTime() && rtmp && rtmp->keepBufferedData && buffer_.smartPauseKept) {
            buffer_.reset(0, true);
            buffer_.smartPauseKept = false;
            if (!decoding_.timeResync_) {
                decoding_.timeResync_ = true;
                decoding_.pendingTimeMs_ = int32_t(timeSeconds() * 1000);
            }
        } else {
            buffer_.reset(0, false);
            // The player's thread releases the metadata before it handles
            // the new play's messages, which come after this one.
            metadataReleasePending_.store(true, std::memory_order_release);
            decoding_.timeResync_ = true;
            decoding_.pendingTimeMs_ = -1;
            decoding_.holdTimeMs_ = -1;
            decoding_.flushOnStart_ = true;
        }
        awaitingRestart_ = false;
    }
    {
        CriticalSectionGuard guard(buffer_.lock());
        buffer_.dataEnded = false;
    }
    playStarted_ = true;
    if (directInput()) {
        directQueue_.clear();
        updateSoundPlayer();
    }
}

StreamStatistics NetStreamCore::statistics() {
    releasePendingMetadata();
    StreamStatistics out;
    using F = StreamStatistics::Figure;
    StreamStatistics& f = out;
    statistics_.fill(f);
    // Without a buffer time a playing stream plays from its direct queue.
    const bool direct = mode_ == kPlaying && buffer_.bufferTime() == 0 && directInput();
    // The lanes in order: audio, video, data.
    const F bytesFigure[3] = {F::kAudioBufferByteLength, F::kVideoBufferByteLength, F::kDataBufferByteLength};
    const F secondsFigure[3] = {F::kAudioBufferLength, F::kVideoBufferLength, F::kDataBufferLength};
    for (int lane = 0; lane < 3; ++lane) {
        f[bytesFigure[lane]] = direct ? directQueue_.laneBytes(lane) : buffer_.laneBytes(lane);
        f[secondsFigure[lane]] = (direct ? directQueue_.laneSpan(lane) : buffer_.laneSpanMs(lane)) / 1000.0;
    }
    // The round trip and losses of the stream's peer-to-peer flows (the
    // first channel that has one); a stream without them reports no round
    // trip and the stored loss rates.
    f[F::kSrtt] = 0;
    for (MessageChannel& channel : channels_) {
        PeerFlowLink* flow = channel.flow();
        PeerFlowFigures figures;
        if (!flow || !flow->flowFigures(&figures)) continue;
        f[F::kSrtt] = figures.roundTripMs;
        if (figures.hasAudio) f[F::kAudioLossRate] = 1 - figures.audioDelivery;
        if (figures.hasVideo) f[F::kVideoLossRate] = 1 - figures.videoDelivery;
        break;
    }
    out.uri = connectionUrl_;
    out.resourceName = streamName_.empty() ? directPublishing_.playedName() : streamName_;
    {
        CriticalSectionGuard guard(buffer_.lock());
        out.isLive = !buffer_.progressivePlay;
    }
    return out;
}

void NetStreamCore::setRecorded(bool recorded) {
    CriticalSectionGuard guard(buffer_.lock());
    buffer_.progressivePlay = recorded;
}

void NetStreamCore::applyStoredBufferSetting() {
    // A recorded stream without a buffer time plays with the progressive
    // minimum.
    const uint32_t ms = bufferTimeRequestedMs_ ? bufferTimeRequestedMs_ : minProgressiveBufferMs_;
    setBufferTimeRequest(ms);
}

int32_t NetStreamCore::objectEncoding() {
    return scriptObject() && connection_ ? connection_->objectEncoding() : 0;
}

} // namespace player
