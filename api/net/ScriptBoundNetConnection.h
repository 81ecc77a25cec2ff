// The core connection of a current-script NetConnection: the legacy
// handler makes it (through the factory this file installs) when the
// script object connects. Status objects become "netStatus" events of the
// script object, calls from the server reach its client's functions,
// answers reach the script Responders, and the object encoding is the
// script object's. While bound, the script object is kept alive; detach
// lets it go and keeps its last encoding for messages still in flight.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "player/core/QmfStreamRef.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/RemotingCall.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class CodeContext;
class NetConnectionObject;
class ResponderObject;
class ScriptObjectPin;

class ScriptBoundNetConnection : public player::NetConnection, public player::QmfOwner {
public:
    ScriptBoundNetConnection(player::CorePlayer* player, NetConnectionObject* object);
    ~ScriptBoundNetConnection() override;

    // Installed once by the network API: index 300 connects through it.
    static player::NetConnection* make(player::CorePlayer* player, player::QvmBridgeObject* bridge);

    void callMethod(player::ScriptObject* target, const char* name, const player::ScriptAtom* arguments,
                    int32_t count) override;
    bool callPath(player::ScriptObject* target, const char* name, const player::ScriptAtom* arguments,
                  int32_t count) override;
    bool deliverResult(player::ScriptObject* responder, bool isResult, player::ScriptAtom value) override;
    int32_t encodingQuery() override { return objectEncoding() < 3 ? 0 : 3; }
    player::RemotingCall* makeRemotingCall(const std::string& url, player::ScriptObject* object) override;
    bool postStatus(const char* code, const char* level, const char* description, const char* details,
                    player::ScriptObject* info, const char* const* keyNames,
                    const player::ScriptAtom* keyValues, bool wantResult) override;
    using player::NetConnection::postStatus;
    player::ScriptObject* currentScriptObject() override;
    // A peer asked for a stream published here: a new NetStream of the
    // connection ("LocalPublisher") takes it, and the connection hears
    // "NetStream.Connect.Success" with it.
    player::RtmpStreamSink* makeIncomingPeerStream(uint32_t id, const std::string& peerId) override;
    void detachScriptObject() override;
    int32_t objectEncoding() override;
    player::QmfOwner* qmfOwner() override { return object_ ? this : nullptr; }
    Toplevel* qmfToplevel() override;
    uint32_t qmfObjectEncoding() override { return uint32_t(objectEncoding()); }

    NetConnectionObject* object() const { return object_; }
    // Calls the client's function of that name with the values (converted);
    // false when there is none. The result, when asked, is the function's.
    bool callClient(const char* name, const player::ScriptAtom* arguments, int32_t count, Atom* result);
    // Dispatches "netStatus" with the status object (a legacy object).
    bool dispatchStatus(player::ScriptAtom info) { return dispatchStatusTo(object_, info); }
    static bool dispatchStatusTo(NetConnectionObject* object, player::ScriptAtom info);
    // A pending call's responder and the legacy wrapper its record holds
    // live while the record waits for the answer; once per call.
    void holdResponder(ResponderObject* responder, player::ScriptObject* wrapper);
    void releaseResponder(player::ScriptObject* wrapper);

private:
    void detachScript();

    NetConnectionObject* object_;
    ScriptObjectPin* pin_ = nullptr;
    // The code context of the content that made the connection.
    CodeContext* codeContext_ = nullptr;
    int32_t savedEncoding_ = -1;
    class ResponderRoot;
    std::unordered_multimap<player::ScriptObject*, std::unique_ptr<ResponderRoot>> heldResponders_;
};

// A batch of remote calls over HTTP for a script connection: the replies
// reach the script Responders by their ids and the client's functions by
// name, and statuses become "netStatus" events of the connection object,
// which the batch keeps alive (its close status comes after the
// connection let the object go).
class ScriptRemotingCall : public player::RemotingCall {
public:
    ScriptRemotingCall(const std::string& url, player::CorePlayer* player, player::ScriptObject* peer,
                       ScriptBoundNetConnection* connection);
    ~ScriptRemotingCall() override;
    bool dispatch(const std::string& target, player::ScriptAtom value, int32_t mode) override;

protected:
    // A refused post is the connection object's "securityError" (2048).
    bool refusalHeard(const std::string& requester, const std::string& url) override;

private:
    ScriptBoundNetConnection* connection_;
    NetConnectionObject* owner_;
    ScriptObjectPin* ownerPin_ = nullptr;
};

} // namespace qvmplus
