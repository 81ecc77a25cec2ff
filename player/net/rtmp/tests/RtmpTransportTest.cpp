// The transports of a connection with their threads: the send loop's
// pacing, the CONNECT reply reader, the connect thread's choice of
// transport, stopping, network changes and reaping; against listeners of
// the test's own on loopback and, inside a network namespace of the
// test's own, against nginx's RTMP module.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cfnetwork/StreamPair.h"
#include "player/foundation/ProxyServer.h"
#include "player/foundation/tests/FoundationTestSupport.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/DhcpMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/ProxyConnectReply.h"
#include "player/net/rtmp/ProxyDiscovery.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmptTunnel.h"
#include "player/net/rtmp/tests/RtmpPeerSupport.h"

namespace player {
namespace {

using namespace rtmptest;

// The connect and receive threads run their bodies in heap frames.
class RtmpTransportLoops : public player::testing::HeapFixture {};
class RtmpTransportPeers : public player::testing::HeapFixture {};

bool eventually(const std::function<bool()>& done, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The connection core's part, as the connect, send and receive threads use
// it: the command channel, the connect command handed over and taken once,
// the statuses reported.
struct ThreadedConnection : RtmpConnectionLink {
    MessageChannel command;
    std::mutex lock;
    StreamMessage* pendingConnect = nullptr;
    bool connectTaken = false;
    std::vector<std::string> transportStatuses;
    std::vector<std::string> posted;
    ProxyServer* proxies = nullptr;
    int32_t version = 17;
    bool discoveryEnabled = false;
    // The connect command the transport handed over last.
    std::vector<uint8_t> handedOver;
    std::unique_ptr<NetConnectionIO> io;

    ThreadedConnection() {
        command.setOwner(this);
        io = std::make_unique<NetConnectionIO>(this);
        io->chunkStream().addChannel(command.chunkRecord(), 10, 2);
    }
    ~ThreadedConnection() override {
        io.reset();
        delete pendingConnect;
    }
    void setPendingConnect(StreamMessage* m) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            delete pendingConnect;
            pendingConnect = m;
            if (m) handedOver.assign(m->payload(), m->payload() + m->payloadLength());
        }
        if (io) io->wake();
    }
    StreamMessage* takePendingConnect(bool* held) override {
        std::lock_guard<std::mutex> hold(lock);
        StreamMessage* c = pendingConnect;
        pendingConnect = nullptr;
        if (c) connectTaken = true;
        *held = connectTaken && !c;
        return c;
    }
    void addTransportStatus(const char* code) override {
        std::lock_guard<std::mutex> hold(lock);
        transportStatuses.push_back(code);
    }
    void postStatus(const char* code, const char*) override {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(code);
    }
    std::vector<std::string> statuses() {
        std::lock_guard<std::mutex> hold(lock);
        return transportStatuses;
    }
    ProxyServer* proxyServer() override { return proxies; }
    bool proxyDiscoveryEnabled() override { return discoveryEnabled; }
    int32_t rootContentVersion() override { return version; }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io.get(); }

    // The connect command of the test, handed over when a transport opens.
    void prepareConnect(int port) {
        std::vector<uint8_t> bytes = connectCommand(port);
        io->setConnectMessages(nullptr, command.makeMessage(20, bytes.data(), uint32_t(bytes.size()), 0));
    }
    // A command from the server that starts with the name, within ten
    // seconds; null otherwise.
    std::unique_ptr<StreamMessage> awaitCommand(const std::string& name) {
        std::unique_ptr<StreamMessage> found;
        eventually([&] {
            while (StreamMessage* m = command.takeIncoming(20)) {
                if (startsWithString(m, name)) {
                    found.reset(m);
                    // The answer clears the connect's taken mark, as the
                    // connection core does: other messages may go.
                    std::lock_guard<std::mutex> hold(lock);
                    connectTaken = false;
                    io->wake();
                    return true;
                }
                delete m;
            }
            return io->isStopped();
        });
        return found;
    }
    bool ended() {
        bool done = eventually([&] { return io->isStopped() && io->isIdle(); });
        if (!done)
            ADD_FAILURE() << "stopped " << io->isStopped() << " receiving " << io->receiveThread().isRunning()
                          << " connecting " << io->connectThread().isRunning();
        return done;
    }
};

// A loopback listener on an ephemeral port: each connection it accepts is
// handed to `serve` on the listener's thread.
class Listener {
public:
    explicit Listener(std::function<void(int)> serve) : serve_(std::move(serve)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) return;
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!done_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                serve_(c);
                ::close(c);
            }
        });
    }
    ~Listener() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    bool done() const { return done_; }

private:
    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Reads from the socket until `want` bytes came, the peer closed or `ms`
