// The core of a script connection object: connect (a null connection, an
// RTMP-family session through its transport, or remoting over HTTP),
// close, calls with their responders, the read-only properties, and the
// posting of status objects to the script object's "onStatus" (a status at
// level "error" that nobody takes goes to "System.onStatus"). Received
// commands, events and transport statuses are handled once a tick by the
// network pass (NetConnectionPass.cpp); the player's list of connections
// is its connections service (NetConnectionList).
//
// What a server or gateway sends names methods of the content's objects:
// only functions are called, values come through the legacy codec's bounds
// (at most 64 a command), and nothing received is run as script.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/legacy/ScriptAtom.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/NetEventQueue.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/security/UrlResolution.h"
#include "player/storage/SharedObjectChannel.h"

namespace player {

class QmfOwner;
class Qmf0Stream;

class CorePlayer;
class LegacyPlayer;
class NetConnectionIO;
class NetConnectionList;
class RemotingCall;
class QvmBridgeObject;
class ScriptObject;
class SecurityContext;
class StreamMessage;
struct LegacyNativeCall;

// Pending calls that wait for an answer: the responder object given to
// call (counted while the record lives) under the call's id.
class ResponderList {
public:
    ResponderList() = default;
    ~ResponderList() { clear(); }
    ResponderList(const ResponderList&) = delete;
    ResponderList& operator=(const ResponderList&) = delete;

    // At the head.
    void push(ScriptObject* responder, uint32_t transactionId);
    // The responder of the first record with the id, or null.
    ScriptObject* find(uint32_t transactionId) const;
    // Deletes the first record with the id.
    bool remove(uint32_t transactionId);
    bool contains(const ScriptObject* responder) const;
    void clear();
    size_t size() const;

private:
    struct Record {
        RCScriptAtom responder;
        uint32_t transactionId = 0;
        Record* next = nullptr;
    };
    Record* head_ = nullptr;
};

// Method indexes of the legacy connection class: the operation codes its
// script class passes (one table), then the constructor and the current
// script's connect.
struct NetConnectionMethods {
    enum Method : uint32_t {
#define NET_CONNECTION_METHOD(name, code) name = code,
#include "player/net/rtmp/NetConnectionMethods.def"
#undef NET_CONNECTION_METHOD
        kConstructor = 200,
        kConnectCurrentScript = 300,
    };
};

class NetConnection : public NetConnectionMethods,
                      public RtmpConnectionLink,
                      public sharedobjects::SharedObjectChannel {
public:
    // The kind byte of script connection objects.
    static constexpr uint8_t kObjectKind = 15;
    static constexpr uint32_t kClassId = 2100;
    // Per tick and connection.
    static constexpr int32_t kCommandsPerTick = 16;
    static constexpr int32_t kSharedObjectMessagesPerTick = 16;
    static constexpr int32_t kDataStepsPerTick = 17;
    // A command or data message carries at most this many values.
    static constexpr int32_t kMaxCommandValues = 64;
    static constexpr int32_t kTooManyValues = -1;
    // Bits of the server's capabilities: the connection stays for its
    // streams after its transport stopped.
    static constexpr int32_t kKeptForStreamsBit = 32;
    // Peer streams accepted at once unless "maxPeerConnections" says.
    static constexpr int32_t kDefaultMaxPeerConnections = 8;

    explicit NetConnection(CorePlayer* player);
    ~NetConnection() override;
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // The handler of the legacy class row.
    static void nativeMethod(LegacyPlayer& player, LegacyNativeCall& call);

    // Makes the connection of a current-script object (the network API's
    // natives install it): a connect through method index 300 uses it.
    using ScriptConnectionFactory = NetConnection* (*)(CorePlayer* player, QvmBridgeObject* bridge);
    static void setScriptConnectionFactory(ScriptConnectionFactory factory);
    // Makes the peer session of an "rtmfp:" connection (the platform
    // players install the peer-to-peer layer's); without one such a
    // connection fails.
    using PeerSessionFactory = PeerSessionLink* (*)(NetConnection* connection);
    static void setPeerSessionFactory(PeerSessionFactory factory);

    // The core connection of a legacy connection object (kind 15), or null.
    static NetConnection* ofObject(ScriptObject* object);

    // Reads a message's values into values (room for kMaxCommandValues)
    // until the data ends or a value does not decode, and answers their
    // count; a message with one more value after the last it may carry
    // answers kTooManyValues, and nothing of it is to be acted on.
    static int32_t readMessageValues(Qmf0Stream& reader, RCScriptAtom* values);
    // The player's log line for such a message; name is its first value.
    static void logTooManyValues(CorePlayer& player, const char* kind, const RCScriptAtom& name);

    // ---- Virtual operations (a current-script connection overrides them)
    virtual void callMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments,
                            int32_t count);
    // Leaves the method's return value on the legacy stack when it ran.
    virtual bool callPath(ScriptObject* target, const char* name, const ScriptAtom* arguments, int32_t count);
    virtual bool deliverResult(ScriptObject* responder, bool isResult, ScriptAtom value);
    virtual int32_t encodingQuery() { return 0; }
    virtual RemotingCall* makeRemotingCall(const std::string& url, ScriptObject* object);
    // keyNames is null-terminated; keyValues are its values.
    virtual bool postStatus(const char* code, const char* level, const char* description, const char* details,
                            ScriptObject* info, const char* const* keyNames, const ScriptAtom* keyValues,
                            bool wantResult);
    virtual ScriptObject* currentScriptObject() { return nullptr; }
    // The stream a peer's request for a stream published here gets: made
    // by the current script's connection, with the id and the asking
    // peer's id given, on this
    // connection's list; null when none can be made (the request is then
    // refused).
    virtual RtmpStreamSink* makeIncomingPeerStream(uint32_t, const std::string&) { return nullptr; }
    virtual void detachScriptObject();
    virtual int32_t objectEncoding() { return 0; }
    // The current-script object whose values the messages carry, while one
    // is bound (the codecs then carry its objects too).
    virtual QmfOwner* qmfOwner() { return nullptr; }

