// What the frame tick's periodic metrics cost a headless player with a live
// telemetry session (its transport drops the bytes): every memory figure
// worked out and compared, the changed ones written, and the processor
// load sampled as the session's clock allows.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_telemetry_allocations_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/TelemetryMemorySampler.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryConfig.h"
#include "player/telemetry/TelemetryStreamSink.h"
#include "player/telemetry/TelemetryTransport.h"

namespace {

class DroppingTransport : public player::TelemetryTransport {
public:
    void setListener(player::TransportListener*) override {}
    bool connect() override { return true; }
    void close() override {}
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, size_t length) override {
        benchmark::DoNotOptimize(bytes);
        sent += length;
    }
    void flush() override {}
    size_t memorySize() const override { return sizeof *this; }
    uint64_t takeSendTime() override { return 0; }
    size_t sent = 0;
};

struct Setup {
    player::HeadlessPlayer* player = nullptr;
    DroppingTransport transport;
    player::TelemetryStreamSink* stream = nullptr;
    player::Telemetry* session = nullptr;
    player::PlayerTelemetry* telemetry = nullptr;
};

Setup& setup() {
    static Setup* s = [] {
        auto* made = new Setup;
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        made->player = new player::HeadlessPlayer(new player::CTGlobals, gc);
        made->stream = new player::TelemetryStreamSink(&made->transport);
        made->session = new player::Telemetry(made->stream, nullptr, &made->transport);
        made->session->start();
        player::TelemetryConfig telemetryConfig;
        telemetryConfig.cpuCapture = true;
        made->telemetry = new player::PlayerTelemetry(made->player, made->session, telemetryConfig);
        return made;
    }();
    return *s;
}

void BM_PeriodicMetricsLiveSession(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        s.telemetry->sendPeriodicMetrics();
        s.session->flush();
    }
    state.counters["bytes"] =
        benchmark::Counter(double(s.transport.sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PeriodicMetricsLiveSession);

// 100,000 script objects made in one loop (kept until the next round), with
// allocation traces off and then on: each traced round also writes its
// events to the session, as the frame tick does. The traced run reports its
// processor time over the plain one's (wanted within 3x).
constexpr int32_t kObjects = 100000;

struct AllocationWorld : bench_support::BenchScriptWorld {
    AllocationWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_telemetry_allocations_block::blockInfo, 16384) {
    }
    DroppingTransport transport;
    player::TelemetryStreamSink* stream = nullptr;
    player::Telemetry* session = nullptr;
    player::PlayerTelemetry* telemetry = nullptr;

    void startTraces() {
        if (telemetry) return;
        stream = new player::TelemetryStreamSink(&transport);
        session = new player::Telemetry(stream, nullptr, &transport);
        session->start();
        enterPlayer(*player(), [&] {
            player::TelemetryConfig config;
            config.scriptObjectAllocationTraces = true;
            telemetry = new player::PlayerTelemetry(player(), session, config);
            core->adoptTelemetrySampler(new player::TelemetryMemorySampler(core));
            telemetry->setCoreReady(core);
            telemetry->startDetailedMetrics();
        });
    }
    void flushTraces() {
        enterPlayer(*player(), [&] { telemetry->sendPeriodicMetrics(); });
        session->flush();
    }
};

AllocationWorld& allocationWorld() {
    static AllocationWorld* w = new AllocationWorld();
    return *w;
}

// The thread's processor time: the figure compares CPU against CPU, so a
// loaded machine's waits count in neither run.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double gPlainSeconds = 0;

void BM_ObjectsPlain(benchmark::State& state) {
    AllocationWorld& w = allocationWorld();
    const double begin = threadSeconds();
    for (auto _ : state)
        if (w.call("make", kObjects) != kObjects) state.SkipWithError("objects not made");
    gPlainSeconds = (threadSeconds() - begin) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectsPlain)->Unit(benchmark::kMillisecond);

void BM_ObjectsWithAllocationTraces(benchmark::State& state) {
    AllocationWorld& w = allocationWorld();
    w.startTraces();
    const size_t sentBefore = w.transport.sent;
    const double begin = threadSeconds();
    for (auto _ : state) {
        if (w.call("make", kObjects) != kObjects) state.SkipWithError("objects not made");
        w.flushTraces();
    }
    const double seconds = (threadSeconds() - begin) / double(state.iterations());
    if (w.transport.sent - sentBefore < size_t(kObjects) * state.iterations())
        state.SkipWithError("the allocations were not sent");
    if (gPlainSeconds > 0) state.counters["over plain"] = seconds / gPlainSeconds;
    state.counters["bytes/object"] =
        double(w.transport.sent - sentBefore) / double(state.iterations() * kObjects);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ObjectsWithAllocationTraces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
