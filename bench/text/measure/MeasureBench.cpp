// Measuring 10,000 characters of an embedded font in runs of 20, with and
// without kerning (a kerning pair for every pair of neighbouring codes),
// through the text device of an edit-text field placed for the font.
// Characters a second is the figure; allocations per run after the first
// pass over the text must be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/tests/GraphTestSupport.h"
#include "gc/tests/RunCollector.h"
#include "player/content/tests/TimelineWorld.h"
#include "tests/qvf/EditTextFields.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

std::atomic<int64_t> gAllocations{0};

constexpr int32_t kChars = 10000, kRun = 20;

using player::richtext::EChar;
using player::richtext::ECharFormat;
using player::richtext::EDevice;
using player::richtext::RichEdit;

std::string manifest() {
    std::string glyphs, pairs;
    for (int c = '!'; c <= '~'; ++c) {
        if (!glyphs.empty()) glyphs += ",";
        glyphs += R"({"code":)" + std::to_string(c) + R"(,"advance":)" + std::to_string(8000 + 40 * c) +
                  R"(,"path":[["M",0,-1000],["L",1000,0],["L",0,0]]})";
        for (int d = '!'; d <= '~'; d += 7) {
            if (!pairs.empty()) pairs += ",";
            pairs += "[" + std::to_string(c) + "," + std::to_string(d) + ",-" + std::to_string(c % 50) + "]";
        }
    }
    return R"({"version":10,"tags":[{"type":"font","id":1,"form":3,"name":"Bench","glyphs":[)" + glyphs +
           R"(],"pairs":[)" + pairs +
           R"(]},{"type":"editText","id":2,"useOutlines":true,"fontId":1,"fontHeight":240,)"
           R"("bounds":[0,8000,0,400]},{"type":"place","depth":1,"id":2},{"type":"showFrame"}]})";
}

struct Played {
    Played() {
        world = std::make_unique<timelinetest::TimelineWorld>(HXgc::testing::enteredRunCollector(),
                                                              qvfbuild::buildFromManifest(manifest(), "."));
        host = std::make_unique<qvfcases::FieldHost>(*world);
        qvfcases::useRealFields(*world, *host);
        world->advance();
        player::SObject* node = world->childAt(1);
        field = node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
        std::mt19937 rng(9);
        for (int32_t i = 0; i < kChars; ++i) text.push_back(EChar{uint16_t('!' + rng() % 94), 0, 0});
    }
    std::unique_ptr<timelinetest::TimelineWorld> world;
    std::unique_ptr<qvfcases::FieldHost> host;
    RichEdit* field = nullptr;
    std::vector<EChar> text;
};

Played& played() {
    static Played p;
    return p;
}

double measureAll(EDevice& d, const std::vector<EChar>& text) {
    double sum = 0;
    for (int32_t at = 0; at < kChars; at += kRun) {
        const uint16_t* next = at + kRun < kChars ? &text[size_t(at + kRun)].code : nullptr;
        int32_t kerning = 0;
        sum += d.measureRun(&text[size_t(at)], next, kRun, &kerning, nullptr, sum);
    }
    return sum;
}

void measure(benchmark::State& state, bool kerning) {
    Played& p = played();
    if (!p.field) return state.SkipWithError("no field");
    EDevice& d = p.field->device();
    d.beginDraw(nullptr);
    ECharFormat format(p.field->defaultCharFormat);
    if (kerning) format.flags |= ECharFormat::kKerning;
    d.selectFormat(format, 10);
    double width = measureAll(d, p.text);
    if (width <= 0) return state.SkipWithError("the font measures nothing");
    const int64_t before = gAllocations.load();
    for (auto _ : state) {
        width = measureAll(d, p.text);
        benchmark::DoNotOptimize(width);
    }
    const int64_t runs = int64_t(state.iterations()) * (kChars / kRun);
    state.counters["allocations/run"] = double(gAllocations.load() - before) / double(runs);
    state.counters["width"] = width;
    state.SetItemsProcessed(int64_t(state.iterations()) * kChars);
    d.endDraw();
}

void BM_MeasureRuns(benchmark::State& state) {
    measure(state, false);
}
void BM_MeasureRunsKerned(benchmark::State& state) {
    measure(state, true);
}

} // namespace

BENCHMARK(BM_MeasureRuns);
BENCHMARK(BM_MeasureRunsKerned);

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
BENCHMARK_MAIN();
