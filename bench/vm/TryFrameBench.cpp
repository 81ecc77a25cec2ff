// Exception frames: entering and leaving a TryFrame around work that does not
// throw (what every guarded entry into script code pays), and one throw of a
// prepared exception caught by the innermost frame, and one error raised by
// number (message composed, exception made) and caught.
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

namespace {

using namespace HXgc;
using namespace qvmplus;

using benchsupport::BenchCore;

BenchCore* core() {
    return benchsupport::benchCore(4096);
}

// Kept out of line so the guarded call is a real call.
__attribute__((noinline)) int guarded(int x) {
    benchmark::DoNotOptimize(x);
    return x + 1;
}

void BM_TryFrameEnterLeave(benchmark::State& state) {
    BenchCore* c = core();
    TryFrame outer(c); // the frame list is not empty: no first-frame hook
    int x = 0;
    for (auto _ : state) {
        TryFrame frame(c);
        try {
            x = guarded(x);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
        }
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_TryFrameEnterLeave);

void BM_GuardedCallWithoutFrame(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) x = guarded(x);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_GuardedCallWithoutFrame);

void BM_ThrowCatch(benchmark::State& state) {
    BenchCore* c = core();
    ScriptException* e = ScriptException::create(c->gc(), intToAtom(1), nullptr);
    static void* slot[1];
    static GCRoot root(c->gc(), slot, sizeof slot);
    slot[0] = e;
    for (auto _ : state) {
        TryFrame frame(c);
        try {
            c->throwException(e);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            benchmark::DoNotOptimize(c->currentException);
        }
    }
}
BENCHMARK(BM_ThrowCatch);

void BM_RaiseErrorCatch(benchmark::State& state) {
    BenchCore* c = core();
    for (auto _ : state) {
        TryFrame frame(c);
        try {
            c->raiseErrorOfClass(ErrorClass::kTypeError, kConvertNullToObjectError);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            benchmark::DoNotOptimize(c->currentException);
        }
    }
}
BENCHMARK(BM_RaiseErrorCatch);

} // namespace

BENCHMARK_MAIN();
