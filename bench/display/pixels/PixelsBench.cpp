// BitmapData pixels from compiled script (the player library's natives, in
// a player's VM core): setPixel32 and getPixel32 wanted under 15 ns a call,
// getPixels of 1024 x 768 under 3 ms, beside the same loops over a
// Uint32Array in Node.js, in one run. Node's figure is the time of its loop
// alone, after four warm-up runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_pixels_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kCallCount = 1000000;

using ScriptWorld = bench_support::BenchScriptWorld;

ScriptWorld& world() {
    static ScriptWorld* w = new ScriptWorld(qvmplus::aot::bench_display_pixels_block::blockInfo, 8192);
    return *w;
}

// calls: the native calls of one iteration (0: one block), for the
// per-call counter.
void runScript(benchmark::State& state, const char* name, int32_t calls) {
    ScriptWorld& w = world();
    w.call("setUp", kCallCount);
    double result = 0, ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        result = w.call(name, kCallCount); // no DoNotOptimize: see the geometry benchmark
        ns += double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["result"] = result;
    if (calls > 0) state.counters["ns_per_call"] = ns / double(calls) / double(state.iterations());
}

// Node's loop time as the iteration's time; without node it skips.
void runNode(benchmark::State& state, const char* kind, int32_t calls) {
    const std::string cmd =
        std::string("node ") + PIXELS_BENCH_JS + " " + kind + " " + std::to_string(kCallCount);
    double result = 0, total = 0;
    for (auto _ : state) {
        FILE* pipe = popen(cmd.c_str(), "r");
        double ns = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lf %lf", &result, &ns) != 2) ns = -1;
            pclose(pipe);
        }
        if (ns < 0) {
            state.SkipWithError("node is missing");
            break;
        }
        state.SetIterationTime(ns / 1e9);
        total += ns;
    }
    state.counters["result"] = result;
    if (calls > 0 && state.iterations() > 0)
        state.counters["ns_per_call"] = total / double(calls) / double(state.iterations());
}

void BM_ScriptSetPixel32(benchmark::State& state) {
    runScript(state, "setLoop", kCallCount);
}
void BM_NodeUint32ArrayStore(benchmark::State& state) {
    runNode(state, "set", kCallCount);
}
void BM_ScriptGetPixel32(benchmark::State& state) {
    runScript(state, "getLoop", kCallCount);
}
void BM_NodeUint32ArrayLoad(benchmark::State& state) {
    runNode(state, "get", kCallCount);
}
void BM_ScriptGetPixels1024x768(benchmark::State& state) {
    runScript(state, "getPixelsOnce", 0);
}
void BM_NodeUint32ArrayBlock(benchmark::State& state) {
    runNode(state, "block", 0);
}

BENCHMARK(BM_ScriptSetPixel32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeUint32ArrayStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ScriptGetPixel32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeUint32ArrayLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ScriptGetPixels1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeUint32ArrayBlock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
BENCHMARK_MAIN();
