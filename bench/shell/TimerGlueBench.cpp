// The timer glue's frame tick around an empty player tick: the entry, the
// clock read, the didLoad check, the stream service, the statistics and the
// mixer check. The target is under 2 µs a tick.
#include <benchmark/benchmark.h>

#include "host/foundation/HostClock.h"
#include "shell/player/CTPlayerTimerGlue.h"
#include "shell/player/TimerGlueHost.h"

namespace {

using ctshell::HostView;
using ctshell::TimerGlueHost;

// A player whose tick and services do nothing.
struct EmptyPlayer : TimerGlueHost {
    int64_t ticks = 0;
    bool enterPlayer(Work work) override {
        work.run(work.context);
        return true;
    }
    int32_t playerClockMillis() override { return int32_t(hostfoundation::HostClock::nowNanos() / 1000000); }
    void doPlay() override { benchmark::DoNotOptimize(++ticks); }
    HostView* hostView() override { return nullptr; }
    bool didLoadSent() const override { return false; }
    void setDidLoadSent() override {}
    void serviceStreams() override {}
    bool mixerNeedsTimerService() override { return false; }
    void serviceMixerTimer() override {}
};

void BM_GlueTick(benchmark::State& state) {
    EmptyPlayer player;
    ctshell::_CTPlayerTimerGlue glue(&player);
    for (auto _ : state) glue._doPlay();
    state.counters["intervals"] = double(glue.doPlayInvocations());
}
BENCHMARK(BM_GlueTick);

} // namespace

BENCHMARK_MAIN();
