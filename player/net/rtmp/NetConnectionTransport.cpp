// Choosing, opening and stopping the transport of a connection; the
// connect thread; retiring and reaping.
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

#include "bytes/AsciiCase.h"
#include "player/foundation/NetworkDetector.h"
#include "player/foundation/ProxyServer.h"
#include "player/foundation/ThreadWaits.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/ProxyConnectReply.h"
#include "player/net/rtmp/ProxyDiscovery.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmptTunnel.h"
#include "player/security/NetAddress.h"

namespace player {

namespace {

bool isLoopbackHost(const std::string& host) {
    return bytes::asciiEqualIgnoringCase(host, "localhost") || host == "127.0.0.1" || host == "::1" ||
           host == "[::1]";
}

// How long the proxy may take to answer a CONNECT.
constexpr int kProxyReplyMs = 10000;

} // namespace

int32_t proxyTypeFromText(const std::string& text) {
    if (bytes::asciiEqualIgnoringCase(text, "HTTP")) return kProxyHttp;
    if (bytes::asciiEqualIgnoringCase(text, "CONNECT")) return kProxyConnect;
    if (bytes::asciiEqualIgnoringCase(text, "best")) return kProxyBest;
    if (bytes::asciiEqualIgnoringCase(text, "CONNECTOnly")) return kProxyConnectOnly;
    return kProxyNone;
}

int32_t defaultPortForScheme(RtmpSchemeKind kind) {
    switch (kind) {
    case RtmpSchemeKind::kRtmp:
    case RtmpSchemeKind::kRtmfp:
        return 1935;
    case RtmpSchemeKind::kRtmpt:
        return 80;
    case RtmpSchemeKind::kRtmps:
        return 443;
    case RtmpSchemeKind::kOther:
        return -1;
    }
    return -1;
}

const char* certificateStatusCode(int32_t code) {
    switch (code) {
    case 1:
        return "NetConnection.Connect.CertificateAPIError";
    case 2:
        return "NetConnection.Connect.CertificateExpired";
    case 3:
        return "NetConnection.Connect.CertificateInvalid";
    case 4:
        return "NetConnection.Connect.CertificatePrincipalMismatch";
    case 5:
        return "NetConnection.Connect.CertificateRevoked";
    case 6:
        return "NetConnection.Connect.CertificateUntrustedSigner";
    case 7:
        return "NetConnection.Connect.SSLHandshakeFailed";
    case 9:
        return "NetConnection.Connect.SSLNotAvailable";
    default:
        return nullptr;
    }
}

NetConnectionIO::NetConnectionIO(RtmpConnectionLink* connection)
    : connection_(connection), reader_(connection), chunkStream_(connection), wakeEvent_(this),
      tunnel_(std::make_unique<RtmptTunnel>(this)) {
    reader_.setEventHandler(&NetConnectionIO::onChunkEvent, this);
    reader_.setInput(&NetConnectionIO::readInput, this);
    chunkStream_.setOutput(&NetConnectionIO::writeOutput, this);
}

NetConnectionIO::~NetConnectionIO() {
    // Threads that still run are asked to end the cooperative way, and
    // waited for: nothing they use goes away under them, and none is
    // cancelled (every wait of theirs ends on the stop or a time-out).
    while (!isIdle()) {
        stop(1);
        receiveThread_.stop(kThreadStopMs);
        connectThread_.stop(kThreadStopMs);
    }
    {
        CriticalSectionGuard processing(processingLock_);
        CriticalSectionGuard state(stateLock_);
        pending_.clear();
        if (connection_) {
            if (PeerSessionLink* session = connection_->peerSession()) session->close();
        }
        delete connectViaProxy_;
        delete connectDirect_;
        connectViaProxy_ = connectDirect_ = nullptr;
        connection_ = nullptr;
    }
    tunnel_.reset();
    socket_.close();
}

void NetConnectionIO::detachConnection() {
    CriticalSectionGuard processing(processingLock_);
    // The connect thread makes the peer session under the state lock.
    CriticalSectionGuard state(stateLock_);
    connection_ = nullptr;
}

// Read by the connection's threads: under the state lock, so the player's
// thread cannot detach and delete the connection during the read.
int32_t NetConnectionIO::playerClockMs() {
    CriticalSectionGuard state(stateLock_);
    return rtmpClockMs(connection_);
}

CorePlayer* NetConnectionIO::connectionPlayer() {
    CriticalSectionGuard state(stateLock_);
    return connection_ ? connection_->player() : nullptr;
}

void NetConnectionIO::setConnectMessages(StreamMessage* viaDiscoveredProxy, StreamMessage* direct) {
    CriticalSectionGuard state(stateLock_);
    delete connectViaProxy_;
    delete connectDirect_;
    connectViaProxy_ = viaDiscoveredProxy;
    connectDirect_ = direct;
}

int32_t NetConnectionIO::startConnect(const std::string& host, int32_t port, RtmpSchemeKind schemeKind,
                                      const ConnectOptions& options) {
    if (!options.contentType.empty()) tunnel_->setContentType(options.contentType);
    if (connection_) {
        connection_->setProxyType(proxyTypeFromText(options.proxyType));
        // Made and started once, so later changes of the network reach us.
        (void)connection_->networkDetector();
    }
    combine_ = options.combinePackets;
    auto request = std::make_unique<ConnectRequest>();
    request->host = host;
    request->port = port;
    request->schemeKind = schemeKind;
    request->discoveryPort = options.vpadPort;
    request->uri = options.uri;
    request->zone = options.vpadZone;
    request->discoveryOnly = options.vpadOnly;
    request->discoveryWait = options.vpadWait >= 0 ? options.vpadWait : (options.vpadOnly ? 250 : 100);
    if (connection_) versionText_ = connection_->playerVersionText();
    if (connectThread_.isRunning()) return 0;
    request_ = std::move(request);
    ThreadList* list = connection_ ? connection_->threadList() : nullptr;
    if (!connectThread_.start(&NetConnectionIO::connectThreadMain, this, TSafeThread::kModeNormal,
                              kThreadName, list)) {
        request_.reset();
        markStopped(1);
        return 0;
    }
    wake();
    return 1;
}

// What the connect thread asks of its connection, under the state lock: the
// player's thread detaches the connection under it before deleting it.
bool NetConnectionIO::connectionAllowsDiscovery() {
    CriticalSectionGuard state(stateLock_);
    return connection_ && connection_->proxyDiscoveryEnabled();
}

ThreadList* NetConnectionIO::connectionThreadList() {
    CriticalSectionGuard state(stateLock_);
    return connection_ ? connection_->threadList() : nullptr;
}

int32_t NetConnectionIO::connectionProxyType() {
    CriticalSectionGuard state(stateLock_);
    return isStopped() || !connection_ ? kProxyNone : connection_->proxyType();
}

int32_t NetConnectionIO::connectThreadMain(void* self) {
    auto* io = static_cast<NetConnectionIO*>(self);
    std::unique_ptr<ConnectRequest> request = std::move(io->request_);
    if (request) io->connect(*request);
    return 0;
}

int32_t NetConnectionIO::receiveThreadMain(void* self) {
    static_cast<NetConnectionIO*>(self)->receiveLoop();
    return 0;
}

void NetConnectionIO::connect(const ConnectRequest& request) {
    const int32_t port = request.port == -1 ? defaultPortForScheme(request.schemeKind) : request.port;
    std::string host = bytes::asciiLowered(request.host);
    // Discovery runs only where the administrator enabled it and the
    // content named a zone, never for a loopback host, and only for the
    // schemes whose traffic a proxy may see (not rtmps, nor rtmfp).
    const bool discover =
        !isLoopbackHost(host) && request.zone != -1 && connectionAllowsDiscovery() &&
        (request.schemeKind == RtmpSchemeKind::kRtmp || request.schemeKind == RtmpSchemeKind::kRtmpt);
    bool ok = false;
    bool mayChoose = true;
    if (discover) {
        const int32_t found = connectThroughDiscoveredProxy(request);
        ok = found == 1;
        // Without an answer a discovery-only connect fails.
        mayChoose = !ok && !(found == 0 && request.discoveryOnly);
    }
    if (mayChoose && !isStopped()) {
        ok = chooseTransport(host, port, request.port, request.schemeKind) == 1;
        if (!ok && request.schemeKind == RtmpSchemeKind::kRtmp && request.port == -1)
            ok = openTransport(host, 80, RtmpSchemeKind::kRtmpt, false, false) == 1;
    }
    if (ok && !isStopped()) {
        handOverConnectMessage();
        ThreadList* list = connectionThreadList();
        if (!receiveThread_.start(&NetConnectionIO::receiveThreadMain, this, TSafeThread::kModeNormal,
                                  kThreadName, list)) {
            markStopped(1);
        } else {
            sched_yield();
            sendLoop(1);
        }
        return;
    }
    if (!ok) markStopped(1);
}

int32_t NetConnectionIO::connectThroughDiscoveredProxy(const ConnectRequest& request) {
    ProxyDiscovery discovery(connectionThreadList());
    {
        CriticalSectionGuard state(stateLock_);
        if (isStopped()) return 0;
        discovery_ = &discovery;
    }
    sendProxyDiscoveryRequest(discovery, request.discoveryPort, request.uri, request.zone,
                              request.discoveryWait, playerClockMs());
    std::unique_ptr<ProxyDiscoveryRecord> record;
    if (const ProxyDiscoveryRecord* chosen = discovery.best()) record = chosen->copy();
    {
        CriticalSectionGuard state(stateLock_);
        discovery_ = nullptr;
    }
    if (!record) return 0;
    // The same scheme to the proxy, directly and without a TLS socket. A
    // record without a usable port is taken but cannot be reached.
    std::string proxyHost = record->host;
    if (proxyHost.size() > 2 && proxyHost.front() == '[' && proxyHost.back() == ']')
        proxyHost = proxyHost.substr(1, proxyHost.size() - 2);
    if (record->port < 1 || record->port > 65535 || isStopped()) return -1;
    if (openTransport(proxyHost, record->port, request.schemeKind, false, false) != 1) return -1;
    CriticalSectionGuard state(stateLock_);
    discoveryResult_ = std::move(record);
    return 1;
}

std::unique_ptr<ProxyDiscoveryRecord> NetConnectionIO::discoveryResult() {
    CriticalSectionGuard state(stateLock_);
    return discoveryResult_ ? discoveryResult_->copy() : nullptr;
}

int32_t NetConnectionIO::chooseTransport(const std::string& host, int32_t port, int32_t givenPort,
                                         RtmpSchemeKind kind) {
    const int32_t p = connectionProxyType();
    const bool connectProxy = p == kProxyConnect || p == kProxyBest;
    const bool tls = kind == RtmpSchemeKind::kRtmps && (connectProxy || p == kProxyConnectOnly);
    if (kind == RtmpSchemeKind::kRtmpt && connectProxy &&
        openTransport(host, port, RtmpSchemeKind::kRtmp, false, true))
        return 1;
    if (p == kProxyConnectOnly) return openTransport(host, port, kind, tls, true);
    if (openTransport(host, port, kind, tls, false)) return 1;
    if (connectProxy && kind != RtmpSchemeKind::kRtmpt && openTransport(host, port, kind, tls, true))
        return 1;
    if (p != kProxyConnect && kind == RtmpSchemeKind::kRtmps && tls &&
        openTransport(host, port, RtmpSchemeKind::kRtmps, false, false))
        return 1;
    if (kind == RtmpSchemeKind::kRtmp && givenPort == -1) {
        if (openTransport(host, 443, RtmpSchemeKind::kRtmp, false, false)) return 1;
        if (openTransport(host, 80, RtmpSchemeKind::kRtmp, false, false)) return 1;
    }
    return 0;
}

bool NetConnectionIO::openSocket(const std::string& host, int32_t port) {
    socket_.close();
    if (socket_.open(host.c_str(), port) && socket_.waitUntilOpen()) return true;
    socket_.close();
    return false;
}

int32_t NetConnectionIO::openTransport(const std::string& host, int32_t port, RtmpSchemeKind kind,
                                       bool tlsSocketAllowed, bool viaProxy) {
    if (isStopped()) return 0;
    transportKind_.store(kTransportSocket);
    tlsInUse_.store(false);
    carriedAt_ = carriedEnd_ = 0;
    switch (kind) {
    case RtmpSchemeKind::kRtmp:
        sendCapacity_ = kSocketSendCapacity;
        if (viaProxy) return connectThroughProxy(host, port, false);
        return openSocket(host, port) ? 1 : 0;
    case RtmpSchemeKind::kRtmpt:
    case RtmpSchemeKind::kRtmps:
        if (kind == RtmpSchemeKind::kRtmpt || !tlsSocketAllowed) {
            sendCapacity_ = kTunnelSendCapacity;
            transportKind_.store(kind == RtmpSchemeKind::kRtmps ? kTransportHttpsTunnel
                                                                : kTransportHttpTunnel);
            if (tunnel_->open(host, port, kind == RtmpSchemeKind::kRtmps) == 1) return 1;
            transportKind_.store(kTransportSocket);
            return 0;
        } else {
            sendCapacity_ = kSocketSendCapacity;
            if (!secureStreamSocketsAvailable()) return 0;
            int32_t code;
            if (viaProxy) {
                if (connectThroughProxy(host, port, true) != 1) {
                    code = 8;
                } else {
                    code = switchProxyTunnelToSecure();
                    if (code != StreamSocketPair::kSecureStarted) {
                        socket_.close();
                        transportKind_.store(kTransportSocket);
                    }
                }
            } else {
                socket_.close();
                code = socket_.openSecure(host.c_str(), port);
                // The handshake and the check of the peer's chain and name
                // end the opening; a failure is never a plain connection.
                if (code == StreamSocketPair::kSecureStarted && !socket_.waitUntilOpen()) code = 0;
                if (code != StreamSocketPair::kSecureStarted) socket_.close();
            }
            if (code == StreamSocketPair::kSecureStarted) {
                tlsInUse_.store(true);
                return 1;
            }
            if (const char* status = certificateStatusCode(code)) {
                if (connection_) connection_->addTransportStatus(status);
            }
            return 0;
        }
    case RtmpSchemeKind::kRtmfp: {
        sendCapacity_ = kSocketSendCapacity;
        PeerSessionLink* session = nullptr;
        {
            CriticalSectionGuard state(stateLock_);
            session = connection_ ? connection_->ensurePeerSession() : nullptr;
            // The connection may let go of the session while this thread
            // connects and runs it: the connect holds it too.
            if (session) session->retain();
        }
        if (!session) return 0;
        const std::unique_ptr<PeerSessionLink, void (*)(PeerSessionLink*)> held(
            session, [](PeerSessionLink* s) { s->release(); });
        if (!session->connectTo(host.c_str(), port, nullptr)) return 0;
        if (!isStopped() && host != "rtmfp:") handOverConnectMessage();
        const int32_t result = session->runNetworkLoop(this);
        if (result != -1) {
            // The session carried the connection; this object's own
            // threads never start.
            markStopped(1);
            return 1;
        }
        if (connection_) connection_->setPendingConnect(nullptr);
        return 0;
    }
    case RtmpSchemeKind::kOther:
        return 0;
    }
    return 0;
}

int32_t NetConnectionIO::connectThroughProxy(const std::string& host, int32_t port, bool secure) {
    ProxyServer* proxies = connection_ ? connection_->proxyServer() : nullptr;
    std::string proxyHost;
    int proxyPort = 0;
    if (!proxies || !proxies->getProxy(host.c_str(), secure, &proxyHost, &proxyPort)) return 0;
    const int32_t version = connection_ ? connection_->rootContentVersion() : 17;
    // Only a host fit for the request line reaches it.
    const std::string text = connectRequestText(host, port, version);
    if (text.empty()) return 0;
    if (!openSocket(proxyHost, proxyPort)) return 0;
    size_t at = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProxyReplyMs);
    while (at < text.size()) {
        const int n = socket_.write(text.data() + at, int(text.size() - at));
        if (n < 0 || isStopped() || std::chrono::steady_clock::now() >= deadline) {
            socket_.close();
            return 0;
        }
        if (n == 0) sleepMs(1);
        at += size_t(n);
    }
    ProxyConnectReply reply;
    uint8_t piece[kReceiveBytes];
    while (reply.state() == ProxyConnectReply::kNeedMore) {
        if (isStopped() || std::chrono::steady_clock::now() >= deadline) break;
        const int n = socket_.read(piece, int(sizeof piece));
        if (n < 0) break;
        if (reply.feed(piece, size_t(n)) == ProxyConnectReply::kComplete) {
            // What follows the reply is the server's first bytes.
            const size_t extra = size_t(n) - reply.extraOffset();
            std::memcpy(carried_, piece + reply.extraOffset(), extra);
            carriedAt_ = 0;
            carriedEnd_ = extra;
        }
    }
    if (reply.state() == ProxyConnectReply::kComplete) {
        if (reply.status() == 200) {
            transportKind_.store(kTransportProxySocket);
            return 1;
        }
        if ((reply.status() == 407 || reply.status() == 401) && connection_)
            connection_->addTransportStatus("NetConnection.Connect.ProxyAuthFailed");
    }
    carriedAt_ = carriedEnd_ = 0;
    socket_.close();
    return 0;
}

