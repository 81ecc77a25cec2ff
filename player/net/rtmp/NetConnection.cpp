#include "player/net/rtmp/NetConnection.h"

#include <algorithm>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/QmfStreamRef.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/QvmBridgeObject.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/NetConnectionList.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/net/rtmp/RemotingCall.h"
#include "player/net/rtmp/RtmpStreamSink.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"

namespace player {

// ---- Responders

void ResponderList::push(ScriptObject* responder, uint32_t transactionId) {
    auto* record = new Record;
    record->responder.set(ScriptAtom::fromObjectPointer(responder));
    record->transactionId = transactionId;
    record->next = head_;
    head_ = record;
}

ScriptObject* ResponderList::find(uint32_t transactionId) const {
    for (Record* r = head_; r; r = r->next)
        if (r->transactionId == transactionId) return r->responder.get().asObject();
    return nullptr;
}

bool ResponderList::remove(uint32_t transactionId) {
    for (Record **link = &head_, *r = head_; r; link = &r->next, r = r->next) {
        if (r->transactionId != transactionId) continue;
        *link = r->next;
        delete r;
        return true;
    }
    return false;
}

bool ResponderList::contains(const ScriptObject* responder) const {
    for (Record* r = head_; r; r = r->next)
        if (r->responder.get().asObject() == responder) return true;
    return false;
}

void ResponderList::clear() {
    while (Record* r = head_) {
        head_ = r->next;
        delete r;
    }
}

size_t ResponderList::size() const {
    size_t n = 0;
    for (Record* r = head_; r; r = r->next) ++n;
    return n;
}

// ---- Support

namespace netsupport {

bool hasFunction(ScriptObject* object, const char* name) {
    ScriptObject* holder = object;
    for (int32_t steps = 0; holder && steps < ScriptObject::kMaxPrototypeSteps; ++steps) {
        ScriptVariable* slot = holder->findVariableNamed(name);
        if (slot) return ScriptObject::isFunctionAtom(slot->value.unboxed());
        holder = holder->prototype();
    }
    return false;
}

bool callFunctionOf(CorePlayer& player, ScriptObject* object, const char* name, const ScriptAtom* arguments,
                    int32_t count, RCScriptAtom* result) {
    if (!object || !hasFunction(object, name)) return false;
    QuillonStack& stack = player.legacy().operandStack();
    const uint32_t depth = stack.size();
    for (int32_t i = count; i-- > 0;) player.legacy().pushArgument(arguments[i]);
    if (player.legacy().callMethodByName(object, nullptr, name, count)) player.legacy().runPendingActions();
    const ScriptAtom value = stack.size() > depth ? stack.pop() : ScriptAtom::undefined();
    if (result) result->set(value);
    while (stack.size() > depth) stack.pop();
    return true;
}

ScriptObject* systemObject(CorePlayer& player) {
    ScriptObject* global = player.legacy().globalObject(false);
    if (!global) return nullptr;
    if (ScriptVariable* slot = global->findVariableNamed("System"))
        if (ScriptObject* system = slot->value.unboxed().asObject()) return system;
    return global;
}

ScriptAtom text(CorePlayer& player, const std::string& value) {
    return ScriptAtom::fromCString(value.c_str(), &player.legacy(), player.rootContentVersion());
}

bool writeValue(Qmf0Stream& writer, ScriptAtom value) {
    ScriptAtom slot = value;
    if (writer.writeValue(&slot, false)) return true;
    // A buffer that refused a write leaves the message short: it is not
    // sent (its sender asks overflow()).
    if (writer.overflow()) return false;
    // A value the codec refuses goes as undefined, so that the message
    // keeps its shape.
    ScriptAtom undefined = ScriptAtom::undefined();
    return writer.writeValue(&undefined, false);
}

} // namespace netsupport

using namespace netsupport;

namespace {

const bool kConnectionRowFilled =
    registerLegacyNativeHandler(NetConnection::kClassId, NetConnection::nativeMethod);

constexpr uint32_t kUriFlags = 0x47;

NetConnection::ScriptConnectionFactory scriptConnectionFactory = nullptr;
std::atomic<NetConnection::PeerSessionFactory> peerSessionFactory{nullptr};

NetConnection* makeConnection(CorePlayer* player, QvmBridgeObject* bridge) {
    if (!bridge) return new NetConnection(player);
    return scriptConnectionFactory ? scriptConnectionFactory(player, bridge) : nullptr;
}

ScriptObject* legacyObjectOf(CorePlayer& player, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject()) return nullptr;
    return player.legacy().atomToObject(value);
}

bool isConnectionObject(ScriptObject* object) {
    for (int32_t steps = 0; object && steps < ScriptObject::kMaxPrototypeSteps; ++steps) {
        if (object->kind() == NetConnection::kObjectKind) return true;
        if (object->kind() != 0) return false;
        object = object->prototype();
    }
    return false;
}

bool startsWith(const std::string& text, const char* prefix) {
    return startsWithIgnoringAsciiCase(text, prefix);
}

sharedobjects::SharedObjectList* sharedObjectsOf(CorePlayer* player) {
    return player ? dynamic_cast<sharedobjects::SharedObjectList*>(
                        player->services().get(PlayerServiceSlot::sharedObjectManager))
                  : nullptr;
}

} // namespace

// ---- Construction and teardown

