// What the frame tick's periodic metrics cost a headless player with a live
// telemetry session (its transport drops the bytes): every memory figure
// worked out and compared, the changed ones written, and the processor
// load sampled as the session's clock allows.
#include <benchmark/benchmark.h>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerTelemetry.h"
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

} // namespace

BENCHMARK_MAIN();
