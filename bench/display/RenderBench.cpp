// The sliding-tile game's frame at 1024 × 768 through the display list's
// render entry on one core: a backdrop, a board sprite masked by its frame,
// 16 tiles with bevels, three gradient buttons and the move counter's
// digits, all shape nodes. Measured: the whole frame repainted, an
// unchanged frame (the calculation pass stops at the root), and one tile
// moved (only its old and new rectangles are painted). cairo paints the
// same frame in the same run, in process, and Skia through Node.js.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/display/BenchDisplayHost.h"
#include "bench/render/BenchRenderHost.h"
#include "bench/render/SkiaPeer.h"
#include "gc/GCRoot.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kBoardX = 192, kBoardY = 64, kTileStep = 160, kTileSide = 156;

struct Scene {
    explicit Scene(int32_t samples) : gc(benchsupport::benchCollector(4096)), display(gc) {
        list = DisplayList::create(gc, &display);
        slot = list;
        listRoot.emplace(gc, &slot, uint32_t(sizeof(slot)));
        list->setRenderHost(&renderHost);
        list->raster->aaFactor = samples;
        list->rootState.matrix = MATRIX::floating(float(samples) / 20, 0, 0, float(samples) / 20);
        list->backgroundColor = 0x203040;
        context.surface = &surface;
        list->setDisplayContext(&context);
        build();
        list->render();
    }
    ~Scene() {
        list->setDisplayContext(nullptr);
        listRoot.reset();
    }

    CharacterRecord* character(Shapes& s, const SRECT& pixels) {
        CharacterRecord& c = records.emplace_back();
        c.kind = kShapeChar;
        c.data = s.bytes.data();
        c.dataLength = int32_t(s.bytes.size());
        c.definitionCode = 32;
        c.shapeBounds = SRECT{pixels.xmin * 20, pixels.xmax * 20, pixels.ymin * 20, pixels.ymax * 20};
        c.edgeBounds = c.shapeBounds;
        return &c;
    }
    // Up to three solid fills, each over its rectangles.
    CharacterRecord* solids(const std::vector<std::pair<uint32_t, std::vector<SRECT>>>& parts) {
        Shapes& s = shapes.emplace_back();
        s.u8(uint8_t(parts.size()));
        for (const auto& part : parts) {
            s.u8(0);
            s.rgba(part.first);
        }
        s.u8(0);
        s.bits(2, 4);
        s.bits(0, 4);
        SRECT box;
        for (size_t i = 0; i < parts.size(); ++i)
            for (const SRECT& r : parts[i].second) {
                s.rectangle(r.xmin, r.ymin, r.xmax, r.ymax, int32_t(i + 1));
                SRECT::unionOf(box, box, r);
            }
        s.end();
        return character(s, box);
    }
    CharacterRecord* gradient(const SRECT& r, uint32_t from, uint32_t to) {
        Shapes& s = shapes.emplace_back();
        s.u8(1);
        s.u8(0x10);
        const int32_t width = (r.xmax - r.xmin) * 20;
        const int32_t scale = int32_t(int64_t(width) * 65536 / 32768);
        s.bits(1, 1);
        s.bits(24, 5);
        s.sbits(scale, 24);
        s.sbits(scale, 24);
        s.bits(0, 1);
        s.bits(20, 5);
        s.sbits((r.xmin + r.xmax) * 10, 20);
        s.sbits((r.ymin + r.ymax) * 10, 20);
        s.u8(2);
        s.u8(0);
        s.rgba(from);
        s.u8(255);
        s.rgba(to);
        s.u8(0);
        s.bits(1, 4);
        s.bits(0, 4);
        s.rectangle(r.xmin, r.ymin, r.xmax, r.ymax, 1);
        s.end();
        return character(s, r);
    }
    SObject* place(CharacterRecord* c, int32_t depth, SObject* parent, int32_t x = 0, int32_t y = 0) {
        SObject* n = SObject::construct(gc, &display);
        n->depth = depth;
        (parent ? parent : list->root())->insertChild(n);
        n->attachToList();
        if (c) n->setCharacter(c);
        n->matrix = MATRIX::floating(1, 0, 0, 1, x * 20, y * 20);
        n->flags |= kNodeVisible;
        n->invalidate(kNodeChanged);
        return n;
    }
    void build() {
        place(solids({{0xFF203040, {SRECT{0, kWidth, 0, kHeight}}},
                      {0xFF283848, {SRECT{0, kWidth, 0, 40}, SRECT{0, kWidth, 728, kHeight}}}}),
              1, nullptr);
        SObject* board = place(nullptr, 2, nullptr);
        SObject* frame =
            place(solids({{0xFF000000,
                           {SRECT{kBoardX, kBoardX + 4 * kTileStep, kBoardY, kBoardY + 4 * kTileStep}}}}),
                  3, nullptr);
        board->setMask(frame);
        CharacterRecord* tileShape =
            solids({{0xFFC08040, {SRECT{0, kTileSide, 0, kTileSide}}},
                    {0xFFE0A060, {SRECT{0, kTileSide, 0, 6}, SRECT{0, 6, 6, kTileSide}}},
                    {0xFF804020,
                     {SRECT{6, kTileSide, kTileSide - 6, kTileSide},
                      SRECT{kTileSide - 6, kTileSide, 6, kTileSide - 6}}}});
        for (int32_t i = 0; i < 15; ++i)
            tiles.push_back(
                place(tileShape, i + 1, board, kBoardX + (i % 4) * kTileStep, kBoardY + (i / 4) * kTileStep));
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t y = 96 + i * 72;
            place(gradient(SRECT{16, 168, y, y + 52}, 0xFF2060A0u + uint32_t(i) * 0x302010u, 0xFF102040),
                  10 + i, nullptr);
        }
        std::vector<SRECT> segments;
        for (int32_t d = 0; d < 4; ++d) {
            const int32_t x = 860 + d * 36, y = 80;
            segments.push_back(SRECT{x + 4, x + 24, y, y + 4});
            segments.push_back(SRECT{x + 24, x + 28, y + 4, y + 24});
            segments.push_back(SRECT{x + 4, x + 24, y + 48, y + 52});
        }
        place(solids({{0xFFF0E060, segments}}), 20, nullptr);
    }

    HXgc::GC* gc;
    BenchRenderHost renderHost{false};
    BenchDisplayHost display;
    CpuBitmapSurface surface{&renderHost, kWidth, kHeight, 2};
    BenchContext context;
    DisplayList* list = nullptr;
    void* slot = nullptr;
    std::optional<HXgc::GCRoot> listRoot;
    std::deque<Shapes> shapes;
    std::deque<CharacterRecord> records;
    std::vector<SObject*> tiles;
};

