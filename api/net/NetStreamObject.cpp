#include "api/net/NetStreamObject.h"
#include "player/foundation/ContentVersions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "api/media/SoundTransformObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/ScriptBoundNetConnection.h"
#include "api/net/ScriptBoundNetStream.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerSecurity.h"
#include "player/core/PlayerSounds.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamSoundPlayer.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"
#include "player/stream/NetStreamCore.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

std::string utf8Of(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

ScriptObject* objectOf(QvmCore* core, Atom value) {
    return atomIsObject(value) && !atomIsNull(value) ? core->atomToScriptObject(value) : nullptr;
}

} // namespace

NetStreamObject::NetStreamObject(VTable* ivtable, ScriptObject* prototype)
    : QvmBridgeObject(ivtable, prototype) {
    captureStackTrace();
}

NetStreamObject::~NetStreamObject() {
    // The stream core lets go of its script object. The peer is not asked:
    // finalized in the same sweep, it may have gone first (its core then
    // cleared the link).
    if (ScriptBoundNetStream* bound = boundStream()) bound->detachScript();
    setPeer(nullptr, legacyClassId());
}

ScriptObject* NetStreamObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NetStreamObject)))
        NetStreamObject(cls->ivtable(), cls->prototype());
}

bool NetStreamObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = QvmBridgeObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        client_.trace(gc);
        metaDataCache_.trace(gc);
        xmpDataCache_.trace(gc);
    }
    return more;
}

player::NetStreamCore* NetStreamObject::requireStream() {
    player::ScriptObject* peer = legacyPeer();
    if (!peer || peer->kind() != player::NetStreamCore::kObjectKind || !player())
        toplevel()->raiseError(kInvalidStreamError);
    return player::NetStreamCore::ofObject(peer);
}

NetConnectionObject* NetStreamObject::connection() {
    player::NetStreamCore* core = requireStream();
    player::NetConnection* c = core ? core->connection() : nullptr;
    auto* bound = dynamic_cast<ScriptBoundNetConnection*>(c);
    return bound ? bound->object() : nullptr;
}

void NetStreamObject::convertArgument(player::ScriptAtom* out, Atom value, player::LegacySeenMap& seen) {
    ScriptObject* object = objectOf(core(), value);
    if (wrapArguments_ || dynamic_cast<player::QvmBridgeObject*>(object))
        QvmBridgeObject::convertArgument(out, value, seen);
    else if (dynamic_cast<ResponderObject*>(object))
        player::wrapToLegacyAtom(out, toplevel(), value, seen);
    else
        player::convertToLegacyAtom(out, toplevel(), value, &seen);
}

void NetStreamObject::callPeer(uint32_t index, const Atom* values, const player::ScriptAtom* arguments,
                               int32_t count, player::ScriptAtom* result) {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    if (!p || !peer) return;
    player::SecurityContextScope scope(player::securityOf(p), callingContext(peer));
    player::NativeCallInfo call;
    call.player = p;
    call.argc = count;
    call.argv = arguments;
    call.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    call.methodIndex = index;
    call.scriptObject = this;
    // A call that waits for its answer keeps its responder alive.
    player::NetStreamCore* stream = player::NetStreamCore::ofObject(peer);
    auto* bound = stream ? dynamic_cast<ScriptBoundNetConnection*>(stream->connection()) : nullptr;
    const size_t pending = bound ? bound->responders().size() : 0;
    player::netStreamNativeHandler(call);
    if (index == player::NetStreamCore::kCall && count >= 3 && bound &&
        player::NetStreamCore::ofObject(peer) == stream && stream->connection() == bound &&
        bound->responders().size() > pending)
        if (auto* responder = dynamic_cast<ResponderObject*>(objectOf(core(), values[2])))
            bound->holdResponder(responder, bound->responders().find(bound->nextTransactionId() - 1));
    player::ScriptAtom::assignCounted(result, call.result);
}

