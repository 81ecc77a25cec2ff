// Script-like drawings on a 1024 × 768 surface: a few hundred small drawPath
// calls of cubic outlines (some stroked) and drawTriangles meshes, recorded
// into a graphics command list, turned into edges and painted by the
// software renderer at anti-alias factor 4 on one core; beside cairo
// filling and stroking the same paths in process, and Skia under Node doing
// the same with a Path2D a call.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/SkiaPeer.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kFactor = 4;

using BenchHost = BenchRenderHost;

class BenchOwner : public CommandListOwner {
public:
    void invalidate(uint32_t) override {}
    void freeContent() override {}
    int32_t contentVersion() const override { return 13; }
    bool uses3DPath() const override { return false; }
    void markThreeDChanged(uint32_t) override {}
    BitmapObserver* bitmapObserver() override { return nullptr; }
    HXgc::GC* collector() const override { return nullptr; }
    SRECT graphicsFillBounds() override { return SRECT{}; }
};

// One script call: a path (commands and pixel data) or a triangle mesh.
struct Call {
    uint32_t colour;
    double alpha;
    bool stroked;
    bool triangles;
    std::vector<int32_t> commands;
    std::vector<double> data;
};

std::vector<Call> makeDrawing() {
    std::mt19937 rng(7);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(rng() % 10000) / 10000.0; };
    std::vector<Call> calls;
    for (int i = 0; i < 400; ++i) {
        Call c;
        c.colour = rng() & 0xFFFFFF;
        c.alpha = i % 3 ? 100 : uniform(30, 90);
        c.stroked = i % 4 == 1;
        c.triangles = i % 3 == 2;
        const double cx = uniform(40, kWidth - 40), cy = uniform(40, kHeight - 40), r = uniform(8, 36);
        if (c.triangles) {
            // A fan of eight triangles around the centre.
            for (int k = 0; k < 8; ++k) {
                const double a0 = k * M_PI / 4, a1 = (k + 1) * M_PI / 4;
                const double r0 = r * uniform(0.6, 1.0), r1 = r * uniform(0.6, 1.0);
                c.data.insert(c.data.end(), {cx, cy, cx + r0 * std::cos(a0), cy + r0 * std::sin(a0),
                                             cx + r1 * std::cos(a1), cy + r1 * std::sin(a1)});
            }
        } else {
            // A closed outline of six cubics with wobbling handles.
            c.commands.push_back(1);
            c.data.insert(c.data.end(), {cx + r, cy});
            for (int k = 0; k < 6; ++k) {
                const double a0 = k * M_PI / 3, a1 = (k + 1) * M_PI / 3, h = r * uniform(0.3, 0.9);
                c.commands.push_back(6);
                c.data.insert(c.data.end(), {cx + r * std::cos(a0) - h * std::sin(a0),
                                             cy + r * std::sin(a0) + h * std::cos(a0),
                                             cx + r * std::cos(a1) + h * std::sin(a1),
                                             cy + r * std::sin(a1) - h * std::cos(a1), cx + r * std::cos(a1),
                                             cy + r * std::sin(a1)});
            }
        }
        calls.push_back(std::move(c));
    }
    return calls;
}

void record(GraphicsCommandList& list, BenchOwner& owner, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        list.lineStyle(&owner, c.stroked ? 3 : 0, 0x202020, 100, !c.stroked, 0, 768);
        list.beginFill(&owner, c.colour, c.alpha, false);
        if (c.triangles)
            list.drawTriangles(&owner, c.data.data(), int32_t(c.data.size()), nullptr, 0, nullptr, 0, 0);
        else
            list.drawPath(&owner, c.commands.data(), int32_t(c.commands.size()), c.data.data(),
                          int32_t(c.data.size()), 2);
        list.endFill(&owner);
    }
}

