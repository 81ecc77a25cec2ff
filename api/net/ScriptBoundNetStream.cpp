#include "api/net/ScriptBoundNetStream.h"

#include <cstring>

#include "api/net/ClientFunctionCall.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ResponderObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/core/EventBuilders.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Script streams come through this factory.
const bool kStreamFactoryInstalled = [] {
    player::NetStreamCore::setScriptStreamFactory(ScriptBoundNetStream::make);
    return true;
}();

ResponderObject* wrappedResponder(player::ScriptObject* wrapper) {
    if (!wrapper || wrapper->kind() != player::kQvm2WrapperKind) return nullptr;
    return dynamic_cast<ResponderObject*>(reinterpret_cast<ScriptObject*>(wrapper->nativeData()));
}

bool releasesMetadata(const char* code) {
    for (const char* c : {"NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid",
                          "NetStream.Play.Failed", "NetStream.Play.StreamNotFound"})
        if (player::equalsIgnoringAsciiCase(code, c)) return true;
    return false;
}

} // namespace

ScriptBoundNetStream::ScriptBoundNetStream(player::CorePlayer* player, player::NetConnection* connection,
                                           NetStreamObject* object, player::SecurityContext* context)
    : NetStreamCore(player, connection, context), object_(object) {
    (void)kStreamFactoryInstalled;
    if (object_) object_->setBoundStream(this);
}

ScriptBoundNetStream::~ScriptBoundNetStream() {
    stopChannelPulls();
    // Deleted only by the legacy peer's release routine, while the peer is
    // still whole.
    if (object_ && object_->boundStream() == this) object_->legacyPeerGone();
    holdScriptObject(false);
    object_ = nullptr;
}

void ScriptBoundNetStream::holdScriptObject(bool held) {
    if (held && !object_) return;
    ScriptObjectPin::set(pin_, object_, held);
}

player::NetStreamCore* ScriptBoundNetStream::make(player::CorePlayer* player,
                                                  player::NetConnection* connection,
                                                  player::QvmBridgeObject* owner,
                                                  player::SecurityContext* context) {
    auto* object = dynamic_cast<NetStreamObject*>(owner);
    return object ? new ScriptBoundNetStream(player, connection, object, context) : nullptr;
}

player::QvmBridgeObject* ScriptBoundNetStream::scriptObject() {
    return object_;
}

bool ScriptBoundNetStream::postStatus(const char* code, const char* level, const char* description,
                                      const char* details, player::ScriptObject* info,
                                      const char* const* keyNames, const player::ScriptAtom* keyValues,
                                      bool) {
    player::CorePlayer* p = player();
    if (!object_ || !p) return false;
    std::string codeText = code ? code : "";
    player::RCScriptAtom made;
    if (info) {
        if (player::ScriptVariable* slot = info->findVariableNamed("code"))
            codeText = legacyOf(*p).atomToText(slot->value);
        made.set(player::ScriptAtom::fromObjectPointer(info));
    } else {
        // The record in the order the core writes it.
        made.set(player::ScriptAtom::newObject(&legacyOf(*p)));
        player::ScriptObject* record = made.get().asObject();
        if (!record) return false;
        record->setStringVariable("code", codeText.c_str());
        record->setStringVariable("level", level ? level : "");
        if (description) record->setStringVariable("description", description);
        if (details) record->setStringVariable("details", details);
        for (int32_t i = 0; keyNames && keyNames[i]; ++i)
            record->setVariable(legacyOf(*p).nameToAtom(keyNames[i]), keyValues[i], 0);
    }
    if (releasesMetadata(codeText.c_str())) releaseMetadata();
    NetStreamObject* target = object_;
    Toplevel* t = target->toplevel();
    const Atom converted = player::convertFromLegacyAtom(t, made.get());
    ScriptObject* event = atomIsObject(converted) && !atomIsNull(converted)
                              ? target->core()->atomToScriptObject(converted)
                              : nullptr;
    setInStatusCallback(true);
    const bool handled =
        dispatchNetStatusEvent(target, target->core()->internStaticLatin1("netStatus"), false, false, event);
    setInStatusCallback(false);
    return handled;
}

bool ScriptBoundNetStream::deliverResponderResult(bool isResult, player::ScriptObject* responder,
                                                  player::ScriptAtom value) {
    ResponderObject* r = wrappedResponder(responder);
    if (!r || !object_) return false;
    const Atom converted = player::convertFromLegacyAtom(object_->toplevel(), value);
    ResponderObject::call(r, isResult ? r->resultFunction() : r->statusFunction(), converted);
    return true;
}

void ScriptBoundNetStream::metadataReleased() {
    if (object_) object_->clearMetadataCache();
}

bool ScriptBoundNetStream::callClientMethod(const char* name, const player::ScriptAtom* arguments,
                                            int32_t count, player::RCScriptAtom* result) {
    if (!object_ || !name || std::strchr(name, '/')) return false;
    NetStreamObject* stream = object_;
    Atom returned = undefinedAtom;
    if (!callClientFunction(stream, stream->clientObject(), name, arguments, count, &returned)) return false;
    if (result) player::convertToLegacyAtom(result->slot(), stream->toplevel(), returned, nullptr);
    return true;
}

void ScriptBoundNetStream::postRenderEvent() {
    if (object_) dispatchSimpleEvent(object_, object_->core()->internStaticLatin1("render"), false, false);
}

void ScriptBoundNetStream::postDataEvent(double timeSeconds, const char* name,
                                         const player::ScriptAtom* values, int32_t count) {
    if (!object_ || !name) return;
    NetStreamObject* target = object_;
    Toplevel* t = target->toplevel();
    QvmCore* c = target->core();
    ArrayObject* args = static_cast<ArrayClass*>(t->arrayClass())->newArray();
    for (int32_t i = 0; i < count; ++i) {
        const Atom value = player::convertFromLegacyAtom(t, values[i]);
        args->push(&value, 1);
    }
    ScriptObject* info = static_cast<ObjectClass*>(t->objectClass())->newObject();
    t->setPublicProperty(info->atom(), c->internStaticLatin1("handler"),
                         c->internFromUTF8(name, int32_t(std::strlen(name)))->atom());
    t->setPublicProperty(info->atom(), c->internStaticLatin1("args"), args->atom());
    dispatchNetDataEvent(target, c->internStaticLatin1("mediaTypeData"), false, false, timeSeconds, info);
}

} // namespace qvmplus