    // ---- Connect and state
    StreamMessage* makeConnectMessage(const std::string& uri, const std::string& path, bool vpad,
                                      const LegacyNativeCall& call, int32_t firstExtra);
    // A "NetConnection.Connect.Failed" status for the object, through the
    // current script's connection when a bridge made the call.
    static void reportConnectFailure(CorePlayer* player, QvmBridgeObject* bridge, ScriptObject* object);
    void setConnected(bool connected);
    void disconnect();
    bool isConnected();
    static void clearUri(ScriptObject* object);
    bool isKeptForStreams() override;
    bool isOpen() const;
    void setPendingConnect(StreamMessage* command) override;
    StreamMessage* takePendingConnect(bool* held) override;
    // Closes every connection of the list (the player is shutting down).
    static void closeAll(NetConnectionList& list);

    // ---- Remoting batches
    void addRemotingCall(RemotingCall* call);
    bool hasRemotingCall(RemotingCall* call) const;
    void removeRemotingCall(RemotingCall* call);
    RemotingCall* remotingCalls() const { return remotingCalls_; }

    // ---- Received calls (shared objects and streams use them)
    // Reads up to 64 values: a method name (unless excluded) and its
    // arguments, called on the target.
    void invokeReceivedCall(ScriptObject* target, const uint8_t* data, int32_t length,
                            const char* const* excluded);
    static bool isExcludedName(const char* const* excluded, const char* name);

    // ---- Streams (the stream engine's cores, newest first; under the
    // stream-list lock)
    void addStream(RtmpStreamSink* stream);
    void removeStream(RtmpStreamSink* stream);
    bool hasStream(RtmpStreamSink* stream);
    // The streams now, newest first.
    std::vector<RtmpStreamSink*> streams();
    RtmpStreamSink* findStream(uint32_t id, bool openOnly) override;
    // The streams of the connection as they are now.
    std::vector<RtmpStreamSink*> streamList();
    // Streams made for peers' requests that no direct publisher holds, in
    // the order they became free (a stream that leaves the connection
    // leaves this list too).
    void setUnattachedPeerStream(RtmpStreamSink* stream, bool unattached);
    std::vector<RtmpStreamSink*> unattachedPeerStreams();
    // ---- Groups of an "rtmfp:" connection (under the stream-list lock):
    // each is told before the connection lets go of its session.
    void addGroup(NetConnectionGroup* group);
    void removeGroup(NetConnectionGroup* group);
    // The id of the next peer-to-peer stream (the counter moves on).
    uint32_t takePeerStreamId() { return nextPeerStreamId_++; }
    // The id of a call that waits for an answer: the counter before it
    // moves on.
    uint32_t takeTransactionId() { return nextTransactionId_++; }
    // A user control event on the control chunk stream; the sender wakes.
    virtual void queueUserControl(const uint8_t* bytes, int32_t length);

    // ---- Events (any thread)
    void queueStatusEvent(const char* code, const char* level, ScriptAtom object);
    void addTransportStatus(const std::string& code);
    void addTransportStatus(const char* code) override { addTransportStatus(std::string(code ? code : "")); }
    // Why the connect failed, for its "NetConnection.Connect.Failed" (its
    // description) and the player's log and debugger trace.
    void setConnectFailure(const std::string& description);
    // A status of the transport posted now (main thread).
    void postStatus(const char* code, const char* level) override;
    NetEventQueue& events() { return events_; }

    // ---- The network pass (NetConnectionPass.cpp)
    static void networkPass(CorePlayer* player, NetConnectionList& list, bool* anyMedia, bool* worked);
    void dispatchCommand();
    void processEvents();
    void pumpData();
    void pumpSharedObjectMessages();
    void reportTransportStatuses();
    bool pumpMedia();
    // Protects the connection's script objects for the pass.
    void protectObjects(std::vector<ScriptObject*>& protection);

