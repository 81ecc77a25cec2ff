// Exception frames: entering and leaving a TryFrame around work that does not
// throw (what every guarded entry into script code pays), and one throw of a
// prepared exception caught by the innermost frame, and one error raised by
// number (message composed, exception made) and caught.
#include <benchmark/benchmark.h>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"

namespace {

using namespace HXgc;
using namespace qvmplus;

class BenchCore : public QvmCore {
public:
    explicit BenchCore(GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

BenchCore* core() {
    static BenchCore* made = [] {
        GCHeapConfig config;
        config.initialPages = 4096;
        GCHeap::init(config);
        static HeapEnterFrame frame;
        GC* gc = new GC(GCHeap::instance());
        static GCAutoEnter scope(gc);
        return new BenchCore(gc);
    }();
    return made;
}

// Kept out of line so the guarded call is a real call.
__attribute__((noinline)) int guarded(int x) {
    benchmark::DoNotOptimize(x);
    return x + 1;
}

void BM_TryFrameEnterLeave(benchmark::State& state) {
    BenchCore* c = core();
    TryFrame outer(c);  // the frame list is not empty: no first-frame hook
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
            c->raiseErrorOfClass(ErrorClass::kTypeError, 1009);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            benchmark::DoNotOptimize(c->currentException);
        }
    }
}
BENCHMARK(BM_RaiseErrorCatch);

}  // namespace

BENCHMARK_MAIN();
