// Page runs from the page heap, and fixed-size allocation against the C
// library's allocator for the same sizes.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <cstdlib>
#include <vector>

#include "gc/FixedHeap.h"
#include "gc/GCHeap.h"

namespace {

using namespace HXgc;

void ensureHeap() {
    benchsupport::benchHeap(4096);
}

// Allocate and free one run of the given length.
void BM_PageRunAllocFree(benchmark::State& state) {
    ensureHeap();
    GCHeap* heap = GCHeap::instance();
    const uint32_t pages = uint32_t(state.range(0));
    for (auto _ : state) {
        void* p = heap->allocPages(pages);
        benchmark::DoNotOptimize(p);
        heap->freePages(p);
    }
}
BENCHMARK(BM_PageRunAllocFree)->Arg(1)->Arg(8)->Arg(64);

// A window of live runs of mixed lengths, so that frees merge and searches
// walk the lists.
void BM_PageRunMixed(benchmark::State& state) {
    ensureHeap();
    GCHeap* heap = GCHeap::instance();
    std::vector<void*> live(64, nullptr);
    uint32_t seed = 1;
    for (auto _ : state) {
        seed = seed * 1103515245 + 12345;
        size_t slot = (seed >> 8) % live.size();
        if (live[slot]) heap->freePages(live[slot]);
        live[slot] = heap->allocPages(1 + (seed >> 20) % 16);
    }
    for (void* p : live)
        if (p) heap->freePages(p);
}
BENCHMARK(BM_PageRunMixed);

// Allocate a batch of items of one size, then free them all: the common
// list-head pop and push under one uncontended spin lock.
constexpr int kBatch = 256;

void BM_FixedAllocFree(benchmark::State& state) {
    ensureHeap();
    FixedHeap& fixed = GCHeap::instance()->fixedHeap();
    const size_t size = size_t(state.range(0));
    void* items[kBatch];
    void* keep = fixed.allocate(size); // keeps a block, as a running program would
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) items[i] = fixed.allocate(size);
        benchmark::DoNotOptimize(items);
        for (int i = 0; i < kBatch; ++i) fixed.release(items[i]);
    }
    fixed.release(keep);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FixedAllocFree)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

void BM_MallocFree(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    void* items[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) items[i] = std::malloc(size);
        benchmark::DoNotOptimize(items);
        for (int i = 0; i < kBatch; ++i) std::free(items[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

// One item at a time.
void BM_FixedAllocFreeSingle(benchmark::State& state) {
    ensureHeap();
    FixedHeap& fixed = GCHeap::instance()->fixedHeap();
    const size_t size = size_t(state.range(0));
    void* keep = fixed.allocate(size);
    for (auto _ : state) {
        void* p = fixed.allocate(size);
        benchmark::DoNotOptimize(p);
        fixed.release(p);
    }
    fixed.release(keep);
}
BENCHMARK(BM_FixedAllocFreeSingle)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocFreeSingle(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFreeSingle)->Arg(16)->Arg(64)->Arg(256);

} // namespace

BENCHMARK_MAIN();