String* NetStreamObject::legacyText(uint32_t index) {
    NetConnectionObject* c = connection();
    if (!c || !c->getConnected()) toplevel()->raiseArgumentError(kNotConnectedError);
    const player::ScriptAtom result = callLegacy(index, nullptr, 0);
    if (result.isUndefined() && !result.isStringLike()) return nullptr;
    const std::string text = legacyOf(*player()).atomToText(result);
    return core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

// ---- Construction

void NetStreamObject::ctor(NetConnectionObject* connection, String* peerID) {
    Toplevel* t = toplevel();
    if (!connection) t->raiseNullArgumentError("connection");
    if (!connection->getConnected()) t->raiseArgumentError(kNotConnectedError);
    // A client-server connection takes the server's stream or none; a
    // group specifier or a peer's id needs a peer-to-peer session, where
    // the stream must name its peer or group.
    const std::string peer = utf8Of(peerID);
    ScriptBoundNetConnection* bound = connection->coreConnection();
    const bool peerToPeer = bound && dynamic_cast<player::RtmfpConnection*>(bound->peerSession());
    if (peerToPeer ? !peerID
                   : peerID && (player::startsWithIgnoringAsciiCase(peer, "G:") || peer != "connectToVMS"))
        t->raiseArgumentError1(kConnectFailedError, peerID ? peerID : core()->internStaticLatin1("null"));
    player::CorePlayer* p = player();
    if (!p) return;
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(t));
    player::ScriptObject* legacy = legacyOf(*p).createScriptObject(player::ScriptObject::kMinimumCapacity);
    if (!legacy) return;
    legacyOf(*p).setClassPrototype(legacy, "NetStream", false);
    setPeer(legacy, int32_t(player::NetStreamCore::kClassId));
    const Atom values[3] = {this->atom(), connection->atom(), peerID ? peerID->atom() : nullObjectAtom};
    callLegacy(player::NetStreamCore::kConstruct, values, 3);
    if (player::NetStreamCore::ofObject(legacyPeer()))
        if (player::PlayerQvmCore* core = playerCore()) core->netStreamCreated(this);
}

void NetStreamObject::onResult(int32_t streamId) {
    if (!legacyPeer()) toplevel()->raiseError(kInvalidStreamError);
    const Atom values[2] = {this->atom(), core()->intToAtom(streamId)};
    callLegacy(player::NetStreamCore::kStreamIdAssigned, values, 2);
}

void NetStreamObject::dispose() {
    if (player::NetStreamCore* c = requireStream()) c->stop();
}

// ---- Playing

void NetStreamObject::checkPlayUrl(const std::string& target, bool checkFunctionProtocol) {
    Toplevel* t = toplevel();
    player::CorePlayer* p = player();
    player::SecurityContext* caller = player::currentSecurityContext(t);
    if (checkFunctionProtocol && player::startsWithIgnoringAsciiCase(target, "asfunction:"))
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kFunctionProtocolError,
                             core()->stringFromUTF8(target.data(), int32_t(target.size())));
    player::UrlResolution u;
    u.setWithBase(target, caller ? &caller->effectiveUrl() : nullptr, true);
    const int32_t verdict =
        urlChecksOf(*p).classifyUrl(u.url(), caller, player::PlayerUrlChecks::kUrlKindLoad);
    if (verdict != player::PlayerUrlChecks::kUrlAllowed)
        player::throwUrlAccessError(t, verdict, "NetStream.play", caller ? caller->urlText() : "", target);
}

void NetStreamObject::captureSpectrum() {
    // What the stream plays is part of the mix computeSpectrum reads; a
    // mixer not made yet is left alone.
    if (player::CorePlayer* p = player())
        if (player::SoundMix* mix = soundsOf(*p).soundMix()) mix->enableSpectrumCapture();
}

