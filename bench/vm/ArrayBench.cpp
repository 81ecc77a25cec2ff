// Script arrays and method closures: pushes onto a new array, indexed reads
// and overwrites of a dense and of a sparse array of 10,000 elements, and
// reading a method as a value (the cached closure, and a new closure for a
// receiver met for the first time).
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"
#include "vm/classes/tests/ClassesWorld.h"

namespace {

using namespace qvmplus;
using namespace qvmplus::classes_test;

constexpr uint32_t kElements = 10000;

ClassesWorld& world() {
    static ClassesWorld* w = [] {
        auto* made = new ClassesWorld;
        if (!made->build(benchsupport::benchCore(16384))) std::abort();
        // Slot 0 a dense array 0 .. n - 1, slot 1 a sparse one at multiples of 7.
        ArrayObject* dense = made->newArray();
        ArrayObject* sparse = made->newArray();
        made->held.scratch[0] = dense;
        made->held.scratch[1] = sparse;
        for (uint32_t i = 0; i < kElements; i++) {
            dense->setPropertyByIndex(i, intToAtom(int32_t(i)));
            sparse->setPropertyByIndex(i * 7, intToAtom(int32_t(i)));
        }
        if (!dense->isDense() || !sparse->isSparse()) std::abort();
        made->held.scratch[2] = made->instance(kPtClass);
        return made;
    }();
    return *w;
}

ArrayObject* arrayAt(int slot) {
    return static_cast<ArrayObject*>(world().held.scratch[slot]);
}

void BM_ArrayPush(benchmark::State& state) {
    ClassesWorld& w = world();
    const auto n = int32_t(state.range(0));
    for (auto _ : state) {
        ArrayObject* a = w.newArray();
        for (int32_t i = 0; i < n; i++) {
            const Atom v = intToAtom(i);
            a->push(&v, 1);
        }
        benchmark::DoNotOptimize(a->getArrayLength());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayPush)->Arg(16)->Arg(1000);

void BM_ArrayIndexedRead(benchmark::State& state) {
    ArrayObject* a = arrayAt(int(state.range(0)));
    const uint32_t stride = state.range(0) ? 7 : 1;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->getPropertyByIndex(i * stride));
        if (++i == kElements) i = 0;
    }
    state.SetLabel(state.range(0) ? "sparse" : "dense");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArrayIndexedRead)->Arg(0)->Arg(1);

void BM_ArrayIndexedWrite(benchmark::State& state) {
    ArrayObject* a = arrayAt(int(state.range(0)));
    const uint32_t stride = state.range(0) ? 7 : 1;
    uint32_t i = 0;
    for (auto _ : state) {
        a->setPropertyByIndex(i * stride, intToAtom(int32_t(i)));
        if (++i == kElements) i = 0;
    }
    state.SetLabel(state.range(0) ? "sparse" : "dense");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArrayIndexedWrite)->Arg(0)->Arg(1);

// The same method of the same receiver read as a value: the binding lookup
// and the cached closure.
void BM_MethodClosureCached(benchmark::State& state) {
    ClassesWorld& w = world();
    ScriptObject* receiver = w.held.scratch[2];
    const Multiname who = w.publicName("who");
    Toplevel* toplevel = w.toplevel();
    for (auto _ : state)
        benchmark::DoNotOptimize(toplevel->getPropertyByMultiname(receiver->atom(), who, receiver->vtable()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MethodClosureCached);

// A receiver not met before each time: a new closure entered into the cache.
void BM_MethodClosureNew(benchmark::State& state) {
    ClassesWorld& w = world();
    MethodEnv* env = w.envOf(kPtClass, "who");
    int32_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.closureClass()->create(env, intToAtom(next)));
        if (++next == kIntAtomMax) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MethodClosureNew);

} // namespace

BENCHMARK_MAIN();
