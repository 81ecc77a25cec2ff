// The native half of vantel.net:NetConnection. The connection is a legacy
// connection object (class 2100) whose handler makes and runs the core
// connection; this object is its current-script face: connect checks the
// target and the caller's rights, then asks the handler (method index 300,
// this object travelling as the bridge) for a ScriptBoundNetConnection,
// through which status events, client-method calls, responder answers and
// the object encoding come back here.
#pragma once

#include <cstdint>

#include "api/system/shared/QvmBridgeObject.h"
#include "gc/GCMember.h"
#include "player/legacy/ScriptAtom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace player {
class CorePlayer;
class ScriptObject;
} // namespace player

namespace qvmplus {

class ArrayObject;
class ScriptBoundNetConnection;

class NetConnectionObject : public QvmBridgeObject {
public:
    static constexpr int32_t kNoPeerError = 2158;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kConnectFailedError = 2129;
    static constexpr int32_t kConnectInStatusError = 2132;
    static constexpr int32_t kFunctionProtocolError = 2157;

    NetConnectionObject(VTable* ivtable, ScriptObject* prototype);
    ~NetConnectionObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void connect(String* command, Atom* argv, uint32_t argc, UnreadRestArray);
    bool get_connected();
    String* get_uri();
    Atom get_client();
    void set_client(Atom client);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t version);
    String* get_proxyType();
    void set_proxyType(String* type);
    String* get_connectedProxyType() { return legacyText(4); }
    bool get_usingTLS();
    String* get_protocol() { return legacyText(6); }
    String* get_nearID() { return legacyText(7); }
    String* get_farID() { return legacyText(8); }
    String* get_nearNonce() { return legacyText(9); }
    String* get_farNonce() { return legacyText(10); }
    uint32_t get_maxPeerConnections();
    void set_maxPeerConnections(uint32_t count);
    ArrayObject* get_unconnectedPeerStreams();
    double get_httpIdleTimeout() const { return httpIdleTimeout_; }
    void _SetHTTPIdleTimeout(double timeout) { httpIdleTimeout_ = timeout; }
    Atom invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray);
    Atom invokeWithArgsArray(uint32_t code, ArrayObject* args);

    // ---- The binding
    ScriptBoundNetConnection* coreConnection() const { return coreConnection_; }
    void setCoreConnection(ScriptBoundNetConnection* c) { coreConnection_ = c; }
    // The client, or this connection when none is set.
    ScriptObject* clientObject() { return client_ ? client_.get() : this; }
    // "connected": no peer raises 2158.
    bool getConnected();
    // The connection's own close (a server's "close" that the client does
    // not take).
    void callClose() { callLegacy(1, nullptr, 0); }

protected:
    // The connection's handler; a call that waits for its answer keeps its
    // responder alive.
    void callPeer(uint32_t index, const Atom* values, const player::ScriptAtom* arguments, int32_t count,
                  player::ScriptAtom* result) override;

private:
    void requirePeer();
    void requireConnected();
    String* legacyText(uint32_t index);
    String* textOf(const std::string& utf8);

    uint32_t objectEncoding_ = 3;
    ScriptBoundNetConnection* coreConnection_ = nullptr;
    HXgc::GCRCMember<ScriptObject> client_;
    double httpIdleTimeout_ = 0;
};

class NetConnectionClass : public ClassClosure {
public:
    explicit NetConnectionClass(VTable* cvtable) : ClassClosure(cvtable, NetConnectionObject::createFor) {}
    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void set_defaultObjectEncoding(uint32_t version) { defaultObjectEncoding_ = version; }

private:
    uint32_t defaultObjectEncoding_ = 3;
};

} // namespace qvmplus
