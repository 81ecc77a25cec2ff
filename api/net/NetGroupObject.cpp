#include "api/net/NetGroupObject.h"

#include <cctype>
#include <string>

#include "api/net/GroupspecObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetMonitorObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundNetConnection.h"
#include "api/net/ScriptBoundNetStream.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/QvmBridgeCalls.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigSettings.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/SecureRandom.h"
#include "player/foundation/Sha256.h"
#include "player/net/peer/NetGroupCore.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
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

// The marker of a QMF0 value that continues in QMF3.
constexpr uint8_t kSwitchToQmf3 = 0x11;

// The group of an "rtmfp:" connection behind a script NetGroup: runs its
// operation codes through the group core and turns the core's records into
// netStatus events (the join's and close's on the connection, with
// "group"; the rest on the group).
class ScriptNetGroup : public NetGroupHandler, public player::NetGroupLink {
public:
    ScriptNetGroup(NetGroupObject* object, player::NetConnection* connection)
        : object_(object), core_(connection, this) {}

    player::NetGroupCore& core() { return core_; }
    bool hasScriptObject() override { return object_ != nullptr; }
    void dispatchGroupStatus(const char* code, const std::vector<Key>& keys) override;
    Atom invoke(uint32_t code, const Atom* argv, uint32_t argc) override;
    bool info(double (&figures)[8]) override { return core_.rates(figures); }
    std::string groupAddressOf(const std::string& peerId) override { return core_.groupAddressOf(peerId); }

private:
    Toplevel* toplevel() const { return object_->toplevel(); }
    QvmCore* vm() const { return object_->core(); }
    Atom text(const std::string& value) const {
        return vm()->stringFromUTF8(value.data(), int32_t(value.size()))->atom();
    }
    // The value in the connection's object encoding.
    std::vector<uint8_t> encode(Atom value);
    Atom decode(const std::vector<uint8_t>& bytes);
    void close();
    void statusOnConnection(const char* code, const char* level);

    NetGroupObject* object_; // owns this handler
    player::NetGroupCore core_;
    bool inCallback_ = false;
    bool closeDeferred_ = false;
    bool closed_ = false;
};

std::vector<uint8_t> ScriptNetGroup::encode(Atom value) {
    NetConnectionObject* connection = object_->connectionObject();
    const uint32_t encoding = connection ? connection->get_objectEncoding() : 3;
    ByteArray out(toplevel());
    if (encoding == 3) out.writeU8(kSwitchToQmf3);
    toplevel()->writeObject(encoding == 3 ? 3 : 0, &out, value);
    return std::vector<uint8_t>(out.bytes(), out.bytes() + out.getLength());
}

Atom ScriptNetGroup::decode(const std::vector<uint8_t>& bytes) {
    // What a member sent may not read: undefined then.
    if (bytes.empty()) return undefinedAtom;
    ByteArray in(toplevel());
    in.write(bytes.data(), uint32_t(bytes.size()));
    const bool qmf3 = bytes[0] == kSwitchToQmf3;
    in.setPosition(qmf3 ? 1 : 0);
    TryFrame frame(vm());
    try {
        return toplevel()->readObject(qmf3 ? 3 : 0, &in);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return undefinedAtom;
    }
}

void ScriptNetGroup::statusOnConnection(const char* code, const char* level) {
    NetConnectionObject* connection = object_->connectionObject();
    if (!connection) return;
    const char* names[] = {"group", nullptr};
    const Atom values[] = {object_->atom()};
    dispatchBridgeStatus(connection, code, level, nullptr, nullptr, nullptr, names, values, false);
}

void ScriptNetGroup::dispatchGroupStatus(const char* code, const std::vector<Key>& keys) {
    if (!object_ || closed_) return;
    const std::string name = code;
    inCallback_ = true;
    if (name.compare(0, 16, "NetGroup.Connect") == 0) {
        const bool failed = name == "NetGroup.Connect.Failed" || name == "NetGroup.Connect.Rejected";
        statusOnConnection(code, failed ? "error" : "status");
    } else {
        // The values stay on the stack, where the collector sees them: a
        // collection while a later key is built would free them in a
        // heap vector.
        constexpr size_t kMostKeys = 8;
        const char* names[kMostKeys + 1] = {};
        Atom values[kMostKeys] = {};
        size_t count = 0;
        for (const Key& key : keys) {
            if (count == kMostKeys) break;
            names[count] = key.name;
            switch (key.kind) {
            case 0:
                values[count] = vm()->doubleToAtom(key.number);
                break;
            case 1:
                values[count] = text(key.text);
                break;
            case 2:
                values[count] = key.flag ? trueAtom : falseAtom;
                break;
            default:
                values[count] = key.data ? decode(*key.data) : undefinedAtom;
                break;
            }
            ++count;
        }
        dispatchBridgeStatus(object_, code, "status", nullptr, nullptr, nullptr, names, values, false);
    }
    inCallback_ = false;
    if (closeDeferred_) close();
}