void NetConnectionIO::handOverConnectMessage() {
    StreamMessage* give;
    {
        CriticalSectionGuard state(stateLock_);
        if (discoveryResult_) {
            give = connectViaProxy_;
            delete connectDirect_;
        } else {
            give = connectDirect_;
            delete connectViaProxy_;
        }
        connectViaProxy_ = connectDirect_ = nullptr;
    }
    if (connection_)
        connection_->setPendingConnect(give);
    else
        delete give;
    wake();
}

const char* NetConnectionIO::protocolName() {
    PeerSessionLink* session = connection_ ? connection_->peerSession() : nullptr;
    if (session && session->isConnected()) return "rtmfp";
    switch (transportKind_.load()) {
    case kTransportHttpsTunnel:
        return "rtmps";
    case kTransportHttpTunnel:
        return "rtmpt";
    default:
        return "rtmp";
    }
}

void NetConnectionIO::markStopped(int32_t reason) {
    {
        CriticalSectionGuard state(stateLock_);
        int32_t none = 0;
        stopReason_.compare_exchange_strong(none, reason);
        stopped_.store(true, std::memory_order_release);
    }
    wakeEvent_.signal();
}

void NetConnectionIO::stop(int32_t value) {
    if (!receiveThread_.isRunning()) markStopped(value);
    {
        CriticalSectionGuard state(stateLock_);
        if (discovery_) discovery_->cancel();
    }
    const int32_t kind = transportKind_.load();
    if (kind == kTransportHttpTunnel || kind == kTransportHttpsTunnel) {
        tunnel_->abort();
        while (receiveThread_.isRunning()) sleepMs(RtmptTunnel::kPollStepMs);
        tunnel_->close();
    } else {
        socket_.close();
    }
    // A tunnel or socket still being opened ends too.
    tunnel_->abort();
    if (kind != kTransportHttpTunnel && kind != kTransportHttpsTunnel) tunnel_->close();
    if (connection_) {
        if (PeerSessionLink* session = connection_->peerSession()) session->close();
    }
    wakeEvent_.signal();
}

