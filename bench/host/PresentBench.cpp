// Presenting a 1024×768 ARGB32 frame headless should cost what copying it
// costs: the memory surface beside a plain memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/uikit/PresentationSurface.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

std::vector<uint32_t> pattern() {
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return frame;
}

void BM_PresentHeadless(benchmark::State& state) {
    auto frame = pattern();
    hostuikit::MemorySurface surface;
    for (auto _ : state) {
        surface.present(frame.data(), kWidth, kHeight, kWidth * 4);
        benchmark::DoNotOptimize(surface.frame().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PresentHeadless);

void BM_Memcpy(benchmark::State& state) {
    auto frame = pattern();
    std::vector<uint32_t> target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memcpy);

} // namespace

BENCHMARK_MAIN();