void ScriptNetGroup::close() {
    if (inCallback_) {
        closeDeferred_ = true;
        return;
    }
    closeDeferred_ = false;
    if (closed_) return;
    closed_ = true;
    if (core_.connection()) statusOnConnection("NetGroup.Connect.Closed", "status");
    core_.close();
}

Atom ScriptNetGroup::invoke(uint32_t code, const Atom* argv, uint32_t argc) {
    if (code == kClose) {
        close();
        return undefinedAtom;
    }
    NetConnectionObject* connection = object_->connectionObject();
    if (!connection || !connection->getConnected())
        toplevel()->raiseArgumentError(NetGroupObject::kNotConnectedError);
    if (closed_ || !core_.joined()) return undefinedAtom;
    const auto arg = [&](uint32_t i) { return i < argc ? argv[i] : undefinedAtom; };
    const auto textArg = [&](uint32_t i, std::string& out) {
        const Atom a = arg(i);
        if (!atomIsString(a)) return false;
        out = UTF8StringCopy(vm()->atomToString(a)).c_str();
        return true;
    };
    const auto index = [&](uint32_t i) {
        const double d = vm()->atomToNumber(arg(i));
        // Out of range (or NaN) held to the ends of the 64-bit indices.
        if (!(d > 0)) return uint64_t(0);
        return d >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(d);
    };
    switch (code) {
    case kPost: {
        const std::vector<uint8_t> bytes = encode(arg(0));
        if (!core_.post(bytes)) return nullObjectAtom;
        uint8_t digest[player::kSha256Length];
        player::sha256Digest(bytes.data(), bytes.size(), digest);
        return text(player::hexEncode(digest, sizeof digest));
    }
    case kSendToNearest: {
        std::string texts[3];
        bool given[3];
        for (uint32_t i = 0; i < 3; ++i) {
            given[i] = textArg(i + 1, texts[i]);
            if (!given[i] && !atomIsNull(arg(i + 1))) return undefinedAtom;
        }
        const int sent =
            core_.sendToNearest(encode(arg(0)), given[0] ? texts[0] : std::string(),
                                given[1] ? texts[1].c_str() : nullptr, given[2] ? texts[2].c_str() : nullptr);
        return text(sent == 0 || sent == 1 ? "sent" : sent == -1 ? "no route" : "error");
    }
    case kSendToNeighbor: {
        std::string mode;
        textArg(1, mode);
        const int value = mode == "nextIncreasing"   ? 0
                          : mode == "nextDecreasing" ? 1
                          : mode == "allNeighbors"   ? 2
                                                     : -1;
        if (value < 0) return text("error");
        const int sent = core_.sendToNeighbors(encode(arg(0)), value);
        return text(sent == 0 || sent == 1 ? "sent" : sent == -1 ? "no route" : "error");
    }
    case kGetReceiveMode:
        return text(core_.receiveMode() == 1 ? "nearest" : "exact");
    case kSetReceiveMode: {
        std::string mode;
        if (textArg(0, mode) && (mode == "exact" || mode == "nearest"))
            core_.setReceiveMode(mode == "nearest");
        return undefinedAtom;
    }
    case kGetEstimatedMemberCount:
        return vm()->doubleToAtom(core_.estimatedMemberCount());
    case kGetNeighborCount:
        return vm()->doubleToAtom(core_.neighborCount());
    case kGetLocalCoverageFrom:
        return text(core_.coverageFrom());
    case kGetLocalCoverageTo:
        return text(core_.coverageTo());
    case kGetReplicationStrategy: {
        const int strategy = core_.replicationStrategy();
        return text(strategy == 0 ? "lowestFirst" : strategy == 2 ? "rarestFirst" : "error");
    }
    case kSetReplicationStrategy: {
        std::string strategy;
        if (textArg(0, strategy) && (strategy == "lowestFirst" || strategy == "rarestFirst"))
            core_.setReplicationStrategy(strategy == "lowestFirst" ? 0 : 2);
        return undefinedAtom;
    }
    case kUpdateHaveBlocks:
    case kUpdateWantBlocks: {
        if (!atomIsBoolean(arg(0)) || !atomIsNumber(arg(1)) || !atomIsNumber(arg(2))) return undefinedAtom;
        const bool add = arg(0) == trueAtom;
        if (code == kUpdateHaveBlocks)
            core_.updateHave(add, index(1), index(2));
        else
            core_.updateWant(add, index(1), index(2));
        return undefinedAtom;
    }
    case kWriteRequestedBlock:
        core_.writeRequested(vm()->atomToUint32(arg(0)), encode(arg(1)));
        return undefinedAtom;
    case kDenyRequestedBlock:
        core_.denyRequested(vm()->atomToUint32(arg(0)));
        return undefinedAtom;
    case kAddNeighbor:
    case kAddMemberHint: {
        std::string peer;
        if (!textArg(0, peer)) return falseAtom;
        return core_.addNeighbor(peer, code == kAddMemberHint) ? trueAtom : falseAtom;
    }
    default:
        return undefinedAtom;
    }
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
    // Groups live on the peer-to-peer sessions of "rtmfp:" connections.
    ScriptBoundNetConnection* core = connection->coreConnection();
    if (!core || !dynamic_cast<player::RtmfpConnection*>(core->peerSession())) {
        // The message names the group without its passwords.
        String* shown = this->core()->internStaticLatin1("null");
        if (groupspec) {
            const std::string text = withoutAuthorizations(UTF8StringCopy(groupspec).c_str());
            shown = this->core()->stringFromUTF8(text.data(), int32_t(text.size()));
        }
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, kConnectFailedError, shown);
    }
    auto group = std::make_unique<ScriptNetGroup>(this, core);
    ScriptNetGroup* joined = group.get();
    handler_ = std::move(group);
    // An administrator who turned peer-to-peer off hears nothing of groups.
    player::CorePlayer* corePlayer = connection->player();
    const player::CTGlobals* globals = corePlayer ? corePlayer->globals() : nullptr;
    if ((globals && globals->settings.rtmfpP2PDisable) || !groupspec) return;
    const std::string text = UTF8StringCopy(groupspec).c_str();
    if (text.size() < 2 || (text[0] != 'G' && text[0] != 'g') || text[1] != ':') {
        joined->core().queueCode("NetGroup.Connect.Failed", "error");
        return;
    }
    // A join reports its success itself, before the group's first events.
    if (!joined->core().join(text)) joined->core().queueCode("NetGroup.Connect.Failed", "error");
}

