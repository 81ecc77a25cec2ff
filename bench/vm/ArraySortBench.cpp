// Array's sort on 100,000 elements, numbers (numeric option) and strings
// (default order), against std::sort of the same values as double and as
// std::u16string; the ratio is the two times' quotient.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCore.h"
#include "vm/classes/ArraySort.h"
#include "vm/classes/tests/ClassesWorld.h"

namespace {

using namespace qvmplus;
using namespace qvmplus::classes_test;

constexpr uint32_t kElements = 100000;

std::vector<double> numbers() {
    std::mt19937 rng(7);
    std::vector<double> out;
    for (uint32_t i = 0; i < kElements; i++) out.push_back(double(rng() % 1000000) - 500000.0);
    return out;
}
std::vector<std::u16string> strings() {
    std::mt19937 rng(9);
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < kElements; i++) {
        std::u16string s;
        for (uint32_t k = 0, n = 3 + rng() % 10; k < n; k++) s.push_back(char16_t('a' + rng() % 26));
        out.push_back(s);
    }
    return out;
}

ClassesWorld& world() {
    static ClassesWorld* w = [] {
        auto* made = new ClassesWorld;
        if (!made->build(benchsupport::benchCore(65536))) std::abort();
        return made;
    }();
    return *w;
}

// Slot 0 the unsorted source, slot 1 the array being sorted.
void fillSource(bool text) {
    ClassesWorld& w = world();
    QvmCore* core = w.toplevel()->core();
    ArrayObject* a = w.newArray();
    w.held.scratch[0] = a;
    if (text) {
        for (const std::u16string& s : strings()) {
            std::string latin(s.begin(), s.end());
            a->setPropertyByIndex(a->getLength(),
                                  core->stringFromLatin1(latin.data(), int32_t(latin.size()))->atom());
        }
    } else {
        for (double d : numbers()) a->setPropertyByIndex(a->getLength(), core->doubleToAtom(d));
    }
}

void runSort(benchmark::State& state, bool text) {
    ClassesWorld& w = world();
    fillSource(text);
    QvmCore* core = w.toplevel()->core();
    for (auto _ : state) {
        state.PauseTiming();
        ArrayObject* copy = w.arrayClass()->genericSlice(w.held.scratch[0]->atom(), 0, 4294967295.0);
        w.held.scratch[1] = copy;
        ArrayObject* args = w.newArray();
        w.held.scratch[2] = args;
        const Atom option = core->intToAtom(text ? 0 : ArraySort::kNumeric);
        if (!text) args->push(&option, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.arrayClass()->genericSort(copy->atom(), args));
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ArraySortNumbers(benchmark::State& state) {
    runSort(state, false);
}
BENCHMARK(BM_ArraySortNumbers)->Unit(benchmark::kMillisecond);

void BM_StdSortNumbers(benchmark::State& state) {
    const std::vector<double> source = numbers();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_StdSortNumbers)->Unit(benchmark::kMillisecond);

void BM_ArraySortStrings(benchmark::State& state) {
    runSort(state, true);
}
BENCHMARK(BM_ArraySortStrings)->Unit(benchmark::kMillisecond);

void BM_StdSortStrings(benchmark::State& state) {
    const std::vector<std::u16string> source = strings();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::u16string> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_StdSortStrings)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
