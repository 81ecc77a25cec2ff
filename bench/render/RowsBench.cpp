// Source-over composition, the 32-bit store and the dithered 16-bit store
// and conversion of the software renderer, each beside the pixman composite
// that does the same work on the same rows: OVER of premultiplied rows, SRC
// into 32-bit rows, and SRC into x1r5g5b5 rows with an ordered dither.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowConvert1555.h"
#include "player/render/soft/raster/RowKernels.h"

using namespace player;

namespace {

constexpr int kWidth = 256;
constexpr int kRows = 64;
constexpr int64_t kPixels = int64_t(kWidth) * kRows;

uint32_t randomPremultiplied(std::mt19937& rng) {
    const uint32_t pick = rng() % 4;
    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
    auto lane = [&] { return a ? rng() % (a + 1) : 0; };
    return a << 24 | lane() << 16 | lane() << 8 | lane();
}

struct Rows {
    std::vector<uint32_t> src, dst;
    std::vector<WidePixel> wideSrc, wideDst;
    std::vector<uint16_t> dst16;
    Rows() : src(kPixels), dst(kPixels), wideSrc(kPixels), wideDst(kPixels), dst16(kPixels) {
        std::mt19937 rng(101);
        for (int64_t i = 0; i < kPixels; ++i) {
            src[size_t(i)] = randomPremultiplied(rng);
            dst[size_t(i)] = randomPremultiplied(rng) | 0xFF000000u;
            wideSrc[size_t(i)] = WidePixel::fromArgb(src[size_t(i)]);
            wideDst[size_t(i)] = WidePixel::fromArgb(dst[size_t(i)]);
        }
    }
};

Rows& rows() {
    static Rows r;
    return r;
}

pixman_image_t* image32(std::vector<uint32_t>& pixels, pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    return pixman_image_create_bits(format, kWidth, kRows, pixels.data(), kWidth * 4);
}

void pixmanComposite(benchmark::State& state, pixman_op_t op, pixman_image_t* src, pixman_image_t* dst) {
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kRows);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// ---- Source over

void BM_SourceOver_Wide(benchmark::State& state) {
    setRasterVectorFlag(true);
    Rows& r = rows();
    std::vector<WidePixel> dst = r.wideDst;
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            blendSourceOver(r.wideSrc.data() + y * kWidth, dst.data() + y * kWidth, kWidth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SourceOver_Wide);

void BM_SourceOver_Row32(benchmark::State& state) {
    setRasterVectorFlag(true);
    Rows& r = rows();
    std::vector<uint32_t> dst = r.dst;
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            copyRowTable[2][2]({dst.data() + y * kWidth, r.src.data() + y * kWidth, kWidth});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SourceOver_Row32);

void BM_SourceOver_Pixman(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint32_t> src = r.src, dst = r.dst;
    pixmanComposite(state, PIXMAN_OP_OVER, image32(src), image32(dst));
}
BENCHMARK(BM_SourceOver_Pixman);

// ---- 32-bit store

void BM_Store32_Wide(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint32_t> dst(kPixels);
    RowTarget target;
    target.format = 2;
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) {
            target.row = reinterpret_cast<uint8_t*>(dst.data() + y * kWidth);
            storeRow32(target, 0, kWidth, r.wideSrc.data() + y * kWidth, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Store32_Wide);

void BM_Store32_Pixman(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint32_t> src = r.src, dst(kPixels);
    pixmanComposite(state, PIXMAN_OP_SRC, image32(src), image32(dst));
}
BENCHMARK(BM_Store32_Pixman);

// ---- Dithered 16-bit store and conversion

void BM_Store16Dither_Wide(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint16_t> dst(kPixels);
    RowTarget target;
    target.format = 0;
    target.dither = true;
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) {
            target.row = reinterpret_cast<uint8_t*>(dst.data() + y * kWidth);
            target.y = y;
            storeRow16(target, 0, kWidth, r.wideSrc.data() + y * kWidth, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Store16Dither_Wide);

void BM_Convert1555_Row32(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint16_t> dst(kPixels);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y)
            convertRowTo1555({dst.data() + y * kWidth, r.src.data() + y * kWidth, kWidth, y, 0});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Convert1555_Row32);

void BM_Store16Dither_Pixman(benchmark::State& state) {
    Rows& r = rows();
    std::vector<uint32_t> src = r.src;
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_x1r5g5b5, kWidth, kRows, reinterpret_cast<uint32_t*>(rows().dst16.data()), kWidth * 2);
    pixman_image_set_dither(dst, PIXMAN_DITHER_ORDERED_BAYER_8);
    pixmanComposite(state, PIXMAN_OP_SRC, image32(src), dst);
}
BENCHMARK(BM_Store16Dither_Pixman);

} // namespace

BENCHMARK_MAIN();