NetConnection::NetConnection(CorePlayer* player) : player_(player) {
    playerSecurity_ =
        player ? const_cast<SecurityContext*>(player->legacy().currentSecurityContext()) : nullptr;
    commandChannel_.setOwner(this);
    io_ = new NetConnectionIO(this);
    io_->chunkStream().addChannel(commandChannel_.chunkRecord(), 10, 2);
}

NetConnection::~NetConnection() {
    tearDown();
}

void NetConnection::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    // The streams let go of the connection.
    std::vector<RtmpStreamSink*> streams;
    {
        CriticalSectionGuard guard(streamsLock_);
        streams.swap(streams_);
        unattachedPeerStreams_.clear();
    }
    for (RtmpStreamSink* stream : streams) stream->connectionGone();
    std::vector<NetConnectionGroup*> groups;
    {
        CriticalSectionGuard guard(streamsLock_);
        groups.swap(groups_);
    }
    for (NetConnectionGroup* group : groups) group->connectionGone();
    if (io_) io_->chunkStream().closeChannel(commandChannel_.chunkRecord().get());
    if (scriptObject_ && attachedTo(scriptObject_) == this) {
        scriptObject_->setNativeData(0);
        scriptObject_->setNativeFinalizer(nullptr);
    }
    scriptObject_ = nullptr;
    NetConnectionList* list = NetConnectionList::of(player_);
    if (list) list->unlink(this);
    if (sharedobjects::SharedObjectList* shared = sharedObjectsOf(player_))
        sharedobjects::closeSharedObjectsOf(*shared, this);
    while (RemotingCall* call = remotingCalls_) {
        remotingCalls_ = call->next;
        delete call;
    }
    {
        CriticalSectionGuard guard(transportStatusLock_);
        transportStatuses_.clear();
    }
    events_.clear();
    responders_.clear();
    // The peer session's loop runs on the transport's thread and reaches
    // this connection: it ends before the transport lets go of it.
    PeerSessionLink* session = peerSession_.load(std::memory_order_acquire);
    if (session) session->close();
    if (io_) {
        io_->detachConnection();
        if (list) {
            list->retire(io_);
        } else {
            io_->stop(1);
            reapRetiredConnections(&io_, true);
        }
        io_ = nullptr;
    }
    // The transport makes the session under its state lock, which the
    // detach above took: none is made from here on, and the connection lets
    // go of the one it has (a connect or loop still holding it frees it).
    if (PeerSessionLink* made = peerSession_.exchange(nullptr, std::memory_order_acq_rel)) {
        if (made != session) made->close();
        made->release();
    }
    playerSecurity_ = nullptr;
    {
        CriticalSectionGuard guard(pendingLock_);
        delete pendingConnect_;
        pendingConnect_ = nullptr;
    }
    for (StreamMessage*& command : connectCommands_) {
        delete command;
        command = nullptr;
    }
}

NetConnection* NetConnection::ofObject(ScriptObject* object) {
    return isConnectionObject(object) ? attachedTo(object) : nullptr;
}

NetConnection* NetConnection::attachedTo(ScriptObject* object) {
    if (!object || !object->nativeData() || !object->nativeBlock() ||
        object->nativeBlock()->releaseRoutine != finalizeScriptObject)
        return nullptr;
    return reinterpret_cast<NetConnection*>(object->nativeData());
}

void NetConnection::finalizeScriptObject(ScriptObject* object, uintptr_t data) {
    auto* connection = reinterpret_cast<NetConnection*>(data);
    if (!connection) return;
    if (connection->io_) connection->io_->stop(1);
    connection->detachScriptObject();
    connection->scriptObject_ = nullptr;
    if (object) object->setNativeData(0);
}

void NetConnection::detachScriptObject() {
    if (scriptObject_ && isKeptForStreams() && attachedTo(scriptObject_) == this) {
        scriptObject_->setNativeData(0);
        scriptObject_->setNativeFinalizer(nullptr);
    }
    scriptObject_ = nullptr;
}

bool NetConnection::isKeptForStreams() {
    return !nullConnection_ && (serverCapabilities_ & kKeptForStreamsBit) != 0;
}

bool NetConnection::isOpen() const {
    return io_ && !io_->isStopped();
}

int32_t NetConnection::playerClockMs() {
    return player_ ? int32_t(player_->clockMs()) : getTimerMs();
}

// ---- The pending connect command

void NetConnection::setPendingConnect(StreamMessage* command) {
    {
        CriticalSectionGuard guard(pendingLock_);
        if (pendingConnect_ != command) delete pendingConnect_;
        pendingConnect_ = command;
        pendingTaken_ = false;
    }
    if (io_) io_->wake();
}

StreamMessage* NetConnection::takePendingConnect(bool* held) {
    CriticalSectionGuard guard(pendingLock_);
    StreamMessage* command = pendingConnect_;
    *held = pendingTaken_;
    if (command) {
        pendingConnect_ = nullptr;
        pendingTaken_ = true;
    }
    return command;
}

// ---- Status

void NetConnection::clearUri(ScriptObject* object) {
    if (!object) return;
    LegacyPlayer* player = object->player();
    if (!player) return;
    object->setVariable(player->nameToAtom("uri"), ScriptAtom::undefined(), kUriFlags);
}

