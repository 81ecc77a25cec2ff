// The native half of vantel.net:NetGroup: the constructor's checks of the
// connection (a connected "rtmfp:" connection, else 2129 naming the group
// without its passwords) and the group handler that runs the script's
// operation codes (NetGroupMethods.def). On an "rtmfp:" connection the
// handler is the group's core there (player/net/peer's NetGroupCore), which
// joins the group and reports what happens to it as netStatus events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/RestValues.h"

namespace qvmplus {

class NetConnectionObject;

// The operation codes of the group's handler (one table).
struct NetGroupMethods {
    enum Method : uint32_t {
#define NET_GROUP_METHOD(name, code) name = code,
#include "api/net/NetGroupMethods.def"
#undef NET_GROUP_METHOD
    };
};

// The group's side in the peer-to-peer layer: runs one operation with its
// arguments (script values) and answers a script value.
class NetGroupHandler : public NetGroupMethods {
public:
    virtual ~NetGroupHandler() = default;
    virtual Atom invoke(uint32_t code, const Atom* argv, uint32_t argc) = 0;
    // The group's posting, routing and replication rates in the order of
    // NetGroupInfo's constructor; false when the group has none to give.
    virtual bool info(double (&figures)[8]) {
        (void)figures;
        return false;
    }
    // The group address (64 digits) of a peer id; empty when it is none.
    virtual std::string groupAddressOf(const std::string& peerId) {
        (void)peerId;
        return {};
    }
};

class NetGroupObject : public EventDispatcherObject {
public:
    static constexpr int32_t kConnectFailedError = 2129;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kNoPeerObjectError = 2154;

    NetGroupObject(VTable* ivtable, ScriptObject* prototype);
    ~NetGroupObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void ctor(NetConnectionObject* connection, String* groupspec);
    Atom invoke(uint32_t code, Atom* argv, uint32_t argc, UnreadRestArray);
    // A new NetGroupInfo of the handler's rates each read (2154 without
    // a handler, null when it gives none).
    ScriptObject* get_info();
    String* get_localCoverageFrom();
    String* get_localCoverageTo();
    String* convertPeerIDToGroupAddress(String* peerID);

    // The groupspec text without its password options, for messages.
    static std::string withoutAuthorizations(const std::string& groupspec);

    // The group's handler (the peer-to-peer layer's; tests give recorders).
    void setHandler(std::unique_ptr<NetGroupHandler> handler) { handler_ = std::move(handler); }
    NetGroupHandler* handler() const { return handler_.get(); }
    NetConnectionObject* connectionObject() const { return connection_; }

private:
    // 2126 on a connection no longer connected, 2154 without a handler.
    void checkGroup();
    // The handler's answer as text.
    String* handlerText(uint32_t code, const Atom* argv, uint32_t argc);

    HXgc::GCRCMember<NetConnectionObject> connection_;
    std::unique_ptr<NetGroupHandler> handler_;
};

class NetGroupClass : public ClassClosure {
public:
    explicit NetGroupClass(VTable* cvtable) : ClassClosure(cvtable, NetGroupObject::createFor) {}
};

} // namespace qvmplus
