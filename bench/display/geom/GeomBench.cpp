// A million Matrix.concat and a million Point.add from compiled script (the
// player library's classes, in a player's VM core) beside the same loops in
// Node.js, in one run. Node's figure is the time of its loop alone, after
// two runs that warm its JIT up, so process start-up is not counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_geom_block.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kLoopCount = 1000000;

using ScriptWorld = bench_support::BenchScriptWorld;

ScriptWorld& world() {
    static ScriptWorld* w = new ScriptWorld(qvmplus::aot::bench_display_geom_block::blockInfo, 8192);
    return *w;
}

void runScript(benchmark::State& state, const char* name) {
    ScriptWorld& w = world();
    double result = 0;
    // The script call has effects of its own, so the loop needs no
    // DoNotOptimize; its read-write form on a double loses the value with
    // this compiler at -O1 and above.
    for (auto _ : state) result = w.call(name, kLoopCount);
    state.counters["result"] = result;
}

// Node's loop time as the iteration's time; an engine that is missing skips.
void runNode(benchmark::State& state, const char* kernel) {
    const std::string cmd =
        std::string("node ") + GEOM_BENCH_JS + " " + kernel + " " + std::to_string(kLoopCount);
    double result = 0;
    for (auto _ : state) {
        FILE* pipe = popen(cmd.c_str(), "r");
        double ns = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lf %lf", &result, &ns) != 2) ns = -1;
            pclose(pipe);
        }
        if (ns < 0) {
            state.SkipWithError("node is not installed or failed");
            break;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.counters["result"] = result;
}

void BM_ScriptMatrixConcat(benchmark::State& state) {
    runScript(state, "concatLoop");
}
void BM_NodeMatrixConcat(benchmark::State& state) {
    runNode(state, "concat");
}
void BM_ScriptPointAdd(benchmark::State& state) {
    runScript(state, "addLoop");
}
void BM_NodePointAdd(benchmark::State& state) {
    runNode(state, "add");
}

BENCHMARK(BM_ScriptMatrixConcat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeMatrixConcat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ScriptPointAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodePointAdd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
BENCHMARK_MAIN();
