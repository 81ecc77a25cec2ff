// Matrix3D.transformVectors of 100,000 points from compiled script (the
// player library's natives, in a player's VM core; wanted under 1 ms)
// beside gl-matrix's vec3.transformMat4 loop in Node.js, in one run.
// Node's figure is the time of its loop alone, after four warm-up runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_matrix3d_block.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kPointCount = 100000;

using ScriptWorld = bench_support::BenchScriptWorld;

ScriptWorld& world() {
    static ScriptWorld* w = new ScriptWorld(qvmplus::aot::bench_display_matrix3d_block::blockInfo, 8192);
    return *w;
}

void runScript(benchmark::State& state, const char* name) {
    ScriptWorld& w = world();
    w.call("setUp", kPointCount);
    double result = 0;
    // The script call has effects of its own, so the loop needs no
    // DoNotOptimize; its read-write form on a double loses the value with
    // this compiler at -O1 and above.
    for (auto _ : state) result = w.call(name, kPointCount);
    state.counters["result"] = result;
}

// Node's loop time as the iteration's time; without node or gl-matrix it
// skips.
void runNode(benchmark::State& state) {
    const std::string cmd = std::string("node ") + MATRIX3D_BENCH_JS + " " + std::to_string(kPointCount);
    double result = 0;
    for (auto _ : state) {
        FILE* pipe = popen(cmd.c_str(), "r");
        double ns = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lf %lf", &result, &ns) != 2) ns = -1;
            pclose(pipe);
        }
        if (ns < 0) {
            state.SkipWithError("node or its gl-matrix package is missing");
            break;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.counters["result"] = result;
}

void BM_ScriptTransformVectors(benchmark::State& state) {
    runScript(state, "transformLoop");
}
void BM_GlMatrixTransformMat4(benchmark::State& state) {
    runNode(state);
}

BENCHMARK(BM_ScriptTransformVectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlMatrixTransformMat4)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(5);

} // namespace
BENCHMARK_MAIN();
