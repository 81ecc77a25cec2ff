#include "api/net/NetGroupObject.h"

#include "api/net/GroupspecObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetMonitorObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/SecureRandom.h"
#include "player/foundation/Sha256.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// ---- NetGroup

NetGroupObject::NetGroupObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

NetGroupObject::~NetGroupObject() = default;

ScriptObject* NetGroupObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NetGroupObject)))
        NetGroupObject(cls->ivtable(), cls->prototype());
}

bool NetGroupObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) connection_.trace(gc);
    return more;
}

void NetGroupObject::ctor(NetConnectionObject* connection, String* groupspec) {
    Toplevel* t = toplevel();
    player::checkNullArgument(t, connection, "connection");
    if (!connection->getConnected()) t->raiseArgumentError(kNotConnectedError);
    connection_ = connection;
    // Groups live on peer-to-peer sessions, which no connection has yet.
    t->raiseOfClassIndex(Toplevel::kClassArgumentError, kConnectFailedError,
                         groupspec ? groupspec : core()->internStaticLatin1("null"));
}

Atom NetGroupObject::invoke(uint32_t code, Atom* argv, uint32_t argc, ScriptObject*) {
    if (!handler_) return undefinedAtom;
    return handler_->invoke(code, argv, argc);
}

String* NetGroupObject::handlerText(uint32_t code, const Atom* argv, uint32_t argc) {
    if (!handler_) toplevel()->raiseError(kNoPeerObjectError);
    const Atom value = handler_->invoke(code, argv, argc);
    if (atomIsNull(value) || value == undefinedAtom) return nullptr;
    return core()->atomToString(value);
}

String* NetGroupObject::get_localCoverageFrom() {
    return handlerText(NetGroupHandler::kGetLocalCoverageFrom, nullptr, 0);
}

String* NetGroupObject::get_localCoverageTo() {
    return handlerText(NetGroupHandler::kGetLocalCoverageTo, nullptr, 0);
}

String* NetGroupObject::convertPeerIDToGroupAddress(String* peerID) {
    (void)peerID;
    // The group's handler owns the addresses.
    if (!handler_) toplevel()->raiseError(kNoPeerObjectError);
    return nullptr;
}

// ---- NetMonitor

ScriptObject* NetMonitorObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NetMonitorObject)))
        NetMonitorObject(cls->ivtable(), cls->prototype());
}

ArrayObject* NetMonitorObject::streamsOfCaller() {
    return static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
}

// ---- GroupSpecifier

ScriptObject* GroupspecObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(GroupspecObject)))
        GroupspecObject(cls->ivtable(), cls->prototype());
}

int32_t GroupspecObject::get_qvfVersion() {
    player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
    return file ? file->contentVersion() : 0;
}

String* GroupspecClass::calcSHA256Digest(ByteArrayObject* data) {
    player::checkNullArgument(toplevel(), data, "data");
    uint8_t digest[player::kSha256Length];
    player::sha256Digest(data->byteArray().data(), data->byteArray().length(), digest);
    const std::string hex = player::hexEncode(digest, sizeof digest);
    return core()->stringFromUTF8(hex.data(), int32_t(hex.size()));
}

String* GroupspecClass::GetCryptoRandomString(uint32_t count) {
    if (count > kMaxRandomBytes) return nullptr;
    uint8_t bytes[kMaxRandomBytes];
    std::unique_ptr<player::SecureRandom> source = player::newSecureRandom();
    if (!source || source->fill(bytes, count) != player::SecureRandom::kFilled) return nullptr;
    const std::string hex = player::hexEncode(bytes, count);
    return core()->stringFromUTF8(hex.data(), int32_t(hex.size()));
}

} // namespace qvmplus
