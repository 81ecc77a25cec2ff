#include "api/net/ScriptBoundNetConnection.h"

#include <cstdlib>
#include <cstring>

#include "api/net/ClientFunctionCall.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/ScriptBoundNetStream.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/QvmBridgeCalls.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GCRoot.h"
#include "player/core/EventBuilders.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/rtmp/NetEventQueue.h"
#include "player/security/UrlResolution.h"
#include "player/stream/NetStreamCore.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

ResponderObject* responderOf(player::ScriptObject* wrapper) {
    if (!wrapper || wrapper->kind() != player::kQvm2WrapperKind) return nullptr;
    return dynamic_cast<ResponderObject*>(reinterpret_cast<ScriptObject*>(wrapper->nativeData()));
}

} // namespace

ScriptBoundNetConnection::ScriptBoundNetConnection(player::CorePlayer* player, NetConnectionObject* object)
    : NetConnection(player), object_(object) {
    pin_ = new ScriptObjectPin(object);
    object->setCoreConnection(this);
    codeContext_ = object->core()->currentCodeContext();
}

player::RtmpStreamSink* ScriptBoundNetConnection::makeIncomingPeerStream(uint32_t id,
                                                                         const std::string& peerId) {
    if (!object_) return nullptr;
    auto* toplevel = dynamic_cast<player::PlayerToplevel*>(object_->toplevel());
    ClassClosure* streams = toplevel ? toplevel->playerClassNamed("vantel.net:NetStream") : nullptr;
    if (!streams) return nullptr;
    QvmCore* core = object_->core();
    // Made as the content that made the connection would make it; what it
    // throws refuses the peer and goes no further.
    CodeContextFrame context(core, codeContext_);
    NetStreamObject* stream = nullptr;
    {
        TryFrame frame(core);
        try {
            Atom argv[3] = {nullObjectAtom, object_->atom(),
                            core->internStaticLatin1("LocalPublisher")->atom()};
            stream = dynamic_cast<NetStreamObject*>(core->atomToScriptObject(streams->construct(2, argv)));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return nullptr;
        }
    }
    player::NetStreamCore* made = stream ? player::NetStreamCore::ofObject(stream->legacyPeer()) : nullptr;
    if (!made || made->connection() != this) return nullptr;
    made->acceptAsPeerStream(id, peerId);
    queueStatusEvent("NetStream.Connect.Success", "status",
                     player::ScriptAtom::fromObjectPointer(made->legacyObject()));
    return &made->sink();
}

ScriptBoundNetConnection::~ScriptBoundNetConnection() {
    detachScript();
    tearDown();
}

player::NetConnection* ScriptBoundNetConnection::make(player::CorePlayer* player,
                                                      player::QvmBridgeObject* bridge) {
    auto* object = dynamic_cast<NetConnectionObject*>(bridge);
    return object ? new ScriptBoundNetConnection(player, object) : nullptr;
}

// Keeps a responder (counted) and its legacy wrapper (whose count the
// record holds) reachable for the collector's marking.
class ScriptBoundNetConnection::ResponderRoot : public HXgc::GCRoot {
public:
    ResponderRoot(ResponderObject* responder, player::ScriptObject* wrapper)
        : GCRoot(HXgc::GC::collectorOf(responder), true), pin_(responder), wrapper_(wrapper) {}
    bool gcTrace(HXgc::GC* gc, size_t) override {
        if (wrapper_) gc->tracePointer(wrapper_);
        return false;
    }

private:
    ScriptObjectPin pin_;
    player::ScriptObject* wrapper_;
};

void ScriptBoundNetConnection::holdResponder(ResponderObject* responder, player::ScriptObject* wrapper) {
    // Records a remoting reply answered have gone with their wrappers.
    for (auto it = heldResponders_.begin(); it != heldResponders_.end();)
        it = responders().contains(it->first) ? std::next(it) : heldResponders_.erase(it);
    heldResponders_.emplace(wrapper, std::make_unique<ResponderRoot>(responder, wrapper));
}

void ScriptBoundNetConnection::releaseResponder(player::ScriptObject* wrapper) {
    const auto it = heldResponders_.find(wrapper);
    if (it != heldResponders_.end()) heldResponders_.erase(it);
}

