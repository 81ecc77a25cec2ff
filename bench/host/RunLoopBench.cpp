// The cost of one display-link pass of the main run loop on the virtual
// clock, with 100 other live timers scheduled: the loop moves the clock to
// the next refresh and calls the link. The target is under 2 µs a pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/quartzcore/DisplayLink.h"

namespace {

using hostfoundation::HostClock;
using hostfoundation::RunLoop;
using hostfoundation::Timer;

void BM_DisplayLinkPass(benchmark::State& state) {
    HostClock::useVirtual();
    RunLoop& loop = RunLoop::main();
    std::vector<std::shared_ptr<Timer>> timers;
    for (int64_t i = 0; i < state.range(0); ++i)
        timers.push_back(Timer::schedule(3600.0 + double(i), true, [](Timer&) {}));
    int64_t frames = 0;
    auto link = hostquartzcore::DisplayLink::create([&](hostquartzcore::DisplayLink&) { ++frames; });
    link->addToRunLoop(loop);
    for (auto _ : state) loop.runOnce(1.0);
    state.counters["frames"] = double(frames);
    link->invalidate();
    loop.cancelAll();
    HostClock::useReal();
}
BENCHMARK(BM_DisplayLinkPass)->Arg(0)->Arg(100);

} // namespace

BENCHMARK_MAIN();
