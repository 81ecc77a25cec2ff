// A 10,000-segment shape (the star of bench_display_edges: lines and curves
// in turn) made into a mesh, swept, flattened and triangulated, beside the
// software renderer building the edges of the same shape from its records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace {

using namespace player;

struct StarPoint {
    int32_t x, y;
};

// The star's vertices around (4400, 4400); the last repeats the first.
std::vector<StarPoint> starPoints(int32_t n) {
    std::vector<StarPoint> pts;
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double radius = i % 2 ? 2000 : 4000;
        pts.push_back({int32_t(4400 + radius * std::cos(a)), int32_t(4400 + radius * std::sin(a))});
    }
    pts.back() = pts.front();
    return pts;
}

StarPoint controlOf(StarPoint p, StarPoint q) {
    return {(p.x + q.x) / 2 + (q.y - p.y) / 4, (p.y + q.y) / 2 - (q.x - p.x) / 4};
}

// The star as shape records: one solid fill, no line.
struct StarRecords {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int32_t pendingBits = 0;
    void bits(uint32_t v, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) {
            pending = pending << 1 | ((v >> i) & 1);
            if (++pendingBits == 8) {
                bytes.push_back(uint8_t(pending));
                pending = 0;
                pendingBits = 0;
            }
        }
    }
    void sbits(int32_t v, int32_t n) { bits(uint32_t(v) & ((1u << n) - 1), n); }
    void flush() {
        if (pendingBits) bits(0, 8 - pendingBits);
    }
    explicit StarRecords(const std::vector<StarPoint>& pts) {
        bytes = {1, 0x00, 10, 20, 30, 0};
        bits(1, 4);
        bits(0, 4);
        bits(0, 1);
        bits(0x01 | 0x02, 5);
        bits(17, 5);
        sbits(pts[0].x, 17);
        sbits(pts[0].y, 17);
        bits(1, 1);
        for (size_t i = 1; i < pts.size(); ++i) {
            const StarPoint p = pts[i - 1], q = pts[i];
            if (i % 2) {
                bits(3, 2), bits(14, 4), bits(1, 1);
                sbits(q.x - p.x, 16), sbits(q.y - p.y, 16);
            } else {
                const StarPoint c = controlOf(p, q);
                bits(2, 2), bits(14, 4);
                sbits(c.x - p.x, 16), sbits(c.y - p.y, 16), sbits(q.x - c.x, 16), sbits(q.y - c.y, 16);
            }
        }
        bits(0, 6);
        flush();
    }
};

constexpr int32_t kSegments = 10000;

void BM_LargeShapeSoftwareEdges(benchmark::State& state) {
    const StarRecords records(starPoints(kSegments));
    const MATRIX device = MATRIX::floating(0.2f, 0, 0, 0.2f);
    size_t edges = 0;
    for (auto _ : state) {
        REdge* list = nullptr;
        RColor* fills = nullptr;
        ShapeEdgeTarget target;
        target.edges = &list;
        target.colors = &fills;
        ShapeParser parser(nullptr, nullptr, nullptr, records.bytes.data(), 0, int32_t(records.bytes.size()),
                           device);
        buildShapeEdges(parser, target, true, false);
        for (REdge* e = list; e; e = e->next) ++edges;
        REdge::freeList(list);
        while (fills) {
            RColor* next = fills->next;
            delete fills;
            fills = next;
        }
    }
    benchmark::DoNotOptimize(edges);
}
BENCHMARK(BM_LargeShapeSoftwareEdges)->Unit(benchmark::kMicrosecond);

// Built (builder and sweep) and, with triangulate, flattened at a squared
// tolerance of 4 twips and triangulated as the first draw does.
void BM_LargeShapeMesh(benchmark::State& state) {
    const bool triangulate = state.range(0) != 0;
    const std::vector<StarPoint> pts = starPoints(kSegments);
    ShapeMeshBuilder builder;
    size_t triangles = 0, trapezoids = 0, drawable = 0;
    for (auto _ : state) {
        builder.begin(1, 0);
        builder.setFill0(1, false);
        builder.moveTo(pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) {
            if (i % 2) {
                builder.lineTo(pts[i].x, pts[i].y);
            } else {
                const StarPoint c = controlOf(pts[i - 1], pts[i]);
                builder.curveTo(c.x, c.y, pts[i].x, pts[i].y);
            }
        }
        std::unique_ptr<ShapeMesh> mesh(builder.end());
        trapezoids += mesh->regions[0]->trapezoids.length;
        if (triangulate) {
            drawable += mesh->tessellate(4);
            triangles += mesh->regions[0]->triangles.length / 3;
        }
    }
    benchmark::DoNotOptimize(triangles);
    state.counters["trapezoids"] = double(trapezoids) / double(state.iterations());
    if (triangulate) {
        state.counters["triangles"] = double(triangles) / double(state.iterations());
        // The star's curves cross hundreds of its other edges: its points
        // pass what 16-bit indices hold, and the mesh is not drawable.
        state.counters["drawable"] = double(drawable) / double(state.iterations());
    }
}
BENCHMARK(BM_LargeShapeMesh)->ArgName("triangulate")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
