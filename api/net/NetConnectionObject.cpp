#include "api/net/NetConnectionObject.h"

#include <cstring>
#include <string>

#include "api/net/NetStreamObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/ScriptBoundNetConnection.h"
#include "api/net/ScriptBoundNetStream.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerSecurity.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kDefaultMaxPeerConnections = 8;

// The connections of every script object come through this factory.
const bool kFactoryInstalled = [] {
    player::NetConnection::setScriptConnectionFactory(ScriptBoundNetConnection::make);
    return true;
}();

std::string utf8Of(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

ResponderObject* responderAtom(Atom value) {
    if (!atomIsObject(value) || atomIsNull(value)) return nullptr;
    return dynamic_cast<ResponderObject*>(QvmCore::atomToScriptObject(value));
}

NetConnectionClass* connectionClassOf(const ScriptObject* object) {
    player::PlayerQvmCore* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    return core ? dynamic_cast<NetConnectionClass*>(
                      core->playerClass(object->toplevel(), "vantel.net:NetConnection"))
                : nullptr;
}

} // namespace

NetConnectionObject::NetConnectionObject(VTable* ivtable, ScriptObject* prototype)
    : QvmBridgeObject(ivtable, prototype) {
    (void)kFactoryInstalled;
    if (NetConnectionClass* cls = connectionClassOf(this)) objectEncoding_ = cls->get_defaultObjectEncoding();
    captureStackTrace();
    player::CorePlayer* p = player();
    if (!p) return;
    // The legacy connection object, made by the legacy class's constructor
    // in the security context of the code that makes this one.
    createPeer("NetConnection", int32_t(player::NetConnection::kClassId), nullptr, 0, nullptr);
    player::ScriptObject* peer = legacyPeer();
    if (!peer) return;
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(toplevel()));
    player::ScriptAtom argument = player::ScriptAtom::fromObjectPointer(peer);
    player::LegacyNativeCall call;
    call.player = &legacyOf(*p);
    call.argumentCount = 1;
    call.arguments = &argument;
    call.nativeData = player::NetConnection::kConstructor;
    player::NetConnection::nativeMethod(legacyOf(*p), call);
    peer->setVariable(legacyOf(*p).nameToAtom("isConnected"), player::ScriptAtom::fromBool(false),
                      player::netsupport::kConnectedFlags);
}

NetConnectionObject::~NetConnectionObject() {
    // The legacy object's release tears its core connection down.
    setPeer(nullptr, legacyClassId());
}

ScriptObject* NetConnectionObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NetConnectionObject)))
        NetConnectionObject(cls->ivtable(), cls->prototype());
}

bool NetConnectionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = QvmBridgeObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        client_.trace(gc);
    }
    return more;
}

String* NetConnectionObject::textOf(const std::string& utf8) {
    return core()->stringFromUTF8(utf8.data(), int32_t(utf8.size()));
}

void NetConnectionObject::requirePeer() {
    if (!legacyPeer() || !player()) toplevel()->raiseError(kNoPeerError);
}

bool NetConnectionObject::getConnected() {
    requirePeer();
    player::ScriptVariable* slot = legacyPeer()->findVariableNamed("isConnected");
    return slot && legacyOf(*player()).atomToBoolean(slot->value);
}

void NetConnectionObject::requireConnected() {
    if (!getConnected()) toplevel()->raiseArgumentError(kNotConnectedError);
}

void NetConnectionObject::callPeer(uint32_t index, const Atom* values, const player::ScriptAtom* arguments,
                                   int32_t count, player::ScriptAtom* result) {
    player::CorePlayer* p = player();
    player::ScriptObject* peer = legacyPeer();
    if (!p || !peer) return;
    player::SecurityContextScope scope(player::securityOf(p), callingContext(peer));
    player::LegacyNativeCall call;
    call.player = &legacyOf(*p);
    call.argumentCount = count;
    call.arguments = arguments;
    call.thisAtom = player::ScriptAtom::fromObjectPointer(peer);
    call.nativeData = index;
    // Only the current script's connect hands this object over.
    call.bridge = index == player::NetConnection::kConnectCurrentScript ? this : nullptr;
    ScriptBoundNetConnection* bound = coreConnection_;
    const size_t pending = bound ? bound->responders().size() : 0;
    player::NetConnection::nativeMethod(legacyOf(*p), call);
    if (index == player::NetConnection::kCall && count >= 2 && bound && bound == coreConnection_ &&
        bound->responders().size() > pending)
        if (ResponderObject* responder = responderAtom(values[1]))
            bound->holdResponder(responder, bound->responders().find(bound->nextTransactionId() - 1));
    player::ScriptAtom::assignCounted(result, call.result);
}

String* NetConnectionObject::legacyText(uint32_t index) {
    requireConnected();
    const player::ScriptAtom result = callLegacy(index, nullptr, 0);
    return textOf(legacyOf(*player()).atomToText(result));
}

// ---- connect

