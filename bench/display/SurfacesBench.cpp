// A cached 512 × 512 sprite on a 1024 × 768 stage, moved by whole pixels
// each frame: its surface is kept and only composited at the new place
// (the old and new rectangles are painted). cairo paints the same surface
// at the same offsets over the same background in the same run.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/display/BenchDisplayHost.h"
#include "bench/render/BenchRenderHost.h"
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

constexpr int32_t kWidth = 1024, kHeight = 768, kSide = 512;

struct Scene {
    Scene() : gc(benchsupport::benchCollector(4096)), display(gc, 13) {
        list = DisplayList::create(gc, &display);
        slot = list;
        listRoot.emplace(gc, &slot, uint32_t(sizeof(slot)));
        list->setRenderHost(&renderHost);
        list->raster->aaFactor = 1;
        list->rootState.matrix = MATRIX::floating(1.0f / 20, 0, 0, 1.0f / 20);
        list->backgroundColor = 0x203040;
        context.surface = &surface;
        list->setDisplayContext(&context);
        sprite = place(nullptr, 1, nullptr);
        sprite->kind = kSpriteChar;
        DisplayList::ensureSurfaceRecord(sprite)->features = RenderStateRecord::kCacheAsBitmap;
        // A card of a frame and 16 cells: what a cached board would hold.
        Shapes& s = shapes.emplace_back();
        s.u8(2);
        s.u8(0);
        s.rgba(0xFFC08040);
        s.u8(0);
        s.rgba(0xFF804020);
        s.u8(0);
        s.bits(2, 4);
        s.bits(0, 4);
        s.rectangle(0, 0, kSide - 1, kSide - 1, 1);
        for (int32_t i = 0; i < 16; ++i) {
            const int32_t x = 8 + (i % 4) * 126, y = 8 + (i / 4) * 126;
            s.rectangle(x, y, x + 118, y + 118, 2);
        }
        s.end();
        CharacterRecord& c = records.emplace_back();
        c.kind = kShapeChar;
        c.data = s.bytes.data();
        c.dataLength = int32_t(s.bytes.size());
        c.definitionCode = 32;
        c.shapeBounds = SRECT{0, (kSide - 1) * 20, 0, (kSide - 1) * 20};
        c.edgeBounds = c.shapeBounds;
        place(&c, 1, sprite);
        list->render();
    }
    ~Scene() {
        list->setDisplayContext(nullptr);
        listRoot.reset();
    }
    SObject* place(CharacterRecord* c, int32_t depth, SObject* parent) {
        SObject* n = SObject::construct(gc, &display);
        n->depth = depth;
        (parent ? parent : list->root())->insertChild(n);
        n->attachToList();
        if (c) n->setCharacter(c);
        n->matrix = MATRIX::floating(1, 0, 0, 1, 0, 0);
        n->flags |= kNodeVisible;
        n->invalidate(kNodeChanged);
        return n;
    }

    HXgc::GC* gc;
    BenchRenderHost renderHost{false, true};
    BenchDisplayHost display;
    CpuBitmapSurface surface{&renderHost, kWidth, kHeight, 2};
    BenchContext context;
    DisplayList* list = nullptr;
    SObject* sprite = nullptr;
    void* slot = nullptr;
    std::optional<HXgc::GCRoot> listRoot;
    std::deque<Shapes> shapes;
    std::deque<CharacterRecord> records;
};

// The offset of frame i: 8 steps of 7 pixels right and down, and back.
int32_t offsetOf(int64_t i) {
    const int32_t k = int32_t(i % 16);
    return (k < 8 ? k : 16 - k) * 7;
}

void BM_CachedSprite_WholePixelMove(benchmark::State& state) {
    static Scene* s = new Scene();
    const RenderStateRecord* record = s->sprite->auxRead()->surfaceState;
    const int32_t serial = record->surface ? record->surface->serial() : -1;
    int64_t i = 0;
    for (auto _ : state) {
        const int32_t d = offsetOf(++i);
        s->sprite->matrix.tx = float(d * 20);
        s->sprite->matrix.ty = float(d * 20);
        s->sprite->invalidate(kNodeChanged);
        s->list->render();
        s->list->clearScreenRegions();
    }
    // The surface was only composited: never made again.
    state.counters["surface_kept"] = record->surface && record->surface->serial() == serial ? 1 : 0;
}
BENCHMARK(BM_CachedSprite_WholePixelMove)->Unit(benchmark::kMicrosecond);

// cairo: the same surface painted at the same offsets over the background
// of the old and new rectangles.
void BM_Cairo_CachedSpriteMove(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* card = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* c = cairo_create(card);
    cairo_set_source_rgb(c, 0xC0 / 255.0, 0x80 / 255.0, 0x40 / 255.0);
    cairo_rectangle(c, 0, 0, kSide - 1, kSide - 1);
    cairo_fill(c);
    cairo_set_source_rgb(c, 0x80 / 255.0, 0x40 / 255.0, 0x20 / 255.0);
    for (int32_t i = 0; i < 16; ++i) cairo_rectangle(c, 8 + (i % 4) * 126, 8 + (i / 4) * 126, 118, 118);
    cairo_fill(c);
    cairo_destroy(c);
    cairo_t* cr = cairo_create(target);
    int64_t i = 0;
    int32_t previous = 0;
    for (auto _ : state) {
        const int32_t d = offsetOf(++i);
        const int32_t lo = std::min(previous, d), hi = std::max(previous, d);
        cairo_reset_clip(cr);
        cairo_rectangle(cr, lo, lo, kSide + hi - lo, kSide + hi - lo);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, card, d, d);
        cairo_paint(cr);
        cairo_surface_flush(target);
        previous = d;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(card);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_Cairo_CachedSpriteMove)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