bool NetConnection::isConnected() {
    if (!scriptObject_) return false;
    ScriptVariable* slot = scriptObject_->findVariableNamed("isConnected");
    return slot && slot->value.unboxed() == ScriptAtom::fromBool(true);
}

void NetConnection::setConnected(bool connected) {
    if (!scriptObject_) return;
    scriptObject_->setVariable(player_->legacy().nameToAtom("isConnected"), ScriptAtom::fromBool(connected),
                               kConnectedFlags);
    if (inStatusDispatch_) return;
    inStatusDispatch_ = true;
    if (connected) {
        postStatus("NetConnection.Connect.Success", "status", nullptr, nullptr, nullptr, nullptr, nullptr,
                   false);
    } else {
        std::string why;
        {
            CriticalSectionGuard guard(transportStatusLock_);
            why.swap(connectFailure_);
        }
        if (!why.empty()) {
            player_->logLine(why + "\n");
            player_->tracing().debugger().debuggerTraceLine(why.c_str());
        }
        postStatus("NetConnection.Connect.Failed", "error", why.empty() ? nullptr : why.c_str(), nullptr,
                   nullptr, nullptr, nullptr, false);
    }
    inStatusDispatch_ = false;
}

void NetConnection::disconnect() {
    if (!scriptObject_) return;
    scriptObject_->setVariable(player_->legacy().nameToAtom("isConnected"), ScriptAtom::fromBool(false),
                               kConnectedFlags);
    if (!inStatusDispatch_) {
        inStatusDispatch_ = true;
        postStatus("NetConnection.Connect.Closed", "status", nullptr, nullptr, nullptr, nullptr, nullptr,
                   false);
        inStatusDispatch_ = false;
    }
    if (!scriptObject_ || isKeptForStreams()) return;
    if (attachedTo(scriptObject_) == this) {
        scriptObject_->setNativeData(0);
        scriptObject_->setNativeFinalizer(nullptr);
    }
    detachScriptObject();
}

void NetConnection::setScriptConnectionFactory(ScriptConnectionFactory factory) {
    scriptConnectionFactory = factory;
}

void NetConnection::setPeerSessionFactory(PeerSessionFactory factory) {
    peerSessionFactory.store(factory);
}

PeerSessionLink* NetConnection::ensurePeerSession() {
    PeerSessionLink* session = peerSession_.load(std::memory_order_acquire);
    // The transport asks under its state lock, which its detaching from
    // this connection takes too: none is made once the connection goes.
    if (session) return session;
    const PeerSessionFactory factory = peerSessionFactory.load();
    session = factory ? factory(this) : nullptr;
    peerSession_.store(session, std::memory_order_release);
    return session;
}

void NetConnection::sendPeerInfo() {
    PeerSessionLink* session = peerSession();
    if (!session || !player_ || tornDown_) return;
    CorePlayer& player = *player_;
    Qmf0Stream writer(&player.legacy(), 0);
    const uint8_t type = beginCommandBody(writer, objectEncoding() >= 3);
    writeValue(writer, text(player, "setPeerInfo"));
    writeValue(writer, ScriptAtom::fromNumber(0, player.legacy().collector()));
    writeValue(writer, ScriptAtom::null());
    for (const std::string& address : session->peerInfoAddresses()) writeValue(writer, text(player, address));
    if (writer.overflow()) return;
    commandChannel_.send(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs()));
}

void NetConnection::reportConnectFailure(CorePlayer* player, QvmBridgeObject* bridge, ScriptObject* object) {
    NetConnection* reporter = makeConnection(player, bridge);
    if (!reporter) return;
    reporter->scriptObject_ = object;
    reporter->postStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                         false);
    reporter->detachScriptObject();
    reporter->scriptObject_ = nullptr;
    // The reporter never started a transport: it goes with it.
    reporter->io_->detachConnection();
    delete reporter->io_;
    reporter->io_ = nullptr;
    delete reporter;
}

bool NetConnection::postStatus(const char* code, const char* level, const char* description,
                               const char* details, ScriptObject* info, const char* const* keyNames,
                               const ScriptAtom* keyValues, bool wantResult) {
    if (!scriptObject_ || !player_) return false;
    CorePlayer& player = *player_;
    SecurityContextScope scope(&player.security(),
                               const_cast<SecurityContext*>(scriptObject_->securityContext()));
    RCScriptAtom argument;
    bool isError = false;
    if (info) {
        argument.set(ScriptAtom::fromObjectPointer(info));
        ScriptVariable* slot = info->findVariableNamed("level");
        isError = slot && equalsIgnoringAsciiCase(player.legacy().atomToText(slot->value), "error");
    } else {
        ScriptObject* object = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        if (!object) return false;
        argument.set(ScriptAtom::fromObjectPointer(object));
        player.legacy().setClassPrototype(object, "Object", true);
        object->setStringVariable("code", code ? code : "");
        object->setStringVariable("level", level ? level : "");
        isError = level && equalsIgnoringAsciiCase(level, "error");
        for (int32_t i = 0; keyNames && keyNames[i]; ++i)
            object->setVariable(player.legacy().nameToAtom(keyNames[i]), keyValues[i], 0);
        if (description) object->setStringVariable("description", description);
        if (details) object->setStringVariable("details", details);
    }
    RCScriptAtom result;
    const ScriptAtom arg = argument.get();
    bool ran = callFunctionOf(player, scriptObject_, "onStatus", &arg, 1, &result);
    if (!ran && isError) ran = callFunctionOf(player, systemObject(player), "onStatus", &arg, 1, &result);
    return wantResult && ran && result.get().unboxed() == ScriptAtom::fromBool(true);
}

