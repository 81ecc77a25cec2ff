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

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kPatternSide = 64, kPictureSide = 640, kTileStep = 160, kTileSide = 156;
constexpr int32_t kBoardX = 192, kBoardY = 64;
constexpr double kSlide = 37.5; // the sliding tile's offset, in pixels

// The frame in pixels: what each shape covers and how it is filled.
struct Piece {
    enum Kind { kPattern, kBoardMask, kTile, kButton, kDigit } kind;
    double x0, y0, x1, y1;
    int32_t sourceX = 0, sourceY = 0; // a tile's part of the picture
    uint32_t colour = 0;
};

std::vector<Piece> makeFrame() {
    std::vector<Piece> frame;
    frame.push_back({Piece::kPattern, 0, 0, kWidth, kHeight});
    frame.push_back({Piece::kBoardMask, kBoardX, kBoardY, kBoardX + 4 * kTileStep, kBoardY + 4 * kTileStep});
    // A shuffled board; tile 6 is the one sliding.
    const int order[16] = {5, 0, 14, 9, 3, 12, 7, 1, 10, 15, 2, 8, 13, 4, 11, 6};
    for (int i = 0; i < 16; ++i) {
        const double x = kBoardX + (i % 4) * kTileStep + (i == 6 ? kSlide : 0),
                     y = kBoardY + (i / 4) * kTileStep;
        Piece tile{Piece::kTile, x, y, x + kTileSide, y + kTileSide};
        tile.sourceX = (order[i] % 4) * kTileStep;
        tile.sourceY = (order[i] / 4) * kTileStep;
        frame.push_back(tile);
    }
    for (int i = 0; i < 3; ++i) {
        Piece button{Piece::kButton, 16, 96.0 + i * 72, 168, 148.0 + i * 72};
        button.colour = 0xFF2060A0u + uint32_t(i) * 0x302010u;
        frame.push_back(button);
    }
    // Four digits of seven segments, each lit or not by a fixed pattern.
    const uint8_t lit[4] = {0x7F, 0x06, 0x5B, 0x4F};
    for (int d = 0; d < 4; ++d) {
        const double x = 860 + d * 36, y = 80;
        const double segments[7][4] = {{4, 0, 24, 4},  {24, 4, 28, 24}, {24, 28, 28, 48}, {4, 48, 24, 52},
                                       {0, 28, 4, 48}, {0, 4, 4, 24},   {4, 24, 24, 28}};
        for (int s = 0; s < 7; ++s) {
            if (!(lit[d] >> s & 1)) continue;
            Piece seg{Piece::kDigit, x + segments[s][0], y + segments[s][1], x + segments[s][2],
                      y + segments[s][3]};
            seg.colour = 0xFFF0E060u;
            frame.push_back(seg);
        }
    }
    return frame;
}

void fillBitmap(SBitmapCore& store, int32_t side, uint32_t (*colour)(int32_t, int32_t)) {
    store.allocateBits(kBitmapArgb32, side, side, nullptr, false, true);
    for (int32_t y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(store.bits() + int64_t(y) * store.rowBytes());
        for (int32_t x = 0; x < side; ++x) row[x] = colour(x, y);
    }
}

uint32_t patternColour(int32_t x, int32_t y) {
    return ((x / 8 + y / 8) & 1) ? 0xFF304050u : 0xFF405060u + uint32_t(x & 7) * 0x10000u;
}
uint32_t pictureColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 255 / kPictureSide) << 16 | uint32_t(y * 255 / kPictureSide) << 8 |
           uint32_t((x ^ y) & 0xFF);
}

struct OursFrame {
    BenchRenderHost host;
    CpuBitmapSurface surface{&host, kWidth, kHeight, 2};
    SBitmapCore pattern, picture;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<REdge*> edges;
    std::vector<Piece::Kind> kinds;
    RColor* mask = nullptr;
    std::unique_ptr<RasterContext> context;

