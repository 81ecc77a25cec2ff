// What a frame of telemetry costs the main thread: 1,000 span records
// encoded and the frame's service (the tool's requests read, the stream
// pushed) over the player's socket transport to a receiver on loopback that
// reads and drops everything, beside the same frame into a stream whose
// bytes are discarded. The CPU column is the main thread's own time; the
// receiver runs on a thread of its own.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "bench/BenchHeap.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/telemetry/SocketTransport.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryStreamSink.h"

namespace {

using namespace player;

constexpr int kSpansPerFrame = 1000;

// Twenty static names, as the player's spans use.
constexpr const char* kNames[] = {
    ".rend.screen",           ".rend.calc",          ".player.render",  ".player.enterframe",
    ".player.exitframe",      ".ql.actions",         ".ql.event",       ".network.loadfile",
    ".player.timer",          ".player.stage",       ".rend.display.a", ".rend.display.b",
    ".player.framelabel",     ".ql.runframescripts", ".rend.gl.draw",   ".player.key.down",
    ".network.dourlrequests", ".qvf.globalobject",   ".player.load",    ".tlm.custom"};

void recordFrame(Telemetry& session) {
    for (int i = 0; i < kSpansPerFrame; ++i)
        session.writeSpan(kNames[i % 20], session.currentTime(), true, false);
}

// Accepts one connection and drains it until it closes.
class DrainingReceiver {
public:
    DrainingReceiver() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            char buffer[65536];
            while (true) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received_.fetch_add(uint64_t(n), std::memory_order_relaxed);
            }
            ::close(fd);
        });
    }
    ~DrainingReceiver() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    uint64_t received() const { return received_.load(std::memory_order_relaxed); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<uint64_t> received_{0};
};

class BenchPlayer : public ASyncPlayer {
public:
    using ASyncPlayer::ASyncPlayer;
};

void BM_FrameToLoopbackReceiver(benchmark::State& state) {
    // The socket's connect thread runs in the heap's frame.
    benchsupport::benchHeap(256);
    ASyncManager manager;
    BenchPlayer owner(manager);
    DrainingReceiver receiver;
    uint64_t sent = 0;
    {
        SocketTransport transport(manager, &owner, "127.0.0.1", receiver.port());
        TelemetryStreamSink stream(&transport);
        Telemetry session(&stream, nullptr, &transport);
        session.start();
        for (int i = 0; i < 5000 && !transport.isConnected(); ++i) {
            transport.tick();
            usleep(1000);
        }
        if (!transport.isConnected()) {
            state.SkipWithError("the loopback receiver did not answer");
            return;
        }
        for (auto _ : state) {
            recordFrame(session);
            transport.tick();
            session.tick();
        }
        session.flush();
        sent = receiver.received();
        session.stop();
        manager.cancelForPlayer(&owner);
    }
    state.counters["KB/frame"] = benchmark::Counter(double(sent) / 1024.0 / double(state.iterations()));
}

class Discard : public TelemetryByteSink {
public:
    void sendBytes(const uint8_t* bytes, size_t count) override {
        benchmark::DoNotOptimize(bytes);
        total += count;
    }
    uint64_t total = 0;
};

void BM_FrameToDiscardingStream(benchmark::State& state) {
    Discard bytes;
    TelemetryStreamSink stream(&bytes);
    Telemetry session(&stream);
    session.start();
    for (auto _ : state) {
        recordFrame(session);
        session.tick();
    }
    session.flush();
    state.counters["KB/frame"] =
        benchmark::Counter(double(bytes.total) / 1024.0 / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_FrameToLoopbackReceiver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameToDiscardingStream)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
