// One 1024 × 768 scene of filled paths, strokes, gradients, translucent
// fills and blend-mode groups, painted by the software renderer at
// anti-alias factor 4 on one core and in bands on the background pool, and
// by cairo in process with its own anti-aliasing, and by Skia under Node
// (the same scene handed over as JSON). The banded speed-up is the ratio of
// the first two figures. A heap counter reports allocations per paint after
// the first, and the one-core paint the rows its scan converts.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/SkiaPeer.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

using namespace player;

namespace {

std::atomic<int64_t> gAllocations{0};

constexpr int32_t kWidth = 1024, kHeight = 768, kFactor = 4;

struct Shape {
    std::vector<SCURVE> segments;
    uint32_t colour;
    bool gradient;
    bool stroke;
    uint8_t blendKind;
};

std::vector<Shape> makeScene() {
    std::mt19937 rng(2024);
    std::vector<Shape> shapes;
    for (int i = 0; i < 60; ++i) {
        Shape s;
        const int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight),
                      r = 40 + int32_t(rng() % 160);
        std::vector<SPOINT> pts;
        for (int k = 0; k < 6; ++k)
            pts.push_back({cx + int32_t(rng() % (2 * r)) - r, cy + int32_t(rng() % (2 * r)) - r});
        for (size_t k = 0; k < pts.size(); ++k) {
            SCURVE c;
            const SPOINT a = pts[k], b = pts[(k + 1) % pts.size()];
            if (k % 2)
                c.set(a, {cx, cy}, b);
            else
                c.setLine(a, b);
            s.segments.push_back(c);
        }
        const uint32_t alpha = i % 3 == 0 ? 255 : 60 + rng() % 180;
        s.colour = alpha << 24 | (rng() & 0xFFFFFF);
        s.gradient = i % 5 == 1;
        s.stroke = i % 4 == 2;
        s.blendKind = i % 7 == 3 ? 3 : i % 7 == 5 ? 4 : 1;
        shapes.push_back(s);
    }
    return shapes;
}

struct Ours {
    BenchRenderHost host;
    CpuBitmapSurface surface{&host, kWidth, kHeight, 2};
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<REdge*> edges;
    std::vector<LayerRecord> groups;
    std::unique_ptr<RasterContext> context;

    Ours(const std::vector<Shape>& scene) {
        context = std::make_unique<RasterContext>(host.globals(), &host);
        surface.lock(nullptr, 0);
        context->setup(&surface, nullptr, kFactor);
        groups.resize(scene.size());
        for (size_t i = 0; i < scene.size(); ++i) {
            const Shape& s = scene[i];
            auto fill = std::make_unique<RColor>();
            if (s.gradient) {
                GradientRecord record;
                record.count = 2;
                record.colors[0] = s.colour;
                record.colors[1] = 0xFF000000 | ~s.colour;
                record.ratios[1] = 255;
                fill->setGradient(nullptr, true, 0, 0, MATRIX(), record);
                fill->gradient()->inverse = MATRIX::fixed(1 << 24, 0, 0, 1 << 24, -4194304, -4194304);
            } else {
                fill->setSolid(nullptr, uint8_t(s.colour >> 16), uint8_t(s.colour >> 8), uint8_t(s.colour),
                               uint8_t(s.colour >> 24));
            }
            REdge* head = nullptr;
            if (s.stroke) {
                EdgeBuilder builder(&host, nullptr, &head, EdgeBuilder::kJoinMiter, 768);
                builder.setLineStyle(6 * kFactor, fill.get());
                for (SCURVE c : s.segments) {
                    c.anchor1 = {c.anchor1.x * kFactor, c.anchor1.y * kFactor};
                    c.control = {c.control.x * kFactor, c.control.y * kFactor};
                    c.anchor2 = {c.anchor2.x * kFactor, c.anchor2.y * kFactor};
                    builder.addSegment(c);
                }
                builder.finishPath();
            } else {
                EdgeSink sink(&host, nullptr, &head);
                sink.fill1 = fill.get();
                sink.rule = REdge::kRuleWinding;
                for (SCURVE c : s.segments) {
                    c.anchor1 = {c.anchor1.x * kFactor, c.anchor1.y * kFactor};
                    c.control = {c.control.x * kFactor, c.control.y * kFactor};
                    c.anchor2 = {c.anchor2.x * kFactor, c.anchor2.y * kFactor};
                    REdge::add(sink, c);
                }
            }
            groups[i].depth = 1;
            groups[i].ids[0] = uint16_t(i + 1);
            groups[i].kinds[0] = s.blendKind;
            edges.push_back(head);
            fills.push_back(std::move(fill));
        }
    }
    ~Ours() {
        context.reset();
        fills.clear();
        for (REdge* e : edges) REdge::freeList(e);
        surface.unlock(0);
    }
    void paint(int32_t bands) {
        context->reset();
        context->setBackground(0xFFFFFF, false, nullptr, 0);
        for (size_t i = 0; i < fills.size(); ++i) {
            fills[i]->setup(context.get());
            context->addShape(edges[i], fills[i].get(), nullptr,
                              groups[i].kinds[0] != 1 ? &groups[i] : nullptr);
        }
        context->forcedBands = bands;
        paintBits(*context);
    }
};