// passed.
std::vector<uint8_t> readFrom(int fd, size_t want, int ms = 5000) {
    std::vector<uint8_t> got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST(RtmpSendPacing, TheBudgetFollowsTheTimeSinceTheLastSendAndTheAverageGap) {
    struct Case {
        uint32_t last, average, now, rate, budget, averageAfter;
    } cases[] = {
        // 40 ms after a send at the default bandwidth: 10,000 bytes.
        {1000, 40, 1040, 250000, 10000, 40},
        // Just after a send: the average interval's worth.
        {1000, 40, 1000, 250000, 10000, 40},
        {1000, 40, 1001, 250000, 10000, 40},
        // A gap of 10 ms pulls the average down: (10 + 40) / 2.
        {1000, 40, 1010, 250000, 6250, 25},
        // Gaps of 80 ms and more leave it.
        {1000, 40, 1200, 250000, 50000, 40},
        // 1,000 B/s: under 65 bytes while gap and average stay under 65 ms.
        {1000, 40, 1020, 1000, 30, 30},
        {1000, 40, 1070, 1000, 70, 55},
        // Across the clock's wrap the gap counts, the average stays.
        {0xFFFFFFF0u, 40, 0x10, 250000, 10000, 40},
    };
    for (const Case& c : cases) {
        SendPacing p;
        p.lastSend = c.last;
        p.averageInterval = c.average;
        EXPECT_EQ(p.budget(c.now, c.rate), c.budget) << c.last << " " << c.now << " at " << c.rate;
        EXPECT_EQ(p.averageInterval, c.averageAfter) << c.last << " " << c.now;
    }
    // Sends every 2 ms: the average settles and never drops below 6.
    SendPacing p;
    for (uint32_t t = 2; t < 400; t += 2) {
        p.budget(t, 250000);
        p.lastSend = t;
    }
    EXPECT_GE(p.averageInterval, 6u);
    EXPECT_LE(p.averageInterval, 11u);
}

TEST(RtmpProxyReply, IsReadUpToItsBlankLineInAnyPieces) {
    struct Case {
        std::vector<std::string> pieces;
        ProxyConnectReply::State state;
        int32_t status;
        std::string extra;
    } cases[] = {
        {{"HTTP/1.1 200 Connection established\r\n\r\n"}, ProxyConnectReply::kComplete, 200, ""},
        {{"HTTP/1.", "1 200 OK\r", "\n", "\r\n"}, ProxyConnectReply::kComplete, 200, ""},
        {{"HTTP/1.0 200 OK\r\nVia: " + std::string(5000, 'v') + "\r\n\r\n\x03rest"},
         ProxyConnectReply::kComplete,
         200,
         "\x03rest"},
        {{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"},
         ProxyConnectReply::kComplete,
         407,
         ""},
        {{"HTTP/1.1 200 OK\n\n"}, ProxyConnectReply::kComplete, 200, ""},
        {{"HTTP/1.1 200 OK\r\n"}, ProxyConnectReply::kNeedMore, 0, ""},
        {{"HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'x')}, ProxyConnectReply::kMalformed, 0, ""},
        {{"SSH-2.0-x\r\n\r\n"}, ProxyConnectReply::kMalformed, 0, ""},
        {{"HTTP/1.1 2x0 OK\r\n\r\n"}, ProxyConnectReply::kMalformed, 0, ""},
    };
    for (const Case& c : cases) {
        ProxyConnectReply reply;
        std::string extra;
        for (const std::string& piece : c.pieces) {
            auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
            if (reply.feed(bytes, piece.size()) == ProxyConnectReply::kComplete && extra.empty())
                extra = piece.substr(reply.extraOffset());
        }
        EXPECT_EQ(reply.state(), c.state) << c.pieces[0].substr(0, 40);
        EXPECT_EQ(reply.status(), c.status) << c.pieces[0].substr(0, 40);
        EXPECT_EQ(extra, c.extra) << c.pieces[0].substr(0, 40);
    }
}

TEST(RtmpProxyReply, TheRequestLineTakesOnlyAPlainHost) {
    EXPECT_EQ(connectRequestText("example.org", 1935, 17), "CONNECT example.org:1935 HTTP/1.1\r\n\r\n");
    // Content before version 17 writes a space before the line end.
    EXPECT_EQ(connectRequestText("example.org", 1935, 16), "CONNECT example.org:1935 HTTP/1.1 \r\n\r\n");
    EXPECT_EQ(connectRequestText("::1", 443, 17), "CONNECT [::1]:443 HTTP/1.1\r\n\r\n");
    for (const char* bad : {"a.org\r\nX-Injected: 1", "a org", "a.org\n", "", "a/b", "u@a.org", "\x7f"})
        EXPECT_EQ(connectRequestText(bad, 1935, 17), "") << bad;
    EXPECT_EQ(connectRequestText("a.org", 0, 17), "");
    EXPECT_EQ(connectRequestText("a.org", 65536, 17), "");
}

TEST(RtmpTransportNames, ProxyTypesPortsAndCertificateStatuses) {
    EXPECT_EQ(proxyTypeFromText("http"), kProxyHttp);
    EXPECT_EQ(proxyTypeFromText("CONNECT"), kProxyConnect);
    EXPECT_EQ(proxyTypeFromText("Best"), kProxyBest);
    EXPECT_EQ(proxyTypeFromText("connectonly"), kProxyConnectOnly);
    EXPECT_EQ(proxyTypeFromText("socks"), kProxyNone);
    EXPECT_EQ(defaultPortForScheme(RtmpSchemeKind::kRtmp), 1935);
    EXPECT_EQ(defaultPortForScheme(RtmpSchemeKind::kRtmpt), 80);
    EXPECT_EQ(defaultPortForScheme(RtmpSchemeKind::kRtmps), 443);
    EXPECT_EQ(defaultPortForScheme(RtmpSchemeKind::kRtmfp), 1935);
    EXPECT_EQ(defaultPortForScheme(RtmpSchemeKind::kOther), -1);
    EXPECT_STREQ(certificateStatusCode(6), "NetConnection.Connect.CertificateUntrustedSigner");
    EXPECT_STREQ(certificateStatusCode(9), "NetConnection.Connect.SSLNotAvailable");
    EXPECT_EQ(certificateStatusCode(8), nullptr);
    EXPECT_EQ(certificateStatusCode(10), nullptr);
}

// A server that takes C0 and C1, then closes: the receive loop sees the
// end, marks the transport stopped and the send loop ends with it.
TEST_F(RtmpTransportLoops, AClosedSocketEndsBothLoops) {
    std::mutex lock;
    std::vector<uint8_t> first;
    Listener server([&](int fd) {
        std::vector<uint8_t> got = readFrom(fd, 1537);
        {
            std::lock_guard<std::mutex> hold(lock);
            first = std::move(got);
        }
        ::shutdown(fd, SHUT_RDWR);
    });
    ThreadedConnection c;
    c.prepareConnect(server.port());
    ASSERT_EQ(c.io->startConnect("127.0.0.1", server.port(), RtmpSchemeKind::kRtmp, {}), 1);
    ASSERT_TRUE(c.ended());
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(first.size(), 1537u);
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(c.io->stopReason(), 2);
    EXPECT_STREQ(c.io->protocolName(), "rtmp");
    EXPECT_FALSE(c.io->usingTls());
}

// An explicit port that refuses is the only attempt: the connect fails.
TEST_F(RtmpTransportLoops, AnExplicitPortThatRefusesFailsTheConnect) {
    int port;
    {
        Listener gone([](int) {});
        port = gone.port();
    }
    ThreadedConnection c;
    c.prepareConnect(port);
    ASSERT_EQ(c.io->startConnect("127.0.0.1", port, RtmpSchemeKind::kRtmp, {}), 1);
    ASSERT_TRUE(c.ended());
    EXPECT_EQ(c.io->stopReason(), 1);
}

// A server that holds the connection without answering: a network change
// ends the socket transport and both threads; a retired one is reaped.
TEST_F(RtmpTransportLoops, ANetworkChangeEndsASocketTransportAndRetiredOnesAreReaped) {
    std::atomic<int> accepted{0};
    // Each connection is held until our side closes it.
    Listener server([&](int fd) {
        readFrom(fd, 1537);
        ++accepted;
        readFrom(fd, SIZE_MAX, 20000);
    });
    {
        ThreadedConnection c;
        c.prepareConnect(server.port());
        ASSERT_EQ(c.io->startConnect("127.0.0.1", server.port(), RtmpSchemeKind::kRtmp, {}), 1);
        ASSERT_TRUE(eventually([&] { return accepted == 1; }));
        EXPECT_TRUE(c.io->isOpen());
        c.io->onNetworkChange();
        EXPECT_TRUE(c.ended());
        EXPECT_EQ(c.posted, std::vector<std::string>{"NetConnection.Connect.NetworkChange"});
    }
    ThreadedConnection c;
    c.prepareConnect(server.port());
    ASSERT_EQ(c.io->startConnect("127.0.0.1", server.port(), RtmpSchemeKind::kRtmp, {}), 1);
    ASSERT_TRUE(eventually([&] { return accepted == 2; }));
    NetConnectionIO* list = nullptr;
    NetConnectionIO::retire(&list, c.io.release());
    ASSERT_NE(list, nullptr);
    reapRetiredConnections(&list, true);
    EXPECT_EQ(list, nullptr);
}

// ---- Inside a network namespace of the test's own

// Waits until something listens on the loopback port.
bool waitForPort(int port) {
    return eventually([&] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return up;
    });
}

// The namespace's proxies are ours: no proxy of the environment.
void enterCleanNamespace(bool* inside) {
    *inside = enterNamespace();
    if (!*inside) return;
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
}

struct TestProxies : ProxyServer {
    void readSettings() override {}
    explicit TestProxies(int port) {
        Settings s;
        s.httpEnabled = s.httpsEnabled = true;
        s.httpHost = s.httpsHost = "127.0.0.1";
        s.httpPort = s.httpsPort = port;
        storeSettings(s);
    }
};

// A CONNECT proxy of the test's own: records the request, answers with the
// reply in the pieces given, and on 200 relays to the RTMP port.
struct ConnectProxy {
    std::vector<std::string> reply;
    int target = 1935;
    std::mutex lock;
    std::vector<std::string> requests;
    std::unique_ptr<Listener> listener;
    explicit ConnectProxy(std::vector<std::string> pieces) : reply(std::move(pieces)) {
        listener = std::make_unique<Listener>([this](int fd) { serve(fd); });
    }
    int port() const { return listener->port(); }
    void serve(int fd) {
        std::string request;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> got = readFrom(fd, 1, 100);
            request.append(got.begin(), got.end());
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(request);
        }
        for (const std::string& piece : reply) {
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::string whole;
        for (const std::string& piece : reply) whole += piece;
        if (whole.compare(0, 12, "HTTP/1.1 200") != 0) return;
        int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(target));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(up);
            return;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
        uint8_t buf[8192];
        while (!listener->done()) {
            if (::poll(p, 2, 20) <= 0) continue;
            bool ended = false;
            for (int k = 0; k < 2; ++k) {
                if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(p[k].fd, buf, sizeof buf, 0);
                if (n <= 0 || ::send(p[1 - k].fd, buf, size_t(n), MSG_NOSIGNAL) != n) ended = true;
            }
            if (ended) break;
        }
        ::close(up);
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> hold(lock);
        return requests;
    }
};

struct Nginx {
    TempDir dir;
    std::unique_ptr<Child> child;
    bool start() {
        if (dir.path.empty()) return false;
        writeFile(dir.path + "/nginx.conf", nginxConfig(dir.path, 1935));
        child = std::make_unique<Child>(std::vector<std::string>{"nginx", "-p", dir.path, "-c",
                                                                 dir.path + "/nginx.conf", "-e",
                                                                 dir.path + "/error.log"},
                                        dir.path + "/nginx.log");
        return child->started() && waitForPort(1935);
    }
};

TEST_F(RtmpTransportPeers, NginxAnswersThroughASocketAndThroughAConnectProxy) {
    requirePeers();
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    Nginx nginx;
    ASSERT_TRUE(nginx.start());
    {
        // rtmp://127.0.0.1/app: the default port, a plain socket.
        ThreadedConnection c;
        c.prepareConnect(1935);
        ASSERT_EQ(c.io->startConnect("127.0.0.1", -1, RtmpSchemeKind::kRtmp, {}), 1);
        EXPECT_TRUE(c.awaitCommand("_result")) << (c.io->reader().failureReason() ?: "");
        EXPECT_EQ(c.io->transportKind(), kTransportSocket);
        EXPECT_STREQ(c.io->protocolName(), "rtmp");
        EXPECT_EQ(c.io->reader().chunkSize(), 4096);
    }
    const std::string longHeaders = "HTTP/1.1 200 Connection established\r\nVia: " + std::string(3000, 'p') +
                                    "\r\nProxy-Agent: test\r\n\r\n";
    struct Case {
        std::vector<std::string> reply;
        int32_t version;
        bool connects;
        std::vector<std::string> statuses;
    } cases[] = {
        {{"HTTP/1.1 200 Connection established\r\n\r\n"}, 17, true, {}},
        // In two pieces, the first shorter than the status.
        {{"HTTP/1.1 2", "00 OK\r\n\r\n"}, 17, true, {}},
        {{longHeaders.substr(0, 1500), longHeaders.substr(1500)}, 17, true, {}},
        {{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=x\r\n\r\n"},
         17,
         false,
         {"NetConnection.Connect.ProxyAuthFailed"}},
        {{"HTTP/1.1 401 Unauthorized\r\n\r\n"}, 17, false, {"NetConnection.Connect.ProxyAuthFailed"}},
        {{"HTTP/1.1 502 Bad Gateway\r\n\r\n"}, 17, false, {}},
        // Content of version 16 writes the request line with a space.
        {{"HTTP/1.1 200 OK\r\n\r\n"}, 16, true, {}},
    };
    for (const Case& k : cases) {
        ConnectProxy proxy(k.reply);
        TestProxies settings(proxy.port());
        ThreadedConnection c;
        c.proxies = &settings;
        c.version = k.version;
        c.prepareConnect(1935);
        ConnectOptions options;
        options.proxyType = "CONNECTOnly";
        ASSERT_EQ(c.io->startConnect("127.0.0.1", 1935, RtmpSchemeKind::kRtmp, options), 1);
        std::unique_ptr<StreamMessage> result = c.awaitCommand("_result");
        EXPECT_EQ(result != nullptr, k.connects) << k.reply[0];
        if (k.connects) {
            EXPECT_EQ(c.io->transportKind(), kTransportProxySocket);
            EXPECT_STREQ(c.io->protocolName(), "rtmp");
        } else {
            EXPECT_TRUE(c.ended());
        }
        EXPECT_EQ(c.statuses(), k.statuses) << k.reply[0];
        std::vector<std::string> seen = proxy.seen();
        ASSERT_EQ(seen.size(), 1u) << k.reply[0];
        EXPECT_EQ(seen[0], k.version >= 17 ? "CONNECT 127.0.0.1:1935 HTTP/1.1\r\n\r\n"
                                           : "CONNECT 127.0.0.1:1935 HTTP/1.1 \r\n\r\n");
    }
}

// The connection attempts of a connect, as a capture of lo sees them: the
// destination ports of the SYNs, in order. The capture is written behind
// the packets (dumpcap needs the processor too), so each span of attempts
// is closed by a marker SYN to port 9 that is found by its own source port:
// an earlier probe that arrives late can never stand in for it.
struct SynCapture {
    static constexpr int kMarker = 9;
    std::string file;
    std::unique_ptr<Child> dumpcap;
    // The source port of the marker that closed the last span (0: none).
    int lastMarker = 0;
    explicit SynCapture(const std::string& dir) : file(dir + "/syn.pcapng") {
        dumpcap = std::make_unique<Child>(
            std::vector<std::string>{"dumpcap", "-q", "-i", "lo", "-f",
                                     "tcp[tcpflags] & (tcp-syn|tcp-ack) == tcp-syn", "-w", file},
            dir + "/dumpcap.log");
        // Running once one of its probes shows in the file; the newest probe
        // then opens the first span.
        const auto until = std::chrono::steady_clock::now() + kCaptureWait;
        while (!lastMarker && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int probe = Capture::probe(kMarker);
            for (int look = 0; look < 5 && !lastMarker; ++look) {
                if (find(probe) >= 0)
                    lastMarker = probe;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!lastMarker) ADD_FAILURE() << "the capture of lo never started";
    }
    // How long the capture is looked at for a marker before the test gives
    // up. A time, not a count of looks: each look runs tshark over the whole
    // capture, which a loaded machine makes last seconds.
    static constexpr std::chrono::seconds kCaptureWait{60};
    // (source port, destination port) of every SYN so far.
    std::vector<std::pair<int, int>> syns() {
        std::vector<std::pair<int, int>> out;
        std::istringstream lines(
            runAndRead("tshark -r '" + file + "' -T fields -e tcp.srcport -e tcp.dstport 2>/dev/null"));
        for (std::string line; std::getline(lines, line);) {
            int from = 0, to = 0;
            if (std::sscanf(line.c_str(), "%d %d", &from, &to) == 2) out.emplace_back(from, to);
        }
        return out;
    }
    // The index of the marker with that source port, or -1.
    int find(int marker) {
        const std::vector<std::pair<int, int>> all = syns();
        for (size_t i = all.size(); i-- > 0;)
            if (all[i] == std::make_pair(marker, int(kMarker))) return int(i);
        return -1;
    }
    // The attempts between the last marker and a new one.
    std::vector<int> attemptsUntilMarker() {
        const int marker = Capture::probe(kMarker);
        std::vector<std::pair<int, int>> all;
        std::ptrdiff_t end = -1;
        const auto until = std::chrono::steady_clock::now() + kCaptureWait;
        while (end < 0) {
            all = syns();
            for (size_t k = all.size(); k-- > 0;)
                if (all[k] == std::make_pair(marker, int(kMarker))) {
                    end = std::ptrdiff_t(k);
                    break;
                }
            if (end >= 0 || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (end < 0) {
            ADD_FAILURE() << "the marker from port " << marker << " never reached the capture";
            return {};
        }
        std::vector<int> since;
        for (std::ptrdiff_t k = end - 1; k >= 0 && all[size_t(k)] != std::make_pair(lastMarker, int(kMarker));
             --k)
            since.insert(since.begin(), all[size_t(k)].second);
        lastMarker = marker;
        return since;
    }
};

TEST_F(RtmpTransportPeers, TheTransportsAreTriedInTheOrderOfTheSchemeAndProxyType) {
    requirePeers();
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    SynCapture capture(dir.path);
    // Nothing listens: every attempt is refused. The proxy is port 3128.
    TestProxies settings(3128);
    struct Case {
        RtmpSchemeKind scheme;
        int32_t port;
        const char* proxyType;
        std::vector<int> attempts;
    } cases[] = {
        // 1935, 443 and 80 as sockets, then the tunnel on 80 (its probe and
        // its open).
        {RtmpSchemeKind::kRtmp, -1, "", {1935, 443, 80, 80, 80}},
        {RtmpSchemeKind::kRtmp, 1999, "", {1999}},
        // The proxy only, then the tunnel on 80.
        {RtmpSchemeKind::kRtmp, -1, "CONNECTOnly", {3128, 80, 80}},
        // The HTTPS tunnel on 443 only (no probe when secure).
        {RtmpSchemeKind::kRtmps, -1, "", {443}},
        // TLS socket, TLS through the proxy, the HTTPS tunnel.
        {RtmpSchemeKind::kRtmps, -1, "best", {443, 3128, 443}},
        // rtmpt with "CONNECT": a socket through the proxy first.
        {RtmpSchemeKind::kRtmpt, -1, "CONNECT", {3128, 80, 80}},
    };
    for (const Case& k : cases) {
        ThreadedConnection c;
        c.proxies = &settings;
        c.prepareConnect(1935);
        ConnectOptions options;
        options.proxyType = k.proxyType;
        ASSERT_EQ(c.io->startConnect("127.0.0.1", k.port, k.scheme, options), 1);
        ASSERT_TRUE(c.ended());
        EXPECT_EQ(capture.attemptsUntilMarker(), k.attempts)
            << int32_t(k.scheme) << " " << k.port << " " << k.proxyType;
    }
}

// ---- The HTTP tunnel, through a bridge of the test's own to nginx

struct Bridge {
    std::string log;
    std::unique_ptr<player::testing::SpawnedPeer> peer;
    int port = 0;
    Bridge(const std::string& dir, const std::vector<std::string>& options) : log(dir + "/bridge.log") {
        std::remove(log.c_str());
        std::vector<std::string> argv = {nimbra::test::python3(),
                                         std::string(NIMBRA_RTMP_TEST_DIR) + "/rtmpt_bridge.py",
                                         "--target",
                                         "1935",
                                         "--port",
                                         "80",
                                         "--log",
                                         log};
        argv.insert(argv.end(), options.begin(), options.end());
        peer = std::make_unique<player::testing::SpawnedPeer>(argv);
        port = std::atoi(peer->readLine().c_str());
    }
    // The requests the bridge saw: path, in flight with it, content type,
    // host.
    std::vector<std::vector<std::string>> requests() {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::vector<std::string> row;
            for (std::string w; words >> w;) row.push_back(w);
            if (row.size() >= 2) out.emplace_back(row.begin() + 1, row.end());
        }
        return out;
    }
    int count(const std::string& prefix) {
        int n = 0;
        for (const auto& r : requests()) n += r[0].compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // "path:in-flight" of every request, for failure messages.
    std::string dump() {
        std::string out;
        for (const auto& r : requests()) out += r[0] + ":" + (r.size() > 1 ? r[1] : "") + " ";
        return out;
    }
    int maxInFlight() {
        int most = 0;
        for (const auto& r : requests())
            if (r.size() > 1) most = std::max(most, std::atoi(r[1].c_str()));
        return most;
    }
};

// A connection through the tunnel of rtmpt://127.0.0.1/app (port 80).
struct TunnelSession {
    ThreadedConnection c;
    bool connect() {
        c.prepareConnect(1935);
        return c.io->startConnect("127.0.0.1", -1, RtmpSchemeKind::kRtmpt, {}) == 1 &&
               c.awaitCommand("_result") != nullptr;
    }
    // Commands queued one by one, each of them a data request.
    void sendCommands(int n, int gapMs) {
        for (int i = 0; i < n; ++i) {
            Qmf0 q;
            q.str("createStream").num(10 + i).null();
            c.command.send(20, q.b.data(), uint32_t(q.b.size()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        }
    }
};

TEST_F(RtmpTransportPeers, TheTunnelCarriesTheConnectionThroughABridge) {
    requirePeers();
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    Nginx nginx;
    ASSERT_TRUE(nginx.start());
    TempDir dir;
    ASSERT_TRUE(runCommand({"ip", "addr", "add", "10.0.0.5/32", "dev", "lo"}));
    {
        // The probe's address is taken (10.0.0.5 is on lo here).
        Bridge bridge(dir.path, {"--probe", "10.0.0.5"});
        ASSERT_GT(bridge.port, 0);
        Capture capture(dir.path, 80);
        TunnelSession t;
        ASSERT_TRUE(t.connect());
        EXPECT_STREQ(t.c.io->protocolName(), "rtmpt");
        EXPECT_EQ(t.c.io->transportKind(), kTransportHttpTunnel);
        EXPECT_EQ(t.c.io->sendCapacity(), NetConnectionIO::kTunnelSendCapacity);
        EXPECT_EQ(t.c.io->tunnel().host(), "10.0.0.5");
        auto requests = bridge.requests();
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(requests[0][0], "/vcs/ident2");
        EXPECT_EQ(requests[0][3], "127.0.0.1");
        EXPECT_EQ(requests[1][0], "/open/1");
        EXPECT_EQ(requests[1][3], "10.0.0.5");
        EXPECT_GE(bridge.count("/send/s1/"), 1);
        // After a close the next data request answers -1. The close is sent
        // without waiting for its answer, and up to two requests are in
        // flight at a time: the bridge's threads log them as they get to
        // them, in either order. Once every number up to the close's is
        // there, the log is complete.
        t.c.io->stop(1);
        EXPECT_TRUE(t.c.ended());
        auto numbers = [&] {
            std::vector<int> out;
            for (const auto& r : bridge.requests()) {
                if (r[0].compare(0, 5, "/vcs/") == 0 || r[0].compare(0, 6, "/open/") == 0) continue;
                out.push_back(std::atoi(r[0].substr(r[0].rfind('/') + 1).c_str()));
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        const bool complete = eventually(
            [&] {
                std::vector<int> n = numbers();
                return bridge.count("/close/s1/") > 0 && !n.empty() && n.back() + 1 == int(n.size());
            },
            60000);
        EXPECT_TRUE(complete) << bridge.dump();
        EXPECT_EQ(bridge.count("/close/s1/"), 1);
        // The requests after the open count from 0, each once, each to the
        // probed address, with the tunnel's content type.
        const std::vector<int> n = numbers();
        for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i], int(i)) << bridge.dump();
        requests = bridge.requests();
        for (size_t i = 2; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i][2], "application/x-vcs") << requests[i][0];
            EXPECT_EQ(requests[i][3], "10.0.0.5") << requests[i][0];
        }
        capture.finish(80);
        // tshark's RTMPT dissector, given our content type, reads the
        // tunnelled chunk stream: our connect command and the server's
        // answer, command messages (0x14), ours on chunk stream 3.
        const std::string fields = runAndRead("tshark -r '" + capture.file +
                                              "' -d 'media_type==application/x-vcs,rtmpt' -Y "
                                              "'rtmpt.header.typeid == 0x14' -T fields -e tcp.dstport "
                                              "-e rtmpt.header.csid -e _ws.col.Info 2>/dev/null");
        std::printf("tshark, the tunnel's command messages:\n%s", fields.c_str());
        EXPECT_NE(fields.find("80\t3\t"), std::string::npos) << fields;
        EXPECT_NE(fields.find("connect('app')"), std::string::npos) << fields;
        EXPECT_NE(fields.find("_result('NetConnection.Connect.Success')"), std::string::npos) << fields;
        // The connect command's object, as the dissector's full text shows it.
        const std::string detail =
            runAndRead("tshark -r '" + capture.file +
                       "' -d 'media_type==application/x-vcs,rtmpt' -Y "
                       "'rtmpt.header.typeid == 0x14 && tcp.dstport == 80' -V 2>/dev/null");
        EXPECT_NE(detail.find("'tcUrl'"), std::string::npos) << detail;
        EXPECT_NE(detail.find("'rtmp://127.0.0.1:1935/app'"), std::string::npos) << detail;
        const uint8_t byte = 0;
        EXPECT_EQ(t.c.io->tunnel().request("/send", &byte, 1), -1);
    }
    {
        // An address that cannot be reached: the open goes to the URL's host.
        Bridge bridge(dir.path, {"--probe", "10.0.0.6"});
        TunnelSession t;
        ASSERT_TRUE(t.connect());
        EXPECT_EQ(t.c.io->tunnel().host(), "127.0.0.1");
    }
    struct Open {
        std::string session;
        bool opens;
    } opens[] = {{std::string(31, 'a'), true}, {std::string(32, 'a'), false}};
    for (const Open& o : opens) {
        Bridge bridge(dir.path, {"--session", o.session});
        TunnelSession t;
        EXPECT_EQ(t.connect(), o.opens) << o.session.size();
        if (o.opens) {
            EXPECT_EQ(t.c.io->tunnel().sessionId(), o.session);
        }
    }
}

TEST_F(RtmpTransportPeers, TheTunnelsPipeliningAndPollIntervalFollowTheServer) {
    requirePeers();
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    Nginx nginx;
    ASSERT_TRUE(nginx.start());
    TempDir dir;
    struct Pipelining {
        const char* header;
        int32_t limit;
    } cases[] = {{"4", 4}, {"0", 1}, {"-2", 1}, {"100000", kMaxPipelinedRequests}};
    for (const Pipelining& k : cases) {
        Bridge bridge(dir.path, {"--pipelining", k.header, "--hold-ms", "150"});
        TunnelSession t;
        ASSERT_TRUE(t.connect()) << k.header;
        EXPECT_EQ(t.c.io->tunnel().pipeliningLimit(), k.limit);
        t.sendCommands(30, 10);
        // Up to limit + 1 requests in flight, and no more.
        const int most = bridge.maxInFlight();
        EXPECT_LE(most, k.limit + 1) << k.header << ": " << bridge.dump();
        std::printf("pipelining %s: %d requests in flight at most\n", k.header, most);
        if (k.limit == 4) {
            EXPECT_GT(most, 2) << bridge.dump();
        }
    }
    {
        // 0x21: a poll interval of 512 ms; 0x01: polls whenever no reply is
        // out.
        int slowPolls = 0;
        {
            Bridge slow(dir.path, {"--first", "21"});
            TunnelSession t;
            ASSERT_TRUE(t.connect());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(t.c.io->tunnel().pollInterval(), 512);
            const int before = slow.count("/idle/");
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            slowPolls = slow.count("/idle/") - before;
            EXPECT_LE(slowPolls, 3);
            EXPECT_GE(slowPolls, 1);
            t.c.io->stop(1);
        }
        Bridge fast(dir.path, {"--first", "01"});
        TunnelSession u;
        ASSERT_TRUE(u.connect());
        EXPECT_EQ(u.c.io->tunnel().pollInterval(), 0);
        const int start = fast.count("/idle/");
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_GT(fast.count("/idle/") - start, slowPolls + 5);
    }
    {
        // A reply whose first byte has bit 0 clear ends the connection.
        Bridge bridge(dir.path, {"--first", "00"});
        TunnelSession t;
        t.c.prepareConnect(1935);
        ASSERT_EQ(t.c.io->startConnect("127.0.0.1", -1, RtmpSchemeKind::kRtmpt, {}), 1);
        EXPECT_TRUE(t.c.ended());
        EXPECT_EQ(t.c.awaitCommand("_result"), nullptr);
    }
}

// A network change keeps a tunnel.
TEST_F(RtmpTransportPeers, ANetworkChangeKeepsATunnel) {
    requirePeers();
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    Nginx nginx;
    ASSERT_TRUE(nginx.start());
    TempDir dir;
    Bridge bridge(dir.path, {});
    TunnelSession t;
    ASSERT_TRUE(t.connect());
    t.c.io->onNetworkChange();
    EXPECT_EQ(t.c.posted, std::vector<std::string>{"NetConnection.Connect.NetworkChange"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(t.c.io->isOpen());
    t.sendCommands(1, 0);
    EXPECT_NE(t.c.awaitCommand("_result"), nullptr);
}

// ---- TLS: nginx's stream module in front of the RTMP server and the bridge

// A test authority and server certificates made by openssl: "good" for
// 127.0.0.1, "wrong" for another name, "stranger" from an authority no one
// trusts.
bool makeCertificates(const std::string& d) {
    auto req = [&](const std::string& name, const std::string& subject) {
        return runCommand({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", d + "/" + name + ".key", "-out", d + "/" + name + ".csr",
                           "-subj", subject});
    };
    auto sign = [&](const std::string& name, const std::string& ca, const std::string& san) {
        writeFile(d + "/" + name + ".ext", "subjectAltName=" + san + "\n");
        return runCommand({"openssl", "x509", "-req", "-in", d + "/" + name + ".csr", "-CA",
                           d + "/" + ca + ".pem", "-CAkey", d + "/" + ca + ".key", "-CAcreateserial", "-days",
                           "2", "-extfile", d + "/" + name + ".ext", "-out", d + "/" + name + ".pem"});
    };
    auto authority = [&](const std::string& name) {
        return runCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "/" + name + ".key",
                           "-out", d + "/" + name + ".pem", "-days", "2", "-subj", "/CN=" + name});
    };
    return authority("ca") && authority("otherca") && req("good", "/CN=127.0.0.1") &&
           sign("good", "ca", "IP:127.0.0.1") && req("wrong", "/CN=other.example") &&
           sign("wrong", "ca", "DNS:other.example") && req("stranger", "/CN=127.0.0.1") &&
           sign("stranger", "otherca", "IP:127.0.0.1");
}

TEST_F(RtmpTransportPeers, TlsSocketsAndTheHttpsTunnelVerifyThePeer) {
    requirePeers();
    NIMBRA_REQUIRE_PEER(access("/usr/lib/nginx/modules/ngx_stream_module.so", R_OK) == 0,
                        "nginx's stream module (libnginx-mod-stream)");
    bool inside;
    enterCleanNamespace(&inside);
    if (!inside) return;
    TempDir dir;
    ASSERT_TRUE(makeCertificates(dir.path));
    // Where the refused relays would lead: no byte may arrive. (The HTTP
    // stack checks the name once the handshake is done, so the relay may
    // connect; nothing is sent on it.)
    std::atomic<int> reached{0};
    Listener upstream([&](int fd) { reached += int(readFrom(fd, SIZE_MAX, 2000).size()); });
    auto tls = [&](int port, const std::string& cert, int to) {
        return "server { listen 127.0.0.1:" + std::to_string(port) + " ssl; ssl_certificate " + dir.path +
               "/" + cert + ".pem; ssl_certificate_key " + dir.path + "/" + cert +
               ".key; proxy_pass 127.0.0.1:" + std::to_string(to) + "; }\n";
    };
    std::string config = nginxConfig(dir.path, 1935);
    config.insert(0, "load_module /usr/lib/nginx/modules/ngx_stream_module.so;\n");
    config += "stream {\n" + tls(443, "good", 1935) + tls(4443, "good", 80) +
              tls(8443, "wrong", upstream.port()) + tls(9443, "stranger", upstream.port()) + "}\n";
    writeFile(dir.path + "/nginx.conf", config);
    Child nginx({"nginx", "-p", dir.path, "-c", dir.path + "/nginx.conf", "-e", dir.path + "/error.log"},
                dir.path + "/nginx.log");
    for (int port : {1935, 443, 4443, 8443, 9443}) ASSERT_TRUE(waitForPort(port)) << port;
    struct Anchors {
        explicit Anchors(const std::string& file) { hostcfnet::setTrustAnchorsFile(file); }
        ~Anchors() { hostcfnet::setTrustAnchorsFile(""); }
    } anchors(dir.path + "/ca.pem");
    {
        // rtmps with "best": a TLS socket to 443, which reads "rtmp".
        ThreadedConnection c;
        c.prepareConnect(443);
        ConnectOptions options;
        options.proxyType = "best";
        ASSERT_EQ(c.io->startConnect("127.0.0.1", -1, RtmpSchemeKind::kRtmps, options), 1);
        EXPECT_NE(c.awaitCommand("_result"), nullptr);
        EXPECT_TRUE(c.io->usingTls());
        EXPECT_EQ(c.io->transportKind(), kTransportSocket);
        EXPECT_STREQ(c.io->protocolName(), "rtmp");
    }
    {
        // rtmps without a proxy type: the HTTPS tunnel, which never probes.
        Bridge bridge(dir.path, {});
        ThreadedConnection c;
        c.prepareConnect(4443);
        ASSERT_EQ(c.io->startConnect("127.0.0.1", 4443, RtmpSchemeKind::kRtmps, {}), 1);
        EXPECT_NE(c.awaitCommand("_result"), nullptr);
        EXPECT_EQ(c.io->transportKind(), kTransportHttpsTunnel);
        EXPECT_STREQ(c.io->protocolName(), "rtmps");
        EXPECT_FALSE(c.io->usingTls());
        auto requests = bridge.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0][0], "/open/1");
        EXPECT_EQ(requests[0][3], "127.0.0.1:4443");
    }
    // A wrong name and an unknown authority are refused before any RTMP
    // byte, as a TLS socket and as the HTTPS tunnel, and nothing falls back
    // to a plain connection.
    for (int port : {8443, 9443}) {
        for (const char* proxyType : {"best", ""}) {
            ThreadedConnection c;
            c.prepareConnect(port);
            ConnectOptions options;
            options.proxyType = proxyType;
            ASSERT_EQ(c.io->startConnect("127.0.0.1", port, RtmpSchemeKind::kRtmps, options), 1);
            EXPECT_TRUE(c.ended()) << port << " " << proxyType;
            EXPECT_FALSE(c.io->usingTls());
            EXPECT_EQ(reached.load(), 0) << port << " " << proxyType;
        }
    }
    EXPECT_EQ(reached.load(), 0);
    // Against the system's store the test authority is unknown.
    hostcfnet::setTrustAnchorsFile("");
    ThreadedConnection c;
    c.prepareConnect(443);
    ConnectOptions options;
    options.proxyType = "best";
    ASSERT_EQ(c.io->startConnect("127.0.0.1", -1, RtmpSchemeKind::kRtmps, options), 1);
    EXPECT_TRUE(c.ended());
}

// ---- Proxy discovery, on a veth pair inside the test's namespace

void enterDiscoveryNamespace(bool* inside) {
    enterCleanNamespace(inside);
    if (*inside) {
        ASSERT_TRUE(makeVethPair());
    }
}

TEST_F(RtmpTransportPeers, TheDiscoveryRequestIsAnInformToBothFamiliesAsTsharkReadsIt) {
    requirePeers();
    bool inside;
    enterDiscoveryNamespace(&inside);
    if (!inside) return;
    TempDir dir;
    Responder responder;
    ASSERT_TRUE(responder.bound);
    const std::string file = dir.path + "/dhcp.pcapng";
    auto dumpcap = std::make_unique<Child>(
        std::vector<std::string>{"dumpcap", "-q", "-i", "veth1", "-f", "udp port 67", "-w", file},
        dir.path + "/dumpcap.log");
    // Running once a marker shows in the file.
    ASSERT_TRUE(eventually(
        [&] {
            responder.drain();
            return std::atoi(runAndRead("tshark -r '" + file + "' 2>/dev/null | wc -l").c_str()) > 0;
        },
        60000));
    auto connectOnce = [&](const std::string& uri) {
        ThreadedConnection c;
        c.discoveryEnabled = true;
        c.prepareConnect(1935);
        ConnectOptions options;
        options.vpadZone = 7;
        options.uri = uri;
        // Nothing listens on port 1: after the wait the connect fails.
        ASSERT_EQ(c.io->startConnect("10.77.0.1", 1, RtmpSchemeKind::kRtmp, options), 1);
        EXPECT_TRUE(c.ended());
    };
    connectOnce("rtmp://user:secret@10.77.0.1:1/app?token=abc");
    const std::string longUri = "rtmp://10.77.0.1:1/" + std::string(300, 'x');
    connectOnce(longUri);
    ASSERT_TRUE(responder.drain());
    // Each connect sent one request to 255.255.255.255 and one to ff02::1
    // (the responder also hears the group's own copy of the latter): two
    // xids, each on both families.
    const auto requests = responder.requests();
    ASSERT_GE(requests.size(), 4u);
    std::map<std::vector<uint8_t>, std::set<int>> families;
    for (size_t i = 0; i < requests.size(); ++i)
        families[std::vector<uint8_t>(requests[i].begin() + 4, requests[i].begin() + 8)].insert(
            responder.family(i));
    ASSERT_EQ(families.size(), 2u);
    for (const auto& [xid, seenOn] : families) EXPECT_EQ(seenOn, (std::set<int>{AF_INET, AF_INET6}));
    const std::string first = vendorText(requests[0]);
    EXPECT_EQ(first.rfind("tag=vpadreq;timestamp=", 0), 0u) << first;
    EXPECT_NE(first.find(";zone=7;uri=rtmp://10.77.0.1:1/app"), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - 4), "/app") << first;
    EXPECT_EQ(vendorText(requests[1]), first);
    const std::string cut = vendorText(requests.back());
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.find(";uri=") + 5), longUri.substr(0, 255 - cut.find(";uri=") - 5));
    ASSERT_TRUE(eventually(
        [&] {
            return std::atoi(
                       runAndRead("tshark -r '" + file + "' -Y dhcp.cookie 2>/dev/null | wc -l").c_str()) >=
                   4;
        },
        60000));
    dumpcap.reset();
    // The dissector lists the end option's type as 0 and gives its code
    // in a field of its own; the cookie reads as an address.
    const std::string fields = runAndRead(
        "tshark -r '" + file +
        "' -Y 'dhcp.cookie' -T fields -E 'separator=|' -e ip.dst -e ipv6.dst -e dhcp.type -e dhcp.cookie -e "
        "dhcp.option.type -e dhcp.option.end -e dhcp.option.dhcp -e dhcp.option.request_list_item -e "
        "dhcp.option.vendor_class_id 2>/dev/null");
    std::printf("tshark, the discovery requests:\n%s", fields.c_str());
    std::istringstream lines(fields);
    int v4 = 0, v6 = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find("|1|99.130.83.99|43,53,55,60,0|255|8|43|Corvane Vantel Proxy Auto-Discovery"),
                  std::string::npos)
            << line;
        v4 += line.rfind("255.255.255.255|", 0) == 0;
        v6 += line.find("|ff02::1|") != std::string::npos;
    }
    // One of each per connect (the capture of veth1 sees each once).
    EXPECT_EQ(v4, 2) << fields;
    EXPECT_EQ(v6, 2) << fields;
}