void NetConnectionIO::onNetworkChange() {
    if (connection_) connection_->postStatus("NetConnection.Connect.NetworkChange", "status");
    if (isStopped()) return;
    const int32_t kind = transportKind_.load();
    if (kind == kTransportHttpTunnel || kind == kTransportHttpsTunnel) return;
    PeerSessionLink* session = connection_ ? connection_->peerSession() : nullptr;
    if (session && session->isConnected()) {
        session->onAddressChange();
        return;
    }
    void* local = nullptr;
    void* second = nullptr;
    networkChangeInterfaces(&local, &second);
    if (local) {
        NetAddress address;
        if (address.fromSocketAddress(static_cast<const sockaddr*>(local)) &&
            (address.isLoopback() || address.isLinkLocal()))
            return;
    }
    NetworkDetector* detector = connection_ ? connection_->networkDetector() : nullptr;
    if (detector && second && detector->isLocalAddress(second)) return;
    markStopped(2);
    socket_.close();
}

void NetConnectionIO::retire(NetConnectionIO** list, NetConnectionIO* io) {
    if (!io) return;
    io->stop(1);
    io->next = nullptr;
    NetConnectionIO** at = list;
    while (*at) at = &(*at)->next;
    *at = io;
}

void reapRetiredConnections(NetConnectionIO** list, bool wait) {
    do {
        if (wait) {
            for (NetConnectionIO* io = *list; io; io = io->next) io->wake();
            sched_yield();
        }
        for (NetConnectionIO** at = list; *at;) {
            NetConnectionIO* io = *at;
            if (!io->isIdle()) {
                io->stop(1);
                if (wait) {
                    io->receiveThread().stop(NetConnectionIO::kThreadStopMs);
                    io->connectThread().stop(NetConnectionIO::kThreadStopMs);
                }
                at = &io->next;
                continue;
            }
            *at = io->next;
            delete io;
        }
    } while (wait && *list);
}

} // namespace player
