// Filters as GL passes on Mesa (llvmpipe here) beside the software filters
// of bench_render_filters on the same 512 × 512 image, in one run: the blur
// at quality 3, the drop shadow (quality 3) and the colour matrix, each GL
// run a frame drawing the filtered image into the window and waiting for
// GL to finish: gl:1 into a window of one sample a pixel (the software's
// destination has one), gl:2 into one of four. The counter "programs built"
// counts the filter programs a steady run builds (none after its first
// frame). The frame alone is measured too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/FilterBenchImage.h"
#include "player/geometry/PixelOps.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/GLTexture.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/SurfaceLock.h"

using namespace player;

namespace {

constexpr int kSide = kFilterImageSide, kWindow = 640, kAt = 64;
constexpr double kBlur = 8;

using Software = SoftwareFilterImage;

class ImageTexture : public GPUTextureSource {
public:
    bool bind(GLCompositingContext& c, int32_t unit, int32_t, int32_t filter) override {
        return texture.bind(c, unit, filter);
    }
    void unbind(GLCompositingContext& c, int32_t unit) override { texture.unbind(c, unit); }
    int32_t width() const override { return texture.width(); }
    int32_t height() const override { return texture.height(); }
    uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }
    GLTexture texture;
};

struct Gpu {
    std::unique_ptr<HeadlessGpuWindow> window;
    std::unique_ptr<GPUDisplayContext> context;
    GLCompositingContext* compositing = nullptr;
    ImageTexture image;
    std::string error;

    explicit Gpu(bool multisampled = false) {
        window = HeadlessGpuWindow::create(kWindow, kWindow, &error);
        if (!window) return;
        // One sample a pixel, as the software's destination has: a window
        // of four makes the last pass write every pixel four times.
        window->description.multisample = multisampled ? 1 : 0;
        context = std::make_unique<GPUDisplayContext>(nullptr, kWindow, kWindow,
                                                      std::make_unique<EAGLGpuDevice>(window.get()));
        if (!context->initDevice() || !context->makeCurrent() || !(compositing = context->compositing())) {
            error = "no GPU display context";
            compositing = nullptr;
            return;
        }
        compositing->setAntiAliasFactor(1);
        const std::vector<uint32_t> pixels = makeFilterImage();
        std::vector<uint8_t> bytes(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            bytes[i * 4] = uint8_t(pixels[i] >> 16);
            bytes[i * 4 + 1] = uint8_t(pixels[i] >> 8);
            bytes[i * 4 + 2] = uint8_t(pixels[i]);
            bytes[i * 4 + 3] = uint8_t(pixels[i] >> 24);
        }
        if (!image.texture.allocate(*compositing, kSide, kSide, TextureFormatTable::kRgba) ||
            !image.texture.upload(*compositing, 0, 0, kSide, kSide, bytes.data(), kSide * 4,
                                  TextureFormatTable::kRgba, nullptr)) {
            error = "the image cannot be uploaded";
            compositing = nullptr;
        }
    }
    ~Gpu() {
        if (compositing) image.texture.release(compositing, false);
    }
    bool frame(BitmapFilterCore& filter) {
        const SRECT whole{0, kWindow, 0, kWindow};
        if (!compositing->beginGpuFrameWithClear(&whole, 1, 0xFF000000)) return false;
        const bool drawn = compositing->applyFilters(image, SRECT{0, kSide, 0, kSide},
                                                     SRECT{kAt, kAt + kSide, kAt, kAt + kSide}, &filter,
                                                     FilterDrawState{}, FilterScale{});
        compositing->endGpuFrame();
        window->context().Finish();
        return drawn;
    }
    void run(benchmark::State& state, BitmapFilterCore& filter) {
        if (!compositing) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!frame(filter)) state.SkipWithError("the filter did not run on the GPU");
        const int32_t built = compositing->programBuilds();
        for (auto _ : state)
            if (!frame(filter)) state.SkipWithError("the filter did not run on the GPU");
        state.counters["programs built"] = double(compositing->programBuilds() - built);
        state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
        filter.releaseGpuResources();
    }
};

// Argument 0: software, 1: GL into a window of one sample a pixel, 2: GL
// into a window of four.
template <typename Filter>
void runBoth(benchmark::State& state, Filter& filter) {
    if (state.range(0) == 0) {
        Software software;
        software.run(state, filter);
    } else {
        Gpu gpu(state.range(0) == 2);
        gpu.run(state, filter);
    }
}

void BM_BlurQuality3(benchmark::State& state) {
    BlurFilterCore blur;
    blur.blurX = blur.blurY = kBlur;
    blur.quality = 3;
    runBoth(state, blur);
}
BENCHMARK(BM_BlurQuality3)
    ->ArgName("gl")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DropShadow(benchmark::State& state) {
    DropShadowFilterCore shadow;
    shadow.blurX = shadow.blurY = kBlur;
    shadow.quality = 3;
    runBoth(state, shadow);
}
BENCHMARK(BM_DropShadow)->ArgName("gl")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorMatrix(benchmark::State& state) {
    ColorMatrixFilterCore matrix;
    const float sepia[20] = {0.393f, 0.769f, 0.189f, 0, 0, 0.349f, 0.686f, 0.168f, 0, 0,
                             0.272f, 0.534f, 0.131f, 0, 0, 0,      0,      0,      1, 0};
    std::memcpy(matrix.m, sepia, sizeof matrix.m);
    matrix.prepare();
    runBoth(state, matrix);
}
BENCHMARK(BM_ColorMatrix)
    ->ArgName("gl")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The frame alone (its clear of the window and the wait for GL), what every
// GL run above includes.
void BM_FrameWithoutFilter(benchmark::State& state) {
    Gpu gpu(state.range(0) == 2);
    if (!gpu.compositing) {
        state.SkipWithError(gpu.error.c_str());
        return;
    }
    const SRECT whole{0, kWindow, 0, kWindow};
    for (auto _ : state) {
        gpu.compositing->beginGpuFrameWithClear(&whole, 1, 0xFF000000);
        gpu.compositing->endGpuFrame();
        gpu.window->context().Finish();
    }
}
BENCHMARK(BM_FrameWithoutFilter)->ArgName("gl")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
