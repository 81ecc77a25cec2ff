// An "rtmfp:" connection against the rendezvous server in this process,
// over real loopback sockets through a UDP relay of the bench's own:
// 200 MB on the connection's main flow (reliable), beside the same relay
// moving plain datagrams of the flows' size in the same run
// ("relay_MB_per_s"); "goodput_vs_relay" is their ratio. With 1 % of the
// datagrams dropped each way the flow's goodput is reported on its own.
// The handshake's latency runs from connect to a writable main flow
// (group 14), its median over fresh connections; "setup_median_ms" is the
// part the connection spends before its first hello (its keys, sockets
// and instance).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/foundation/PlatformUdpSocket.h"
#include "player/media/StreamMessage.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "tools/qrendezvous/RendezvousServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kTotalBytes = 200ull * 1024 * 1024;
constexpr uint32_t kMessageBytes = 64 * 1024;
constexpr int32_t kQueuedLimit = 4 * 1024 * 1024;
// About what one data packet of a flow carries on the wire.
constexpr int kDatagramBytes = 1200;

player::SocketAddress loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    player::SocketAddress out;
    out.setRaw(&a, sizeof a);
    return out;
}

bool bindLoopback(player::PlatformUdpSocket& socket) {
    return socket.open(AF_INET) && socket.bind(loopback(0));
}

// Forwards between one client (the first that sends to its front) and a
// server, dropping a share of the datagrams each way.
class UdpRelay {
public:
    UdpRelay(int serverPort, double loss) : server_(loopback(serverPort)), loss_(loss) {
        bindLoopback(front_);
        bindLoopback(back_);
        thread_ = std::thread([this] { run(); });
    }
    ~UdpRelay() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return front_.localPort(); }
    uint64_t forwarded() const { return forwarded_.load(); }

