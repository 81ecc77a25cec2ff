// netStreamNativeHandler: every request of a legacy NetStream object (and
// so of every script NetStream) by method index.
#include <algorithm>
#include <cmath>
#include <string>

#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigSettings.h"
#include "player/foundation/PlayerClock.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/MicrophoneInstance.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/media/legacy/LegacyMicrophone.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/NetStreamNatives.h"
#include "player/stream/ProgressiveSource.h"
#include "player/stream/StreamController.h"

namespace player {

using namespace netsupport;

namespace {

// The handler of the legacy class row: the call record as the stream
// handler takes it, and the result back.
void legacyStreamEntry(LegacyPlayer& legacy, LegacyNativeCall& c) {
    NativeCallInfo call;
    call.player = PlayerLegacy::playerOf(&legacy);
    if (!call.player) return;
    call.argc = c.argumentCount;
    call.argv = c.arguments;
    call.construct = c.construct;
    call.thisAtom = c.thisAtom;
    call.methodIndex = uint32_t(c.nativeData);
    call.scriptObject = c.bridge;
    netStreamNativeHandler(call);
    c.result = call.result;
}

const bool kStreamRowFilled =
    registerLegacyNativeHandler(NetStreamCore::kClassId, legacyStreamEntry) && legacyVideoNativesRegistered();

// A movie clip's attach audio: the clip's timeline plays a legacy NetStream
// or a listed Microphone; a value that is not an object detaches, and an
// object that is neither changes nothing.
// A change between sources leaves an empty audio message for the timeline,
// so that what it buffered of the old source plays out.
void attachClipAudio(CorePlayer& player, LegacyNativeCall& call, ScriptThread& timeline) {
    const ScriptAtom value = call.argumentCount >= 1 ? call.argument(0).unboxed() : ScriptAtom::undefined();
    NetStreamCore* stream = nullptr;
    MicrophoneInstance* microphone = nullptr;
    if (value.isObject()) {
        ScriptObject* object = value.asObject();
        if (object && object->kind() == NetStreamCore::kObjectKind) {
            stream = NetStreamCore::ofObject(object);
        } else {
            LegacyMicrophoneHost* host = legacyMicrophoneHostOf(&player.legacy());
            MicrophoneList* list = host ? host->legacyMicrophoneList() : nullptr;
            microphone = list ? findMicrophoneForObject(player.legacy(), *list, value) : nullptr;
        }
        if (!stream && !microphone) return;
    }
    void** word = timeline.audioSourceWord();
    void* const wanted = stream ? static_cast<void*>(stream) : static_cast<void*>(microphone);
    if (*word == wanted) return;
    const bool hadSource = *word != nullptr;
    if (hadSource) {
        if (timeline.audioSourceIsMicrophone())
            static_cast<MicrophoneInstance*>(*word)->removeTarget(&timeline);
        else
            static_cast<NetStreamCore*>(*word)->timelineSound().remove(&timeline);
        *word = nullptr;
    }
    if (stream) {
        *word = stream;
        timeline.setAudioSourceIsMicrophone(false);
        stream->timelineSound().attach(&timeline, word);
    } else if (microphone) {
        *word = microphone;
        timeline.setAudioSourceIsMicrophone(true);
        microphone->addTarget(&timeline, word);
    }
    if (hadSource) timeline.endAudioStream(uint32_t(getTimerMs()));
}

[[maybe_unused]] const bool kClipAudioFilled = setLegacyClipAudioHandler(attachClipAudio);

// The getters of the legacy object, defined once on its prototype.
struct LegacyProperty {
    const char* name;
    uint32_t index;
};
constexpr LegacyProperty kLegacyProperties[] = {
    {"time", NetStreamCore::kGetTime},
    {"currentFps", NetStreamCore::kGetCurrentFps},
    {"bufferTime", NetStreamCore::kGetBufferTime},
    {"bufferLength", NetStreamCore::kGetBufferLength},
    {"liveDelay", NetStreamCore::kGetLiveDelay},
    {"bytesLoaded", NetStreamCore::kGetBytesLoaded},
    {"bytesTotal", NetStreamCore::kGetBytesTotal},
    {"decodedFrames", NetStreamCore::kGetTotalFrames},
    {"videocodec", NetStreamCore::kGetVideoCodecID},
    {"audiocodec", NetStreamCore::kGetAudioCodecID},
    {"info", NetStreamCore::kGetInfo},
};
// A store into one of them reaches an index that does nothing.
constexpr uintptr_t kNoSetter = 0xFFFFFFFF;

void installLegacyProperties(CorePlayer& player, ScriptObject* object) {
    ScriptObject* prototype = object->prototype();
    if (!prototype || (prototype->flags() & kObjectNativeProperties)) return;
    const SecurityContext* saved = player.legacy().exchangeSecurityContext(prototype->securityContext());
    for (const LegacyProperty& p : kLegacyProperties)
        prototype->addNativeProperty(player.legacy().nameToAtom(p.name), legacyStreamEntry, p.index,
                                     kNoSetter, 0);
    player.legacy().exchangeSecurityContext(saved);
    // An empty list defines nothing and marks the prototype as done.
    object->addNativeProperties("", legacyStreamEntry, 0);
}

ScriptObject* objectArgument(CorePlayer& player, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    return value.isObject() ? player.legacy().atomToObject(value) : nullptr;
}

bool isNumber(ScriptAtom value) {
    return value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber;
}

// Seconds to milliseconds; negative and NaN give 0.
uint32_t milliseconds(CorePlayer& player, ScriptAtom value) {
    const double ms = player.legacy().atomToNumber(value, false) * 1000.0;
    if (!(ms > 0)) return 0;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

ScriptAtom number(CorePlayer& player, double value) {
    return ScriptAtom::fromNumber(value, player.legacy().collector());
}

// The legacy info object's names in the order they are set, each with its
// figure in statistics().
struct InfoName {
    const char* name;
    StreamStatistics::Figure figure;
};
using Figure = StreamStatistics::Figure;
constexpr InfoName kInfoNames[] = {
    {"currentBytesPerSecond", Figure::kCurrentBytesPerSecond},
    {"byteCount", Figure::kByteCount},
    {"maxBytesPerSecond", Figure::kMaxBytesPerSecond},
    {"audioBytesPerSecond", Figure::kAudioBytesPerSecond},
    {"audioByteCount", Figure::kAudioByteCount},
    {"videoBytesPerSecond", Figure::kVideoBytesPerSecond},
    {"videoByteCount", Figure::kVideoByteCount},
    {"dataBytesPerSecond", Figure::kDataBytesPerSecond},
    {"dataByteCount", Figure::kDataByteCount},
    {"droppedFrames", Figure::kDroppedFrames},
    {"playbackBytesPerSecond", Figure::kPlaybackBytesPerSecond},
    {"audioBufferByteLength", Figure::kAudioBufferByteLength},
    {"videoBufferByteLength", Figure::kVideoBufferByteLength},
    {"dataBufferByteLength", Figure::kDataBufferByteLength},
    {"audioBufferLength", Figure::kAudioBufferLength},
    {"videoBufferLength", Figure::kVideoBufferLength},
    {"dataBufferLength", Figure::kDataBufferLength},
    {"SRTT", Figure::kSrtt},
    {"audioLossRate", Figure::kAudioLossRate},
    {"videoLossRate", Figure::kVideoLossRate},
};
static_assert(sizeof kInfoNames / sizeof kInfoNames[0] == StreamStatistics::kFigures);

// A new object holding the figures (every name at 0 without them).
void infoObjectResult(CorePlayer& player, NativeCallInfo& call, const double* figures) {
    RCScriptAtom made(ScriptAtom::newObject(&player.legacy()));
    ScriptObject* object = made.get().asObject();
    if (!object) return;
    for (const InfoName& n : kInfoNames)
        object->setNumberVariable(n.name, figures ? figures[int(n.figure)] : 0);
    ScriptAtom::assignCounted(&call.result, made.get());
}

// What a stream object that has lost its core answers: 0 for its figures,
// false for in-buffer seeking, an info object of zeros; the buffer times,
// the buffer's and delay's lengths and the peer texts stay undefined.
void answerWithoutCore(CorePlayer& player, NativeCallInfo& call) {
    switch (call.methodIndex) {
    case NetStreamCore::kGetTime:
    case NetStreamCore::kGetCurrentFps:
    case NetStreamCore::kGetBytesLoaded:
    case NetStreamCore::kGetBytesTotal:
    case NetStreamCore::kGetTotalFrames:
    case NetStreamCore::kGetVideoCodecID:
    case NetStreamCore::kGetAudioCodecID:
    case NetStreamCore::kGetMaxPauseBufferTime:
    case NetStreamCore::kGetBufferTimeMax:
    case NetStreamCore::kGetBackBufferTime:
    case NetStreamCore::kGetBackBufferLength:
        call.result = number(player, 0);
        return;
    case NetStreamCore::kGetInBufferSeek:
        call.result = ScriptAtom::fromBool(false);
        return;
    case NetStreamCore::kGetInfo:
        infoObjectResult(player, call, nullptr);
        return;
    default:
        return;
    }
}

bool isGroupSpecifier(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

} // namespace

void netStreamNativeHandler(NativeCallInfo& call) {
    (void)kStreamRowFilled;
    if (!call.player) return;
    CorePlayer& player = *call.player;
    const uint32_t index = call.methodIndex;
    const bool selfInArguments = index == NetStreamCore::kConstructLegacy ||
                                 index == NetStreamCore::kConstruct ||
                                 index == NetStreamCore::kStreamIdAssigned || index == NetStreamCore::kCall ||
                                 index == NetStreamCore::kAttach;
    ScriptObject* object = objectArgument(player, selfInArguments ? call.arg(0) : call.thisAtom);
    if (!object) return;
    if (index == NetStreamCore::kConstructLegacy || index == NetStreamCore::kConstruct) {
        if (NetStreamCore::ofObject(object)) return;
        NetConnection* connection = NetConnection::ofObject(objectArgument(player, call.arg(1)));
        if (!connection) return;
        auto* context = const_cast<SecurityContext*>(player.legacy().currentSecurityContext());
        NetStreamCore* core = NetStreamCore::create(
            &player, connection, index == NetStreamCore::kConstruct ? call.scriptObject : nullptr, context);
        core->bindLegacyObject(object);
        connection->addStream(&core->sink());
        core->registerChannels();
        std::string peer;
        const bool hasPeer = call.arg(2).isStringLike();
        if (hasPeer) peer = player.legacy().atomToText(call.arg(2));
        const CTGlobals* globals = player.globals();
        const bool p2pDisabled = globals && globals->settings.rtmfpP2PDisable;
        core->construct(call, !p2pDisabled && hasPeer ? &peer : nullptr);
        installLegacyProperties(player, object);
        core->holdScriptObject(true);
        if (core->isGroupStream()) {
            const bool joined = core->joinGroup();
            connection->queueStatusEvent(joined ? "NetStream.Connect.Success" : "NetStream.Connect.Failed",
                                         joined ? "status" : "error", ScriptAtom::fromObjectPointer(object));
        }
        return;
    }
    NetStreamCore* core = NetStreamCore::ofObject(object);
    if (!core) {
        answerWithoutCore(player, call);
        return;
    }
    core->chooseController();
    core->handle(call);
}

void NetStreamCore::construct(NativeCallInfo&, const std::string* peerId) {
    if (!peerId || *peerId == "connectToVMS" || *peerId == "LocalPublisher") return;
    if (*peerId == "directConnections") {
        directPublisher_ = true;
        streamId_ = 1;
        videoHeld_ = true;
        publish_.setStreamId(1);
        return;
    }
    peerText_ = *peerId;
    isPeerStream_ = !isGroupSpecifier(peerText_);
    peerStreamFlag_.store(isPeerStream_ && !peerText_.empty(), std::memory_order_release);
    peerTarget_.set(peerId);
    if (connection_) streamId_ = connection_->takePeerStreamId();
    publish_.setStreamId(streamId_);
}

void NetStreamCore::chooseController() {
    if (!connection_) return;
    const bool progressive = connection_->nullConnection();
    if (controller_ &&
        (progressive ? controller_->asRtmp() != nullptr : controller_->asProgressive() != nullptr))
        replaceController(nullptr);
    if (!controller_) {
        if (progressive)
            replaceController(std::make_unique<ProgressiveStreamController>(this, player_));
        else
            replaceController(std::make_unique<RtmpStreamController>(this, player_));
    }
}

void NetStreamCore::replaceController(std::unique_ptr<StreamController> next) {
    {
        CriticalSectionGuard decode(decoding_.decodeLock_);
        controller_.swap(next);
    }
    next.reset();
}

void NetStreamCore::handle(NativeCallInfo& call) {
    CorePlayer& player = *call.player;
    switch (call.methodIndex) {
    case kClose:
        holdScriptObject(false);
        requestClose();
        return;
    case kAttachAudio: {
        if (!connection_) return;
        ScriptObject* argument = objectArgument(player, call.arg(0));
        if (argument) {
            LegacyMicrophoneHost* host = legacyMicrophoneHostOf(&player.legacy());
            MicrophoneList* list = host ? host->legacyMicrophoneList() : nullptr;
            MicrophoneInstance* found =
                list ? findMicrophoneForObject(player.legacy(), *list, call.arg(0)) : nullptr;
            if (found)
                attachMicrophone(found);
            else
                clock_.set(-1, playerClockMs());
        } else if (microphone()) {
            attachMicrophone(nullptr);
        }
        return;
    }
    case kAttachVideo: {
        if (!objectArgument(player, call.arg(0))) {
            attachCamera(nullptr, -1);
            return;
        }
        LegacyCameraHost* host = legacyCameraHostOf(&player.legacy());
        LegacyCameraList* list = host ? host->legacyCameraList() : nullptr;
        LegacyCamera* found = list ? list->findListedNativeObject(call.arg(0)) : nullptr;
        if (!found || found == camera()) return;
        // The second argument asks for a single snapshot lasting that many
        // milliseconds; script's default of -1 asks for none.
        int32_t snapshotMs = -1;
        if (call.argc > 1 && !call.arg(1).isUndefined())
            snapshotMs = player.legacy().atomToInt32(call.arg(1));
        attachCamera(found, snapshotMs < 0 ? -1 : snapshotMs);
        return;
    }
    case kSend: {
        if (call.argc < 1) return;
        const bool noServer = !connection_ || connection_->nullConnection();
        if (noServer || (mode_ != kPublishing && !peerStreamFlag())) {
            // Data messages go out on a published or a peer's stream only.
            const ScriptAtom handler = call.arg(0).unboxed();
            logIgnoredOnce(
                kIgnoredSend,
                "NetStream.send of " + std::to_string(call.argc) + " values (handler \"" +
                    (handler.isStringLike() ? player.legacy().atomToText(handler) : std::string()) +
                    "\") not sent: " +
                    (noServer ? "the stream's connection has no server" : "the stream is not publishing"));
            return;
        }
        // Current values go in the connection's encoding.
        const QmfStreamRef codec = QmfStreamRef::makeWriter(connection_->qmfOwner(), &player.legacy(), 0);
        Qmf0Stream& writer = *codec;
        const uint8_t type = beginDataBody(writer, objectEncoding() >= 3);
        for (int32_t i = 0; i < call.argc; ++i) writeValue(writer, call.argv[i]);
        writer.clearReferences();
        if (writer.overflow()) return;
        routeMessage(channels_[2].makeMessage(type, writer.data(), uint32_t(writer.size()),
                                              uint32_t(clock_.now(playerClockMs()))),
                     2, false);
        updatePublishTime(false);
        return;
    }
    case kSetBufferTime: {
        if (call.argc < 1) return;
        uint32_t ms = milliseconds(player, call.arg(0));
        if (connection_ && connection_->nullConnection() && ms < minProgressiveBufferMs_)
            ms = minProgressiveBufferMs_;
        setBufferTimeRequest(ms);
        return;
    }
    case kGetCheckPolicyFile:
        call.result = ScriptAtom::fromBool(checkPolicyFile_);
        return;
    case kSetCheckPolicyFile:
        checkPolicyFile_ = player.legacy().atomToBoolean(call.arg(0));
        return;
    case kStreamIdAssigned:
        if (isNumber(call.arg(1))) {
            const double id = call.arg(1).toNumberFast();
            if (id >= 0 && id <= 16777215.0) streamIdAssigned(uint32_t(id));
        }
        return;
    case kCall:
        this->call(call);
        return;
    case kGetTime:
        if (StageVideoView* view = activeStageView()) {
            call.result = number(player, double(view->time()));
            return;
        }
        call.result = number(player, timeSeconds());
        return;
    case kGetCurrentFps:
        call.result = number(player, statistics_.currentFps());
        return;
    case kGetBufferTime:
        call.result = number(player, bufferTimeRequestedMs_ / 1000.0);
        return;
    case kGetBufferLength:
        call.result = number(player, bufferLengthMs() / 1000.0);
        return;
    case kGetLiveDelay:
        // What waits in the direct queue (there is no sound output of its
        // own to add to it).
        call.result = number(player, (directInput() ? directQueue_.span() : 0) / 1000.0);
        return;
    case kGetBytesLoaded:
    case kGetBytesTotal: {
        // A progressive source's bytes read so far and its whole length
        // (0 until known).
        if (StageVideoView* view = activeStageView()) {
            call.result = number(player, double(std::max(view->bytesTotal(), 0)));
            return;
        }
        ProgressiveSource* source = nullptr;
        if (StreamController* c = controller_.get())
            if (ProgressiveStreamController* p = c->asProgressive()) source = p->source();
        const int64_t bytes = !source                               ? 0
                              : call.methodIndex == kGetBytesLoaded ? source->received()
                                                                    : source->expectedTotal();
        call.result = number(player, double(std::max<int64_t>(bytes, 0)));
        return;
    }
    case kGetBackBufferLength:
        call.result = number(player, backBufferLengthMs() / 1000.0);
        return;
    case kGetInfo: {
        const StreamStatistics figures = statistics();
        infoObjectResult(player, call, figures.figures);
        return;
    }
    case kGetTotalFrames:
        call.result = number(player, statistics_.renderedFrames());
        return;
    case kGetVideoCodecID:
        call.result = number(player, videoCodecId_);
        return;
    case kGetAudioCodecID:
        // The sound format: the tag's first byte keeps it in its high four
        // bits (2048, no audio yet, reads 128).
        call.result = number(player, audioCodecId_ >> 4);
        return;
    case kGetFarID:
        call.result = text(player, peerStreamFlag() ? peerText_ : std::string());
        return;
    case kGetNearNonce:
        call.result = text(player, peerRecord() ? peerNonce(true) : nearNonce_);
        return;
    case kGetFarNonce:
        call.result = text(player, peerRecord() ? peerNonce(false) : farNonce_);
        return;
    case kAttach: {
        NetConnection* next = NetConnection::ofObject(objectArgument(player, call.arg(1)));
        if (next) attachToConnection(next);
        return;
    }
    case kGetMaxPauseBufferTime:
        call.result = number(player, maxPauseBufferTimeMs_ / 1000.0);
        return;
    case kSetMaxPauseBufferTime:
        maxPauseBufferTimeMs_ = milliseconds(player, call.arg(0));
        return;
    case kGetBufferTimeMax:
        call.result = number(player, bufferTimeMaxMs_ / 1000.0);
        return;
    case kSetBufferTimeMax:
        // Live streams and appended bytes only.
        if (buffer_.bufferTime() != 0 && (dataGenerationMode_ || !buffer_.progressivePlay))
            bufferTimeMaxMs_ = milliseconds(player, call.arg(0));
        return;
    case kGetBackBufferTime:
        call.result = number(player, backBufferTimeMs_ / 1000.0);
        return;
    case kSetBackBufferTime:
        backBufferTimeMs_ = milliseconds(player, call.arg(0));
        return;
    case kGetInBufferSeek:
        call.result = ScriptAtom::fromBool(inBufferSeek_);
        return;
    case kSetInBufferSeek:
        inBufferSeek_ = player.legacy().atomToBoolean(call.arg(0));
        return;
    case kStep:
        // (this, "step", null, frames)
        step(player.legacy().atomToInt32(call.arg(3)), call);
        return;
    default:
        // 308, 312, 314, 344 and every other index: nothing.
        return;
    }
}

void NetStreamCore::call(NativeCallInfo& call) {
    CorePlayer& player = *call.player;
    if (!call.arg(1).isStringLike()) return;
    const std::string command = player.legacy().atomToText(call.arg(1));
    if (connection_ && (command == "play" || command == "play2" || command == "publish"))
        holdScriptObject(true);
    if (StreamController* c = controller_.get()) {
        int32_t handled = 0;
        if (command == "play2" || command == "loadMetadata")
            handled = c->play2(call);
        else if (command == "play")
            handled = c->play(call);
        else if (command == "seek")
            handled = c->seek(call);
        else if (command == "pause")
            handled = c->pause(call);
        else if (command == "publish")
            handled = c->publish(call);
        if (handled == 1) return;
    }
    if (!connection_ || connection_->nullConnection()) return;
    Qmf0Stream writer(&player.legacy(), 0);
    const uint8_t type = beginCommandBody(writer, objectEncoding() >= 3);
    uint32_t id = 0;
    ScriptObject* responder = objectArgument(player, call.arg(2));
    if (responder) {
        id = connection_->nextTransactionId();
        connection_->takeTransactionId();
    }
    writeValue(writer, call.argv[1]);
    writeValue(writer, ScriptAtom::fromNumber(double(id), player.legacy().collector()));
    writeValue(writer, ScriptAtom::null());
    for (int32_t i = 3; i < call.argc; ++i) writeValue(writer, call.argv[i]);
    writer.clearReferences();
    // A call that does not go keeps no responder: no answer can come.
    if (writer.overflow()) return;
    if (responder) connection_->responders().push(responder, id);
    if (!directPublisher_)
        channels_[2].send(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs()));
}

void NetStreamCore::attachToConnection(NetConnection* next) {
    if (!connection_ || next == connection_ || !connection_->isConnected() || !next->isConnected()) return;
    unregisterChannels();
    connection_->removeStream(&rtmpSink_);
    connection_ = next;
    next->addStream(&rtmpSink_);
    connectionUrl_ = next->nullConnection() ? std::string() : next->uri();
    rebindChannels();
}

} // namespace player
