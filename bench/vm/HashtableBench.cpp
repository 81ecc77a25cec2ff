// The atom hash table against std::unordered_map<uintptr_t, uintptr_t> in
// one run: inserting N distinct integer atoms into an empty table (growth
// included), and looking up N present keys in a built table, for N = 10^3
// to 10^6. Keys are random 28-bit integers as atoms, in random order.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/core/HeapHashtable.h"

namespace {

using namespace HXgc;
using qvmplus::Atom;

GC* collector() {
    return benchsupport::benchCollector(16384);
}

// The tables of a benchmark stay reachable through this root.
void* rootSlot[1];

const std::vector<Atom>& keys(size_t n) {
    static std::unordered_map<size_t, std::vector<Atom>> cache;
    auto& k = cache[n];
    if (k.empty()) {
        std::mt19937 rng{uint32_t(n)};
        std::unordered_set<int32_t> seen;
        while (k.size() < n) {
            int32_t v = int32_t(rng() & 0x0FFFFFFF) - (1 << 27);
            if (seen.insert(v).second) k.push_back(qvmplus::intToAtom(v));
        }
    }
    return k;
}

void BM_AtomTableInsert(benchmark::State& state) {
    GC* gc = collector();
    static GCRoot root(gc, rootSlot, sizeof rootSlot);
    const auto& k = keys(size_t(state.range(0)));
    for (auto _ : state) {
        auto* table = qvmplus::HeapHashtable::create(gc);
        rootSlot[0] = table;
        for (Atom key : k) table->add(key, key);
        benchmark::DoNotOptimize(table->getTable()->count());
        state.PauseTiming();
        table->getTable()->destroy();
        rootSlot[0] = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    const auto& k = keys(size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uintptr_t, uintptr_t> map;
        for (Atom key : k) map[key] = key;
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_AtomTableLookup(benchmark::State& state) {
    GC* gc = collector();
    static GCRoot root(gc, rootSlot, sizeof rootSlot);
    const auto& k = keys(size_t(state.range(0)));
    auto* table = qvmplus::HeapHashtable::create(gc);
    rootSlot[0] = table;
    for (Atom key : k) table->add(key, key);
    qvmplus::InlineHashtable* t = table->getTable();
    for (auto _ : state) {
        Atom sum = 0;
        for (Atom key : k) sum += t->get(key);
        benchmark::DoNotOptimize(sum);
    }
    table->getTable()->destroy();
    rootSlot[0] = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    const auto& k = keys(size_t(state.range(0)));
    std::unordered_map<uintptr_t, uintptr_t> map;
    for (Atom key : k) map[key] = key;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (Atom key : k) sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_AtomTableInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapInsert)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomTableLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMapLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