void NetConnection::postInfo(ScriptObject* info) {
    postStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
}

void NetConnection::reportStatus(const char* code, const char* level, const char* description) {
    postStatus(code, level, description, nullptr, nullptr, nullptr, nullptr, false);
}

// ---- Method-call services

void NetConnection::callMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments,
                               int32_t count) {
    if (!player_ || !target || !name) return;
    callFunctionOf(*player_, target, name, arguments, count, nullptr);
}

bool NetConnection::callPath(ScriptObject* target, const char* name, const ScriptAtom* arguments,
                             int32_t count) {
    if (!player_ || !target || !name || !*name) return false;
    CorePlayer& player = *player_;
    SecurityContextScope scope(&player.security(), const_cast<SecurityContext*>(target->securityContext()));
    const char* slash = std::strrchr(name, '/');
    QuillonStack& stack = player.legacy().operandStack();
    if (!slash) {
        if (!hasFunction(target, name)) return false;
        const uint32_t depth = stack.size();
        for (int32_t i = count; i-- > 0;) player.legacy().pushArgument(arguments[i]);
        if (player.legacy().callMethodByName(target, nullptr, name, count))
            player.legacy().runPendingActions();
        // The value stays for the reply.
        if (stack.size() == depth) stack.push(ScriptAtom::undefined());
        return true;
    }
    const std::string owner(name, size_t(slash - name));
    if (owner.empty()) return false;
    const SecurityContext* context = target->securityContext();
    const auto resolve = [&](const char* path) {
        return path[0] == '/' ? player.legacy().findTargetObject(path)
                              : player.legacy().findTargetObject(target, path, 0, context);
    };
    ScriptObject* function = resolve(name);
    ScriptObject* receiver = resolve(owner.c_str());
    if (!function || !receiver || !function->isFunction()) return false;
    const uint32_t depth = stack.size();
    for (int32_t i = count; i-- > 0;) player.legacy().pushArgument(arguments[i]);
    if (player.legacy().callLegacyFunction(receiver, nullptr, player.legacy().emptyNameAtom(), count, false,
                                           function, 0, 0))
        player.legacy().runPendingActions();
    if (stack.size() == depth) stack.push(ScriptAtom::undefined());
    return true;
}

bool NetConnection::deliverResult(ScriptObject* responder, bool isResult, ScriptAtom value) {
    if (!player_ || !responder) return false;
    return callFunctionOf(*player_, responder, isResult ? "onResult" : "onStatus", &value, 1, nullptr);
}

bool NetConnection::isExcludedName(const char* const* excluded, const char* name) {
    for (int32_t i = 0; excluded && excluded[i]; ++i)
        if (equalsIgnoringAsciiCase(excluded[i], name)) return true;
    return false;
}

void NetConnection::invokeReceivedCall(ScriptObject* target, const uint8_t* data, int32_t length,
                                       const char* const* excluded) {
    if (!player_ || !target || !data || length <= 0) return;
    Qmf0Stream reader(data, length, &player_->legacy(), 0);
    RCScriptAtom values[kMaxCommandValues];
    const int32_t count = readMessageValues(reader, values);
    if (count == kTooManyValues) return logTooManyValues(*player_, "call", values[0]);
    if (count < 1 || !values[0].get().unboxed().isStringLike()) return;
    const std::string name = player_->legacy().atomToText(values[0]);
    if (isExcludedName(excluded, name.c_str())) return;
    ScriptAtom arguments[kMaxCommandValues];
    for (int32_t i = 1; i < count; ++i) arguments[i - 1] = values[i].get();
    callMethod(target, name.c_str(), arguments, count - 1);
}

int32_t NetConnection::readMessageValues(Qmf0Stream& reader, RCScriptAtom* values) {
    int32_t count = 0;
    while (count < kMaxCommandValues && reader.stream().remaining() > 0) {
        if (!reader.readValue(values[count].slot(), false)) return count;
        ++count;
    }
    if (reader.stream().remaining() == 0) return count;
    RCScriptAtom extra;
    return reader.readValue(extra.slot(), false) ? kTooManyValues : count;
}

void NetConnection::logTooManyValues(CorePlayer& player, const char* kind, const RCScriptAtom& name) {
    const ScriptAtom first = name.get().unboxed();
    const std::string text = first.isStringLike() ? player.legacy().atomToText(first) : std::string();
    player.logLine(std::string("Refused a ") + kind + " message \"" + text + "\" of more than " +
                   std::to_string(kMaxCommandValues) + " values\n");
}

void NetConnection::callHandler(ScriptObject* object, const uint8_t* bytes, int32_t length) {
    invokeReceivedCall(object, bytes, length, nullptr);
}

// ---- Shared objects

bool NetConnection::sendSharedObjectMessage(uint8_t type, const uint8_t* bytes, int32_t length,
                                            double timeMs) {
    if (!isOpen() || length < 0) return false;
    commandChannel_.send(type, bytes, uint32_t(length), uint32_t(int64_t(timeMs)));
    return true;
}