void paintWithCairo(cairo_t* cr, const std::vector<Shape>& scene) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Shape& s : scene) {
        cairo_new_path(cr);
        cairo_move_to(cr, s.segments[0].anchor1.x, s.segments[0].anchor1.y);
        for (const SCURVE& c : s.segments) {
            if (c.isLine) {
                cairo_line_to(cr, c.anchor2.x, c.anchor2.y);
            } else {
                double x0, y0;
                cairo_get_current_point(cr, &x0, &y0);
                cairo_curve_to(cr, x0 + 2.0 / 3 * (c.control.x - x0), y0 + 2.0 / 3 * (c.control.y - y0),
                               c.anchor2.x + 2.0 / 3 * (c.control.x - c.anchor2.x),
                               c.anchor2.y + 2.0 / 3 * (c.control.y - c.anchor2.y), c.anchor2.x, c.anchor2.y);
            }
        }
        cairo_close_path(cr);
        cairo_set_operator(cr, s.blendKind == 3   ? CAIRO_OPERATOR_MULTIPLY
                               : s.blendKind == 4 ? CAIRO_OPERATOR_SCREEN
                                                  : CAIRO_OPERATOR_OVER);
        const double a = (s.colour >> 24) / 255.0, r = ((s.colour >> 16) & 0xFF) / 255.0,
                     g = ((s.colour >> 8) & 0xFF) / 255.0, b = (s.colour & 0xFF) / 255.0;
        cairo_pattern_t* gradient = nullptr;
        if (s.gradient) {
            gradient = cairo_pattern_create_linear(0, 0, kWidth / 2.0, 0);
            cairo_pattern_add_color_stop_rgba(gradient, 0, r, g, b, a);
            cairo_pattern_add_color_stop_rgb(gradient, 1, 1 - r, 1 - g, 1 - b);
            cairo_set_source(cr, gradient);
        } else {
            cairo_set_source_rgba(cr, r, g, b, a);
        }
        if (s.stroke) {
            cairo_set_line_width(cr, 6);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        if (gradient) cairo_pattern_destroy(gradient);
    }
}

void BM_PaintOneCore(benchmark::State& state) {
    const std::vector<Shape> scene = makeScene();
    Ours ours(scene);
    ours.paint(0);
    const int64_t before = gAllocations.load();
    const RasterContext& c = *ours.context;
    const int64_t scanned = c.subpixelRowsScanned, replayed = c.subpixelRowsReplayed;
    for (auto _ : state) ours.paint(0);
    const double paints = double(state.iterations());
    state.counters["allocations/paint"] = benchmark::Counter(double(gAllocations.load() - before) / paints);
    // What the scan converts each paint: the subpixel rows the edges cross
    // (summed over the edges), the subpixel rows scanned, and those of them
    // that took the crossings of the row before.
    state.counters["edgeRows"] = double(c.edgeRowCrossings);
    state.counters["subrows"] = double(c.subpixelRowsScanned - scanned) / paints;
    state.counters["replayed"] = double(c.subpixelRowsReplayed - replayed) / paints;
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PaintOneCore)->Unit(benchmark::kMillisecond);

void BM_PaintBanded(benchmark::State& state) {
    ensureBenchHeap();
    const std::vector<Shape> scene = makeScene();
    Ours ours(scene);
    HXgc::GCSpinLock lock;
    BackgroundThreadManager pool(lock, 16);
    ours.host.globals()->backgroundThreads = &pool;
    const int32_t bands = int32_t(state.range(0));
    ours.paint(bands);
    for (auto _ : state) ours.paint(bands);
    ours.host.globals()->backgroundThreads = nullptr;
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PaintBanded)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintCairo(benchmark::State& state) {
    const std::vector<Shape> scene = makeScene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        paintWithCairo(cr, scene);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PaintCairo)->Unit(benchmark::kMillisecond);

// The scene as the Skia peer reads it: each segment as [isLine, anchor1,
// control, anchor2] in pixels.
std::string sceneJson(const std::vector<Shape>& scene) {
    std::ostringstream out;
    out << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"shapes\":[";
    for (size_t i = 0; i < scene.size(); ++i) {
        const Shape& s = scene[i];
        out << (i ? "," : "") << "{\"segs\":[";
        for (size_t k = 0; k < s.segments.size(); ++k) {
            const SCURVE& c = s.segments[k];
            out << (k ? "," : "") << "[" << (c.isLine ? 1 : 0);
            for (const SPOINT& p : {c.anchor1, c.control, c.anchor2}) out << "," << p.x << "," << p.y;
            out << "]";
        }
        out << "],\"colour\":" << s.colour << ",\"gradient\":" << (s.gradient ? "true" : "false")
            << ",\"stroke\":" << (s.stroke ? "true" : "false") << ",\"blend\":" << int(s.blendKind) << "}";
    }
    out << "]}";
    return out.str();
}

void BM_PaintSkia(benchmark::State& state) {
    bench_peers::reportSkiaPeer(state, "paint", sceneJson(makeScene()));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PaintSkia)->Iterations(bench_peers::kSkiaRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
BENCHMARK_MAIN();
