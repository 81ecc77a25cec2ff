// The VM core's string interning (hits by text and by String, misses that
// enter new names, a purge-free steady state) and its tagged-value
// conversions (boxing, ToNumber, ToInt32, ToString, typeof, strict
// equality, relational comparison).
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace {

using namespace qvmplus;

using benchsupport::BenchCore;

// One heap, collector and core for the whole run, on the main thread.
BenchCore* core() {
    return benchsupport::benchCore(8192);
}

// The benchmarks keep their values in counted-root segments: marking and
// the zero-count table's reaps both see them.

// Names like a program's identifiers, interned once; the root keeps them.
std::vector<std::string>& names() {
    static std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 1024; ++i) out.push_back("property" + std::to_string(i * 7919 % 100003));
        return out;
    }();
    return list;
}

void BM_InternHitLatin1(benchmark::State& state) {
    BenchCore* c = core();
    std::vector<String*> held(names().size());
    HXgc::GC::AutoRCRootSegment root(c->gc(), held.data(), uint32_t(held.size() * sizeof(String*)));
    for (size_t i = 0; i < held.size(); ++i) held[i] = c->internFromLatin1(names()[i].c_str(), -1);
    size_t i = 0;
    for (auto _ : state) {
        const std::string& n = names()[i++ & 1023];
        benchmark::DoNotOptimize(c->internFromLatin1(n.data(), int32_t(n.size())));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternHitLatin1);

void BM_InternHitStringObject(benchmark::State& state) {
    BenchCore* c = core();
    // Uninterned Strings of interned texts: the probe compares texts.
    std::vector<String*> held(2 * names().size());
    HXgc::GC::AutoRCRootSegment root(c->gc(), held.data(), uint32_t(held.size() * sizeof(String*)));
    for (size_t i = 0; i < names().size(); ++i) {
        held[2 * i] = c->internFromLatin1(names()[i].c_str(), -1);
        held[2 * i + 1] = c->stringFromLatin1(names()[i].c_str(), -1);
    }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->internStringObject(held[2 * (i++ & 1023) + 1]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternHitStringObject);

void BM_InternMiss(benchmark::State& state) {
    BenchCore* c = core();
    char text[32];
    uint64_t n = 0;
    for (auto _ : state) {
        const int length =
            std::snprintf(text, sizeof text, "fresh_%llu", static_cast<unsigned long long>(n++));
        benchmark::DoNotOptimize(c->internFromLatin1(text, length));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["table"] = double(c->stringTableCapacity());
}
BENCHMARK(BM_InternMiss);

void BM_InternIntText(benchmark::State& state) {
    BenchCore* c = core();
    int32_t v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->internIntText(v++ & 4095));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternIntText);

void BM_DoubleToAtomIntegral(benchmark::State& state) {
    BenchCore* c = core();
    double d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->doubleToAtom(d));
        d = d < 1e6 ? d + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleToAtomIntegral);

void BM_DoubleToAtomBoxed(benchmark::State& state) {
    BenchCore* c = core();
    double d = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->doubleToAtom(d));
        d += 1.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleToAtomBoxed);

// A mix of kinds, the way generic code meets them.
struct Mixed {
    std::vector<Atom> atoms;
    Mixed(BenchCore* c) {
        const char* texts[] = {"12", "abc", "", " 3.5 ", "0x1F", "-7e3"};
        for (int i = 0; i < 64; ++i) {
            switch (i % 6) {
            case 0:
                atoms.push_back(qvmplus::intToAtom(i * 1000 - 7));
                break;
            case 1:
                atoms.push_back(c->allocDouble(i * 1.25));
                break;
            case 2:
                atoms.push_back(c->internStaticLatin1(texts[i % 6])->atom());
                break;
            case 3:
                atoms.push_back(booleanAtom(i & 1));
                break;
            case 4:
                atoms.push_back(undefinedAtom);
                break;
            default:
                atoms.push_back(c->internStaticLatin1(texts[(i / 6) % 6])->atom());
                break;
            }
        }
    }
};

void BM_AtomToNumberMixed(benchmark::State& state) {
    BenchCore* c = core();
    Mixed m(c);
    HXgc::GC::AutoRCRootSegment root(c->gc(), m.atoms.data(), uint32_t(m.atoms.size() * sizeof(Atom)));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->atomToNumber(m.atoms[i++ & 63]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomToNumberMixed);

void BM_AtomToInt32Mixed(benchmark::State& state) {
    BenchCore* c = core();
    Mixed m(c);
    HXgc::GC::AutoRCRootSegment root(c->gc(), m.atoms.data(), uint32_t(m.atoms.size() * sizeof(Atom)));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->atomToInt32(m.atoms[i++ & 63]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomToInt32Mixed);

void BM_AtomToStringInt(benchmark::State& state) {
    BenchCore* c = core();
    int32_t v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c->atomToString(qvmplus::intToAtom(v++ & 0xFFFFF)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomToStringInt);

void BM_TypeOfAndStrictEqualsMixed(benchmark::State& state) {
    BenchCore* c = core();
    Mixed m(c);
    HXgc::GC::AutoRCRootSegment root(c->gc(), m.atoms.data(), uint32_t(m.atoms.size() * sizeof(Atom)));
    size_t i = 0;
    for (auto _ : state) {
        const Atom a = m.atoms[i & 63];
        const Atom b = m.atoms[(i * 7 + 3) & 63];
        benchmark::DoNotOptimize(c->typeOf(a));
        benchmark::DoNotOptimize(c->strictEquals(a, b));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeOfAndStrictEqualsMixed);

void BM_LessThanMixed(benchmark::State& state) {
    BenchCore* c = core();
    Mixed m(c);
    HXgc::GC::AutoRCRootSegment root(c->gc(), m.atoms.data(), uint32_t(m.atoms.size() * sizeof(Atom)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->lessThan(m.atoms[i & 63], m.atoms[(i * 5 + 1) & 63]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LessThanMixed);

} // namespace

BENCHMARK_MAIN();