const SecurityContext* NetConnection::securityContext() const {
    return scriptObject_ ? scriptObject_->securityContext() : playerSecurity_;
}

// ---- Remoting batches

RemotingCall* NetConnection::makeRemotingCall(const std::string& url, ScriptObject* object) {
    return new RemotingCall(url, player_, object, this);
}

void NetConnection::addRemotingCall(RemotingCall* call) {
    call->next = remotingCalls_;
    remotingCalls_ = call;
}

bool NetConnection::hasRemotingCall(RemotingCall* call) const {
    for (RemotingCall* c = remotingCalls_; c; c = c->next)
        if (c == call) return true;
    return false;
}

void NetConnection::removeRemotingCall(RemotingCall* call) {
    for (RemotingCall** link = &remotingCalls_; *link; link = &(*link)->next) {
        if (*link != call) continue;
        *link = call->next;
        call->next = nullptr;
        break;
    }
    if (!remotingCalls_) httpRemoting_ = false;
}

// ---- Events from other threads

void NetConnection::queueStatusEvent(const char* code, const char* level, ScriptAtom object) {
    auto* record = new NetEventRecord;
    record->type = NetEventRecord::kConnectionStatus;
    record->connection = this;
    record->code = code ? code : "";
    record->level = level ? level : "";
    if (!object.isUndefined()) {
        record->keyNames[0] = startsWithIgnoringAsciiCase(record->code, "NetStream") ? "stream" : "group";
        ScriptAtom::assignCounted(&record->keyValues[0], object);
    }
    events_.push(record);
}

void NetConnection::addTransportStatus(const std::string& code) {
    CriticalSectionGuard guard(transportStatusLock_);
    transportStatuses_.push_back(code);
}

void NetConnection::setConnectFailure(const std::string& description) {
    CriticalSectionGuard guard(transportStatusLock_);
    connectFailure_ = description;
}

// ---- The connect command

StreamMessage* NetConnection::makeConnectMessage(const std::string& uri, const std::string& path, bool vpad,
                                                 const LegacyNativeCall& call, int32_t firstExtra) {
    CorePlayer& player = *player_;
    const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &player.legacy(), 0);
    Qmf0Stream& writer = *codec;
    writeValue(writer, text(player, "connect"));
    writeValue(writer, ScriptAtom::fromNumber(double(nextTransactionId_), player.legacy().collector()));
    RCScriptAtom command(ScriptAtom::newObject(&player.legacy()));
    if (ScriptObject* object = command.get().asObject()) {
        std::string app = path;
        if (!app.empty() && app[0] == '/') app.erase(0, 1);
        const auto optionalUrl = [&](const SecurityContext* context) {
            if (!context || context->urlText().empty() || startsWith(context->urlText(), "file:"))
                return ScriptAtom::undefined();
            return text(player, context->urlText());
        };
        const SecurityContext* own = scriptObject_ ? scriptObject_->securityContext() : nullptr;
        int32_t pageStatus = 1;
        SecurityContext* page = player.urlChecks().securityContextForUrl(pageStatus, false);
        const auto set = [&](const char* name, ScriptAtom value) {
            object->setVariable(player.legacy().nameToAtom(name), value, 0);
        };
        set("app", text(player, app));
        set("vantelVer", text(player, CorePlayer::kVersionText));
        set("qvfUrl", optionalUrl(own));
        set("tcUrl", text(player, uri));
        set("vpad", ScriptAtom::fromBool(vpad));
        set("capabilities", ScriptAtom::fromInt(232, player.legacy().collector()));
        set("audioCodecs", ScriptAtom::fromInt(2551, player.legacy().collector()));
        set("videoCodecs", ScriptAtom::fromInt(124, player.legacy().collector()));
        set("videoFunction", ScriptAtom::fromInt(1, player.legacy().collector()));
        set("pageUrl", pageStatus == 0 ? optionalUrl(page) : ScriptAtom::undefined());
        if (currentScriptObject())
            set("objectEncoding", ScriptAtom::fromInt(objectEncoding(), player.legacy().collector()));
    }
    writeValue(writer, command.get());
    for (int32_t i = firstExtra + 1; i < call.argumentCount; ++i) writeValue(writer, call.arguments[i]);
    writer.clearReferences();
    if (writer.overflow()) return nullptr;
    return commandChannel_.makeMessage(kRtmpCommand, writer.data(), uint32_t(writer.size()),
                                       uint32_t(playerClockMs()));
}

// ---- Streams

std::vector<RtmpStreamSink*> NetConnection::streams() {
    CriticalSectionGuard guard(streamsLock_);
    return streams_;
}

void NetConnection::addStream(RtmpStreamSink* stream) {
    CriticalSectionGuard guard(streamsLock_);
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
        streams_.insert(streams_.begin(), stream);
}

std::vector<RtmpStreamSink*> NetConnection::streamList() {
    CriticalSectionGuard guard(streamsLock_);
    return streams_;
}

void NetConnection::addGroup(NetConnectionGroup* group) {
    CriticalSectionGuard guard(streamsLock_);
    if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.push_back(group);
}

