// Video colour conversion: a 1280 x 720 4:2:0 frame to 32-bit ARGB by the
// colour converter beside libswscale on the same frame, one core each (the
// converter should stay within 1.5x of libswscale and under 2 ms), and the
// video codec's banded conversion of a 1920 x 1080 frame on four threads of
// the background pool beside the same on one.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

#include "bench/BenchHeap.h"
#include "gc/GCSpinLock.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/media/ColorConverter.h"
#include "player/media/VideoCodec.h"
#include "player/media/VideoDecoderHandle.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace player;

struct Frame {
    Frame(int w, int h) : w(w), h(h) {
        std::mt19937 rng(7);
        y.resize(size_t(w) * h);
        u.resize(size_t(w / 2) * (h / 2));
        v.resize(u.size());
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = uint8_t(16 + rng() % 220);
        out.resize(size_t(w) * h);
    }
    int w, h;
    std::vector<uint8_t> y, u, v;
    std::vector<uint32_t> out;
};

void BM_ColorConverter720p(benchmark::State& state) {
    Frame f(1280, 720);
    ColorConverter* c = createColorConverter(0, 0);
    RgbImage image{3, f.w, f.h, 0, f.w * 4, reinterpret_cast<uint8_t*>(f.out.data())};
    for (auto _ : state) {
        convertYuv420ToRgb32(c, f.w, f.h, f.w, f.w / 2, f.y.data(), f.u.data(), f.v.data(), &image);
        benchmark::DoNotOptimize(f.out.data());
    }
    destroyColorConverter(c);
}
BENCHMARK(BM_ColorConverter720p)->Unit(benchmark::kMicrosecond);

void BM_Libswscale720p(benchmark::State& state) {
    Frame f(1280, 720);
    SwsContext* sws = sws_getContext(f.w, f.h, AV_PIX_FMT_YUV420P, f.w, f.h, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const int* table = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, table, 0, table, 1, 0, 1 << 16, 1 << 16);
    const uint8_t* src[4] = {f.y.data(), f.u.data(), f.v.data(), nullptr};
    const int srcStride[4] = {f.w, f.w / 2, f.w / 2, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(f.out.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {f.w * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, f.h, dst, dstStride);
        benchmark::DoNotOptimize(f.out.data());
    }
    sws_freeContext(sws);
}
BENCHMARK(BM_Libswscale720p)->Unit(benchmark::kMicrosecond);

struct BenchHost : VideoCodecHost {
    void videoStarted(int32_t) override {}
    bool allowsParallelConversion() const override { return pool != nullptr; }
    BackgroundThreadManager* backgroundThreads() const override { return pool; }
    int32_t stageWidth() const override { return 1920; }
    int32_t stageHeight() const override { return 1080; }
    BackgroundThreadManager* pool = nullptr;
};

struct FrameCodec : VideoCodec {
    explicit FrameCodec(VideoCodecHost* host) : VideoCodec(host, 0) {}
    const VideoDecoderHandle* currentPicture() const override { return picture; }
    const VideoDecoderHandle* picture = nullptr;
};

// threads: the pool's size (its last thread is never lent), 1 for none.
void BM_BandedConversion1080p(benchmark::State& state) {
    // The pool's threads run in heap frames.
    benchsupport::benchHeap(256);
    Frame f(1920, 1080);
    HXgc::GCSpinLock lock;
    const int threads = int(state.range(0));
    BackgroundThreadManager pool(lock, threads + 1);
    for (int i = 0; i < pool.count(); ++i)
        while (!pool.thread(i)->isRunning()) std::this_thread::yield();
    BenchHost host;
    if (threads > 1) host.pool = &pool;
    const uint8_t* planes[4] = {f.y.data(), f.u.data(), f.v.data(), nullptr};
    VideoDecoderHandle handle;
    handle.planes = planes;
    handle.width = f.w;
    handle.height = f.h;
    handle.yStride = f.w;
    handle.chromaStride = f.w / 2;
    handle.converter = createColorConverter(0, 0);
    FrameCodec codec(&host);
    codec.picture = &handle;
    SBitmapCore bitmap;
    bitmap.allocateBits(kBitmapArgb32, f.w, f.h, nullptr, false, true);
    for (auto _ : state) benchmark::DoNotOptimize(codec.convertYuvToBitmap(&bitmap));
    destroyColorConverter(handle.converter);
}
BENCHMARK(BM_BandedConversion1080p)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
