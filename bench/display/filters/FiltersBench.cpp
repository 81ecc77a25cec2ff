// applyFilter of a blur (8, 8, quality 3) called from compiled script on a
// 1024 × 768 bitmap, beside Skia under Node blurring the same pixels with
// the Gaussian of the three boxes' variance (@napi-rs/canvas, the renderer
// benchmarks' peer), in one run. Wanted: within twice Skia's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench/render/SkiaPeer.h"
#include "bench_display_filters_block.h"
#include "player/render/soft/filters/BlurFilterCore.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSquare = 32;
constexpr double kBlur = 8;

using ScriptWorld = bench_support::BenchScriptWorld;

ScriptWorld& world() {
    static ScriptWorld* w = [] {
        auto* made = new ScriptWorld(qvmplus::aot::bench_display_filters_block::blockInfo, 16384);
        made->call("setUp", kSquare);
        return made;
    }();
    return *w;
}

void BM_ScriptApplyFilterBlur(benchmark::State& state) {
    ScriptWorld& w = world();
    double result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(result = w.call("applyBlur", 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The script's image as straight RGBA: blue squares on every other cell.
std::string squaresImage() {
    std::string rgba(size_t(kWidth) * kHeight * 4, '\0');
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (((x / kSquare) + (y / kSquare)) % 2) continue;
            char* p = &rgba[(size_t(y) * kWidth + x) * 4];
            p[0] = char(0x33);
            p[1] = char(0x66);
            p[2] = char(0x99);
            p[3] = char(0xFF);
        }
    return rgba;
}

void BM_SkiaBlur(benchmark::State& state) {
    const std::string image = bench_peers::writeTempFile(squaresImage(), ".rgba");
    player::BoxBlurKernel k;
    player::makeBoxBlurKernel(kWidth, k, kBlur);
    const double taps = double(2 * k.half + 1);
    const double sigma = std::sqrt(3 * (taps * taps - 1) / 12);
    std::ostringstream job;
    job << "{\"kind\":\"blur\",\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"image\":\"" << image
        << "\",\"sigma\":" << sigma << ",\"shadowBlur\":" << 2 * sigma
        << ",\"pad\":0,\"colour\":0,\"dx\":0,\"dy\":0}";
    bench_peers::reportSkiaPeer(state, "filter", job.str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    if (!image.empty()) std::remove(image.c_str());
}

BENCHMARK(BM_ScriptApplyFilterBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkiaBlur)->Iterations(bench_peers::kSkiaRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