// The display list's record walk, reduced to what the drawing records.
struct Ours {
    // Bands forced on each paint (0: as the paint decides; one core here).
    int32_t bands = 0;
    BenchHost host{false};
    CpuBitmapSurface surface{&host, kWidth, kHeight, 2};
    std::unique_ptr<RasterContext> context;
    BenchOwner owner;

    Ours() {
        initRasterTables(host);
        context = std::make_unique<RasterContext>(host.globals(), &host);
        surface.lock(nullptr, 0);
        context->setup(&surface, nullptr, kFactor);
    }
    ~Ours() {
        context.reset();
        surface.unlock(0);
    }

    // A solid of the record's alpha, which is stored as the script's
    // percentage times 255 and read in 0..255 as the display list reads it.
    RColor* solid(RColor*& fills, int32_t& counter, uint32_t rgb, uint32_t alpha) {
        auto* f = new RColor();
        f->setSolid(nullptr, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb),
                    uint8_t(std::min(alpha, 255u)));
        f->next = fills;
        fills = f;
        f->orderKey = uint32_t(counter++);
        f->setup(context.get());
        return f;
    }

    void draw(const std::vector<Call>& calls) {
        GraphicsCommandList list;
        record(list, owner, calls);
        REdge *fillHead = nullptr, *strokeHead = nullptr;
        EdgeSink sink(&host, nullptr, &fillHead);
        sink.rule = REdge::kRuleEvenOdd;
        EdgeBuilder builder(&host, nullptr, &strokeHead, 0, 0);
        GraphicsEdgeState edge;
        GraphicsLineState line;
        RColor* fills = nullptr;
        int32_t counter = 1;
        GraphicsEdgeContext c;
        c.matrix = MATRIX::floating(0.05f * kFactor, 0, 0, 0.05f * kFactor);
        c.fillEdges[0] = &sink;
        c.builders[0] = &builder;
        c.edge = &edge;
        c.line = &line;
        c.fillCounter = &counter;
        c.fillList = &fills;
        c.raster = context.get();
        auto finishStroke = [&] {
            if (line.lineStyleApplied) builder.finishPath();
            line.lineStyleApplied = 0;
        };
        GraphicsRecord r = list.firstRecord();
        for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next()) {
            switch (r.opcode()) {
            case GraphicsRecord::kSolidFill:
                edge.fillActive = r.u8(4) ? 0 : 1;
                if (edge.fillActive) c.fill = sink.fill1 = solid(fills, counter, r.u32(8), r.u16(6) / 100);
                break;
            case GraphicsRecord::kLineStyle:
                finishStroke();
                line.lineActive = r.u8(2) ? 0 : 1;
                line.lineFlags = r.u16(6);
                line.miterLimit = int16_t(r.u16(4));
                GraphicsEdges::lineWidth(nullptr, r.u16(8), line.lineFlags, c.matrix, kFactor, false,
                                         line.width, line.twinWidth);
                c.lineFill = line.lineActive ? solid(fills, counter, r.u32(12), r.u16(10) / 100) : nullptr;
                break;
            case GraphicsRecord::kMoveTo:
                finishStroke();
                break;
            case GraphicsRecord::kPath:
                GraphicsEdges::emitPath(r, *list.pathData(), c);
                break;
            case GraphicsRecord::kTriangles:
                GraphicsEdges::emitTriangles(r, *list.pathData(), c);
                break;
            case GraphicsRecord::kEndFill:
                edge.fillActive = 0;
                break;
            default:
                break;
            }
        }
        finishStroke();
        REdge* all = fillHead;
        if (!all) {
            all = strokeHead;
        } else {
            REdge* tail = all;
            while (tail->next) tail = tail->next;
            tail->next = strokeHead;
        }
        context->reset();
        context->setBackground(0xFFFFFF, false, nullptr, 0);
        if (all) context->addShape(all, fills, nullptr, nullptr);
        context->forcedBands = bands;
        paintBits(*context);
        context->reset();
        REdge::freeList(all);
        for (RColor* f = fills; f;) {
            RColor* next = f->next;
            delete f;
            f = next;
        }
    }
};

