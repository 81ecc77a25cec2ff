// The stage view's software display context committing and presenting a
// 1024×768 frame headless (every row painted) beside a plain memcpy of the
// same frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/uikit/PresentationSurface.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "shell/player/CTPlayer.h"
#include "shell/view/CGDisplayContext.h"
#include "shell/view/CTStageView.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

void BM_CommitAndPresent(benchmark::State& state) {
    // The stage view's own player, made as its first tick makes it.
    ctshell::CTStageView view({{0, 0}, {kWidth, kHeight}}, nullptr);
    view._stopAnimation();
    if (!view._player()) {
        state.SkipWithError("no player");
        return;
    }
    hostuikit::MemorySurface surface;
    ctshell::CGDisplayContext context(view.player(), {kWidth, kHeight}, &surface);
    auto* back = static_cast<player::CpuBitmapSurface*>(context.pixelSurface());
    if (!back) {
        state.SkipWithError("no back surface");
        return;
    }
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(back->storageRow(y));
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | uint32_t((y * kWidth + x) * 2654435761u >> 8);
    }
    for (auto _ : state) {
        context.presentRect(0, 0, kWidth, kHeight);
        context.presentFrame();
        benchmark::DoNotOptimize(surface.frame().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_CommitAndPresent);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0xFF204060u), target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyFrame);

} // namespace

BENCHMARK_MAIN();
