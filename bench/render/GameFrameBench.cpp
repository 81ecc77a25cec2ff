// The sliding-tile game's frame at 1024 × 768 as the software renderer
// paints it: a repeating unsmoothed pattern over the stage, a 4 × 4 board
// of tiles, each a rectangle filled with its part of the picture (one of
// them half-way through a slide, at a fractional offset), three buttons
// with gradients and the move counter's digits as solid segments. Painted
// at the game's low quality (no anti-aliasing, unsmoothed bitmaps) on one
// core, at anti-alias factor 4, and in bands on the background pool; cairo
// paints the same frame in the same run with nearest-neighbour patterns.
// The tiles are clipped by the board: a mask shape is their clipper, as a
// masked board sprite gives them.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <tuple>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/GameFrameScene.h"
#include "bench/render/GameFrameSoftware.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;
using namespace player::gameframe;

namespace {

void paintFrameWithCairo(cairo_t* cr, const std::vector<Piece>& frame, cairo_surface_t* pattern,
                         cairo_surface_t* picture) {
    bool clipped = false; // by the board, for the tiles
    for (const Piece& p : frame) {
        if (p.kind == Piece::kBoardMask) {
            cairo_save(cr);
            cairo_rectangle(cr, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
            cairo_clip(cr);
            clipped = true;
            continue;
        }
        if (clipped && p.kind != Piece::kTile) {
            cairo_restore(cr);
            clipped = false;
        }
        cairo_new_path(cr);
        cairo_rectangle(cr, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
        cairo_pattern_t* source = nullptr;
        switch (p.kind) {
        case Piece::kBoardMask:
            break;
        case Piece::kPattern:
            source = cairo_pattern_create_for_surface(pattern);
            cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
            break;
        case Piece::kTile: {
            source = cairo_pattern_create_for_surface(picture);
            cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, p.sourceX - p.x0, p.sourceY - p.y0);
            cairo_pattern_set_matrix(source, &m);
            break;
        }
        case Piece::kButton: {
            source = cairo_pattern_create_linear(p.x0, 0, p.x1, 0);
            const double r = ((p.colour >> 16) & 0xFF) / 255.0, g = ((p.colour >> 8) & 0xFF) / 255.0,
                         b = (p.colour & 0xFF) / 255.0;
            cairo_pattern_add_color_stop_rgb(source, 0, r, g, b);
            cairo_pattern_add_color_stop_rgb(source, 1, 1 - r, 1 - g, 1 - b);
            break;
        }
        case Piece::kDigit:
            cairo_set_source_rgb(cr, ((p.colour >> 16) & 0xFF) / 255.0, ((p.colour >> 8) & 0xFF) / 255.0,
                                 (p.colour & 0xFF) / 255.0);
            break;
        }
        if (source) cairo_set_source(cr, source);
        cairo_fill(cr);
        if (source) cairo_pattern_destroy(source);
    }
    if (clipped) cairo_restore(cr);
}

void BM_GameFrameLowQuality(benchmark::State& state) {
    const std::vector<Piece> frame = makeFrame();
    OursFrame ours(frame, 1);
    ours.paint(0);
    for (auto _ : state) ours.paint(0);
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameLowQuality)->Unit(benchmark::kMillisecond);

void BM_GameFrameFactor4(benchmark::State& state) {
    const std::vector<Piece> frame = makeFrame();
    OursFrame ours(frame, 4);
    ours.paint(0);
    for (auto _ : state) ours.paint(0);
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameFactor4)->Unit(benchmark::kMillisecond);

void BM_GameFrameBanded(benchmark::State& state) {
    ensureBenchHeap();
    const std::vector<Piece> frame = makeFrame();
    OursFrame ours(frame, int32_t(state.range(0)));
    HXgc::GCSpinLock lock;
    BackgroundThreadManager pool(lock, 16);
    ours.host.globals()->backgroundThreads = &pool;
    const int32_t bands = int32_t(state.range(1));
    ours.paint(bands);
    for (auto _ : state) ours.paint(bands);
    ours.host.globals()->backgroundThreads = nullptr;
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameBanded)
    ->ArgNames({"factor", "bands"})
    ->ArgsProduct({{1, 4}, {1, 2, 3, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GameFrameCairo(benchmark::State& state) {
    const std::vector<Piece> frame = makeFrame();
    const bool antialias = state.range(0) != 0;
    cairo_surface_t* pattern = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPatternSide, kPatternSide);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureSide, kPictureSide);
    for (auto [surface, side, colour] : {std::tuple{pattern, kPatternSide, &patternColour},
                                         std::tuple{picture, kPictureSide, &pictureColour}}) {
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = colour(x, y);
        cairo_surface_mark_dirty(surface);
    }
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        paintFrameWithCairo(cr, frame, pattern, picture);
        cairo_surface_flush(target);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(pattern);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameCairo)->ArgName("antialias")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