private:
    void run() {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> chance(0, 1);
        uint8_t datagram[65536];
        while (!stop_) {
            pollfd fds[2] = {{front_.fd(), POLLIN, 0}, {back_.fd(), POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            for (int side = 0; side < 2; ++side) {
                player::PlatformUdpSocket& from = side ? back_ : front_;
                for (int n = 0; n < 64; ++n) {
                    player::SocketAddress sender;
                    const int got = from.receiveFrom(datagram, sizeof datagram, &sender);
                    if (got <= 0) break;
                    if (!side) {
                        client_ = sender;
                        hasClient_ = true;
                    }
                    if (loss_ > 0 && chance(random) < loss_) continue;
                    if (side && !hasClient_) continue;
                    (side ? front_ : back_).sendTo(datagram, got, side ? client_ : server_);
                    forwarded_ += uint64_t(got);
                }
            }
        }
    }

    player::PlatformUdpSocket front_, back_;
    player::SocketAddress server_, client_;
    bool hasClient_ = false;
    double loss_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> forwarded_{0};
    std::thread thread_;
};

struct Owner : player::RtmfpConnectionOwner {
    std::string uri;
    void queueStatus(const char*, const char*) override {}
    std::string connectionUri() override { return uri; }
};

struct Link : player::RtmpConnectionLink {
    player::MessageChannel command;
    player::PlatformCriticalSection streams;
    std::unique_ptr<player::NetConnectionIO> io;
    player::PeerSessionLink* session = nullptr;
    Link() {
        command.setOwner(this);
        io = std::make_unique<player::NetConnectionIO>(this);
        io->chunkStream().addChannel(command.chunkRecord(), 10, 2);
    }
    ~Link() override {
        io->detachConnection();
        io.reset();
    }
    player::PlatformCriticalSection* streamListLock() override { return &streams; }
    player::MessageChannel* commandChannel() override { return &command; }
    player::NetConnectionIO* transport() override { return io.get(); }
    player::PeerSessionLink* peerSession() override { return session; }
};

// The server on a thread of its own.
struct Server {
    qrendezvous::RendezvousServer server{qrendezvous::ServerOptions{}};
    std::atomic<bool> stop{false};
    std::thread thread;
    Server() {
        thread = std::thread([this] { server.run([this] { return stop.load(); }, -1); });
    }
    ~Server() {
        stop = true;
        thread.join();
    }
};

// One client connection and its loop.
struct Client {
    Owner owner;
    Link link;
    player::RtmfpConnection* connection = nullptr;
    std::thread loop;
    Client(const Server& server, int port) {
        owner.uri = "rtmfp://127.0.0.1:" + std::to_string(port) + "/bench";
        rtmfp::RtmfpCryptoSettings settings;
        settings.addServerPin(("127.0.0.1:" + std::to_string(port)).c_str(), server.server.peerId().c_str());
        connection = new player::RtmfpConnection(&owner, settings);
        link.session = connection;
        if (connection->connectTo("127.0.0.1", port, nullptr))
            loop = std::thread([this] { connection->runNetworkLoop(link.io.get()); });
    }
    ~Client() {
        connection->close();
        if (loop.joinable()) loop.join();
        link.session = nullptr;
        connection->release();
    }
    bool writable() {
        bool yes = false;
        connection->runOnNetworkThread(
            [&] { yes = connection->mainFlow() && connection->mainFlow()->isWritable(); });
        return yes;
    }
};

// Seconds for total bytes on the main flow to reach the server.
double transfer(Server& server, Client& client, uint64_t total) {
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (!client.writable() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint64_t start = server.server.receivedBytes();
    const std::vector<uint8_t> payload(kMessageBytes, 0x5A);
    uint64_t written = 0;
    const auto began = Clock::now();
    const auto end = began + std::chrono::seconds(120);
    while (server.server.receivedBytes() - start < total && Clock::now() < end) {
        client.connection->runOnNetworkThread([&] {
            rtmfp::RtmfpSendFlow* flow = client.connection->mainFlow();
            while (flow && written < total && flow->queuedBytes() < kQueuedLimit) {
                auto* m = new player::StreamMessage(kMessageBytes);
                m->appendPayload(payload.data(), kMessageBytes);
                m->setType(18);
                client.connection->sendMessage(m, nullptr);
                written += kMessageBytes + player::PeerMessages::kPrefixBytes;
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// Plain datagrams of the flows' size through a relay: received MB/s.
double relayRate(uint64_t total) {
    player::PlatformUdpSocket receiver, sender;
    bindLoopback(receiver);
    bindLoopback(sender);
    UdpRelay relay(receiver.localPort(), 0);
    std::atomic<uint64_t> received{0};
    std::atomic<bool> done{false};
    std::thread reading([&] {
        uint8_t datagram[2048];
        while (!done) {
            pollfd fd{receiver.fd(), POLLIN, 0};
            if (poll(&fd, 1, 20) <= 0) continue;
            for (int got; (got = receiver.receiveFrom(datagram, sizeof datagram, nullptr)) > 0;)
                received += uint64_t(got);
        }
    });
    const std::vector<uint8_t> datagram(kDatagramBytes, 0x5A);
    const player::SocketAddress to = loopback(relay.port());
    const auto began = Clock::now();
    for (uint64_t sent = 0; sent < total;) {
        if (sender.sendTo(datagram.data(), kDatagramBytes, to) > 0)
            sent += kDatagramBytes;
        else
            std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    done = true;
    reading.join();
    return double(received.load()) / seconds / 1e6;
}

void BM_SessionGoodput(benchmark::State& state) {
    benchsupport::benchHeap(8192);
    for (auto _ : state) {
        Server server;
        double goodput = 0, lossy = 0, relay = 0;
        {
            UdpRelay path(server.server.port(), 0);
            Client client(server, path.port());
            goodput = double(kTotalBytes) / transfer(server, client, kTotalBytes) / 1e6;
        }
        relay = relayRate(kTotalBytes);
        {
            UdpRelay path(server.server.port(), 0.01);
            Client client(server, path.port());
            const uint64_t lossyBytes = kTotalBytes / 4;
            lossy = double(lossyBytes) / transfer(server, client, lossyBytes) / 1e6;
        }
        state.counters["goodput_MB_per_s"] = goodput;
        state.counters["relay_MB_per_s"] = relay;
        state.counters["goodput_vs_relay"] = goodput / relay;
        state.counters["goodput_1pct_loss_MB_per_s"] = lossy;
    }
}
BENCHMARK(BM_SessionGoodput)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HandshakeLatency(benchmark::State& state) {
    benchsupport::benchHeap(8192);
    Server server;
    std::vector<double> samples, setups;
    for (auto _ : state) {
        const auto began = Clock::now();
        Client client(server, server.server.port());
        setups.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        const auto limit = began + std::chrono::seconds(10);
        while (!client.writable() && Clock::now() < limit) std::this_thread::yield();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    std::sort(samples.begin(), samples.end());
    std::sort(setups.begin(), setups.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    // Of which the connection's own set-up (its keys, sockets, instance).
    state.counters["setup_median_ms"] = setups.empty() ? 0 : setups[setups.size() / 2];
    state.SetLabel("group 14");
}
BENCHMARK(BM_HandshakeLatency)->Iterations(31)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
