// Math.max of the legacy natives called as a script calls it (arguments
// pushed on the argument stack, popped into the call record, the function
// object's routine run by LegacyPlayer::callNative, the result pushed and
// popped) beside the same handler called directly with a ready record, and
// beside Node.js calling Math.max through a function value (its time per
// call, measured by node itself), in one run. A heap counter reports
// allocations per call: the call path must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace {

using player::ScriptAtom;

std::atomic<uint64_t> gAllocations{0};

constexpr int kCount = 10000;

class NativesPlayer : public player::LegacyPlayer {
public:
    explicit NativesPlayer(HXgc::GC* gc) : LegacyPlayer(gc) { internCommonNames(); }
    int32_t rootContentVersion() const override { return 10; }
};

struct Operands {
    std::vector<ScriptAtom> a, b;
    explicit Operands(HXgc::GC* gc) {
        for (int i = 0; i < kCount; ++i) {
            a.push_back(ScriptAtom::fromInt(i % 1000, gc));
            b.push_back(ScriptAtom::fromInt((i * 7) % 1000, gc));
        }
    }
};

void BM_LegacyMaxThroughCallNative(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    NativesPlayer legacy(gc);
    ScriptAtom made = ScriptAtom::undefined();
    player::makeLegacyNative(legacy, 200, 2, false, &made);
    player::ScriptObject* max = made.asObject();
    const Operands operands(gc);
    player::QuillonStack& stack = legacy.operandStack();
    stack.reserve(4);
    double sink = 0;
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The caller pushes the last argument first.
            stack.push(operands.b[size_t(i)]);
            stack.push(operands.a[size_t(i)]);
            ScriptAtom arguments[2];
            arguments[0] = stack.pop();
            arguments[1] = stack.pop();
            player::LegacyNativeCall call;
            call.argumentCount = 2;
            call.arguments = arguments;
            legacy.callNative(max, call);
            stack.push(call.result);
            sink += stack.pop().toNumberFast();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["allocations/call"] =
        double(gAllocations.load() - before) / double(int64_t(state.iterations()) * kCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    ScriptAtom::release(&made);
}

void BM_LegacyMaxDirectHandler(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    NativesPlayer legacy(gc);
    const Operands operands(gc);
    double sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            ScriptAtom arguments[2] = {operands.a[size_t(i)], operands.b[size_t(i)]};
            player::LegacyNativeCall call;
            call.argumentCount = 2;
            call.arguments = arguments;
            call.nativeData = 2;
            player::legacyMathNatives(legacy, call);
            sink += call.result.toNumberFast();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_NodeMathMax(benchmark::State& state) {
    const std::string command =
        "node " NIMBRA_LEGACY_MAXCALL_SCRIPT " " + std::to_string(kCount) + " 2000 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ns = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &ns) != 1) ns = -1;
        pclose(pipe);
    }
    if (ns < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ns * kCount * 1e-9);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

} // namespace

BENCHMARK(BM_LegacyMaxThroughCallNative);
BENCHMARK(BM_LegacyMaxDirectHandler);
BENCHMARK(BM_NodeMathMax)->UseManualTime()->Iterations(10);

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
BENCHMARK_MAIN();