void ScriptBoundNetConnection::detachScript() {
    responders().clear();
    heldResponders_.clear();
    if (!object_) return;
    savedEncoding_ = int32_t(object_->get_objectEncoding());
    if (object_->coreConnection() == this) object_->setCoreConnection(nullptr);
    object_ = nullptr;
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    delete pin;
}

void ScriptBoundNetConnection::detachScriptObject() {
    NetConnection::detachScriptObject();
    detachScript();
}

player::ScriptObject* ScriptBoundNetConnection::currentScriptObject() {
    return object_ ? scriptObject() : nullptr;
}

Toplevel* ScriptBoundNetConnection::qmfToplevel() {
    return object_ ? object_->toplevel() : nullptr;
}

int32_t ScriptBoundNetConnection::objectEncoding() {
    if (object_) return int32_t(object_->get_objectEncoding());
    return savedEncoding_ < 0 ? 0 : savedEncoding_;
}

bool ScriptBoundNetConnection::callClient(const char* name, const player::ScriptAtom* arguments,
                                          int32_t count, Atom* result) {
    if (!object_) return false;
    return callClientFunction(object_, object_->clientObject(), name, arguments, count, result);
}

void ScriptBoundNetConnection::callMethod(player::ScriptObject* target, const char* name,
                                          const player::ScriptAtom* arguments, int32_t count) {
    if (!object_ || !target || target != scriptObject() || !name) return;
    if (callClient(name, arguments, count, nullptr)) return;
    // A client without close: the connection's own.
    if (player::equalsIgnoringAsciiCase(name, "close") && object_->clientObject() != object_)
        object_->callClose();
}

bool ScriptBoundNetConnection::callPath(player::ScriptObject* target, const char* name,
                                        const player::ScriptAtom* arguments, int32_t count) {
    player::CorePlayer* p = player();
    if (!p || !object_ || !target || target != scriptObject() || !name || std::strchr(name, '/')) {
        if (p) player::legacyOf(*p).operandStack().push(player::ScriptAtom::undefined());
        return false;
    }
    // The connection may let its object go in what runs here.
    NetConnectionObject* object = object_;
    Atom returned = undefinedAtom;
    bool ran = callClient(name, arguments, count, &returned);
    if (!ran && player::equalsIgnoringAsciiCase(name, "close") && object->clientObject() != object) {
        // A client without close: the connection's own.
        object->callClose();
        ran = true;
    }
    player::RCScriptAtom value;
    if (ran) player::convertToLegacyAtom(value.slot(), object->toplevel(), returned, nullptr);
    player::legacyOf(*p).operandStack().push(value.get());
    return ran;
}

bool ScriptBoundNetConnection::deliverResult(player::ScriptObject* responder, bool isResult,
                                             player::ScriptAtom value) {
    ResponderObject* r = responderOf(responder);
    if (!r || !object_) return false;
    const Atom converted = player::convertFromLegacyAtom(object_->toplevel(), value);
    ResponderObject::call(r, isResult ? r->resultFunction() : r->statusFunction(), converted);
    releaseResponder(responder);
    // Delivered: a responder without a status function swallows the failure.
    return true;
}

bool ScriptBoundNetConnection::dispatchStatusTo(NetConnectionObject* target, player::ScriptAtom info) {
    if (!target) return false;
    // An info that is no object is no status.
    return dispatchBridgeStatus(target, nullptr, nullptr, nullptr, nullptr, &info, nullptr, nullptr, false);
}

