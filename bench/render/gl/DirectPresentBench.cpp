// A direct-mode present of a 1024×768 frame on Mesa (llvmpipe here): the
// last unlock uploads the whole painted frame into the frame texture, the
// present draws it as one quad and swaps (the headless layer reads the
// drawable back, as a window's present would show it). Beside it, the
// upload alone and the swap alone. The CPU context's present of the same frame is
// bench_shell_present's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "player/render/gl/device/HeadlessGpuWindow.h"
#include "player/render/gl/view/GLDisplayContext.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Direct {
    std::unique_ptr<player::HeadlessGpuWindow> window;
    std::unique_ptr<player::DirectDisplayContext> context;
    std::string error;

    Direct() {
        window = player::HeadlessGpuWindow::create(kWidth, kHeight, &error);
        if (!window) return;
        auto target = std::make_unique<player::EAGLGpuDevice>(window.get());
        context = std::make_unique<player::DirectDisplayContext>(nullptr, kWidth, kHeight, std::move(target));
        if (!context->initDevice()) {
            error = "the direct context cannot be set up";
            context.reset();
            return;
        }
        // A painted frame: every pixel differs from its neighbours.
        player::BitmapSurface* frame = context->pixelSurface();
        if (!frame->lock(nullptr, 0)) return;
        for (int y = 0; y < kHeight; ++y) {
            int64_t stride = 0;
            auto* row = reinterpret_cast<uint32_t*>(frame->pixelAddress(0, y, stride));
            for (int x = 0; x < kWidth; ++x)
                row[x] = 0xFF000000u | uint32_t((y * kWidth + x) * 2654435761u >> 8);
        }
        frame->unlock(0);
    }
};

void BM_DirectPresent(benchmark::State& state) {
    Direct d;
    if (!d.context) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    player::BitmapSurface* frame = d.context->pixelSurface();
    for (auto _ : state) {
        frame->lock(nullptr, 0);
        frame->unlock(0);
        d.context->presentFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_DirectPresent)->Unit(benchmark::kMillisecond);

// The swap alone: the window's renderbuffer presented (on this platform
// read back into the layer's picture).
void BM_SwapOnly(benchmark::State& state) {
    Direct d;
    if (!d.context) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    d.context->presentFrame();
    for (auto _ : state) {
        d.context->windowTarget()->present();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_SwapOnly)->Unit(benchmark::kMillisecond);

void BM_DirectUploadOnly(benchmark::State& state) {
    Direct d;
    if (!d.context) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    player::BitmapSurface* frame = d.context->pixelSurface();
    hostgl::GlContext& gl = d.window->context();
    for (auto _ : state) {
        frame->lock(nullptr, 0);
        frame->unlock(0);
        gl.Finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_DirectUploadOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