    // ---- RtmpConnectionLink
    int32_t playerClockMs() override;
    MessageChannel* commandChannel() override { return &commandChannel_; }
    NetConnectionIO* transport() override { return io_; }
    PlatformCriticalSection* streamListLock() override { return &streamsLock_; }
    PeerSessionLink* peerSession() override { return peerSession_.load(std::memory_order_acquire); }
    PeerSessionLink* ensurePeerSession() override;
    // Sends "setPeerInfo" with the peer session's addresses (main thread);
    // requestPeerInfo has the next network pass send it (any thread).
    void sendPeerInfo();
    void requestPeerInfo() { peerInfoPending_.store(true); }

    // ---- SharedObjectChannel
    bool sendSharedObjectMessage(uint8_t type, const uint8_t* bytes, int32_t length, double timeMs) override;
    std::string connectionUri() const override { return url_.url(); }
    // The encoding the connection's script object chose (0 without one).
    uint32_t objectEncoding() const override {
        return const_cast<NetConnection*>(this)->objectEncoding() >= 3 ? 3 : 0;
    }
    const SecurityContext* securityContext() const override;
    void reportStatus(const char* code, const char* level, const char* description) override;
    void callHandler(ScriptObject* object, const uint8_t* bytes, int32_t length) override;

    // ---- Fields
    ScriptObject* scriptObject() const { return scriptObject_; }
    void setScriptObject(ScriptObject* object) { scriptObject_ = object; }
    CorePlayer* player() override { return player_; }
    std::string playerVersionText() override;
    NetConnection* nextConnection = nullptr;
    ResponderList& responders() { return responders_; }
    const std::string& uri() const { return uri_; }
    const UrlResolution& url() const { return url_; }
    uint32_t nextTransactionId() const { return nextTransactionId_; }
    bool httpRemoting() const { return httpRemoting_; }
    bool nullConnection() const { return nullConnection_; }
    int32_t serverCapabilities() const { return serverCapabilities_; }
    // The capability bits of the server's connect answer.
    void setServerCapabilities(int32_t bits) { serverCapabilities_ = bits; }

protected:
    // Lets go of the streams, the groups and the transport, whose threads
    // call the connection until then; once only. A derived class calls it
    // first in its destructor: its threads must not call the object once
    // its destruction has begun.
    void tearDown();

private:
    static void finalizeScriptObject(ScriptObject* object, uintptr_t data);
    static NetConnection* attachedTo(ScriptObject* object);
    static void connect(CorePlayer* player, ScriptObject* object, NetConnection* core,
                        LegacyNativeCall& call);
    void close();
    void call(LegacyNativeCall& call);
    void addHeader(LegacyNativeCall& call);
    void startTransport(const std::string& host, int32_t port, RtmpSchemeKind kind);
    // dispatchCommand's step for one message; false ends the tick's
    // commands.
    bool handleCommand(StreamMessage* message);
    void postInfo(ScriptObject* info);
    // Peers' requests for streams published here, each accepted on a new
    // stream or refused.
    void takePeerStreamRequests();

    ScriptObject* scriptObject_ = nullptr;
    CorePlayer* player_;
    ResponderList responders_;
    std::string uri_;
    UrlResolution url_;
    SecurityContext* playerSecurity_ = nullptr;
    NetConnectionIO* io_ = nullptr;
    MessageChannel commandChannel_;
    std::vector<RtmpStreamSink*> streams_;
    std::vector<RtmpStreamSink*> unattachedPeerStreams_;
    std::vector<NetConnectionGroup*> groups_;
    uint32_t nextPeerStreamId_ = 1;
    PlatformCriticalSection streamsLock_;
    int32_t serverCapabilities_ = 0;
    uint32_t nextTransactionId_ = 1;
    bool httpRemoting_ = false;
    bool nullConnection_ = false;
    RemotingCall* remotingCalls_ = nullptr;
    std::vector<std::string> transportStatuses_;
    std::string connectFailure_;
    PlatformCriticalSection transportStatusLock_;
    bool inStatusDispatch_ = false;
    bool closedReported_ = false;
    bool detachedByClose_ = false;
    // Null, a connect command not yet handed out, or the taken mark.
    StreamMessage* pendingConnect_ = nullptr;
    bool pendingTaken_ = false;
    PlatformCriticalSection pendingLock_;
    bool tornDown_ = false;
    std::atomic<bool> peerInfoPending_{false};
    std::atomic<PeerSessionLink*> peerSession_{nullptr};
    NetEventQueue events_;
    // The two connect commands (through a discovered proxy, and not); the
    // transport hands one over.
    StreamMessage* connectCommands_[2] = {nullptr, nullptr};

    friend class NetConnectionList;
};

} // namespace player