    OursFrame(const std::vector<Piece>& frame, int32_t factor) {
        initRasterTables(host);
        fillBitmap(pattern, kPatternSide, patternColour);
        fillBitmap(picture, kPictureSide, pictureColour);
        context = std::make_unique<RasterContext>(host.globals(), &host);
        context->bitmapFlags = 0; // low quality: unsmoothed
        surface.lock(nullptr, 0);
        context->setup(&surface, nullptr, factor);
        for (const Piece& p : frame) {
            auto fill = std::make_unique<RColor>();
            switch (p.kind) {
            case Piece::kPattern:
                fill->setBitmap(nullptr, &pattern, BitmapFillData::kHardEdges, MATRIX(), MATRIX());
                break;
            case Piece::kBoardMask:
                fill->setType(RColor::kMask);
                mask = fill.get();
                break;
            case Piece::kTile: {
                // Device to picture: the tile's corner lands on its part.
                const MATRIX inverse =
                    MATRIX::fixed(0x10000, 0, 0, 0x10000, int32_t((p.sourceX - p.x0) * 65536),
                                  int32_t((p.sourceY - p.y0) * 65536));
                fill->setBitmap(nullptr, &picture, BitmapFillData::kClamp | BitmapFillData::kHardEdges,
                                MATRIX(), inverse);
                break;
            }
            case Piece::kButton: {
                GradientRecord record;
                record.count = 2;
                record.colors[0] = p.colour;
                record.colors[1] = 0xFF000000u | ~p.colour;
                record.ratios[1] = 255;
                fill->setGradient(nullptr, true, 0, 0, MATRIX(), record);
                fill->gradient()->inverse = MATRIX::fixed(1 << 24, 0, 0, 1 << 24, -4194304, -4194304);
                break;
            }
            case Piece::kDigit:
                fill->setSolid(nullptr, uint8_t(p.colour >> 16), uint8_t(p.colour >> 8), uint8_t(p.colour),
                               uint8_t(p.colour >> 24));
                break;
            }
            REdge* head = nullptr;
            EdgeSink sink(&host, nullptr, &head);
            sink.fill1 = fill.get();
            sink.rule = REdge::kRuleWinding;
            const int32_t x0 = int32_t(p.x0 * factor), y0 = int32_t(p.y0 * factor),
                          x1 = int32_t(p.x1 * factor), y1 = int32_t(p.y1 * factor);
            const SPOINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int k = 0; k < 4; ++k) {
                SCURVE c;
                c.setLine(corners[k], corners[(k + 1) % 4]);
                REdge::add(sink, c);
            }
            edges.push_back(head);
            kinds.push_back(p.kind);
            fills.push_back(std::move(fill));
        }
    }
    ~OursFrame() {
        context.reset();
        fills.clear();
        for (REdge* e : edges) REdge::freeList(e);
        surface.unlock(0);
    }
    void paint(int32_t bands) {
        context->reset();
        context->setBackground(0x000000, false, nullptr, 0);
        for (size_t i = 0; i < fills.size(); ++i) {
            fills[i]->setup(context.get());
            RColor* clipper = kinds[i] == Piece::kBoardMask ? RColor::chainEnd()
                              : kinds[i] == Piece::kTile    ? mask
                                                            : nullptr;
            context->addShape(edges[i], fills[i].get(), clipper, nullptr);
        }
        context->forcedBands = bands;
        paintBits(*context);
    }
};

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
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameLowQuality)->Unit(benchmark::kMillisecond);

void BM_GameFrameFactor4(benchmark::State& state) {
    const std::vector<Piece> frame = makeFrame();
    OursFrame ours(frame, 4);
    ours.paint(0);
    for (auto _ : state) ours.paint(0);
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
    ours.paint(7);
    for (auto _ : state) ours.paint(7);
    ours.host.globals()->backgroundThreads = nullptr;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GameFrameBanded)
    ->ArgName("factor")
    ->Arg(1)
    ->Arg(4)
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
