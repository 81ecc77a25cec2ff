// Filters on a 512 × 512 image: the blur at quality 3 beside pixman's
// separable convolution with a box kernel of the same width run three
// times, the drop shadow and glow (on one core and in bands), the 3 × 3 and
// 5 × 5 convolutions beside pixman's convolution filter with the same
// weights, and the colour matrix beside ImageMagick's in-process colour
// matrix (one thread) on the same pixels. Skia under Node blurs, shadows and
// glows the same image (its Gaussian of the three boxes' variance).
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/FilterBenchImage.h"
#include "bench/render/SkiaPeer.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

using namespace player;

namespace {

constexpr int kSide = kFilterImageSide;
constexpr double kBlur = 8;

using BenchHost = BenchRenderHost;
using Images = SoftwareFilterImage;

// A pool of band threads for the banded runs.
struct Pool {
    explicit Pool(BenchHost& host) : host_(host) {
        ensureBenchHeap();
        pool = std::make_unique<BackgroundThreadManager>(lock, 16);
        host.globals()->backgroundThreads = pool.get();
        host.threaded = true;
    }
    ~Pool() {
        host_.globals()->backgroundThreads = nullptr;
        host_.threaded = false;
    }
    BenchHost& host_;
    HXgc::GCSpinLock lock;
    std::unique_ptr<BackgroundThreadManager> pool;
};

void BM_FilterBlurQuality3(benchmark::State& state) {
    Images images;
    // Argument 0: the scalar rows only.
    setRasterVectorFlag(state.range(0) != 0);
    BlurFilterCore blur;
    blur.blurX = blur.blurY = kBlur;
    blur.quality = 3;
    images.run(state, blur);
}
BENCHMARK(BM_FilterBlurQuality3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// pixman: three passes of a horizontal and a vertical box of the window's
// width (the blur's 2h + 3 taps), each a separable convolution composite.
void BM_FilterBlurPixmanBox3(benchmark::State& state) {
    Images images;
    BoxBlurKernel k;
    makeBoxBlurKernel(kSide, k, kBlur);
    const int taps = int(2 * k.half + 1);
    std::vector<pixman_fixed_t> params(size_t(4 + 2 * taps));
    params[0] = pixman_int_to_fixed(taps);
    params[1] = pixman_int_to_fixed(taps);
    params[2] = 0;
    params[3] = 0;
    for (int i = 0; i < 2 * taps; ++i) params[size_t(4 + i)] = pixman_double_to_fixed(1.0 / taps);
    std::vector<uint32_t> a(size_t(kSide) * kSide), b(size_t(kSide) * kSide);
    {
        SurfaceLock lock(*images.source);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(a.data() + size_t(y) * kSide, images.source->pixels() + y * images.source->rowBytes(),
                        kSide * 4);
    }
    pixman_image_t* ia = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, a.data(), kSide * 4);
    pixman_image_t* ib = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, b.data(), kSide * 4);
    pixman_image_set_filter(ia, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), int(params.size()));
    pixman_image_set_filter(ib, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), int(params.size()));
    pixman_image_set_repeat(ia, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(ib, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        for (int pass = 0; pass < 3; ++pass) {
            pixman_image_t* from = pass % 2 ? ib : ia;
            pixman_image_t* to = pass % 2 ? ia : ib;
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSide, kSide);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    pixman_image_unref(ia);
    pixman_image_unref(ib);
}
BENCHMARK(BM_FilterBlurPixmanBox3)->Unit(benchmark::kMillisecond);

void BM_FilterDropShadow(benchmark::State& state) {
    Images images;
    std::unique_ptr<Pool> pool;
    if (state.range(0)) pool = std::make_unique<Pool>(images.host);
    DropShadowFilterCore shadow;
    shadow.blurX = shadow.blurY = kBlur;
    shadow.quality = 3;
    images.run(state, shadow);
}
BENCHMARK(BM_FilterDropShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterGlow(benchmark::State& state) {
    Images images;
    std::unique_ptr<Pool> pool;
    if (state.range(0)) pool = std::make_unique<Pool>(images.host);
    GlowFilterCore glow;
    glow.blurX = glow.blurY = kBlur;
    glow.quality = 3;
    images.run(state, glow);
}
BENCHMARK(BM_FilterGlow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Skia peer's job for the image: the pixels unpremultiplied as RGBA in a
// file beside the job, the standard deviation of three boxes of the blur's
// width, and room around the image for the blur's reach.
struct SkiaFilterJob {
    std::string imageFile;
    double sigma = 0;
    int pad = 0;
    SkiaFilterJob() {
        BoxBlurKernel k;
        makeBoxBlurKernel(kSide, k, kBlur);
        const double taps = double(2 * k.half + 1);
        sigma = std::sqrt(3 * (taps * taps - 1) / 12);
        pad = int(std::ceil(3 * sigma)) + 8;
        const std::vector<uint32_t> pixels = makeFilterImage();
        std::string rgba(pixels.size() * 4, '\0');
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i], a = p >> 24;
            const auto un = [a](uint32_t c) {
                return char(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
            };
            rgba[4 * i] = un(p >> 16 & 0xFF);
            rgba[4 * i + 1] = un(p >> 8 & 0xFF);
            rgba[4 * i + 2] = un(p & 0xFF);
            rgba[4 * i + 3] = char(a);
        }
        imageFile = bench_peers::writeTempFile(rgba, ".rgba");
    }
    ~SkiaFilterJob() {
        if (!imageFile.empty()) std::remove(imageFile.c_str());
    }
    std::string json(const char* kind, uint32_t colour, double dx, double dy) const {
        std::ostringstream out;
        out << "{\"kind\":\"" << kind << "\",\"width\":" << kSide << ",\"height\":" << kSide
            << ",\"image\":\"" << imageFile << "\",\"sigma\":" << sigma << ",\"shadowBlur\":" << 2 * sigma
            << ",\"pad\":" << pad << ",\"colour\":" << colour << ",\"dx\":" << dx << ",\"dy\":" << dy << "}";
        return out.str();
    }
};

// Argument 0: the blur; 1: the drop shadow (distance 4 at 45°, black); 2:
// the glow (red), as the filters' defaults.
void BM_FilterSkia(benchmark::State& state) {
    const SkiaFilterJob job;
    const double d = 4 * std::sqrt(0.5);
    const std::string text = state.range(0) == 0   ? job.json("blur", 0, 0, 0)
                             : state.range(0) == 1 ? job.json("shadow", 0, d, d)
                                                   : job.json("shadow", 0xFF0000, 0, 0);
    bench_peers::reportSkiaPeer(state, "filter", text);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FilterSkia)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(bench_peers::kSkiaRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The convolution weights of a side × side matrix: a sharpening kernel for
// 3, a binomial blur for 5 (both sum to their divisor).
std::vector<float> convolutionWeights(int side, float& divisor) {
    if (side == 3) {
        divisor = 1;
        return {0, -1, 0, -1, 5, -1, 0, -1, 0};
    }
    const float row[5] = {1, 4, 6, 4, 1};
    std::vector<float> m;
    for (float a : row)
        for (float b : row) m.push_back(a * b);
    divisor = 256;
    return m;
}

void BM_FilterConvolution(benchmark::State& state) {
    Images images;
    const int side = int(state.range(0));
    ConvolutionFilterCore f;
    float divisor = 1;
    const std::vector<float> weights = convolutionWeights(side, divisor);
    f.setMatrixSize(side, side);
    std::copy(weights.begin(), weights.end(), f.matrix);
    f.divisor = divisor;
    f.preserveAlpha = 0;
    images.run(state, f);
}
BENCHMARK(BM_FilterConvolution)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// pixman's convolution filter with the divided weights, edges padded, from
// the same premultiplied pixels.
void BM_FilterConvolutionPixman(benchmark::State& state) {
    Images images;
    const int side = int(state.range(0));
    float divisor = 1;
    const std::vector<float> weights = convolutionWeights(side, divisor);
    std::vector<pixman_fixed_t> params;
    params.push_back(pixman_int_to_fixed(side));
    params.push_back(pixman_int_to_fixed(side));
    for (float w : weights) params.push_back(pixman_double_to_fixed(w / divisor));
    std::vector<uint32_t> a(size_t(kSide) * kSide), b(size_t(kSide) * kSide);
    {
        SurfaceLock lock(*images.source);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(a.data() + size_t(y) * kSide, images.source->pixels() + y * images.source->rowBytes(),
                        kSide * 4);
    }
    pixman_image_t* ia = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, a.data(), kSide * 4);
    pixman_image_t* ib = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, b.data(), kSide * 4);
    pixman_image_set_filter(ia, PIXMAN_FILTER_CONVOLUTION, params.data(), int(params.size()));
    pixman_image_set_repeat(ia, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, ia, nullptr, ib, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    pixman_image_unref(ia);
    pixman_image_unref(ib);
}
BENCHMARK(BM_FilterConvolutionPixman)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// A colour mix within the fixed-point limit (argument 0) and one beyond it
// (argument 1, the double-precision path).
const float kSepia[20] = {0.393f, 0.769f, 0.189f, 0, 0, 0.349f, 0.686f, 0.168f, 0, 0,
                          0.272f, 0.534f, 0.131f, 0, 0, 0,      0,      0,      1, 0};
const float kStrong[20] = {16, 0, 0, 0, -1900, 0, 1, 0, 0, 0, 0, 0, -3, 0, 500, 0, 0, 0, 1, 0};

void BM_FilterColorMatrix(benchmark::State& state) {
    Images images;
    ColorMatrixFilterCore f;
    std::memcpy(f.m, state.range(0) ? kStrong : kSepia, sizeof f.m);
    f.prepare();
    images.run(state, f);
}
BENCHMARK(BM_FilterColorMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

#if defined(NIMBRA_BENCH_MAGICK)
#include <magick/MagickCore.h>

namespace {

// ImageMagick's colour matrix (the 6 × 6 form: red, green, blue, black,
// alpha, offset) over the same 512 × 512 pixels, one thread.
void BM_FilterColorMatrixMagick(benchmark::State& state) {
    Images images;
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    const float* values = state.range(0) ? kStrong : kSepia;
    double k[36] = {};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            double v = r == c ? 1 : 0;
            const int row = r < 3 ? r : r == 4 ? 3 : -1;
            const int col = c < 3 ? c : c == 4 ? 3 : c == 5 ? 4 : -1;
            if (row >= 0) v = col < 0 ? 0 : col == 4 ? values[row * 5 + 4] / 255.0 : values[row * 5 + col];
            k[r * 6 + c] = v;
        }
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    {
        SurfaceLock lock(*images.source);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(pixels.data() + size_t(y) * kSide,
                        images.source->pixels() + y * images.source->rowBytes(), kSide * 4);
    }
    ExceptionInfo* error = AcquireExceptionInfo();
    Image* image = ConstituteImage(kSide, kSide, "BGRA", CharPixel, pixels.data(), error);
    KernelInfo* kernel =
        AcquireKernelInfo("6x6:0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    if (!image || !kernel) {
        state.SkipWithError("ImageMagick refused the image or kernel");
    } else {
        for (int i = 0; i < 36; ++i) kernel->values[i] = k[i];
        for (auto _ : state) {
            Image* out = ColorMatrixImage(image, kernel, error);
            benchmark::DoNotOptimize(out);
            if (out) DestroyImage(out);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    }
    if (kernel) DestroyKernelInfo(kernel);
    if (image) DestroyImage(image);
    DestroyExceptionInfo(error);
}
BENCHMARK(BM_FilterColorMatrixMagick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
#endif

BENCHMARK_MAIN();
