// Getting and setting variables of one legacy object: 4 names repeated and
// 10,000 names, beside the same kernels on a Node.js object used as a
// dictionary (its time per access, measured by node itself). Gets must
// allocate nothing: "bytes/op" counts what the collector handed out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/legacy/LegacyBenchPlayer.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace {

using player::ScriptAtom;

using BenchPlayer = benchsupport::LegacyBenchPlayer;

struct Fixture {
    explicit Fixture(int32_t count) : gc(benchsupport::benchCollector(4096)), legacy(gc) {
        object = legacy.createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        for (int32_t i = 0; i < count; ++i) {
            names.push_back(legacy.nameToAtom(("n" + std::to_string(i)).c_str()));
            object->setVariable(names.back(), ScriptAtom::fromInt(i, gc));
        }
    }
    ~Fixture() { ScriptAtom::release(ScriptAtom::fromObjectPointer(object)); }
    HXgc::GC* gc;
    BenchPlayer legacy;
    player::ScriptObject* object;
    std::vector<ScriptAtom> names;
};

void reportBytes(benchmark::State& state, size_t before, HXgc::GC* gc, int64_t accesses) {
    const size_t after = gc->bytesInUse();
    state.counters["bytes/op"] = after > before ? double(after - before) / double(accesses) : 0.0;
    state.SetItemsProcessed(accesses);
}

void BM_LegacyGet(benchmark::State& state) {
    Fixture f(int32_t(state.range(0)));
    int64_t sum = 0, accesses = 0;
    const size_t before = f.gc->bytesInUse();
    for (auto _ : state) {
        for (ScriptAtom name : f.names) sum += f.object->findVariable(name)->value.intValue();
        accesses += int64_t(f.names.size());
    }
    benchmark::DoNotOptimize(sum);
    reportBytes(state, before, f.gc, accesses);
}

void BM_LegacySet(benchmark::State& state) {
    Fixture f(int32_t(state.range(0)));
    int64_t accesses = 0;
    int32_t round = 0;
    for (auto _ : state) {
        const ScriptAtom value = ScriptAtom::fromInt(++round & 0xFFFF, f.gc);
        for (ScriptAtom name : f.names) f.object->setVariable(name, value);
        accesses += int64_t(f.names.size());
    }
    state.SetItemsProcessed(accesses);
}

// node's own time per access, as a manual time per round of all names.
void BM_NodeDictionary(benchmark::State& state, const char* kernel) {
    const int64_t count = state.range(0);
    const int64_t rounds = count < 100 ? 2500000 : 1000;
    const std::string command = "node " NIMBRA_LEGACY_BENCH_SCRIPT " " + std::string(kernel) + " " +
                                std::to_string(count) + " " + std::to_string(rounds) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double nsPerAccess = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &nsPerAccess) != 1) nsPerAccess = -1;
        pclose(pipe);
    }
    if (nsPerAccess < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    int64_t accesses = 0;
    for (auto _ : state) {
        state.SetIterationTime(nsPerAccess * double(count) * 1e-9);
        accesses += count;
    }
    state.SetItemsProcessed(accesses);
}

void BM_NodeGet(benchmark::State& state) {
    BM_NodeDictionary(state, "get");
}
void BM_NodeSet(benchmark::State& state) {
    BM_NodeDictionary(state, "set");
}

} // namespace

BENCHMARK(BM_LegacyGet)->Arg(4)->Arg(10000);
BENCHMARK(BM_NodeGet)->Arg(4)->Arg(10000)->UseManualTime()->Iterations(10);
BENCHMARK(BM_LegacySet)->Arg(4)->Arg(10000);
BENCHMARK(BM_NodeSet)->Arg(4)->Arg(10000)->UseManualTime()->Iterations(10);

BENCHMARK_MAIN();