void NetStreamObject::play(Atom* argv, uint32_t argc, UnreadRestArray) {
    Toplevel* t = toplevel();
    if (argc == 0)
        t->raiseArgumentError2(kTooFewArgumentsError, core()->atomToString(core()->intToAtom(0)),
                               core()->atomToString(core()->intToAtom(1)));
    String* first = core()->atomToString(argv[0]);
    const std::string text = utf8Of(first);
    player::NetStreamCore* stream = requireStream();
    if (!stream || !stream->connection()) return;
    if (stream->connection()->nullConnection()) {
        player::SecurityContext* caller = player::currentSecurityContext(t);
        const bool oldContent = caller && caller->version < player::contentversion::kNullPlayChecksStrings;
        if (oldContent || atomIsString(argv[0])) checkPlayUrl(text, true);
    }
    Atom values[7];
    uint32_t n = 0;
    values[n++] = this->atom();
    values[n++] = core()->internStaticLatin1("play")->atom();
    values[n++] = nullObjectAtom;
    for (uint32_t i = 0; i < argc && i < 4; ++i)
        values[n++] = i == 1 || i == 2 ? core()->doubleToAtom(core()->atomToNumber(argv[i]) * 1000) : argv[i];
    captureSpectrum();
    callLegacy(player::NetStreamCore::kCall, values, n);
}

// The options as a new legacy object of their declared and their dynamic
// properties, copied in the calling code's security context.
void NetStreamObject::copyOptions(player::ScriptAtom* out, ScriptObject* options) {
    player::SecurityContextScope scope(securityOf(player()), player::currentSecurityContext(toplevel()));
    player::convertToLegacyObject(out, toplevel(), options->atom());
}

void NetStreamObject::play2(ScriptObject* options) {
    Toplevel* t = toplevel();
    if (!options)
        t->raiseArgumentError2(kTooFewArgumentsError, core()->atomToString(core()->intToAtom(0)),
                               core()->atomToString(core()->intToAtom(1)));
    const Atom name = t->getPublicProperty(options->atom(), core()->internStaticLatin1("streamName"));
    const Atom transition = t->getPublicProperty(options->atom(), core()->internStaticLatin1("transition"));
    const bool stop = atomIsString(transition) &&
                      player::equalsIgnoringAsciiCase(utf8Of(core()->atomToString(transition)), "stop");
    if (stop ? name == undefinedAtom : !atomIsString(name)) return;
    player::NetStreamCore* stream = requireStream();
    if (!stream || !stream->connection()) return;
    if (stream->connection()->nullConnection() && !stop)
        checkPlayUrl(utf8Of(core()->atomToString(name)), false);
    const Atom values[4] = {this->atom(), core()->internStaticLatin1("play2")->atom(), nullObjectAtom,
                            options->atom()};
    player::RCScriptAtom copy;
    copyOptions(copy.slot(), options);
    captureSpectrum();
    invokeWithConvertedLast(player::NetStreamCore::kCall, values, 4, copy.get());
}

void NetStreamObject::preloadEmbeddedData(ScriptObject* options) {
    Toplevel* t = toplevel();
    if (!options)
        t->raiseArgumentError2(kTooFewArgumentsError, core()->atomToString(core()->intToAtom(0)),
                               core()->atomToString(core()->intToAtom(1)));
    player::NetStreamCore* stream = requireStream();
    if (!stream || !stream->connection()) return;
    if (!stream->connection()->nullConnection()) t->raiseError(kCallSequenceError);
    stream->setPreloading(true);
    const Atom values[4] = {this->atom(), core()->internStaticLatin1("loadMetadata")->atom(), nullObjectAtom,
                            options->atom()};
    player::RCScriptAtom copy;
    copyOptions(copy.slot(), options);
    invokeWithConvertedLast(player::NetStreamCore::kCall, values, 4, copy.get());
}