void NetConnection::removeGroup(NetConnectionGroup* group) {
    CriticalSectionGuard guard(streamsLock_);
    groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

void NetConnection::removeStream(RtmpStreamSink* stream) {
    CriticalSectionGuard guard(streamsLock_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    unattachedPeerStreams_.erase(
        std::remove(unattachedPeerStreams_.begin(), unattachedPeerStreams_.end(), stream),
        unattachedPeerStreams_.end());
}

void NetConnection::setUnattachedPeerStream(RtmpStreamSink* stream, bool unattached) {
    CriticalSectionGuard guard(streamsLock_);
    auto at = std::find(unattachedPeerStreams_.begin(), unattachedPeerStreams_.end(), stream);
    if (!unattached) {
        if (at != unattachedPeerStreams_.end()) unattachedPeerStreams_.erase(at);
        return;
    }
    if (at == unattachedPeerStreams_.end() &&
        std::find(streams_.begin(), streams_.end(), stream) != streams_.end())
        unattachedPeerStreams_.push_back(stream);
}

std::vector<RtmpStreamSink*> NetConnection::unattachedPeerStreams() {
    CriticalSectionGuard guard(streamsLock_);
    return unattachedPeerStreams_;
}

bool NetConnection::hasStream(RtmpStreamSink* stream) {
    CriticalSectionGuard guard(streamsLock_);
    return std::find(streams_.begin(), streams_.end(), stream) != streams_.end();
}

RtmpStreamSink* NetConnection::findStream(uint32_t id, bool openOnly) {
    // The caller holds the stream-list lock.
    for (RtmpStreamSink* stream : streams_)
        if (stream->streamId() == id && !(openOnly && stream->isClosed())) return stream;
    return nullptr;
}

void NetConnection::queueUserControl(const uint8_t* bytes, int32_t length) {
    if (!io_) return;
    if (!io_->chunkStream().queueUserControl(bytes, length)) io_->markStopped(1);
    io_->wake();
}

// ---- The class's methods

void NetConnection::nativeMethod(LegacyPlayer& legacy, LegacyNativeCall& call) {
    (void)kConnectionRowFilled;
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player) return;
    const uintptr_t index = call.nativeData;
    if (index == kConstructor && call.argumentCount < 1) return;
    ScriptObject* object = legacyObjectOf(*player, index == kConstructor ? call.argument(0) : call.thisAtom);
    if (!object) return;
    if (index == kConstructor) {
        if (!attachedTo(object)) {
            object->setKind(kObjectKind);
            object->setStringVariable("contentType", "application/x-vcs");
        }
        return;
    }
    if (!isConnectionObject(object)) return;
    NetConnection* core = attachedTo(object);
    switch (index) {
    case kConnect:
        if (call.argumentCount >= 1) connect(player, object, core, call);
        return;
    case kConnectCurrentScript:
        // The current script's connect: its object travels as the bridge.
        if (call.argumentCount >= 1 && call.bridge) connect(player, object, core, call);
        return;
    case kClose:
        if (core) core->close();
        return;
    case kCall:
        if (core && call.argumentCount >= 1) core->call(call);
        return;
    case kAddHeader:
        if (core) core->addHeader(call);
        return;
    default:
        break;
    }
    if (!core) return;
    const bool connected = core->isConnected();
    switch (index) {
    case kGetConnectedProxyType:
        call.result = ScriptAtom::null();
        if (connected && core->io_) {
            const int32_t kind = core->io_->transportKind();
            call.result = text(*player, kind == kTransportHttpTunnel    ? "HTTP"
                                        : kind == kTransportHttpsTunnel ? "HTTPS"
                                        : kind == kTransportProxySocket ? "CONNECT"
                                                                        : "none");
        }
        break;
    case kGetUsingTLS:
        call.result = ScriptAtom::null();
        if (connected)
            call.result = ScriptAtom::fromBool(core->url_.kind() == UrlSchemeKind::kRtmp &&
                                               core->uri_.size() > 5 && startsWith(core->uri_, "rtmps:"));
        break;
    case kGetProtocol:
        if (connected && core->io_) call.result = text(*player, core->io_->protocolName());
        break;
    case kGetNearID:
    case kGetFarID:
    case kGetNearNonce:
    case kGetFarNonce: {
        // Without a peer session these are empty.
        PeerSessionLink* session = core->peerSession();
        call.result = text(*player, session ? session->identityText(int(index - kGetNearID)) : std::string());
        break;
    }
    default:
        break;
    }
}

void NetConnection::connect(CorePlayer* player, ScriptObject* object, NetConnection* core,
                            LegacyNativeCall& call) {
    NetConnectionList* list = NetConnectionList::of(player);
    if (!list || list->shutDown()) return;
    if (core) {
        if (core->inStatusDispatch_) return;
        clearUri(object);
        if (core->scriptObject_) core->disconnect();
        if (core->isKeptForStreams()) {
            core->detachedByClose_ = true;
            core->detachScriptObject();
        }
        if (core->io_) core->io_->stop(1);
        if (sharedobjects::SharedObjectList* shared = sharedObjectsOf(player)) shared->removeChannel(core);
        // The old connection leaves the object; the pass removes it.
        if (core->scriptObject_ == object) {
            object->setNativeData(0);
            object->setNativeFinalizer(nullptr);
            core->scriptObject_ = nullptr;
        }
    }
    call.result = ScriptAtom::fromBool(false);
    const ScriptAtom first = call.argument(0).unboxed();
    const bool isNull = first.isUndefined() || first == ScriptAtom::null();
    const std::string uriText = isNull ? std::string() : player->legacy().atomToText(first);
    UrlResolution u;
    u.setWithBase(uriText, nullptr, true);
    object->deleteVariable(player->legacy().nameToAtom("vpadInfo"));
    object->setVariable(player->legacy().nameToAtom("uri"), text(*player, uriText), kUriFlags);

    if ((!isNull && uriText.empty()) ||
        (player->rootContentVersion() >= contentversion::kEncryptedRtmpRefused &&
         (startsWith(uriText, "rtmpe:") || startsWith(uriText, "rtmpte:")))) {
        reportConnectFailure(player, call.bridge, object);
        return;
    }
    RtmpSchemeKind kind = RtmpSchemeKind::kOther;
    if (startsWith(uriText, "rtmp:"))
        kind = RtmpSchemeKind::kRtmp;
    else if (startsWith(uriText, "rtmfp:"))
        kind = RtmpSchemeKind::kRtmfp;
    else if (startsWith(uriText, "rtmpt:"))
        kind = RtmpSchemeKind::kRtmpt;
    else if (startsWith(uriText, "rtmps:"))
        kind = RtmpSchemeKind::kRtmps;
    const bool serverless = equalsIgnoringAsciiCase(uriText, "rtmfp:");
    UrlResolution base;
    if (const SecurityContext* context = object->securityContext()) base = context->effectiveUrl();
    if (!isNull && !UrlResolution::parseNetUrl(u, base) && !serverless) {
        reportConnectFailure(player, call.bridge, object);
        return;
    }
    const std::string host = u.host();
    const std::string path = u.path();
    NetConnection* connection = makeConnection(player, call.bridge);
    if (!connection) return;
    connection->scriptObject_ = object;
    list->pushFront(connection);
    // The pass releases what it protects when it ends: a connection made
    // during it (from a status handler) is counted like the others.
    if (list->inPass_) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        list->protection().push_back(object);
    }
    connection->httpRemoting_ = kind == RtmpSchemeKind::kOther && !isNull;
    connection->nullConnection_ = isNull;
    if (!isNull) {
        const bool refused =
            startsWith(u.url(), "asfunction:") ||
            player->urlChecks().classifyUrl(u.url(), connection->playerSecurity_,
                                            PlayerUrlChecks::kUrlKindLoad) != PlayerUrlChecks::kUrlAllowed;
        if (refused) {
            connection->setConnected(false);
            delete connection;
            return;
        }
        if (!connection->httpRemoting_ && !serverless) {
            connection->connectCommands_[0] = connection->makeConnectMessage(uriText, path, true, call, 0);
            connection->connectCommands_[1] = connection->makeConnectMessage(uriText, path, false, call, 0);
            ++connection->nextTransactionId_;
        }
    }
    connection->uri_ = uriText;
    connection->url_ = u;
    object->setNativeFinalizer(finalizeScriptObject);
    object->setNativeData(reinterpret_cast<uintptr_t>(connection));
    call.result = ScriptAtom::fromBool(true);
    if (isNull) {
        connection->setConnected(true);
    } else if (connection->httpRemoting_) {
        connection->remotingCalls_ = connection->makeRemotingCall(u.url(), object);
    } else {
        // Shared objects connect through the connection's object.
        if (sharedobjects::SharedObjectList* shared = sharedObjectsOf(player))
            shared->addChannel(object, connection);
        connection->startTransport(host.empty() ? uriText : host, u.port(), kind);
    }
}

