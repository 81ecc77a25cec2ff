// A 1024 × 768 page of about 5,000 mask glyphs (64 distinct images from the
// test glyph source, lines of 85 glyphs) painted by the software renderer as
// one glyph-mask fill over a white page, on one core, with the glyphs added
// and released again each paint as text does; beside it pixman clears the
// same page and composites a solid colour through each glyph's A8 mask.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <memory>
#include <random>
#include <vector>

#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/tests/GlyphTestSource.h"
#include "player/render/soft/tests/TestRenderHost.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kImages = 64, kCellW = 12, kCellH = 12, kLines = 60, kPerLine = 85;

struct Page {
    Page() {
        std::mt19937 rng(9);
        for (uint32_t i = 0; i < kImages; ++i) {
            const int32_t w = 6 + int32_t(rng() % 5), h = 8 + int32_t(rng() % 4);
            std::vector<uint8_t> cover(size_t(w) * h);
            for (uint8_t& c : cover) c = rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : uint8_t(rng());
            source.addMask(i, w, h, [&](int32_t x, int32_t r) { return cover[size_t(r) * w + x]; });
            masks.push_back(cover);
            sizes.push_back({w, h});
        }
        for (int32_t line = 0; line < kLines; ++line)
            for (int32_t n = 0; n < kPerLine; ++n) {
                const uint32_t image = rng() % kImages;
                placed.push_back({image, 4 + n * kCellW, 6 + line * kCellH + int32_t(rng() % 2)});
            }
    }
    struct Size {
        int32_t w, h;
    };
    struct Placed {
        uint32_t image;
        int32_t left, top;
    };
    TestGlyphSource source;
    std::vector<std::vector<uint8_t>> masks;
    std::vector<Size> sizes;
    std::vector<Placed> placed;
};

const uint32_t kColour = 0xFF202830;

void BM_Glyphs_Ours(benchmark::State& state) {
    Page page;
    TestRenderHost host;
    initRasterTables(host);
    CpuBitmapSurface surface(&host, kWidth, kHeight, 2);
    surface.lock(nullptr, 0);
    RasterContext context(host.globals(), &host);
    context.setup(&surface, nullptr, 1);
    RColor fill;
    fill.setType(RColor::kGlyphMask);
    REdge* edges = nullptr;
    EdgeSink sink(&host, nullptr, &edges);
    sink.fill1 = &fill;
    sink.rule = REdge::kRuleEvenOdd;
    const SPOINT corners[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    for (int32_t i = 0; i < 4; ++i) {
        SCURVE c;
        c.setLine(corners[i], corners[(i + 1) % 4]);
        REdge::add(sink, c);
    }
    for (auto _ : state) {
        context.reset();
        context.setBackground(0xFFFFFF, false, nullptr, 0);
        fill.setup(&context);
        auto* run = static_cast<GlyphRun*>(fill.data);
        run->glyphCache = &page.source;
        run->reserve(int32_t(page.placed.size()));
        for (const Page::Placed& p : page.placed) {
            GlyphEntry e;
            e.description.glyph = p.image;
            e.left = p.left;
            e.right = p.left + page.sizes[p.image].w;
            e.top = p.top;
            e.bottom = p.top + page.sizes[p.image].h;
            e.color = kColour;
            run->addGlyph(e, GlyphSettings{});
        }
        context.addShape(edges, &fill, nullptr, nullptr);
        paintBits(context);
        fill.releasePaint();
        benchmark::DoNotOptimize(surface.storageRow(100)[0]);
    }
    context.reset();
    REdge::freeList(edges);
    surface.unlock(0);
    state.counters["glyphs"] = double(page.placed.size());
}
BENCHMARK(BM_Glyphs_Ours)->Unit(benchmark::kMillisecond);

void BM_Glyphs_Pixman(benchmark::State& state) {
    Page page;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    const pixman_color_t colour{uint16_t((kColour >> 16 & 0xFF) * 257), uint16_t((kColour >> 8 & 0xFF) * 257),
                                uint16_t((kColour & 0xFF) * 257), 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<std::vector<uint8_t>> a8(kImages);
    std::vector<pixman_image_t*> masks(kImages);
    for (int32_t i = 0; i < kImages; ++i) {
        const int32_t w = page.sizes[i].w, h = page.sizes[i].h, stride = (w + 3) & ~3;
        a8[i].assign(size_t(stride) * h, 0);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x) a8[i][size_t(r) * stride + x] = page.masks[i][size_t(r) * w + x];
        masks[i] =
            pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(a8[i].data()), stride);
    }
    const pixman_rectangle16_t all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &white, 1, &all);
        for (const Page::Placed& p : page.placed)
            pixman_image_composite32(PIXMAN_OP_OVER, solid, masks[p.image], dst, 0, 0, 0, 0, p.left, p.top,
                                     page.sizes[p.image].w, page.sizes[p.image].h);
        benchmark::DoNotOptimize(pixels[size_t(100) * kWidth]);
    }
    for (pixman_image_t* m : masks) pixman_image_unref(m);
    pixman_image_unref(solid);
    pixman_image_unref(dst);
    state.counters["glyphs"] = double(page.placed.size());
}
BENCHMARK(BM_Glyphs_Pixman)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
