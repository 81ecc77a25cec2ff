// Vector fill and sum per family, 100,000 elements: filling by appends
// through the element protocol (values as atoms) and summing by index
// reads, and the same through the native entry points; std::vector of the
// same element type is the baseline of the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/BenchCore.h"
#include "vm/classes/tests/VectorWorld.h"

namespace {

using namespace qvmplus;
using namespace qvmplus::vector_test;

constexpr uint32_t kElements = 100000;

VectorWorld& world() {
    static VectorWorld* w = [] {
        auto* made = new VectorWorld;
        if (!made->build(benchsupport::benchCore(65536))) std::abort();
        return made;
    }();
    return *w;
}

// A new empty vector of a family, held in scratch slot 0.
VectorBaseObject* freshVector(int family) {
    VectorWorld& w = world();
    VectorBaseObject* v = nullptr;
    switch (family) {
    case 0:
        v = w.intVectors()->newVector();
        break;
    case 1:
        v = w.uintVectors()->newVector();
        break;
    case 2:
        v = w.doubleVectors()->newVector();
        break;
    default:
        v = w.objectVectors()->newVector();
        break;
    }
    w.held.scratch[0] = v;
    return v;
}

// Through the protocol: setPropertyByIndex appends, getPropertyByIndex
// reads, the sum taken as Numbers.
void BM_VectorFillSumByAtoms(benchmark::State& state) {
    const int family = int(state.range(0));
    QvmCore* core = world().toplevel()->core();
    double total = 0;
    for (auto _ : state) {
        VectorBaseObject* v = freshVector(family);
        for (uint32_t i = 0; i < kElements; i++)
            v->setPropertyByIndex(i, core->intToAtom(int32_t(i & 0xFFFF)));
        double sum = 0;
        for (uint32_t i = 0; i < kElements; i++) sum += core->atomToNumber(v->getPropertyByIndex(i));
        total += sum;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorFillSumByAtoms)->ArgName("family")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Through the native entry points of the numeric families.
template <class V, class T>
void fillSumNative(benchmark::State& state, int family) {
    double total = 0;
    for (auto _ : state) {
        auto* v = static_cast<V*>(freshVector(family));
        for (uint32_t i = 0; i < kElements; i++) v->setAt(i, T(i & 0xFFFF));
        double sum = 0;
        for (uint32_t i = 0; i < kElements; i++) sum += double(v->getAt(i));
        total += sum;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kElements);
}
void BM_IntVectorFillSumNative(benchmark::State& state) {
    fillSumNative<IntVectorObject, int32_t>(state, 0);
}
BENCHMARK(BM_IntVectorFillSumNative)->Unit(benchmark::kMicrosecond);
void BM_UIntVectorFillSumNative(benchmark::State& state) {
    fillSumNative<UIntVectorObject, uint32_t>(state, 1);
}
BENCHMARK(BM_UIntVectorFillSumNative)->Unit(benchmark::kMicrosecond);
void BM_DoubleVectorFillSumNative(benchmark::State& state) {
    fillSumNative<DoubleVectorObject, double>(state, 2);
}
BENCHMARK(BM_DoubleVectorFillSumNative)->Unit(benchmark::kMicrosecond);

template <class T>
void fillSumStd(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        std::vector<T> v;
        for (uint32_t i = 0; i < kElements; i++) v.push_back(T(i & 0xFFFF));
        benchmark::DoNotOptimize(v.data());
        double sum = 0;
        for (uint32_t i = 0; i < kElements; i++) sum += double(v[i]);
        total += sum;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kElements);
}
void BM_StdVectorIntFillSum(benchmark::State& state) {
    fillSumStd<int32_t>(state);
}
BENCHMARK(BM_StdVectorIntFillSum)->Unit(benchmark::kMicrosecond);
void BM_StdVectorDoubleFillSum(benchmark::State& state) {
    fillSumStd<double>(state);
}
BENCHMARK(BM_StdVectorDoubleFillSum)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
