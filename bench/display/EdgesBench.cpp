// Shape records parsed and turned into edges, as a node's first draw after
// a content change does: a frame of tile shapes (rounded, outlined tiles
// over a gradient board) and one 10,000-segment shape, the latter beside
// cairo building the same path and flattening it into lines, and beside Skia
// under Node making its path of the same outline from SVG path data.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bench/render/SkiaPeer.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace {

using namespace player;

// Shape records written bit by bit, with the move-to of the tiles.
struct BenchShapeBytes : ShapeBytes {
    void moveFillLine(int32_t x, int32_t y) {
        bits(0, 1);
        bits(0x01 | 0x02 | 0x08, 5);
        bits(17, 5);
        sbits(x, 17);
        sbits(y, 17);
        bits(1, 2);
        bits(1, 1);
    }
};

// A tile of size twips at (x, y) with corners of radius r: a solid fill
// and an outline, as the game's tiles are drawn.
std::vector<uint8_t> tileShape(int32_t x, int32_t y, int32_t size, int32_t r) {
    BenchShapeBytes s;
    s.u8(2);
    s.u8(0x00);
    s.u8(200), s.u8(160), s.u8(90);
    // A linear gradient over the tile.
    s.u8(0x10);
    s.bits(0, 1), s.bits(0, 1), s.bits(0, 5), s.flush();
    s.u8(2);
    s.u8(0), s.u8(255), s.u8(255), s.u8(255);
    s.u8(255), s.u8(120), s.u8(90), s.u8(40);
    s.u8(1);
    s.u16(40);
    s.u8(60), s.u8(40), s.u8(20);
    s.bits(2, 4);
    s.bits(1, 4);
    s.moveFillLine(x + r, y);
    const int32_t side = size - 2 * r;
    s.line(side, 0);
    s.curve(r, 0, 0, r);
    s.line(0, side);
    s.curve(0, r, -r, 0);
    s.line(-side, 0);
    s.curve(-r, 0, 0, -r);
    s.line(0, -side);
    s.curve(0, -r, r, 0);
    s.end();
    return s.bytes;
}

// A closed star of n segments (lines and curves in turn) around (cx, cy).
std::vector<uint8_t> starShape(int32_t n, std::vector<SPOINT>* points) {
    BenchShapeBytes s;
    s.u8(1);
    s.u8(0x00);
    s.u8(10), s.u8(20), s.u8(30);
    s.u8(0);
    s.bits(1, 4);
    s.bits(0, 4);
    std::vector<SPOINT> pts;
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double radius = i % 2 ? 2000 : 4000;
        pts.push_back({int32_t(4400 + radius * std::cos(a)), int32_t(4400 + radius * std::sin(a))});
    }
    pts.back() = pts.front();
    s.bits(0, 1);
    s.bits(0x01 | 0x02, 5);
    s.bits(17, 5);
    s.sbits(pts[0].x, 17);
    s.sbits(pts[0].y, 17);
    s.bits(1, 1);
    for (int32_t i = 1; i <= n; ++i) {
        const SPOINT p = pts[size_t(i - 1)], q = pts[size_t(i)];
        if (i % 2) {
            s.line(q.x - p.x, q.y - p.y);
        } else {
            const SPOINT c{(p.x + q.x) / 2 + (q.y - p.y) / 4, (p.y + q.y) / 2 - (q.x - p.x) / 4};
            s.curve(c.x - p.x, c.y - p.y, q.x - c.x, q.y - c.y);
        }
    }
    s.end();
    if (points) *points = pts;
    return s.bytes;
}

// Parses one shape and builds its edges, then frees them (a node's content
// change).
size_t buildOnce(const std::vector<uint8_t>& bytes, const MATRIX& m) {
    REdge* edges = nullptr;
    RColor* fills = nullptr;
    ShapeEdgeTarget target;
    target.edges = &edges;
    target.colors = &fills;
    ShapeParser parser(nullptr, nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), m);
    buildShapeEdges(parser, target, true, false);
    size_t n = 0;
    for (REdge* e = edges; e; e = e->next) ++n;
    REdge::freeList(edges);
    while (fills) {
        RColor* next = fills->next;
        delete fills;
        fills = next;
    }
    return n;
}