TEST_F(RtmpTransportPeers, TheAnswersOfTheNetworkChooseTheProxy) {
    requirePeers();
    bool inside;
    enterDiscoveryNamespace(&inside);
    if (!inside) return;
    Responder responder;
    ASSERT_TRUE(responder.bound);
    using Reply = Responder::Reply;
    // The wait is long enough for a loaded machine: it always runs whole.
    auto discover = [&](std::vector<Reply> replies) -> std::unique_ptr<ProxyDiscoveryRecord> {
        responder.answerWith(std::move(replies));
        ProxyDiscovery discovery(nullptr);
        EXPECT_EQ(sendProxyDiscoveryRequest(discovery, 67, "rtmp://10.77.0.1/app", 3, 600, 0), 2);
        const ProxyDiscoveryRecord* best = discovery.best();
        return best ? best->copy() : nullptr;
    };
    // Each answer that must be ignored comes with affinity 0 before a good
    // one of affinity 9: were it taken, it would win.
    const Reply later{"tag=vpadresp;proxyinfo=10.0.0.1:1935;affinity=9"};
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        const char* host;
        int32_t port;
    } cases[] = {
        {"affinities 5 and 2",
         {{"tag=vpadresp;proxyinfo=10.0.0.5:1935;affinity=5"},
          {"tag=vpadresp;proxyinfo=10.0.0.2:1935;affinity=2"}},
         "10.0.0.2",
         1935},
        {"an IPv6 literal", {{"tag=vpadresp;proxyinfo=[fe80::1]:1935;affinity=1"}}, "[fe80::1]", 1935},
        {"no port", {{"tag=vpadresp;proxyinfo=10.0.0.7"}}, "10.0.0.7", -1},
        {"the other banner whole",
         {{"tag=vpadresp;proxyinfo=10.0.0.8:80", 2, 5, true, ProxyDiscovery::kOtherBanner}},
         "10.0.0.8",
         80},
        {"op 1", {{"tag=vpadresp;proxyinfo=10.0.0.9:1935;affinity=0", 1}, later}, "10.0.0.1", 1935},
        {"message type 2",
         {{"tag=vpadresp;proxyinfo=10.0.0.9:1935;affinity=0", 2, 2}, later},
         "10.0.0.1",
         1935},
        {"another xid",
         {{"tag=vpadresp;proxyinfo=10.0.0.9:1935;affinity=0", 2, 5, false}, later},
         "10.0.0.1",
         1935},
        {"half a banner",
         {{"tag=vpadresp;proxyinfo=10.0.0.9:1935;affinity=0", 2, 5, true, "Corvane Vantel Pro"}, later},
         "10.0.0.1",
         1935},
        {"nobody answers", {}, nullptr, 0},
    };
    for (const Case& k : cases) {
        std::unique_ptr<ProxyDiscoveryRecord> r = discover(k.replies);
        ASSERT_EQ(r != nullptr, k.host != nullptr) << k.name;
        if (!r) continue;
        EXPECT_EQ(r->host, k.host) << k.name;
        EXPECT_EQ(r->port, k.port) << k.name;
    }
    // Equal affinities: either, at random.
    std::set<std::string> chosen;
    for (int i = 0; i < 40 && chosen.size() < 2; ++i) {
        std::unique_ptr<ProxyDiscoveryRecord> r =
            discover({{"tag=vpadresp;proxyinfo=10.0.0.3:1935;affinity=4"},
                      {"tag=vpadresp;proxyinfo=10.0.0.4:1935;affinity=4"}});
        ASSERT_NE(r, nullptr);
        chosen.insert(r->host);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"10.0.0.3", "10.0.0.4"}));
}

