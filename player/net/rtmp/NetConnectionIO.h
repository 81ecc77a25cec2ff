// The transport object of one RTMP connection: its chunk reader and chunk
// stream, the byte transport they run over (a socket, a TLS socket, a
// socket through a CONNECT proxy, or the HTTP tunnel), the connect thread
// that chooses and opens it and then runs the send loop, the receive
// thread, the routing of the messages the reader completes, the handling of
// the reader's events, the list of messages that wait for a stream to learn
// its id, and the wake event of the send thread.
//
// Messages for a stream that never appears would wait here until the
// transport goes: the pending list is kept within MessageListBounds,
// dropping the oldest first, counted.
//
// Stopping is cooperative: the socket is closed, the tunnel aborted and the
// wake event signalled, and the threads end at their next look; a thread is
// never cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/StreamSocketPair.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "player/net/rtmp/MessageList.h"
#include "player/net/rtmp/RtmpChunkReader.h"
#include "player/net/rtmp/RtmpChunkStream.h"

namespace player {

class CorePlayer;
class MessageChannel;
class PeerFlowLink;
class PeerSessionLink;
class ProxyDiscovery;
struct ProxyDiscoveryRecord;
class RtmpConnectionLink;
class RtmpStreamSink;
class RtmptTunnel;
class StreamMessage;

// Scheme kinds of a connection URL: rtmp, rtmpt (tunnelled over HTTP),
// rtmps (over TLS or a tunnel over HTTPS), rtmfp, and any other scheme
// (HTTP remoting, never a transport).
enum class RtmpSchemeKind : int32_t {
    kRtmp = 1,
    kOther = 2,
    kRtmpt = 3,
    kRtmps = 4,
    kRtmfp = 7,
};

// Proxy types of the connection's `proxyType` option.
enum RtmpProxyType : int32_t {
    kProxyNone = 0,
    kProxyHttp = 1,
    kProxyConnect = 2,
    kProxyBest = 3,
    kProxyConnectOnly = 4,
};

// What the transport carries.
enum RtmpTransportKind : int32_t {
    kTransportSocket = 0,
    kTransportHttpTunnel = 1,
    kTransportHttpsTunnel = 2,
    kTransportProxySocket = 3,
};

// The options of a connect, as the script's connection object gives them;
// absent or mistyped options keep these defaults.
struct ConnectOptions {
    // Content-Type of tunnel requests; empty keeps the tunnel's.
    std::string contentType;
    // "HTTP", "CONNECT", "best", "CONNECTOnly" (without case); else none.
    std::string proxyType;
    bool combinePackets = false;
    int32_t vpadPort = 67;
    std::string uri;
    int32_t vpadZone = -1;
    bool vpadOnly = false;
    // -1: 250 with vpadOnly, else 100.
    int32_t vpadWait = -1;
};

// The connect thread's work (it frees it).
struct ConnectRequest {
    std::string host;
    int32_t port = -1;
    RtmpSchemeKind schemeKind = RtmpSchemeKind::kRtmp;
    int32_t discoveryPort = 67;
    std::string uri;
    int32_t zone = -1;
    bool discoveryOnly = false;
    int32_t discoveryWait = 100;
};

int32_t proxyTypeFromText(const std::string& text);
// 1935 for rtmp and rtmfp, 80 for rtmpt, 443 for rtmps; -1 otherwise.
int32_t defaultPortForScheme(RtmpSchemeKind schemeKind);
// The status code of a TLS result code of the socket, or null.
const char* certificateStatusCode(int32_t code);

// The send loop's pacing: the budget of one pass from the time since the
// last send and the average gap between sends.
struct SendPacing {
    static constexpr uint32_t kMinimumBudget = 65;
    static constexpr uint32_t kWaitMs = 25;
    uint32_t lastSend = 0;
    uint32_t averageInterval = 40;
    // Updates the average and answers the budget in bytes at `now` for a
    // bandwidth of `rate` bytes a second (unsigned 32-bit time arithmetic).
    uint32_t budget(uint32_t now, uint32_t rate);
};

class NetConnectionIO {
public:
    // The send buffer of a socket transport and of the HTTP tunnel.
    static constexpr int32_t kSocketSendCapacity = 4096;
    static constexpr int32_t kTunnelSendCapacity = 8192;
    static constexpr int32_t kReceiveBytes = 4096;
    static constexpr int32_t kReceiveThreadKind = 106;
    static constexpr int32_t kConnectThreadKind = 107;
    static constexpr const char* kThreadName = "NetConnection";
    static constexpr uint32_t kThreadStopMs = 1000;

