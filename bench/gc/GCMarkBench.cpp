// Marking speed and incremental step lengths on pointer-dense heaps.
//
// BM_MarkThroughput: a heap of about 200 MB of 64-byte nodes (a 6-ary tree
// plus one random cross edge per node), marked from one root by a full
// mark; reported as MB of live heap marked per second. Arg 0 scans the
// nodes conservatively, arg 1 traces them exactly.
//
// BM_IncrementalStep: a 50 MB heap marked in 1 ms fixed steps; reports the
// longest step and the mean step in milliseconds (the step checks its
// clock every 100 work items).
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <new>
#include <random>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "gc/GCTraceableBase.h"

namespace {

using namespace HXgc;

struct BenchNode : GCTraceableBase {
    GCMember<BenchNode> edges[7];
    bool gcTrace(GC* gc, size_t) override {
        for (auto& e : edges) e.trace(gc);
        return false;
    }
};
static_assert(sizeof(BenchNode) == 64, "one node per 64-byte item");

struct Heap {
    GC* gc;
    BenchNode* top[1] = {nullptr};
    GCRoot* root;
    size_t nodes;
};

Heap* build(size_t megabytes, bool exact, bool fixedIncrement) {
    benchsupport::benchHeap(1024);
    GCConfig config;
    config.lowerLimitPages = 0x7FFFFFFF / 4096; // no collection while building
    config.fixedIncrement = fixedIncrement;
    auto* h = new Heap;
    h->gc = new GC(GCHeap::instance(), config);
    GCAutoEnter in(h->gc);
    h->nodes = megabytes * 1048576 / sizeof(BenchNode);
    std::vector<BenchNode*> all(h->nodes);
    uint32_t flags = GC::kContainsPointers | GC::kZero | (exact ? uint32_t(GC::kExact) : 0u);
    for (auto& n : all) n = new (h->gc->allocate(sizeof(BenchNode), flags)) BenchNode;
    std::mt19937 rng(1);
    for (size_t i = 0; i < h->nodes; ++i) {
        for (size_t c = 0; c < 6; ++c) {
            size_t child = 6 * i + c + 1;
            if (child < h->nodes) all[i]->edges[c] = all[child];
        }
        all[i]->edges[6] = all[rng() % h->nodes];
    }
    h->top[0] = all[0];
    h->root = new GCRoot(h->gc, h->top, sizeof h->top);
    return h;
}

void destroy(Heap* h) {
    {
        GCAutoEnter in(h->gc);
        delete h->root;
    }
    delete h->gc;
    delete h;
}

void BM_MarkThroughput(benchmark::State& state) {
    Heap* h = build(200, state.range(0) != 0, false);
    GC* gc = h->gc;
    GCAutoEnter in(gc);
    double bytes = 0, seconds = 0;
    for (auto _ : state) {
        uint64_t before = gc->policy.totalBytesMarked();
        uint64_t start = absoluteTicks();
        gc->startIncrementalMark();
        gc->markRoots(false, false);
        gc->drainMarkStack();
        uint64_t end = absoluteTicks();
        bytes += double(gc->policy.totalBytesMarked() - before);
        seconds += double(end - start) / double(ticksTimebase());
        state.SetIterationTime(double(end - start) / double(ticksTimebase()));
        gc->finishIncrementalMark(false, true);
    }
    state.counters["live_MB"] = double(h->nodes * sizeof(BenchNode)) / 1048576.0;
    state.counters["MB_per_s"] = bytes / 1048576.0 / seconds;
    in.leave(false);
    destroy(h);
}
BENCHMARK(BM_MarkThroughput)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IncrementalStep(benchmark::State& state) {
    Heap* h = build(50, state.range(0) != 0, true);
    GC* gc = h->gc;
    GCAutoEnter in(gc);
    double longest = 0;
    for (auto _ : state) {
        gc->startIncrementalMark(); // the roots and the first step
        while (!gc->markStack.isEmpty()) gc->incrementalMark();
        gc->finishIncrementalMark(false, true);
        double tick = double(ticksTimebase()) / 1000.0;
        longest = std::max(longest, double(gc->policy.cycleIncrementMax) / tick);
    }
    double tick = double(ticksTimebase()) / 1000.0;
    state.counters["longest_step_ms"] = longest;
    state.counters["start_work_ms"] = double(gc->policy.startWorkMax) / tick;
    state.counters["mean_step_ms"] =
        double(gc->policy.incrementTotal) / tick / double(gc->policy.incrementCount);
    state.counters["steps"] = double(gc->policy.incrementCount);
    in.leave(false);
    destroy(h);
}
BENCHMARK(BM_IncrementalStep)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
