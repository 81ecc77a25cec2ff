// The picture the filter benchmarks filter, software and GL alike: translucent
// blobs on transparent pixels, premultiplied, 512 × 512; and the software
// filters run over it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

constexpr int kFilterImageSide = 512;

inline std::vector<uint32_t> makeFilterImage() {
    constexpr int kSide = kFilterImageSide;
    std::mt19937 rng(11);
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0);
    for (int i = 0; i < 60; ++i) {
        const int cx = int(rng() % kSide), cy = int(rng() % kSide), r = 10 + int(rng() % 50);
        const uint32_t colour = 0xFF000000u | (rng() & 0xFFFFFF), alpha = 80 + rng() % 176;
        for (int y = std::max(0, cy - r); y < std::min(kSide, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(kSide, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    pixels[size_t(y) * kSide + size_t(x)] = scalePixelByAlpha(colour, alpha);
    }
    return pixels;
}

// The image in a software surface, and a filter applied to it in a loop.
struct SoftwareFilterImage {
    static constexpr int kSide = kFilterImageSide;
    BenchRenderHost host{false, true};
    std::unique_ptr<CpuBitmapSurface> source;
    SoftwareFilterImage() {
        initUnpremultiplyReciprocals();
        initRasterTables(host);
        source = std::make_unique<CpuBitmapSurface>(&host, kSide, kSide, 2);
        const std::vector<uint32_t> pixels = makeFilterImage();
        SurfaceLock lock(*source, nullptr, 1);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(source->pixels() + y * source->rowBytes(), pixels.data() + size_t(y) * kSide,
                        kSide * 4);
    }
    void run(benchmark::State& state, BitmapFilterCore& filter) {
        const SRECT bounds{0, kSide, 0, kSide};
        SRECT out;
        filter.generateRect(bounds, bounds, out, 1, FilterScale{});
        CpuBitmapSurface destination(&host, out.xmax - out.xmin, out.ymax - out.ymin, 2);
        for (auto _ : state)
            if (!filter.apply(source.get(), bounds, &destination, out, bounds, FilterScale{}))
                state.SkipWithError("filter failed");
        state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    }
};

} // namespace player