    explicit NetConnectionIO(RtmpConnectionLink* connection);
    ~NetConnectionIO();
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    RtmpChunkReader& reader() { return reader_; }
    RtmpChunkStream& chunkStream() { return chunkStream_; }
    RtmpConnectionLink* connection() const { return connection_; }
    // The connection lets go of the object (before retiring it).
    void detachConnection();

    // ---- Connecting (main thread)
    // The two connect commands prepared before connecting (the object
    // takes them): one for a connection through a discovered proxy, one
    // for a direct connection. Either may be null.
    void setConnectMessages(StreamMessage* viaDiscoveredProxy, StreamMessage* direct);
    // Reads the options, prepares the request and starts the connect
    // thread; 1 when it started. port -1: the scheme's default.
    int32_t startConnect(const std::string& host, int32_t port, RtmpSchemeKind schemeKind,
                         const ConnectOptions& options);
    // The connect procedure (the connect thread's body, also callable on a
    // thread of the caller's): the transport, then the receive thread and
    // the send loop until the I/O stops.
    void connect(const ConnectRequest& request);
    // In the order of the proxy type; 1 when a transport is open.
    int32_t chooseTransport(const std::string& host, int32_t port, int32_t givenPort,
                            RtmpSchemeKind schemeKind);
    // The connection's settings the connect thread reads, under the state
    // lock (none once the connection is detached).
    bool connectionAllowsDiscovery();
    ThreadList* connectionThreadList();
    int32_t connectionProxyType();
    int32_t openTransport(const std::string& host, int32_t port, RtmpSchemeKind schemeKind,
                          bool tlsSocketAllowed, bool viaProxy);
    // 1 when the socket to the proxy has become a tunnel to host:port.
    int32_t connectThroughProxy(const std::string& host, int32_t port, bool secure);
    // The command for a discovered proxy when the connection went through
    // one, else the direct one.
    void handOverConnectMessage();
    // A copy of the proxy the connection went through, or null.
    std::unique_ptr<ProxyDiscoveryRecord> discoveryResult();

    // ---- Queries
    bool isOpen() const { return !isStopped(); }
    bool isIdle() const { return !receiveThread_.isRunning() && !connectThread_.isRunning(); }
    const char* protocolName();
    int32_t transportKind() const { return transportKind_.load(std::memory_order_relaxed); }
    bool usingTls() const { return tlsInUse_.load(std::memory_order_relaxed); }
    RtmptTunnel& tunnel() { return *tunnel_; }
    const std::string& versionText() const { return versionText_; }

    // ---- Stopping and the player's network step
    // Stops the transport: marks stopped with `value` when the receive
    // thread does not run, closes the socket or aborts the tunnel, closes
    // the peer session.
    void stop(int32_t value);
    // Marks the transport stopped for a reason (1: the chunk layer refused
    // an event or failed) and wakes the send loop; the loops end on it.
    void markStopped(int32_t reason);
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }
    int32_t stopReason() const { return stopReason_.load(std::memory_order_relaxed); }
    // Main thread: the network changed.
    void onNetworkChange();
    // Stops the object and appends it to the retired list (`next` links it).
    static void retire(NetConnectionIO** list, NetConnectionIO* io);
    NetConnectionIO* next = nullptr;

    // ---- The byte loops
    int32_t read(uint8_t* buffer, int32_t n);
    int32_t write(const uint8_t* data, int32_t n);
    int32_t pullReceived(uint8_t* destination, int32_t maximum, bool* more);
    int32_t pushSend(const uint8_t* source, int32_t n);
    bool flushSendBuffer();
    // Mode 1: the connect thread's send loop (0 when the I/O stops). Mode
    // 7: one message for the peer session (1 when one was handed over).
    int32_t sendLoop(int32_t mode);
    void receiveLoop();
    // The tunnel reader asks for a poll.
    void requestIdle();
    // The connection's clock (the process's without one) and its player
    // (null without one), for the transport's own threads.
    int32_t playerClockMs();
    CorePlayer* connectionPlayer();
    int32_t sendCapacity() const { return sendCapacity_; }
    const SendPacing& pacing() const { return pacing_; }
    TSafeThread& receiveThread() { return receiveThread_; }
    TSafeThread& connectThread() { return connectThread_; }