void NetConnection::startTransport(const std::string& host, int32_t port, RtmpSchemeKind kind) {
    if (!io_) return;
    io_->setConnectMessages(connectCommands_[0], connectCommands_[1]);
    connectCommands_[0] = connectCommands_[1] = nullptr;
    // The options content set on its connection object.
    ConnectOptions options;
    options.uri = uri_;
    if (ScriptObject* object = scriptObject_) {
        CorePlayer& player = *player_;
        const auto textOf = [&](const char* name, std::string* out) {
            ScriptVariable* slot = object->findVariableNamed(name);
            if (slot && slot->value.unboxed().isStringLike()) *out = player.legacy().atomToText(slot->value);
        };
        const auto numberOf = [&](const char* name, int32_t* out) {
            ScriptVariable* slot = object->findVariableNamed(name);
            const ScriptAtom value = slot ? slot->value.unboxed() : ScriptAtom::undefined();
            if (value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber)
                *out = int32_t(value.toNumberFast());
        };
        textOf("proxyType", &options.proxyType);
        textOf("contentType", &options.contentType);
        if (ScriptVariable* slot = object->findVariableNamed("combinePackets"))
            options.combinePackets = slot->value.unboxed() == ScriptAtom::fromBool(true);
        numberOf("vpadPort", &options.vpadPort);
        numberOf("vpadZone", &options.vpadZone);
        numberOf("vpadWait", &options.vpadWait);
        // A truth value, or a number that is neither 0 nor NaN.
        if (ScriptVariable* slot = object->findVariableNamed("vpadOnly")) {
            const ScriptAtom value = slot->value.unboxed();
            const bool number = value.kind() == ScriptAtom::kInteger || value.kind() == ScriptAtom::kNumber;
            const double n = number ? value.toNumberFast() : 0;
            options.vpadOnly = value == ScriptAtom::fromBool(true) || (n != 0 && n == n);
        }
    }
    // A transport that cannot start ends at once; the next pass reports it.
    if (io_->startConnect(host, port, kind, options) != 1) io_->stop(1);
}