void drawWithCairo(cairo_t* cr, const std::vector<Call>& calls) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const Call& c : calls) {
        cairo_new_path(cr);
        if (c.triangles) {
            for (size_t k = 0; k + 5 < c.data.size(); k += 6) {
                cairo_move_to(cr, c.data[k], c.data[k + 1]);
                cairo_line_to(cr, c.data[k + 2], c.data[k + 3]);
                cairo_line_to(cr, c.data[k + 4], c.data[k + 5]);
                cairo_close_path(cr);
            }
        } else {
            cairo_move_to(cr, c.data[0], c.data[1]);
            for (size_t k = 2; k + 5 < c.data.size(); k += 6)
                cairo_curve_to(cr, c.data[k], c.data[k + 1], c.data[k + 2], c.data[k + 3], c.data[k + 4],
                               c.data[k + 5]);
            cairo_close_path(cr);
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(cr, ((c.colour >> 16) & 0xFF) / 255.0, ((c.colour >> 8) & 0xFF) / 255.0,
                              (c.colour & 0xFF) / 255.0, c.alpha / 100);
        if (c.stroked) {
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            cairo_set_line_width(cr, 3);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    cairo_surface_flush(cairo_get_target(cr));
}

void BM_VectorOursRecordAndPaint(benchmark::State& state) {
    const std::vector<Call> calls = makeDrawing();
    Ours ours;
    for (auto _ : state) {
        ours.draw(calls);
        benchmark::ClobberMemory();
    }
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_VectorOursRecordAndPaint)->Unit(benchmark::kMillisecond);

// The same on 3, 7 and 15 band threads of the background pool.
void BM_VectorOursBanded(benchmark::State& state) {
    ensureBenchHeap();
    const std::vector<Call> calls = makeDrawing();
    Ours ours;
    HXgc::GCSpinLock lock;
    BackgroundThreadManager pool(lock, 16);
    ours.host.globals()->backgroundThreads = &pool;
    ours.bands = int32_t(state.range(0));
    for (auto _ : state) {
        ours.draw(calls);
        benchmark::ClobberMemory();
    }
    ours.host.globals()->backgroundThreads = nullptr;
    state.counters["picture"] = pictureHash(ours.surface);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_VectorOursBanded)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorOursRecordOnly(benchmark::State& state) {
    const std::vector<Call> calls = makeDrawing();
    BenchOwner owner;
    for (auto _ : state) {
        GraphicsCommandList list;
        record(list, owner, calls);
        benchmark::DoNotOptimize(list.recordCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_VectorOursRecordOnly)->Unit(benchmark::kMillisecond);

void BM_VectorCairo(benchmark::State& state) {
    const std::vector<Call> calls = makeDrawing();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) drawWithCairo(cr, calls);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_VectorCairo)->Unit(benchmark::kMillisecond);

// The drawing as the Skia peer reads it.
std::string drawingJson(const std::vector<Call>& calls) {
    std::ostringstream out;
    out.precision(17);
    out << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"calls\":[";
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        out << (i ? "," : "") << "{\"colour\":" << c.colour << ",\"alpha\":" << c.alpha
            << ",\"stroked\":" << (c.stroked ? "true" : "false")
            << ",\"triangles\":" << (c.triangles ? "true" : "false") << ",\"data\":[";
        for (size_t k = 0; k < c.data.size(); ++k) out << (k ? "," : "") << c.data[k];
        out << "]}";
    }
    out << "]}";
    return out.str();
}

void BM_VectorSkia(benchmark::State& state) {
    const std::vector<Call> calls = makeDrawing();
    bench_peers::reportSkiaPeer(state, "vector", drawingJson(calls));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_VectorSkia)->Iterations(bench_peers::kSkiaRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
