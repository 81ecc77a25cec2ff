// Bitmap data copies and colour transforms on 1024 × 1024 pixels, each
// beside the pixman composite that does the same work: SRC for exact and
// opaque copies, OVER for merged copies, OVER through an a8r8g8b8 mask for
// copies with an alpha bitmap, and a multiply by a solid for the alpha-only
// colour transform.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <random>

#include "bench/render/BenchRenderHost.h"
#include "player/foundation/CTGlobals.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;

namespace {

constexpr int kSide = 1024;

using BenchHost = BenchRenderHost;

BenchHost& host() {
    static BenchHost h(false, true);
    if (!h.rasterTablesReady()) initRasterTables(h);
    return h;
}

std::unique_ptr<BitmapDataCore> filled(bool transparent, uint32_t seed) {
    auto b = std::make_unique<BitmapDataCore>(&host(), kSide, kSide, transparent, 0, false);
    std::mt19937 rng(seed);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint32_t pick = rng() % 4, a = transparent ? (pick == 0   ? 0
                                                                : pick == 1 ? 255
                                                                            : rng() % 256)
                                                             : 255;
            b->topRow()[int64_t(y) * b->rowStep() + x] = premultiplyWithAlpha(rng() | 0xFF000000u, a);
        }
    return b;
}

pixman_image_t* imageOf(BitmapDataCore& b, bool transparent) {
    return pixman_image_create_bits(transparent ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kSide, kSide, b.topRow(),
                                    b.rowStep() * 4);
}

// state.range(0): 1 opaque source, 2 transparent; range(1): merge; range(2): alpha bitmap.
void copyPixelsOurs(benchmark::State& state) {
    const bool transparent = state.range(0) == 2, merge = state.range(1), masked = state.range(2);
    auto src = filled(transparent, 1), dst = filled(true, 2), alpha = filled(true, 3);
    const SPOINT origin{0, 0};
    for (auto _ : state)
        copyPixelsCore(CopySource(src->surface()), *dst->surface(), SRECT{0, kSide, 0, kSide}, origin,
                       masked ? alpha->surface() : nullptr, masked ? &origin : nullptr, !merge, nullptr);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void copyPixelsPixman(benchmark::State& state) {
    const bool transparent = state.range(0) == 2, merge = state.range(1), masked = state.range(2);
    auto src = filled(transparent, 1), dst = filled(true, 2), alpha = filled(true, 3);
    pixman_image_t* s = imageOf(*src, transparent);
    pixman_image_t* d = imageOf(*dst, true);
    pixman_image_t* m = imageOf(*alpha, true);
    pixman_image_set_component_alpha(m, false);
    const pixman_op_t op = masked || (merge && transparent) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    for (auto _ : state)
        pixman_image_composite32(op, s, masked ? m : nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixman_image_unref(m);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void colorTransformOurs(benchmark::State& state) {
    auto b = filled(true, 4);
    ColorTransform ct;
    ct.aMul = 200;
    ct.updateFlags();
    for (auto _ : state) colorTransformRect(*b->surface(), SRECT{0, kSide, 0, kSide}, ct);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void colorTransformPixman(benchmark::State& state) {
    auto b = filled(true, 4);
    pixman_image_t* d = imageOf(*b, true);
    const pixman_color_t grey{0, 0, 0, 200 * 257};
    pixman_image_t* solid = pixman_image_create_solid_fill(&grey);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_IN, solid, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_unref(solid);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void copyArgs(benchmark::internal::Benchmark* b) {
    for (int source : {1, 2})
        for (int merge : {0, 1})
            for (int masked : {0, 1}) b->Args({source, merge, masked});
}

} // namespace

BENCHMARK(copyPixelsOurs)->Apply(copyArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(copyPixelsPixman)->Apply(copyArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(colorTransformOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(colorTransformPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
