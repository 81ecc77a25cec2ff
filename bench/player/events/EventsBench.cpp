// A fresh event dispatched to one listener: built by script code and sent
// through dispatchEvent, and built by the player's typed builder through
// the script constructor. events-peer.js does the same with Node's
// EventTarget; run-with-peer.sh runs both and prints the ratios.
#include <benchmark/benchmark.h>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_events_block.h"
#include "player/core/PlayerEntry.h"
#include "player/core/TypedEvents.h"

namespace {

constexpr int32_t kBatch = 1000;
// Script batches are larger: entering the player reads the thread's stack
// bounds, which is not what is measured here.
constexpr int32_t kScriptBatch = 100000;

bench_support::BenchScriptWorld& world() {
    static bench_support::BenchScriptWorld w(qvmplus::aot::bench_events_block::blockInfo, 4096);
    static bool ready = (w.call("setUp", 0), true);
    (void)ready;
    return w;
}

void BM_FreshEventFromScript(benchmark::State& state) {
    bench_support::BenchScriptWorld& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(w.call("fresh", kScriptBatch));
    state.SetItemsProcessed(state.iterations() * kScriptBatch);
}
BENCHMARK(BM_FreshEventFromScript);

void BM_FreshEventFromNative(benchmark::State& state) {
    bench_support::BenchScriptWorld& w = world();
    enterPlayer(*w.player(), [&] {
        qvmplus::TryFrame frame(w.core);
        auto* d = qvmplus::QvmCore::atomToScriptObject(
            w.toplevel->getPublicProperty(w.benchClass, w.core->internStaticLatin1("target")));
        auto* target = dynamic_cast<qvmplus::EventDispatcherObject*>(d);
        if (!target) {
            state.SkipWithError("no target");
            return;
        }
        qvmplus::String* type = w.core->internStaticLatin1("ping");
        for (auto _ : state)
            for (int32_t i = 0; i < kBatch; i++)
                benchmark::DoNotOptimize(
                    qvmplus::dispatchTypedEvent(target, qvmplus::EventArgs{.type = type}));
        state.SetItemsProcessed(state.iterations() * kBatch);
    });
}
BENCHMARK(BM_FreshEventFromNative);

} // namespace

BENCHMARK_MAIN();