Atom NetGroupObject::invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray) {
    if (!handler_) return undefinedAtom;
    return handler_->invoke(code, argv, argc);
}

String* NetGroupObject::handlerText(uint32_t code, const Atom* argv, uint32_t argc) {
    checkGroup();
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
        toplevel()->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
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

void NetGroupObject::checkGroup() {
    if (connection_ && !connection_->getConnected()) toplevel()->raiseArgumentError(kNotConnectedError);
    if (!handler_) toplevel()->raiseError(kNoPeerObjectError);
}

String* NetGroupObject::convertPeerIDToGroupAddress(String* peerID) {
    checkGroup();
    const std::string address = peerID ? handler_->groupAddressOf(UTF8StringCopy(peerID).c_str()) : "";
    return core()->stringFromUTF8(address.data(), int32_t(address.size()));
}

// ---- NetMonitor

ScriptObject* NetMonitorObject::createFor(ClassClosure* cls) {
    auto* monitor = new (allocate(cls->ivtable(), sizeof(NetMonitorObject)))
        NetMonitorObject(cls->ivtable(), cls->prototype());
    if (player::PlayerQvmCore* core = playerCoreOf(monitor)) core->addNetMonitor(monitor);
    return monitor;
}

ArrayObject* NetMonitorObject::streamsOfCaller() {
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    auto* vm = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* p = vm ? vm->player() : nullptr;
    player::NetConnectionList* list = p ? player::NetConnectionList::of(p) : nullptr;
    if (!list) return out;
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    // The streams of the connections whose content the caller may reach.
    for (player::NetConnection* c = list->first(); c; c = c->nextConnection) {
        auto* target = const_cast<player::SecurityContext*>(c->securityContext());
        if (!caller || !target || !player::SecurityContext::canAccess(caller, target, 0)) continue;
        for (player::RtmpStreamSink* sink : c->streams()) {
            auto* bound = dynamic_cast<ScriptBoundNetStream*>(player::NetStreamRtmpSink::streamOf(sink));
            auto* stream = bound ? dynamic_cast<NetStreamObject*>(bound->scriptObject()) : nullptr;
            if (!stream) continue;
            const Atom atom = stream->atom();
            out->push(&atom, 1);
        }
    }
    return out;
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
