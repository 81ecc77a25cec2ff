#include "api/net/NetGroupObject.h"

#include <cctype>
#include <string>

#include "api/net/GroupspecObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetMonitorObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/SecureRandom.h"
#include "player/foundation/Sha256.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// One variable-length unsigned number of a groupspec's hexadecimal text
// at at (7-bit groups, the high bit marking a continuation); false at a
// malformed digit or past the end.
bool readVlu(const std::string& text, size_t& at, uint64_t& value) {
    value = 0;
    for (int32_t groups = 0; groups < 8; ++groups) {
        if (at + 2 > text.size()) return false;
        const int hi = std::isxdigit(uint8_t(text[at])) ? std::stoi(text.substr(at, 1), nullptr, 16) : -1;
        const int lo =
            std::isxdigit(uint8_t(text[at + 1])) ? std::stoi(text.substr(at + 1, 1), nullptr, 16) : -1;
        if (hi < 0 || lo < 0) return false;
        at += 2;
        const int byte = hi * 16 + lo;
        value = value << 7 | uint64_t(byte & 0x7f);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

} // namespace

std::string NetGroupObject::withoutAuthorizations(const std::string& groupspec) {
    // The password options (0x15 publish, 0x17 posting) never leave in a
    // message: a text that does not parse as options is not shown at all.
    constexpr uint64_t kPublishPassword = 0x15;
    constexpr uint64_t kPostingPassword = 0x17;
    if (groupspec.compare(0, 2, "G:") != 0) return groupspec;
    std::string out = "G:";
    size_t at = 2;
    while (at < groupspec.size()) {
        const size_t start = at;
        uint64_t length = 0;
        if (!readVlu(groupspec, at, length) || length > (groupspec.size() - at) / 2) return "G:";
        const size_t end = at + size_t(length) * 2;
        uint64_t code = 0;
        size_t codeAt = at;
        const bool coded = length > 0 && readVlu(groupspec, codeAt, code) && codeAt <= end;
        if (!coded || (code != kPublishPassword && code != kPostingPassword))
            out += groupspec.substr(start, end - start);
        at = end;
    }
    return out;
}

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
    // The message names the group without its passwords.
    String* shown = core()->internStaticLatin1("null");
    if (groupspec) {
        const std::string text = withoutAuthorizations(UTF8StringCopy(groupspec).c_str());
        shown = core()->stringFromUTF8(text.data(), int32_t(text.size()));
    }
    t->raiseOfClassIndex(Toplevel::kClassArgumentError, kConnectFailedError, shown);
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

ScriptObject* NetGroupObject::get_info() {
    if (!handler_) toplevel()->raiseError(kNoPeerObjectError);
    double figures[8] = {};
    if (!handler_->info(figures)) return nullptr;
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    ClassClosure* cls = playerCore->playerClass(toplevel(), "vantel.net:NetGroupInfo");
    if (!cls)
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, 1065,
                                      core()->internStaticLatin1("vantel.net:NetGroupInfo"));
    Atom argv[9];
    argv[0] = cls->atom();
    for (int i = 0; i < 8; ++i) argv[1 + i] = core()->doubleToAtom(figures[i]);
    return QvmCore::atomToScriptObject(cls->construct(8, argv));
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