void NetStreamObject::appendBytes(ByteArrayObject* bytes) {
    player::NetStreamCore* stream = requireStream();
    if (!stream || !stream->dataGenerationMode() || !bytes)
        toplevel()->raiseTypeError(kInvalidParameterError);
    // The whole array, whatever its position.
    ByteArray& array = bytes->byteArray();
    stream->decoding().appendBytes(array.bytes(), array.getLength());
}

void NetStreamObject::appendBytesAction(String* action) {
    player::NetStreamCore* stream = requireStream();
    if (!stream || !stream->dataGenerationMode() || !action)
        toplevel()->raiseTypeError(kInvalidParameterError);
    const std::string text = utf8Of(action);
    if (text == "resetBegin")
        stream->decoding().appendBytesAction(true, true);
    else if (text == "resetSeek")
        stream->decoding().appendBytesAction(true, false);
    else if (text == "endSequence")
        stream->decoding().appendBytesAction(false, false);
    else
        toplevel()->raiseTypeError(kInvalidParameterError);
}

// ---- Settings

SoundTransformObject* NetStreamObject::get_soundTransform() {
    player::SoundXform x;
    if (player::NetStreamCore* stream = requireStream())
        if (const player::SoundXform* own = stream->soundTransform()) x = *own;
    return soundTransformFromXform(toplevel(), x);
}

void NetStreamObject::set_soundTransform(SoundTransformObject* transform) {
    if (!transform) return;
    if (player::NetStreamCore* stream = requireStream())
        stream->setSoundTransform(soundXformFromTransform(transform));
}

bool NetStreamObject::get_checkPolicyFile() {
    player::NetStreamCore* stream = requireStream();
    return stream && stream->checkPolicyFile();
}

void NetStreamObject::set_checkPolicyFile(bool state) {
    if (player::NetStreamCore* stream = requireStream()) stream->setCheckPolicyFile(state);
}

uint32_t NetStreamObject::get_objectEncoding() {
    if (NetConnectionObject* c = connection()) return c->get_objectEncoding();
    auto* playerCore = dynamic_cast<player::PlayerQvmCore*>(core());
    auto* cls = playerCore ? dynamic_cast<NetConnectionClass*>(
                                 playerCore->playerClass(toplevel(), "vantel.net:NetConnection"))
                           : nullptr;
    return cls ? cls->get_defaultObjectEncoding() : 3;
}

Atom NetStreamObject::get_client() {
    return clientObject()->atom();
}

void NetStreamObject::set_client(Atom client) {
    ScriptObject* object = objectOf(core(), client);
    if (!object) toplevel()->raiseTypeError(kInvalidParameterError);
    client_ = object == this ? nullptr : object;
}

player::NetConnection* NetStreamObject::peerConnection() {
    NetConnectionObject* c = connection();
    if (!c || !c->getConnected()) toplevel()->raiseArgumentError(kNotConnectedError);
    if (!c->legacyPeer() || c->legacyPeer()->kind() != player::NetConnection::kObjectKind)
        toplevel()->raiseError(kInvalidStreamError);
    return player::NetConnection::ofObject(c->legacyPeer());
}

player::PeerSessionLink* NetStreamObject::groupSession() {
    peerConnection();
    // Multicast settings belong to a stream on a group; others have none.
    player::ScriptObject* peer = legacyPeer();
    player::NetStreamCore* stream = peer && peer->kind() == player::NetStreamCore::kObjectKind
                                        ? player::NetStreamCore::ofObject(peer)
                                        : nullptr;
    if (!stream || !stream->groupJoined() || !stream->connection()) return nullptr;
    return stream->connection()->peerSession();
}

double NetStreamObject::multicastParameter(int index) {
    player::PeerSessionLink* session = groupSession();
    player::NetStreamCore* stream = session ? player::NetStreamCore::ofObject(legacyPeer()) : nullptr;
    if (!stream) return 0;
    const double value = session->groupStreamSetting(stream->streamId(), index);
    // The periods are seconds to script.
    return index >= 1 && index <= 4 ? value / 1000 : value;
}

