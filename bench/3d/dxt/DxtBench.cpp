// The DXT block encoder on a 2048 x 2048 picture on the calling thread
// (wanted: at least 100 megapixels a second), DXT1 and DXT5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/3d/texture/DxtEncoder.h"

namespace {

constexpr int32_t kSide = 2048;

const std::vector<uint8_t>& picture() {
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        for (int32_t y = 0; y < kSide; y++)
            for (int32_t x = 0; x < kSide; x++) {
                uint8_t* q = &v[(size_t(y) * kSide + x) * 4];
                q[0] = uint8_t(128 + 100 * std::sin(x * 0.01));
                q[1] = uint8_t(128 + 100 * std::cos(y * 0.013));
                q[2] = uint8_t((x ^ y) & 255);
                q[3] = uint8_t(x & 255);
            }
        return v;
    }();
    return p;
}

void BM_EncodeDxt(benchmark::State& state) {
    const auto& p = picture();
    const int32_t mode = int32_t(state.range(0));
    std::unique_ptr<uint8_t[]> blocks;
    size_t length = 0;
    for (auto _ : state) {
        if (!player::encodeDxtBlocks(p.data(), kSide, kSide, kSide * 4, mode, &blocks, &length, nullptr))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(blocks.get());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeDxt)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
