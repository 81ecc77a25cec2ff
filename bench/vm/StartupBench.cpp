// Start-up of a VM core over the builtin block: a new collector and core per
// run, the builtin block bound and its Toplevel built (the main script run,
// the core classes created). Counters: the managed bytes in use right after
// start-up, and those still live after a full collection with the Toplevel
// held.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"
#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/boot/BuiltinCore.h"
#include "vm/core/HostStackGuard.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace {

using namespace qvmplus;

class StartupCore : public QvmCore {
public:
    // The stack window is the constructing thread's, below the caller.
    explicit StartupCore(HXgc::GC* gc) : QvmCore(gc, 0), stackGuard_(this) { stackGuard_.bind(); }
    Toplevel* createToplevel(QbcEnv* env) override { return Toplevel::create(this, env); }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel* toplevel) override { stackGuard_.overflow(toplevel); }
    void onCatch(int32_t kind, uintptr_t at) override { stackGuard_.afterCatch(kind, at); }

private:
    HostStackGuard stackGuard_;
};

void BM_BuiltinStartup(benchmark::State& state) {
    benchsupport::benchHeap(16384);
    double startedBytes = 0;
    double liveBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* gc = new HXgc::GC(HXgc::GCHeap::instance());
        {
            HXgc::GCAutoEnter scope(gc);
            auto* core = new StartupCore(gc);
            state.ResumeTiming();
            Toplevel* toplevel = BuiltinCore::start(core);
            state.PauseTiming();
            startedBytes = double(gc->getBytesInUse());
            {
                Toplevel* held[1] = {toplevel};
                HXgc::GCRoot root(gc, held, sizeof held);
                gc->collect(false, true);
                liveBytes = double(gc->getBytesInUse());
            }
            delete core;
        }
        delete gc;
        state.ResumeTiming();
    }
    state.counters["bytes_after_startup"] = startedBytes;
    state.counters["live_bytes"] = liveBytes;
}
BENCHMARK(BM_BuiltinStartup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