void NetStreamObject::setMulticastParameter(int index, double value) {
    player::PeerSessionLink* session = groupSession();
    player::NetStreamCore* stream = session ? player::NetStreamCore::ofObject(legacyPeer()) : nullptr;
    if (!stream) return;
    if (index >= 1 && index <= 4) value *= 1000;
    // Counts and milliseconds: below 0 (or not a number) 0, past 32 bits the largest.
    const uint32_t held = !(value > 0) ? 0 : value >= 4294967295.0 ? UINT32_MAX : uint32_t(value);
    session->setGroupStreamSetting(stream->streamId(), index, held);
}

bool NetStreamObject::reliable(int kind) {
    player::NetStreamCore* stream = requireStream();
    if (!stream) return false;
    return kind == 1 ? stream->audioReliable() : kind == 2 ? stream->videoReliable() : stream->dataReliable();
}

void NetStreamObject::setReliable(int kind, bool on) {
    if (player::NetStreamCore* stream = requireStream()) stream->setReliable(kind, on);
}

player::NetStreamCore* NetStreamObject::requirePeerSession() {
    player::NetConnection* c = peerConnection();
    player::PeerSessionLink* session = c ? c->peerSession() : nullptr;
    player::NetStreamCore* stream = player::NetStreamCore::ofObject(legacyPeer());
    // Sample access of a peer-to-peer stream needs an established session.
    if (!session || !session->isConnected() || !stream || !stream->betweenPeers())
        toplevel()->raiseArgumentError(kInvalidStreamError);
    return stream;
}

bool NetStreamObject::get_audioSampleAccess() {
    return requirePeerSession()->directPublishing().publishAudioSampleAccess();
}

void NetStreamObject::set_audioSampleAccess(bool on) {
    requirePeerSession()->directPublishing().setPublishAudioSampleAccess(on);
}

bool NetStreamObject::get_videoSampleAccess() {
    return requirePeerSession()->directPublishing().publishVideoSampleAccess();
}

void NetStreamObject::set_videoSampleAccess(bool on) {
    requirePeerSession()->directPublishing().setPublishVideoSampleAccess(on);
}

ArrayObject* NetStreamObject::get_peerStreams() {
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    // A direct publisher's subscribers in the order they were attached.
    player::NetStreamCore* core = player::NetStreamCore::ofObject(legacyPeer());
    if (!core) return out;
    for (player::NetStreamCore* subscriber : core->directPublishing().subscriberList()) {
        auto* bound = dynamic_cast<ScriptBoundNetStream*>(subscriber);
        if (NetStreamObject* stream = bound ? bound->object() : nullptr) {
            const Atom element = stream->atom();
            out->push(&element, 1);
        }
    }
    return out;
}

bool NetStreamObject::get_useHardwareDecoder() {
    player::NetStreamCore* stream = requireStream();
    return stream && stream->useHardwareDecoder();
}

void NetStreamObject::set_useHardwareDecoder(bool value) {
    player::NetStreamCore* stream = requireStream();
    if (!stream) return;
    if (!stream->hardwareChoiceOpen()) toplevel()->raiseError(kCallSequenceError);
    stream->setUseHardwareDecoder(value);
}

bool NetStreamObject::get_useJitterBuffer() {
    player::NetStreamCore* stream = requireStream();
    player::StreamSoundPlayer* sound = stream ? stream->soundPlayer() : nullptr;
    return sound && sound->voiceMode();
}

void NetStreamObject::set_useJitterBuffer(bool value) {
    player::NetStreamCore* stream = requireStream();
    if (player::StreamSoundPlayer* sound = stream ? stream->soundPlayer() : nullptr)
        sound->setUseJitterBuffer(value);
}

