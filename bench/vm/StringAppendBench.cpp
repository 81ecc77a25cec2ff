// The accumulation pattern s = s + piece on VM strings, for 1,000, 10,000 and
// 100,000 appends: with in-place appends into spare room the time per append
// stays flat as the string grows. std::u16string's append over the same
// pieces is the comparison. Both report the time per append.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <string>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace {

using namespace HXgc;
using qvmplus::String;
using qvmplus::StringCore;

// The shared collector and its string core for the whole run.
StringCore* stringCore() {
    static StringCore* core = [] {
        HXgc::GC* gc = benchsupport::benchCollector(4096);
        auto* made = new StringCore(gc);
        made->initSharedStrings();
        return made;
    }();
    return core;
}

void setPerAppend(benchmark::State& state, int64_t appends) {
    state.counters["per_append"] = benchmark::Counter(
        double(state.iterations() * appends), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StringConcatenate(benchmark::State& state) {
    StringCore* core = stringCore();
    const int64_t appends = state.range(0);
    String* piece = String::fromLatin1(core, "piece", -1, 0, false);
    String* volatile keep = piece; // stays visible to the stack scan
    for (auto _ : state) {
        String* s = core->emptyString();
        for (int64_t i = 0; i < appends; ++i) s = String::concatenate(s, piece);
        benchmark::DoNotOptimize(s);
        if (s->length() != appends * 5) state.SkipWithError("wrong length");
    }
    benchmark::DoNotOptimize(keep);
    setPerAppend(state, appends);
}

void BM_U16StringAppend(benchmark::State& state) {
    const int64_t appends = state.range(0);
    const std::u16string piece = u"piece";
    for (auto _ : state) {
        std::u16string s;
        for (int64_t i = 0; i < appends; ++i) s += piece;
        benchmark::DoNotOptimize(s.data());
    }
    setPerAppend(state, appends);
}

} // namespace

BENCHMARK(BM_StringConcatenate)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_U16StringAppend)->Arg(1000)->Arg(10000)->Arg(100000);

BENCHMARK_MAIN();