bool ScriptBoundNetConnection::postStatus(const char* code, const char* level, const char* description,
                                          const char* details, player::ScriptObject* info,
                                          const char* const* keyNames, const player::ScriptAtom* keyValues,
                                          bool) {
    player::CorePlayer* p = player();
    if (!object_ || !scriptObject() || !p) return false;
    if (info) {
        dispatchStatus(player::ScriptAtom::fromObjectPointer(info));
        return false;
    }
    // A stream named by the status is the script's own NetStream.
    const int32_t kMaxKeys = player::NetEventRecord::kMaxKeys;
    Atom streams[kMaxKeys] = {};
    bool anyStream = false;
    for (int32_t i = 0; keyNames && keyNames[i] && i < kMaxKeys; ++i) {
        auto* bound =
            dynamic_cast<ScriptBoundNetStream*>(player::NetStreamCore::ofObject(keyValues[i].asObject()));
        auto* stream = bound ? dynamic_cast<NetStreamObject*>(bound->scriptObject()) : nullptr;
        streams[i] = stream ? stream->atom() : undefinedAtom;
        anyStream = anyStream || stream;
    }
    if (anyStream) {
        Atom values[kMaxKeys] = {};
        int32_t count = 0;
        for (; keyNames[count] && count < kMaxKeys; ++count)
            values[count] = streams[count] != undefinedAtom
                                ? streams[count]
                                : player::convertFromLegacyAtom(object_->toplevel(), keyValues[count]);
        const char* names[kMaxKeys + 1] = {};
        for (int32_t i = 0; i < count; ++i) names[i] = keyNames[i];
        dispatchBridgeStatus(object_, code, level, description, details, nullptr, names, values, false);
        return false;
    }
    // The status object in the order the core writes it.
    player::RCScriptAtom made(player::ScriptAtom::newObject(&player::legacyOf(*p)));
    player::ScriptObject* object = made.get().asObject();
    if (!object) return false;
    object->setStringVariable("code", code ? code : "");
    object->setStringVariable("level", level ? level : "");
    for (int32_t i = 0; keyNames && keyNames[i]; ++i)
        object->setVariable(player::legacyOf(*p).nameToAtom(keyNames[i]), keyValues[i], 0);
    if (description) object->setStringVariable("description", description);
    if (details) object->setStringVariable("details", details);
    dispatchStatus(made.get());
    return false;
}

player::RemotingCall* ScriptBoundNetConnection::makeRemotingCall(const std::string& url,
                                                                 player::ScriptObject* object) {
    return new ScriptRemotingCall(url, player(), object, this);
}

// ---- Remoting

ScriptRemotingCall::ScriptRemotingCall(const std::string& url, player::CorePlayer* player,
                                       player::ScriptObject* peer, ScriptBoundNetConnection* connection)
    : RemotingCall(url, player, peer, connection), connection_(connection), owner_(connection->object()) {
    if (owner_) ownerPin_ = new ScriptObjectPin(owner_);
}

ScriptRemotingCall::~ScriptRemotingCall() {
    delete ownerPin_;
}

bool ScriptRemotingCall::dispatch(const std::string& target, player::ScriptAtom value, int32_t mode) {
    (void)mode;
    if (target.empty() || !owner_) return true;
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        // The batch's own statuses, and a gateway's status without a
        // responder, are the connection's "netStatus".
        if (target == "onStatus") {
            ScriptBoundNetConnection::dispatchStatusTo(owner_, value);
            return true;
        }
        if (connection_->object()) connection_->callClient(target.c_str(), &value, 1, nullptr);
        return true;
    }
    // "/N/onResult" or "/N/onStatus": responder N, a number above 0 of
    // digits only.
    const std::string method = target.substr(slash + 1);
    if (method != "onResult" && method != "onStatus") return true;
    const std::string path = target.substr(0, slash);
    const size_t previous = path.rfind('/');
    const std::string digits = previous == std::string::npos ? path : path.substr(previous + 1);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return true;
    const unsigned long long id = std::strtoull(digits.c_str(), nullptr, 10);
    if (id == 0 || id > 0xFFFFFFFFull) return true;
    noteAnswered(uint32_t(id));
    player::ScriptObject* wrapper = connection_->responders().find(uint32_t(id));
    ResponderObject* responder = responderOf(wrapper);
    if (!responder) return true;
    const Atom converted = player::convertFromLegacyAtom(owner_->toplevel(), value);
    ResponderObject::call(responder,
                          method == "onResult" ? responder->resultFunction() : responder->statusFunction(),
                          converted);
    return true;
}

bool ScriptRemotingCall::refusalHeard(const std::string& requester, const std::string& url) {
    if (!owner_) return false;
    constexpr int32_t kLoadRefusedError = 2048;
    QvmCore* core = owner_->core();
    dispatchSecurityErrorEvent(owner_, kLoadRefusedError,
                               core->stringFromUTF8(requester.data(), int32_t(requester.size())),
                               core->stringFromUTF8(url.data(), int32_t(url.size())));
    return true;
}

} // namespace qvmplus