// One scene per sample factor (1 or 4), made on first use.
Scene& scene(int64_t samples) {
    static Scene* scenes[2] = {};
    Scene*& s = scenes[samples == 4 ? 1 : 0];
    if (!s) s = new Scene(int32_t(samples));
    return *s;
}

void BM_DisplayList_FullFrame(benchmark::State& state) {
    Scene& s = scene(state.range(0));
    for (auto _ : state) {
        s.list->invalidateStage();
        s.list->render();
    }
    state.counters["pixels"] = double(kWidth) * kHeight;
    // The frame is what it should be: a tile inside the masked board and a
    // button's gradient.
    auto at = [&s](int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(s.surface.storageRow(y))[x];
    };
    state.counters["tile_drawn"] = at(kBoardX + 78, kBoardY + 78) == 0xFFC08040 ? 1 : 0;
    state.counters["hole_empty"] =
        at(kBoardX + 3 * kTileStep + 78, kBoardY + 3 * kTileStep + 78) == 0xFF203040 ? 1 : 0;
}
BENCHMARK(BM_DisplayList_FullFrame)->ArgName("samples")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DisplayList_UnchangedFrame(benchmark::State& state) {
    Scene& s = scene(1);
    int64_t painted = 0;
    for (auto _ : state) {
        s.list->setNeedsCalc();
        s.list->render();
        painted += s.list->screenRegions.count;
        s.list->clearScreenRegions();
    }
    state.counters["regions"] = double(painted) / double(state.iterations());
}
BENCHMARK(BM_DisplayList_UnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_DisplayList_MoveOneTile(benchmark::State& state) {
    Scene& s = scene(1);
    SObject* tile = s.tiles.back();
    const MATRIX home = tile->matrix;
    int32_t step = 0;
    double area = 0;
    for (auto _ : state) {
        step = (step + 1) % 8;
        tile->matrix = home;
        tile->matrix.tx += step * 20 * 20;
        tile->invalidate(kNodeChanged);
        s.list->calcDirty();
        for (int32_t i = 0; i < s.list->stageRecord->dirty.count; ++i)
            area += rectArea(s.list->stageRecord->dirty.rects[i]);
        s.list->render();
        s.list->clearScreenRegions();
    }
    state.counters["painted_share"] = area / double(state.iterations()) / (double(kWidth) * kHeight);
}
BENCHMARK(BM_DisplayList_MoveOneTile)->Unit(benchmark::kMicrosecond);

// cairo paints the same frame: backdrop, masked tiles, gradients, digits.
void BM_Cairo_FullFrame(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    auto rect = [cr](double x0, double y0, double x1, double y1, uint32_t argb) {
        cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                              (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_fill(cr);
    };
    for (auto _ : state) {
        rect(0, 0, kWidth, kHeight, 0xFF203040);
        rect(0, 0, kWidth, kHeight, 0xFF203040);
        rect(0, 0, kWidth, 40, 0xFF283848);
        rect(0, 728, kWidth, kHeight, 0xFF283848);
        cairo_save(cr);
        cairo_rectangle(cr, kBoardX, kBoardY, 4 * kTileStep, 4 * kTileStep);
        cairo_clip(cr);
        for (int32_t i = 0; i < 15; ++i) {
            const double x = kBoardX + (i % 4) * kTileStep, y = kBoardY + (i / 4) * kTileStep;
            rect(x, y, x + kTileSide, y + kTileSide, 0xFFC08040);
            rect(x, y, x + kTileSide, y + 6, 0xFFE0A060);
            rect(x, y + 6, x + 6, y + kTileSide, 0xFFE0A060);
            rect(x + 6, y + kTileSide - 6, x + kTileSide, y + kTileSide, 0xFF804020);
            rect(x + kTileSide - 6, y + 6, x + kTileSide, y + kTileSide - 6, 0xFF804020);
        }
        cairo_restore(cr);
        for (int32_t i = 0; i < 3; ++i) {
            const double y = 96 + i * 72;
            cairo_pattern_t* g = cairo_pattern_create_linear(16, 0, 168, 0);
            const uint32_t from = 0xFF2060A0u + uint32_t(i) * 0x302010u;
            cairo_pattern_add_color_stop_rgb(g, 0, ((from >> 16) & 0xFF) / 255.0,
                                             ((from >> 8) & 0xFF) / 255.0, (from & 0xFF) / 255.0);
            cairo_pattern_add_color_stop_rgb(g, 1, 0x10 / 255.0, 0x20 / 255.0, 0x40 / 255.0);
            cairo_set_source(cr, g);
            cairo_rectangle(cr, 16, y, 152, 52);
            cairo_fill(cr);
            cairo_pattern_destroy(g);
        }
        for (int32_t d = 0; d < 4; ++d) {
            const double x = 860 + d * 36, y = 80;
            rect(x + 4, y, x + 24, y + 4, 0xFFF0E060);
            rect(x + 24, y + 4, x + 28, y + 24, 0xFFF0E060);
            rect(x + 4, y + 48, x + 24, y + 52, 0xFFF0E060);
        }
        cairo_surface_flush(target);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_Cairo_FullFrame)->Unit(benchmark::kMillisecond);

// Skia (its canvas under Node.js, the shared peer of the renderer
// benchmarks) paints the same frame; each iteration is one of its frames.
void BM_Skia_FullFrame(benchmark::State& state) {
    bench_peers::reportSkiaPeer(state, "frame", "{}");
}
BENCHMARK(BM_Skia_FullFrame)
    ->Iterations(bench_peers::kSkiaRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
