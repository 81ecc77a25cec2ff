// The legacy number formatter and number parser beside std::to_chars and
// strtod, and beside Node.js's String(x) and Number(s) (their time per
// conversion, measured by node itself), over the same values in one run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyPlayer.h"

namespace {

using player::ScriptAtom;

constexpr int kCount = 10000;

std::vector<double> values() {
    std::vector<double> out;
    for (int i = 0; i < kCount; ++i) out.push_back(double((int64_t(i) * 7919) % 100003) / 7.3 - 5000);
    return out;
}

class ConversionPlayer : public player::LegacyPlayer {
public:
    explicit ConversionPlayer(HXgc::GC* gc) : LegacyPlayer(gc) { internCommonNames(); }
    int32_t rootContentVersion() const override { return 10; }
};

void BM_LegacyNumberToText(benchmark::State& state) {
    const std::vector<double> xs = values();
    size_t sink = 0;
    for (auto _ : state)
        for (double x : xs) sink += player::numberToText(x).size();
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_ToChars(benchmark::State& state) {
    const std::vector<double> xs = values();
    char buffer[64];
    size_t sink = 0;
    for (auto _ : state)
        for (double x : xs) sink += size_t(std::to_chars(buffer, buffer + sizeof buffer, x).ptr - buffer);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_LegacyConvertToNumber(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    ConversionPlayer legacy(gc);
    std::vector<ScriptAtom> texts;
    for (double x : values()) texts.push_back(legacy.nameToAtom(player::numberToText(x).c_str()));
    double sink = 0;
    for (auto _ : state)
        for (ScriptAtom text : texts) sink += legacy.convertToNumber(text, false);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_Strtod(benchmark::State& state) {
    std::vector<std::string> texts;
    for (double x : values()) texts.push_back(player::numberToText(x));
    double sink = 0;
    for (auto _ : state)
        for (const std::string& text : texts) sink += std::strtod(text.c_str(), nullptr);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_Node(benchmark::State& state, const char* kernel) {
    const std::string command = "node " NIMBRA_LEGACY_CONVERSIONS_SCRIPT " " + std::string(kernel) + " " +
                                std::to_string(kCount) + " 200 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ns = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &ns) != 1) ns = -1;
        pclose(pipe);
    }
    if (ns < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ns * kCount * 1e-9);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_NodeString(benchmark::State& state) {
    BM_Node(state, "text");
}
void BM_NodeNumber(benchmark::State& state) {
    BM_Node(state, "number");
}

} // namespace

BENCHMARK(BM_LegacyNumberToText);
BENCHMARK(BM_ToChars);
BENCHMARK(BM_NodeString)->UseManualTime()->Iterations(10);
BENCHMARK(BM_LegacyConvertToNumber);
BENCHMARK(BM_Strtod);
BENCHMARK(BM_NodeNumber)->UseManualTime()->Iterations(10);
