// The legacy XML socket (class 400): connect, send and close for legacy
// script objects, which hear "onConnect", "onData" and "onClose". A
// connection first passes the player's URL check of its target
// ("xmlsocket://host:port", and across domains the host's socket policy);
// the outcome of connect is reported once its attempt has succeeded, or,
// when it failed, once the object's time-out has passed.
//
// XmlSocket is the player's service (its xmlSockets slot) that keeps the
// attempts' time-outs and looks at them every frame; the class-400 natives
// are registered at start-up.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "gc/GCRoot.h"
#include "player/core/PlayerService.h"
#include "player/foundation/SocketAddress.h"
#include "player/foundation/XmlSocketPeer.h"

namespace HXgc {
class GCWeakRef;
}

namespace player {

class CorePlayer;
class LegacyNativeCall;
class LegacyPlayer;
class ScriptObject;
class SecurityCheckRequest;
class XmlSocketConnection;

// A weak link to a legacy object, kept where the collector sees it.
class XmlSocketObjectLink : public HXgc::GCRoot {
public:
    XmlSocketObjectLink(HXgc::GC* gc, ScriptObject* object);
    ScriptObject* object() const;
    void clear() { ref_ = nullptr; }

private:
    HXgc::GCWeakRef* ref_;
};

// One object's outcome still to report: when its attempt fails the report
// waits for the deadline.
struct XmlSocketTimeout {
    uint32_t deadline = 0;
    bool failed = false;
    bool expired = false;
    std::unique_ptr<XmlSocketObjectLink> object;
};

// A check under way for an object.
struct XmlSocketCheck {
    std::unique_ptr<XmlSocketObjectLink> object;
    std::string host;
    int32_t port = 0;
    int32_t addressOrigin = 0;
    SocketAddress triedAddress;
    bool cancelled = false;
};

// What an object has now: nothing (0), a check (40) or a connection (1).
struct XmlSocketAttachment {
    static constexpr int32_t kNothing = 0;
    static constexpr int32_t kConnection = 1;
    static constexpr int32_t kCheck = 40;
    int32_t kind = kNothing;
    XmlSocketCheck* check = nullptr;
    XmlSocketConnection* connection = nullptr;
};

class XmlSocket : public PlayerService, public PlayerSocketHost {
public:
    static constexpr uint32_t kClassId = 400;
    static constexpr int32_t kDefaultTimeoutMs = 20000;
    static constexpr int32_t kShortestTimeoutMs = 250;
    static constexpr int32_t kLongestTimeoutMs = 600000;
    // What one message may hold unless the configuration says otherwise.
    static constexpr size_t kDefaultMessageLimit = size_t(64) << 20;

    explicit XmlSocket(CorePlayer* player);
    ~XmlSocket() override;
    // Makes the player's service in its xmlSockets slot.
    static XmlSocket* install(CorePlayer* player);
    static XmlSocket* of(CorePlayer* player);

    // The natives of class 400 (method 0 connect, 1 send, 2 close).
    static void natives(LegacyPlayer& player, LegacyNativeCall& call);

    // Once per frame: attempts past their deadline fail.
    void tick() override { checkTimeouts(); }
    void shutdown() override;
    void checkTimeouts();

    // The object's time-out: its variable "timeout", clamped.
    int32_t timeoutOf(ScriptObject* object);
    // The connection told its outcome (called by the connection).
    void reportOutcome(ScriptObject* object, bool success);
    // A connection whose address came from the host's cache failed: the
    // check runs again with the host resolved afresh.
    void retryResolved(ScriptObject* object, const std::string& host, int32_t port);
    void callOnData(ScriptObject* object, const char* text, int length);
    void callOnClose(ScriptObject* object);

    // ---- PlayerSocketHost (the connections)
    int rootContentVersion() const override;
    bool usesCodePage() const override;
    // Messages are taken only while the player runs content.
    // Data that arrives while the player resets its content is dropped.
    bool isResettingContent() const override;
    bool enterPlayer() override;

    // What the object has now; made on first use when make is set.
    XmlSocketAttachment* attachmentOf(ScriptObject* object, bool make);

    CorePlayer* player() const { return player_; }
    size_t messageLimit() const { return messageLimit_; }
    void setMessageLimit(size_t limit) { messageLimit_ = limit; }
    const std::list<XmlSocketTimeout>& timeouts() const { return timeouts_; }

private:
    bool connect(ScriptObject* object, LegacyNativeCall& call);
    void send(ScriptObject* object, LegacyNativeCall& call);
    void close(ScriptObject* object);
    void startCheck(ScriptObject* object, const std::string& host, int32_t port, int32_t origin,
                    const SocketAddress& tried);
    static void checkDone(SecurityCheckRequest* request, int result);
    void open(ScriptObject* object, const SocketAddress& address, const std::string& host, int32_t port,
              int32_t origin);
    void detachConnection(XmlSocketAttachment* attachment);
    void abandonCheck(XmlSocketAttachment* attachment);
    XmlSocketTimeout* timeoutFor(ScriptObject* object);
    void callOnConnect(ScriptObject* object, bool success);

    CorePlayer* player_;
    std::list<XmlSocketTimeout> timeouts_;
    size_t messageLimit_ = kDefaultMessageLimit;
    bool shutDown_ = false;
};

// The native side of one object's connection.
class XmlSocketConnection : public XmlSocketPeer, public XmlSocketTarget {
public:
    XmlSocketConnection(XmlSocket* sockets, ScriptObject* object, const std::string& host, int32_t port,
                        int32_t origin);
    ~XmlSocketConnection() override;

    bool open(const SocketAddress& address);
    // Forgets the object and closes.
    void detachObject();

    void setNativePeer(XmlSocketPeer*) override {}
    void deliverMessage(const char* text, int length) override;
    void messageTooLong() override;
    void onStateChanged(int32_t from, int32_t to) override;

    int32_t addressOrigin() const { return origin_; }
    const SocketAddress& targetAddress() const { return target_; }

private:
    XmlSocket* sockets_;
    std::unique_ptr<XmlSocketObjectLink> object_;
    std::string host_;
    int32_t port_;
    int32_t origin_;
    SocketAddress target_;
    bool connected_ = false;
};

} // namespace player