// The test's two connect commands: the one for a discovered proxy says so.
std::vector<uint8_t> connectCommandWithVpad(bool vpad) {
    Qmf0 q;
    q.str("connect").num(1).object();
    q.key("app").str("app");
    q.key("tcUrl").str("rtmp://10.77.0.1/app");
    q.key("vpad").boolean(vpad);
    q.key("objectEncoding").num(0);
    q.end();
    return q.b;
}

TEST_F(RtmpTransportPeers, ADiscoveredProxyCarriesTheConnectWithItsOwnCommand) {
    requirePeers();
    bool inside;
    enterDiscoveryNamespace(&inside);
    if (!inside) return;
    DiscoveryNginx nginx;
    ASSERT_TRUE(nginx.start());
    Responder responder;
    ASSERT_TRUE(responder.bound);
    using Reply = Responder::Reply;
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        RtmpSchemeKind scheme;
        bool throughProxy;
    } cases[] = {
        {"a proxy answers",
         {{"tag=vpadresp;proxyinfo=10.77.0.2:1936;affinity=1;region=lab"}},
         RtmpSchemeKind::kRtmp,
         true},
        {"nobody answers", {}, RtmpSchemeKind::kRtmp, false},
        // Taken, but its connect fails: the normal choice follows.
        {"a proxy without a port", {{"tag=vpadresp;proxyinfo=10.77.0.2"}}, RtmpSchemeKind::kRtmp, false},
        // Nothing listens at the named port: the server itself.
        {"a proxy that refuses", {{"tag=vpadresp;proxyinfo=10.77.0.2:1999"}}, RtmpSchemeKind::kRtmp, false},
    };
    const std::vector<uint8_t> viaProxy = connectCommandWithVpad(true),
                               direct = connectCommandWithVpad(false);
    for (const Case& k : cases) {
        responder.answerWith(k.replies);
        TempDir dir;
        Capture capture(dir.path, k.throughProxy ? 1936 : 1935);
        ThreadedConnection c;
        c.discoveryEnabled = true;
        c.io->setConnectMessages(c.command.makeMessage(20, viaProxy.data(), uint32_t(viaProxy.size()), 0),
                                 c.command.makeMessage(20, direct.data(), uint32_t(direct.size()), 0));
        ConnectOptions options;
        options.vpadZone = 1;
        options.vpadWait = 1000;
        options.uri = "rtmp://10.77.0.1/app";
        ASSERT_EQ(c.io->startConnect("10.77.0.1", -1, k.scheme, options), 1);
        ASSERT_NE(c.awaitCommand("_result"), nullptr) << k.name;
        EXPECT_EQ(c.handedOver, k.throughProxy ? viaProxy : direct) << k.name;
        std::unique_ptr<ProxyDiscoveryRecord> result = c.io->discoveryResult();
        EXPECT_EQ(result != nullptr, k.throughProxy) << k.name;
        if (result) {
            EXPECT_EQ(result->host, "10.77.0.2");
            EXPECT_EQ(result->port, 1936);
            EXPECT_EQ(result->extras, (std::vector<std::pair<std::string, std::string>>{{"region", "lab"}}));
        }
        c.io->stop(1);
        EXPECT_TRUE(c.ended());
        capture.finish(k.throughProxy ? 1936 : 1935);
        // The connect command that reached nginx, as tshark's RTMP
        // dissector reads it.
        const std::string detail = runAndRead("tshark -r '" + capture.file +
                                              "' -d tcp.port==1936,rtmpt -Y 'rtmpt.header.typeid == 0x14' -V "
                                              "2>/dev/null");
        const size_t vpad = detail.find("'vpad'");
        ASSERT_NE(vpad, std::string::npos) << k.name << "\n" << detail;
        EXPECT_NE(detail.find(k.throughProxy ? "Boolean true" : "Boolean false", vpad), std::string::npos)
            << k.name << "\n"
            << detail.substr(vpad, 200);
    }
}

