// GC::allocate of small objects against the C library's malloc for the same
// sizes, in one run: allocation alone (batches of 1,024, freed outside the
// timing), an allocate/free pair (the quick list's hot path), and a batch of
// 1,024 live objects allocated, then freed.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"

namespace {

using namespace HXgc;

GC* collector() {
    return benchsupport::benchCollector(4096);
}

constexpr int kBatch = 1024;

void BM_GCAllocate(benchmark::State& state) {
    GC* gc = collector();
    const uint32_t size = uint32_t(state.range(0));
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) live[i] = gc->allocate(size, 0);
        benchmark::DoNotOptimize(live.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (int i = 0; i < kBatch; ++i) gc->free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) live[i] = std::malloc(size);
        benchmark::DoNotOptimize(live.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (int i = 0; i < kBatch; ++i) std::free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_GCAllocateFree(benchmark::State& state) {
    GC* gc = collector();
    const uint32_t size = uint32_t(state.range(0));
    for (auto _ : state) {
        void* p = gc->allocate(size, 0);
        benchmark::DoNotOptimize(p);
        gc->free(p);
    }
}

void BM_MallocFree(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void BM_GCAllocateBatch(benchmark::State& state) {
    GC* gc = collector();
    const uint32_t size = uint32_t(state.range(0));
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) live[i] = gc->allocate(size, 0);
        benchmark::DoNotOptimize(live.data());
        for (int i = 0; i < kBatch; ++i) gc->free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatch(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) live[i] = std::malloc(size);
        benchmark::DoNotOptimize(live.data());
        for (int i = 0; i < kBatch; ++i) std::free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Sizes 16 to 128 in steps of 8, mixed, with objects that hold pointers.
void BM_GCAllocateMixedBatch(benchmark::State& state) {
    GC* gc = collector();
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) live[i] = gc->allocate(16 + 8 * (i % 15), GC::kContainsPointers);
        benchmark::DoNotOptimize(live.data());
        for (int i = 0; i < kBatch; ++i) gc->free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocMixedBatch(benchmark::State& state) {
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) live[i] = std::malloc(16 + 8 * (i % 15));
        benchmark::DoNotOptimize(live.data());
        for (int i = 0; i < kBatch; ++i) std::free(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Side by side: each GC benchmark next to its malloc counterpart.
// Allocation alone is timed by hand around the allocating loop.
BENCHMARK(BM_GCAllocate)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->UseManualTime();
BENCHMARK(BM_Malloc)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->UseManualTime();
BENCHMARK(BM_GCAllocateFree)->Arg(16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_GCAllocateBatch)->Arg(16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(32)->Arg(64)->Arg(128);
BENCHMARK(BM_GCAllocateMixedBatch);
BENCHMARK(BM_MallocMixedBatch);

} // namespace

BENCHMARK_MAIN();