    // ---- Routing
    // Mode 0: routes every message the reader completes from the bytes at
    // hand, then acknowledges when due. Mode 1: one message a peer session
    // delivered with its flow (protocol control goes to the reader).
    // Answers the messages routed.
    int32_t processReceived(int32_t mode, StreamMessage* message, PeerFlowLink* flow,
                            PeerSessionLink* session);
    // The reader's event function (user: the transport).
    static bool onChunkEvent(void* user, int32_t event, void* object, int32_t value);

    // The oldest pending message of the stream id, unlinked; null when none.
    StreamMessage* takePending(uint32_t streamId);
    uint32_t pendingCount();
    uint64_t droppedPending() const { return droppedPending_.load(std::memory_order_relaxed); }
    void setPendingBounds(const MessageListBounds& bounds);

    // Wakes the send thread and the peer network loop.
    void wake();
    WaitEvent& wakeEvent() { return wakeEvent_; }

private:
    static int32_t connectThreadMain(void* self);
    static int32_t receiveThreadMain(void* self);
    static int32_t readInput(void* user, uint8_t* destination, int32_t count, bool* more);
    static int32_t writeOutput(void* user, const uint8_t* bytes, int32_t count);
    bool openSocket(const std::string& host, int32_t port);
    // Asks the local network for a proxy and opens the scheme to the one
    // chosen: 1 when that transport is open, 0 when none was found, -1
    // when one was found but could not be reached.
    int32_t connectThroughDiscoveredProxy(const ConnectRequest& request);
    bool suspendRoundTrip();

    bool handleChunkEvent(int32_t event, void* object, int32_t value);
    void handleUserControl(const StreamMessage* message);
    void route(StreamMessage* message, PeerFlowLink* flow, PeerSessionLink* session);
    void routeToStream(RtmpStreamSink* stream, StreamMessage* message, PeerSessionLink* session);
    void addPending(StreamMessage* message);

    RtmpConnectionLink* connection_;
    RtmpChunkReader reader_;
    RtmpChunkStream chunkStream_;
    PlatformCriticalSection ioLock_;
    bool idleRequested_ = false;
    PlatformCriticalSection stateLock_;
    PlatformCriticalSection processingLock_;
    MessageList pending_;
    MessageListBounds pendingBounds_;
    std::atomic<uint64_t> droppedPending_{0};
    WaitEvent wakeEvent_;
    std::atomic<bool> stopped_{false};
    std::atomic<int32_t> stopReason_{0};

    StreamSocketPair socket_;
    std::unique_ptr<RtmptTunnel> tunnel_;
    std::atomic<int32_t> transportKind_{kTransportSocket};
    std::atomic<bool> tlsInUse_{false};
    bool combine_ = false;
    std::string versionText_;
    StreamMessage* connectViaProxy_ = nullptr;
    StreamMessage* connectDirect_ = nullptr;
    std::unique_ptr<ConnectRequest> request_;
    // The proxy the connection went through (under the state lock), and the
    // discovery running on the connect thread (a stop ends its wait).
    std::unique_ptr<ProxyDiscoveryRecord> discoveryResult_;
    ProxyDiscovery* discovery_ = nullptr;

    // Receive side (the receive thread's).
    uint8_t receiveBuffer_[kReceiveBytes] = {};
    int32_t received_ = 0;
    int32_t readPosition_ = 0;
    // Bytes a proxy sent after its reply, read before the socket's.
    uint8_t carried_[kReceiveBytes] = {};
    size_t carriedAt_ = 0;
    size_t carriedEnd_ = 0;

    // Send side (the connect thread's).
    uint8_t sendBuffer_[kTunnelSendCapacity] = {};
    int32_t fill_ = 0;
    int32_t sendCapacity_ = kSocketSendCapacity;
    SendPacing pacing_;
    bool sent_ = false;

    TSafeThread receiveThread_{kReceiveThreadKind};
    TSafeThread connectThread_{kConnectThreadKind};
};

// Walks the retired list: objects whose threads have ended are unlinked
// and deleted; the others are stopped again. With wait, the walk repeats,
// giving each thread 1,000 ms a pass, until the list is empty.
void reapRetiredConnections(NetConnectionIO** list, bool wait);

} // namespace player