TEST_F(RtmpTransportPeers, DiscoveryAsksNothingOfTheNetworkUnlessItMayAndFailsAloneWhenOnlyAProxyWillDo) {
    requirePeers();
    bool inside;
    enterDiscoveryNamespace(&inside);
    if (!inside) return;
    Responder responder;
    ASSERT_TRUE(responder.bound);
    // A proxy would answer: an rtmps connection never takes one.
    responder.answerWith({{"tag=vpadresp;proxyinfo=10.77.0.2:1936"}});
    struct Case {
        const char* host;
        RtmpSchemeKind scheme;
        int32_t zone;
        bool enabled;
    } silent[] = {
        {"localhost", RtmpSchemeKind::kRtmp, 4, true},  {"127.0.0.1", RtmpSchemeKind::kRtmp, 4, true},
        {"::1", RtmpSchemeKind::kRtmp, 4, true},        {"LOCALHOST", RtmpSchemeKind::kRtmpt, 4, true},
        {"10.77.0.1", RtmpSchemeKind::kRtmp, -1, true}, {"10.77.0.1", RtmpSchemeKind::kRtmp, 4, false},
        {"10.77.0.1", RtmpSchemeKind::kRtmps, 4, true},
    };
    for (const Case& k : silent) {
        ThreadedConnection c;
        c.discoveryEnabled = k.enabled;
        c.prepareConnect(1935);
        ConnectOptions options;
        options.vpadZone = k.zone;
        options.vpadOnly = true;
        ASSERT_EQ(c.io->startConnect(k.host, 1, k.scheme, options), 1);
        EXPECT_TRUE(c.ended()) << k.host;
        ASSERT_TRUE(responder.drain());
        EXPECT_EQ(responder.requests().size(), 0u) << k.host << " " << int32_t(k.scheme) << " " << k.zone;
    }
    // Only a proxy will do and nobody answers: the connect fails once the
    // 250 ms have passed, without trying the server.
    responder.answerWith({});
    TempDir dir;
    SynCapture syns(dir.path);
    ThreadedConnection c;
    c.discoveryEnabled = true;
    c.prepareConnect(1935);
    ConnectOptions options;
    options.vpadZone = 4;
    options.vpadOnly = true;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(c.io->startConnect("10.77.0.1", 1935, RtmpSchemeKind::kRtmp, options), 1);
    ASSERT_TRUE(c.ended());
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_GE(elapsed, 250);
    ASSERT_TRUE(responder.drain());
    EXPECT_GE(responder.requests().size(), 2u);
    EXPECT_EQ(syns.attemptsUntilMarker(), std::vector<int>{});
}

} // namespace
} // namespace player