// Twips to samples at 4 samples a pixel.
const MATRIX kDevice = MATRIX::floating(0.2f, 0, 0, 0.2f);

void BM_GameFrameShapes(benchmark::State& state) {
    // The board: 4 × 4 tiles of 90 pixels and the frame around them.
    std::vector<std::vector<uint8_t>> shapes;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            shapes.push_back(tileShape(200 + column * 1900, 200 + row * 1900, 1800, 240));
    shapes.push_back(tileShape(0, 0, 7800, 400));
    size_t edges = 0;
    for (auto _ : state) {
        for (const auto& s : shapes) edges += buildOnce(s, kDevice);
    }
    benchmark::DoNotOptimize(edges);
    state.counters["shapes"] = double(shapes.size());
}
BENCHMARK(BM_GameFrameShapes)->Unit(benchmark::kMicrosecond);

void BM_LargeShapeEdges(benchmark::State& state) {
    const std::vector<uint8_t> bytes = starShape(10000, nullptr);
    size_t edges = 0;
    for (auto _ : state) edges += buildOnce(bytes, kDevice);
    benchmark::DoNotOptimize(edges);
}
BENCHMARK(BM_LargeShapeEdges)->Unit(benchmark::kMicrosecond);

// cairo builds the same path in device units; flatten: then flattens it
// into lines as well.
void BM_LargeShapeCairo(benchmark::State& state) {
    const bool flatten = state.range(0) != 0;
    std::vector<SPOINT> pts;
    starShape(10000, &pts);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const double k = 0.2;
    for (auto _ : state) {
        cairo_new_path(cr);
        cairo_move_to(cr, pts[0].x * k, pts[0].y * k);
        for (size_t i = 1; i < pts.size(); ++i) {
            const SPOINT p = pts[i - 1], q = pts[i];
            if (i % 2) {
                cairo_line_to(cr, q.x * k, q.y * k);
            } else {
                const double cx = (p.x + q.x) / 2 + (q.y - p.y) / 4, cy = (p.y + q.y) / 2 - (q.x - p.x) / 4;
                cairo_curve_to(cr, (p.x + 2.0 / 3 * (cx - p.x)) * k, (p.y + 2.0 / 3 * (cy - p.y)) * k,
                               (q.x + 2.0 / 3 * (cx - q.x)) * k, (q.y + 2.0 / 3 * (cy - q.y)) * k, q.x * k,
                               q.y * k);
            }
        }
        cairo_close_path(cr);
        cairo_path_t* path = flatten ? cairo_copy_path_flat(cr) : cairo_copy_path(cr);
        benchmark::DoNotOptimize(path->num_data);
        cairo_path_destroy(path);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_LargeShapeCairo)->ArgName("flatten")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LargeShapeSkia(benchmark::State& state) {
    std::vector<SPOINT> pts;
    starShape(10000, &pts);
    const double k = 0.2;
    std::ostringstream svg;
    svg << "M" << pts[0].x * k << " " << pts[0].y * k;
    for (size_t i = 1; i < pts.size(); ++i) {
        const SPOINT p = pts[i - 1], q = pts[i];
        if (i % 2) {
            svg << "L" << q.x * k << " " << q.y * k;
        } else {
            const double cx = (p.x + q.x) / 2 + (q.y - p.y) / 4, cy = (p.y + q.y) / 2 - (q.x - p.x) / 4;
            svg << "Q" << cx * k << " " << cy * k << " " << q.x * k << " " << q.y * k;
        }
    }
    svg << "Z";
    bench_peers::reportSkiaPeer(state, "path", "{\"svg\":\"" + svg.str() + "\"}");
}
BENCHMARK(BM_LargeShapeSkia)
    ->Iterations(bench_peers::kSkiaRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