ScriptObject* NetStreamObject::get_info() {
    player::NetStreamCore* stream = requireStream();
    if (!stream) return nullptr;
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = playerCore->playerClass(toplevel(), "vantel.net:NetStreamInfo");
    if (!cls)
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                      core()->internStaticLatin1("vantel.net:NetStreamInfo"));
    const player::StreamStatistics figures = stream->statistics();
    auto text = [this](const std::string& s) {
        return s.empty() ? nullObjectAtom : core()->stringFromUTF8(s.data(), int32_t(s.size()))->atom();
    };
    constexpr int kFigures = player::StreamStatistics::kFigures;
    Atom argv[1 + kFigures + 5];
    argv[0] = cls->atom();
    for (int i = 0; i < kFigures; ++i) argv[1 + i] = core()->doubleToAtom(figures.figures[i]);
    // The metadata and XMP objects, read from the last messages' bytes the
    // first time and the same objects after.
    const auto cached = [&](HXgc::GCRCMember<ScriptObject>& cache, bool xmp) {
        player::RCScriptAtom stored;
        if (!cache && stream->storedDataArgument(xmp, &stored)) {
            const Atom value = player::convertFromLegacyAtom(toplevel(), stored.get());
            if (atomIsObject(value) && !atomIsNull(value)) cache = core()->atomToScriptObject(value);
        }
        return cache ? cache->atom() : nullObjectAtom;
    };
    argv[1 + kFigures] = cached(metaDataCache_, false);
    argv[2 + kFigures] = cached(xmpDataCache_, true);
    argv[3 + kFigures] = text(figures.uri);
    argv[4 + kFigures] = text(figures.resourceName);
    argv[5 + kFigures] = figures.isLive ? trueAtom : falseAtom;
    return QvmCore::atomToScriptObject(cls->construct(kFigures + 5, argv));
}

ScriptObject* NetStreamObject::get_multicastInfo() {
    player::NetStreamCore* stream = requireStream();
    player::PeerSessionLink* session = stream && stream->groupJoined() && stream->connection()
                                           ? stream->connection()->peerSession()
                                           : nullptr;
    player::MulticastStatistics figures;
    // Null off a group, and on one before the stream publishes or plays.
    if (!session || !session->groupStreamStatistics(stream->streamId(), &figures)) return nullptr;
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = playerCore->playerClass(toplevel(), "vantel.net:NetStreamMulticastInfo");
    if (!cls)
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                      core()->internStaticLatin1("vantel.net:NetStreamMulticastInfo"));
    constexpr int kFields = player::MulticastStatistics::kFields;
    Atom argv[1 + kFields];
    argv[0] = cls->atom();
    for (int i = 0; i < kFields; ++i) argv[1 + i] = core()->doubleToAtom(figures.values[i]);
    return QvmCore::atomToScriptObject(cls->construct(kFields, argv));
}

void NetStreamObject::releaseMetadata() {
    if (player::NetStreamCore* stream = requireStream()) stream->releaseMetadata();
}

// ---- The handler's operations

Atom NetStreamObject::invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray) {
    return QvmBridgeObject::invoke(code, argv, argc);
}

// A data frame ("@setDataFrame", "@clearDataFrame") is kept by the server
// as the stream's metadata, which servers and the players of the stream
// read in the older encoding: its values go as legacy copies, never after
// a switch marker.
bool NetStreamObject::isDataFrame(ArrayObject* args) {
    if (!args || args->getLength() == 0) return false;
    const Atom first = args->getPropertyByIndex(0);
    if (!atomIsString(first)) return false;
    const std::string name = utf8Of(core()->coerceToString(first));
    return name == "@setDataFrame" || name == "@clearDataFrame";
}

Atom NetStreamObject::invokeWithArgsArray(uint32_t code, ArrayObject* args) {
    struct Wrapping {
        bool& flag;
        bool was;
        ~Wrapping() { flag = was; }
    } wrapping{wrapArguments_, wrapArguments_};
    wrapArguments_ = code == uint32_t(player::NetStreamCore::kSend) && !isDataFrame(args);
    return QvmBridgeObject::invokeWithArgsArray(code, args);
}

} // namespace qvmplus
