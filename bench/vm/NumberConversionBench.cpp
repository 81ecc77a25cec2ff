// Number/text conversion against the C++ and C libraries: the shortest text
// of a double against std::to_chars, and decimal parsing against strtod, over
// the same random doubles (uniform bit patterns, and values of everyday size).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vm/core/NumberUtils.h"

using qvmplus::NumberUtils;

namespace {

std::vector<double> makeDoubles(bool everyday) {
    std::mt19937_64 random(42);
    std::vector<double> values;
    while (values.size() < 4096) {
        double d;
        if (everyday) {
            d = std::uniform_real_distribution<double>(-1e6, 1e6)(random);
        } else {
            uint64_t bits = random();
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) continue;
        }
        values.push_back(d);
    }
    return values;
}

std::vector<std::string> makeTexts(bool everyday) {
    std::vector<std::string> texts;
    for (double d : makeDoubles(everyday)) {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        texts.emplace_back(buffer, result.ptr);
    }
    return texts;
}

void BM_DoubleToString(benchmark::State& state) {
    auto values = makeDoubles(state.range(0) != 0);
    char buffer[NumberUtils::kDoubleToStringBufferSize];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumberUtils::doubleToChars(values[i++ & 4095], 0, 15, buffer));
        benchmark::ClobberMemory();
    }
}

void BM_ToChars(benchmark::State& state) {
    auto values = makeDoubles(state.range(0) != 0);
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}

void BM_StringToDouble(benchmark::State& state) {
    auto texts = makeTexts(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        double value;
        benchmark::DoNotOptimize(
            NumberUtils::stringToDouble(std::string_view(texts[i++ & 4095]), &value, true));
        benchmark::DoNotOptimize(value);
    }
}

void BM_Strtod(benchmark::State& state) {
    auto texts = makeTexts(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(std::strtod(texts[i++ & 4095].c_str(), nullptr));
}

// Argument 0: uniform bit patterns (every magnitude); 1: values within +-1e6.
BENCHMARK(BM_DoubleToString)->Arg(0)->Arg(1);
BENCHMARK(BM_ToChars)->Arg(0)->Arg(1);
BENCHMARK(BM_StringToDouble)->Arg(0)->Arg(1);
BENCHMARK(BM_Strtod)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
