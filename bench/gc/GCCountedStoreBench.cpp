// The counted-store loop (store a new counted object into a counted member,
// overwrite it with another, drop it) with deferred reference counting on
// and off, side by side, once with an almost empty heap and once with
// 100,000 live counted objects that every marking collection has to trace.
// With counting on, the dropped objects go through the zero-count table and
// die at its reaps; with it off the table refuses them and they wait for
// mark and sweep. A second pair measures the counting barrier alone,
// storing and dropping one long-lived object.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <map>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"

namespace {

using namespace HXgc;

constexpr uint32_t kCountedFlags =
    GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kReferenceCounted | GC::kExact;

struct Obj : RCObject {
    ~Obj() override { slot.clear(); }
    bool gcTrace(GC* gc, size_t) override {
        slot.trace(gc);
        return false;
    }
    GCRCMember<Obj> slot;
};

Obj* newObj(GC* gc) {
    return new (gc->allocate(sizeof(Obj), kCountedFlags)) Obj;
}

HeapEnterFrame& frame() {
    return benchsupport::benchHeap(4096);
}

// One collector per setting for the whole run, each with a holder object
// and the live objects kept by a root (for marking) and one counted
// reference each (for the table).
struct Setup {
    GC* gc = nullptr;
    Obj* holder = nullptr;
    Obj* longLived = nullptr;
    GCRoot* root = nullptr;
    std::vector<Obj*> rooted;
};

Setup& setup(bool counting, uint32_t live) {
    static std::map<std::pair<bool, uint32_t>, Setup> setups;
    Setup& s = setups[{counting, live}];
    if (!s.gc) {
        frame();
        GCConfig config;
        config.deferredRC = counting;
        s.gc = new GC(GCHeap::instance(), config);
        GCAutoEnter scope(s.gc);
        s.rooted.resize(live + 2);
        for (Obj*& o : s.rooted) {
            o = newObj(s.gc);
            RCObject::incrementRef(o);
        }
        s.holder = s.rooted[0];
        s.longLived = s.rooted[1];
        s.root = new GCRoot(s.gc, s.rooted.data(), uint32_t(s.rooted.size() * sizeof(Obj*)));
    }
    return s;
}

void BM_CountedStoreLoop(benchmark::State& state) {
    Setup& s = setup(state.range(0) != 0, uint32_t(state.range(1)));
    GCAutoEnter scope(s.gc);
    GC* gc = s.gc;
    const uint32_t reaps = gc->zct.reapCount(), collections = gc->collectionsCompleted;
    for (auto _ : state) {
        s.holder->slot = newObj(gc); // store
        s.holder->slot = newObj(gc); // overwrite: the first one loses its count
        s.holder->slot.clear();      // drop
    }
    state.counters["reaps"] = double(gc->zct.reapCount() - reaps);
    state.counters["collections"] = double(gc->collectionsCompleted - collections);
    state.counters["maxPages"] = double(gc->policy.blocksOwnedMax());
    state.SetItemsProcessed(state.iterations());
}

void BM_CountingBarrierOnly(benchmark::State& state) {
    Setup& s = setup(state.range(0) != 0, 0);
    GCAutoEnter scope(s.gc);
    for (auto _ : state) {
        s.holder->slot = s.longLived;
        s.holder->slot.clear();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CountedStoreLoop)
    ->ArgNames({"rc", "live"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 100000})
    ->Args({0, 100000});
BENCHMARK(BM_CountingBarrierOnly)->ArgName("rc")->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