void NetConnectionObject::connect(String* command, Atom* argv, uint32_t argc, UnreadRestArray) {
    Toplevel* t = toplevel();
    player::CorePlayer* p = player();
    player::SecurityContext* caller = player::currentSecurityContext(t);
    const std::string target = utf8Of(command);
    if (command && !target.empty()) {
        player::UrlResolution u;
        u.setWithBase(target, nullptr, true);
        const player::UrlResolution base = caller ? caller->effectiveUrl() : player::UrlResolution();
        const bool usable = player::UrlResolution::parseNetUrl(u, base);
        const int32_t verdict =
            p ? urlChecksOf(*p).classifyUrl(u.url(), caller, player::PlayerUrlChecks::kUrlKindLoad)
              : player::PlayerUrlChecks::kUrlNoDecision;
        if (player::startsWithIgnoringAsciiCase(target, "asfunction:"))
            t->raiseOfClassIndex(Toplevel::kClassSecurityError, kFunctionProtocolError, command);
        if (!usable && !player::equalsIgnoringAsciiCase(target, "rtmfp:"))
            t->raiseArgumentError(kInvalidParameterError);
        if (verdict != player::PlayerUrlChecks::kUrlAllowed)
            player::throwUrlAccessError(t, verdict, "NetConnection.connect", caller ? caller->urlText() : "",
                                        target);
    }
    // The command (null stays null), then the extra arguments.
    Atom values[65];
    const uint32_t extra = argc < 64 ? argc : 64;
    values[0] = command ? command->atom() : nullObjectAtom;
    for (uint32_t i = 0; i < extra; ++i) values[i + 1] = argv[i];
    requirePeer();
    const player::ScriptAtom result =
        callLegacy(player::NetConnection::kConnectCurrentScript, values, extra + 1).unboxed();
    if (result.isUndefined()) t->raiseIOError(kConnectInStatusError);
    if (legacyOf(*p).atomToBoolean(result)) return;
    t->raiseOfClassIndex(Toplevel::kClassIOError, kConnectFailedError,
                         command ? command : core()->internStaticLatin1("null"));
}

// ---- Properties

bool NetConnectionObject::get_connected() {
    return getConnected();
}

String* NetConnectionObject::get_uri() {
    requirePeer();
    player::ScriptVariable* slot = legacyPeer()->findVariableNamed("uri");
    if (!slot || !slot->value.unboxed().isStringLike()) return nullptr;
    return textOf(legacyOf(*player()).atomToText(slot->value));
}

Atom NetConnectionObject::get_client() {
    return clientObject()->atom();
}

void NetConnectionObject::set_client(Atom client) {
    ScriptObject* object =
        atomIsObject(client) && !atomIsNull(client) ? core()->atomToScriptObject(client) : nullptr;
    if (!object) toplevel()->raiseTypeError(kInvalidParameterError);
    client_ = object == this ? nullptr : object;
}

void NetConnectionObject::set_objectEncoding(uint32_t version) {
    if (version != 0 && version != 3)
        toplevel()->raiseArgumentError1(kParameterNotAcceptedValueError,
                                        core()->internStaticLatin1("objectEncoding"));
    if (getConnected())
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kWriteReadOnlyPropertyError,
                                      core()->internStaticLatin1("objectEncoding"),
                                      core()->internStaticLatin1("vantel.net.NetConnection"));
    objectEncoding_ = version;
}

String* NetConnectionObject::get_proxyType() {
    requirePeer();
    player::ScriptVariable* slot = legacyPeer()->findVariableNamed("proxyType");
    if (!slot || !slot->value.unboxed().isStringLike()) return core()->internStaticLatin1("none");
    return textOf(legacyOf(*player()).atomToText(slot->value));
}

void NetConnectionObject::set_proxyType(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("proxyType");
    requirePeer();
    setPeerProperty("proxyType", type->atom());
}

bool NetConnectionObject::get_usingTLS() {
    requireConnected();
    return legacyOf(*player()).atomToBoolean(callLegacy(player::NetConnection::kGetUsingTLS, nullptr, 0));
}

uint32_t NetConnectionObject::get_maxPeerConnections() {
    requirePeer();
    player::ScriptVariable* slot = legacyPeer()->findVariableNamed("maxPeerConnections");
    const player::ScriptAtom value = slot ? slot->value.unboxed() : player::ScriptAtom::undefined();
    if (value.kind() != player::ScriptAtom::kInteger) return kDefaultMaxPeerConnections;
    return uint32_t(value.intValue());
}

void NetConnectionObject::set_maxPeerConnections(uint32_t count) {
    requirePeer();
    player::CorePlayer* p = player();
    const player::ScriptAtom value =
        count < (1u << 28) ? player::ScriptAtom::fromInt(int32_t(count), legacyOf(*p).collector())
                           : player::ScriptAtom::fromNumber(double(count), legacyOf(*p).collector());
    legacyPeer()->setVariable(legacyOf(*p).nameToAtom("maxPeerConnections"), value, 0);
}

ArrayObject* NetConnectionObject::get_unconnectedPeerStreams() {
    requireConnected();
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    // The streams made for peers' requests that no publisher holds.
    if (ScriptBoundNetConnection* core = coreConnection()) {
        for (player::RtmpStreamSink* sink : core->unattachedPeerStreams()) {
            auto* bound = dynamic_cast<ScriptBoundNetStream*>(player::NetStreamRtmpSink::streamOf(sink));
            if (NetStreamObject* stream = bound ? bound->object() : nullptr) {
                const Atom element = stream->atom();
                out->push(&element, 1);
            }
        }
    }
    return out;
}

// ---- The handler's operations

Atom NetConnectionObject::invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray) {
    return QvmBridgeObject::invoke(code, argv, argc);
}

Atom NetConnectionObject::invokeWithArgsArray(uint32_t code, ArrayObject* args) {
    return QvmBridgeObject::invokeWithArgsArray(code, args);
}

} // namespace qvmplus
