// The frame pass of the player's interval manager over 1,000 running
// timers: at delay 0 with nobody listening (one script call per timer and
// no event object; wanted under 250 us per pass) and at 10 ms with an
// empty "timer" listener each (wanted under 100 us per pass; the clock
// steps 10 ms a pass, and timers faster than a sixtieth of a second fire
// on the 60 Hz grid, about 600 firings a pass). Compare CPU times: on a
// shared machine the wall time also counts the waits for a core.
#include <benchmark/benchmark.h>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_timer_block.h"
#include "player/core/PlayerEntry.h"
#include "player/core/TimerObject.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kTimers = 1000;
constexpr int kWarmUpPasses = 10;

bench_support::BenchScriptWorld& world() {
    static bench_support::BenchScriptWorld w(qvmplus::aot::bench_timer_block::blockInfo, 4096);
    return w;
}

void runPasses(benchmark::State& state, double delay, bool listening, uint64_t stepMs) {
    bench_support::BenchScriptWorld& w = world();
    enterPlayer(*w.player(), [&] {
        qvmplus::TryFrame frame(w.core);
        Atom args[3] = {w.core->intToAtom(kTimers), w.core->doubleToAtom(delay),
                        listening ? qvmplus::trueAtom : qvmplus::falseAtom};
        w.callStatic("start", 3, args);
        // The steady pass is measured: not the first ones, where every new
        // timer fires at once and finds its event class.
        for (int i = 0; i < kWarmUpPasses; i++) {
            w.player()->advanceClock(stepMs);
            w.player()->intervals().runFramePass();
        }
        const uint64_t builtBefore = qvmplus::TimerObject::eventsBuilt();
        for (auto _ : state) {
            w.player()->advanceClock(stepMs);
            w.player()->intervals().runFramePass();
        }
        const uint64_t built = qvmplus::TimerObject::eventsBuilt() - builtBefore;
        state.counters["events/pass"] = double(built) / double(state.iterations());
        w.callStatic("stopAll", 0, nullptr);
        w.player()->advanceClock(stepMs);
        w.player()->intervals().runFramePass();
        state.SetItemsProcessed(state.iterations() * kTimers);
    });
}

void BM_ThousandQuietTimersAtDelayZero(benchmark::State& state) {
    runPasses(state, 0, false, 17);
}
BENCHMARK(BM_ThousandQuietTimersAtDelayZero)->Unit(benchmark::kMicrosecond);

void BM_ThousandListenedTimersAtTenMs(benchmark::State& state) {
    runPasses(state, 10, true, 10);
}
BENCHMARK(BM_ThousandListenedTimersAtTenMs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
