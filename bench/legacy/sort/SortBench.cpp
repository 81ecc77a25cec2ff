// The legacy Array sort (class 252, method 10) over 100,000 numbers in the
// default order (by text), shuffled and already sorted, beside Node.js's
// Array.prototype.sort of the same values (its time per sort, measured by
// node itself). Meant: within 3 times Node's, and sorted input no slower
// than shuffled.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/system/LegacyArrayStringNatives.h"
#include "bench/BenchHeap.h"
#include "bench/legacy/LegacyBenchPlayer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace {

using player::ScriptAtom;
constexpr int32_t kCount = 100000;

using BenchPlayer = benchsupport::LegacyBenchPlayer;

// The values of sort.js, shuffled by its generator.
std::vector<double> shuffled() {
    std::vector<double> values;
    for (int32_t i = 0; i < kCount; ++i) values.push_back(double((int64_t(i) * 7919) % 100003) / 7.3);
    uint64_t seed = 221;
    for (int32_t i = kCount - 1; i > 0; --i) {
        seed = (seed * 1103515245 + 12345) % 2147483648ull;
        std::swap(values[size_t(i)], values[size_t(seed % uint64_t(i + 1))]);
    }
    return values;
}

struct Fixture {
    Fixture() : gc(benchsupport::benchCollector(16384)), legacy(gc) {
        array = legacy.createArray(kCount);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(array));
        values = shuffled();
        for (double v : values) array->appendElement(ScriptAtom::fromNumber(v, gc));
    }
    void refill(const std::vector<double>& from) {
        for (int32_t i = 0; i < kCount; ++i)
            array->setVariable(legacy.intToNameAtom(i), ScriptAtom::fromNumber(from[size_t(i)], gc));
    }
    void sort() {
        player::LegacyNativeCall call;
        call.player = &legacy;
        call.thisAtom = ScriptAtom::fromObjectPointer(array);
        call.nativeData = 10;
        player::legacyArrayNatives(legacy, call);
    }
    // The array's order now, as numbers.
    std::vector<double> current() {
        std::vector<double> out;
        for (int32_t i = 0; i < kCount; ++i)
            out.push_back(array->findVariable(legacy.intToNameAtom(i))->value.toNumberFast());
        return out;
    }
    HXgc::GC* gc;
    BenchPlayer legacy;
    player::ScriptObject* array;
    std::vector<double> values;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_LegacySort(benchmark::State& state, bool alreadySorted) {
    Fixture& f = fixture();
    std::vector<double> source = f.values;
    if (alreadySorted) {
        f.refill(source);
        f.sort();
        source = f.current();
    }
    for (auto _ : state) {
        state.PauseTiming();
        f.refill(source);
        state.ResumeTiming();
        f.sort();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
void BM_LegacySortShuffled(benchmark::State& state) {
    BM_LegacySort(state, false);
}
void BM_LegacySortSorted(benchmark::State& state) {
    BM_LegacySort(state, true);
}

void BM_Node(benchmark::State& state, int column) {
    const std::string command =
        "node " NIMBRA_LEGACY_SORT_SCRIPT " " + std::to_string(kCount) + " 10 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ms[2] = {-1, -1};
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &ms[0], &ms[1]) != 2) ms[0] = -1;
        pclose(pipe);
    }
    if (ms[0] < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ms[column] * 1e-3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
void BM_NodeSortShuffled(benchmark::State& state) {
    BM_Node(state, 0);
}
void BM_NodeSortSorted(benchmark::State& state) {
    BM_Node(state, 1);
}

} // namespace

BENCHMARK(BM_LegacySortShuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeSortShuffled)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacySortSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeSortSorted)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