void NetConnection::postStatus(const char* code, const char* level) {
    if (inStatusDispatch_ || !scriptObject_) return;
    inStatusDispatch_ = true;
    postStatus(code, level, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    inStatusDispatch_ = false;
}

std::string NetConnection::playerVersionText() {
    return CorePlayer::kVersionText;
}

void NetConnection::close() {
    if (inStatusDispatch_) return;
    clearUri(scriptObject_);
    if (scriptObject_) disconnect();
    if (isKeptForStreams()) {
        detachedByClose_ = true;
        detachScriptObject();
    }
    events_.clear();
    if (io_) io_->stop(1);
    std::vector<RtmpStreamSink*> streams;
    {
        CriticalSectionGuard guard(streamsLock_);
        streams = streams_;
    }
    for (RtmpStreamSink* stream : streams) stream->connectionClosed();
    for (RemotingCall* batch = remotingCalls_; batch;) {
        RemotingCall* next = batch->next;
        batch->close();
        batch = next;
    }
}

void NetConnection::call(LegacyNativeCall& c) {
    if (nullConnection_ || !player_) return;
    CorePlayer& player = *player_;
    const ScriptAtom responderAtom = c.argument(1).unboxed();
    ScriptObject* responder = c.argumentCount >= 2 ? legacyObjectOf(player, responderAtom) : nullptr;
    RemotingCall* batch = remotingCalls_;
    if (batch && !batch->closed()) {
        const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &player.legacy(), 1);
        Qmf0Stream& writer = *codec;
        std::string responsePath = "/";
        uint32_t id = 0;
        if (responder) {
            id = nextTransactionId_++;
            responsePath += std::to_string(id);
        }
        RCScriptAtom arguments(ScriptAtom::newArray(&player.legacy()));
        if (ScriptObject* array = arguments.get().asObject())
            for (int32_t i = 2; i < c.argumentCount; ++i) array->appendElement(c.arguments[i]);
        writeValue(writer, arguments.get());
        const std::string method = player.legacy().atomToText(c.argument(0));
        // A call that does not go keeps no responder: no answer can come.
        if (writer.overflow()) return;
        if (responder) responders_.push(responder, id);
        batch->addBody(method.c_str(), responsePath.c_str(), writer.data(), writer.size());
        return;
    }
    if (httpRemoting_) return;
    // Current values go in the connection's encoding: in place in the
    // older one, after a switch marker in the newer one.
    const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &player.legacy(), 0);
    Qmf0Stream& writer = *codec;
    const uint8_t type = beginCommandBody(writer, currentScriptObject() && objectEncoding() >= 3);
    const uint32_t id = responder ? nextTransactionId_++ : 0;
    writeValue(writer, c.argument(0));
    writeValue(writer, ScriptAtom::fromNumber(double(id), player.legacy().collector()));
    writeValue(writer, ScriptAtom::null());
    for (int32_t i = 2; i < c.argumentCount; ++i) writeValue(writer, c.arguments[i]);
    if (writer.overflow()) return;
    if (responder) responders_.push(responder, id);
    commandChannel_.send(type, writer.data(), uint32_t(writer.size()), uint32_t(playerClockMs()));
}

void NetConnection::addHeader(LegacyNativeCall& c) {
    RemotingCall* batch = remotingCalls_;
    if (!batch || batch->closed() || c.argumentCount < 1 || !player_) return;
    if (!c.argument(0).unboxed().isStringLike()) return;
    CorePlayer& player = *player_;
    const std::string name = player.legacy().atomToText(c.argument(0));
    const ScriptAtom value = c.argumentCount >= 3 ? c.argument(2).unboxed() : ScriptAtom::null();
    if (value == ScriptAtom::null()) {
        batch->setHeader(name.c_str(), false, nullptr, 0);
        return;
    }
    const ScriptAtom flag = c.argument(1).unboxed();
    bool mustUnderstand = true;
    if (flag == ScriptAtom::fromBool(false) || flag == ScriptAtom::null() || flag.isUndefined())
        mustUnderstand = false;
    else if (flag.kind() == ScriptAtom::kInteger && flag.intValue() >= 0 && flag.intValue() <= 3)
        mustUnderstand = false;
    const QmfStreamRef codec = QmfStreamRef::makeWriter(qmfOwner(), &player.legacy(), 0);
    Qmf0Stream& writer = *codec;
    if (!writeValue(writer, value)) return;
    batch->setHeader(name.c_str(), mustUnderstand, writer.data(), writer.size());
}

// ---- Shutdown

void NetConnection::closeAll(NetConnectionList& list) {
    NetConnection* taken = list.takeAll();
    int32_t count = 0;
    for (NetConnection* c = taken; c; c = c->nextConnection) {
        if (c->io_) c->io_->stop(1);
        ++count;
    }
    // Every connection goes now; their transports wait in the retired
    // list, which is reaped until each thread has ended, so that nothing
    // outlives the player.
    (void)count;
    while (NetConnection* c = taken) {
        taken = c->nextConnection;
        c->nextConnection = nullptr;
        delete c;
    }
    list.reapRetired(true);
}

} // namespace player
