// A large shape made into a mesh, swept (or left to the stencil),
// flattened and triangulated, beside the software renderer building the
// edges of the same shape from its records: the 10,000-segment star of
// bench_display_edges (lines and curves in turn), and a column of small
// stars that one mesh draws by its trapezoids.
// That star's curves bow out by a quarter of their length, across a hundred
// and more of the neighbouring spikes (about 600,000 crossings): cut at its
// crossings its trapezoid corners alone would pass what a mesh's 16-bit
// indices hold. The builder sees its edges' boxes meet far more often than
// they are many and draws its fill by stencil then cover: the measure is
// that path's cost (the edges, the sampling that chose it, and the fan of
// its flattened edges the stencil counts).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace {

using namespace player;

using StarPoint = meshtest::Vertex;
// Closed paths, lines and curves in turn; the last point repeats the first.
using StarPaths = std::vector<std::vector<StarPoint>>;

// A star of n vertices around (cx, cy), radii r and r / 2.
std::vector<StarPoint> starPoints(int32_t n, int32_t cx = 4400, int32_t cy = 4400, double r = 4000) {
    return meshtest::starVertices(n, cx, cy, r);
}

StarPoint controlOf(StarPoint p, StarPoint q) {
    return meshtest::bowedControl(p, q, 4);
}

constexpr int32_t kSegments = 10000;

// bench_display_edges' star: 10,000 segments about one centre. Its spikes
// are radial, so every sweep row would split a share of all the spans
// (trapezoids grow with the square of the segments), and its curves bow
// across a hundred and more neighbouring spikes: the fill is drawn by
// stencil, its fan about 87,000 flattened pieces at the draw's tolerance.
StarPaths bigStar() {
    return {starPoints(kSegments)};
}

// A drawable shape of the same kind: a column of 40 stars of 100 segments
// (4,000 segments, about 50,000 points), each star in sweep rows of its
// own.
StarPaths starColumn() {
    StarPaths paths;
    for (int32_t i = 0; i < 40; ++i) paths.push_back(starPoints(100, 2200, 2200 + 4400 * i, 2000));
    return paths;
}

StarPaths starsOf(int64_t which) {
    return which ? starColumn() : bigStar();
}

// The paths as shape records: one solid fill, no line.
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
    explicit StarRecords(const StarPaths& paths) {
        bytes = {1, 0x00, 10, 20, 30, 0};
        bits(1, 4);
        bits(0, 4);
        bool first = true;
        for (const std::vector<StarPoint>& pts : paths) {
            bits(0, 1);
            bits(first ? 0x01 | 0x02 : 0x01, 5);
            bits(20, 5);
            sbits(pts[0].x, 20);
            sbits(pts[0].y, 20);
            if (first) bits(1, 1);
            first = false;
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
        }
        bits(0, 6);
        flush();
    }
};

void BM_LargeShapeSoftwareEdges(benchmark::State& state) {
    const StarRecords records(starsOf(state.range(0)));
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
    state.counters["edges"] = double(edges) / double(state.iterations());
}
BENCHMARK(BM_LargeShapeSoftwareEdges)->ArgName("column")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The paths through the builder as one solid fill under the non-zero rule.
ShapeMesh* buildMesh(ShapeMeshBuilder& builder, const StarPaths& paths) {
    builder.begin(1, 0);
    builder.setFill0(1, false);
    for (const std::vector<StarPoint>& pts : paths) {
        builder.moveTo(pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) {
            if (i % 2) {
                builder.lineTo(pts[i].x, pts[i].y);
            } else {
                const StarPoint c = controlOf(pts[i - 1], pts[i]);
                builder.curveTo(c.x, c.y, pts[i].x, pts[i].y);
            }
        }
    }
    return builder.end();
}

// Built (builder and sweep) and, with triangulate, flattened and
// triangulated as its first draw does, at the tolerance a draw at 20 twips
// a pixel asks for (the scale of the software's edges above).
void BM_LargeShapeMesh(benchmark::State& state) {
    const bool triangulate = state.range(0) != 0;
    const StarPaths paths = starsOf(state.range(1));
    const MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
    ShapeMeshBuilder builder;
    size_t triangles = 0, trapezoids = 0, drawable = 0, points = 0, stencil = 0, edges = 0, crossings = 0;
    for (auto _ : state) {
        std::unique_ptr<ShapeMesh> mesh(buildMesh(builder, paths));
        for (MeshFillRegion* region : mesh->regions) {
            trapezoids += region->trapezoids.length;
            stencil += region->drawnByStencil();
            crossings += region->crossings;
        }
        edges += mesh->edges.length;
        if (triangulate) {
            drawable += mesh->tessellate(ShapeMesh::toleranceFor(pixels, 1, mesh->minimumTolerance));
            for (MeshFillRegion* region : mesh->regions)
                triangles += (region->drawnByStencil() ? region->fan.length : region->triangles.length) / 3;
            points += mesh->points.length;
        }
    }
    benchmark::DoNotOptimize(triangles);
    const double n = double(state.iterations());
    state.counters["trapezoids"] = double(trapezoids) / n;
    state.counters["stencil"] = double(stencil) / n;
    state.counters["mesh_edges"] = double(edges) / n;
    state.counters["crossings"] = double(crossings) / n;
    if (triangulate) {
        state.counters["triangles"] = double(triangles) / n;
        state.counters["points"] = double(points) / n;
        state.counters["drawable"] = double(drawable) / n;
    }
}
BENCHMARK(BM_LargeShapeMesh)
    ->ArgNames({"triangulate", "column"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Shapes of about n mesh edges: a square grid of stars of 20 segments
// (lines and curves in turn, 26 mesh edges each once the curves are split
// at their extrema), so that every sweep strip crosses a column of stars
// and every star is crossed by the strips of its own column. A mesh names
// 65,535 edges at most: 50,000 is about the largest a mesh holds, and the
// 100,000-edge shape is refused as its edges pass the limit (never
// drawable, no sweep).
StarPaths starGrid(int64_t edges) {
    const int32_t stars = int32_t(edges / 26);
    const int32_t side = int32_t(std::ceil(std::sqrt(double(stars))));
    StarPaths paths;
    for (int32_t i = 0; i < stars; ++i)
        paths.push_back(starPoints(20, 500 + 1000 * (i % side), 500 + 1000 * (i / side), 400));
    return paths;
}

void BM_ShapeMeshGrowth(benchmark::State& state) {
    const StarPaths paths = starGrid(state.range(0));
    ShapeMeshBuilder builder;
    size_t trapezoids = 0, edges = 0, drawable = 0;
    for (auto _ : state) {
        std::unique_ptr<ShapeMesh> mesh(buildMesh(builder, paths));
        edges += mesh->edges.length;
        for (MeshFillRegion* region : mesh->regions) trapezoids += region->trapezoids.length;
        drawable += mesh->drawable();
    }
    const double n = double(state.iterations());
    state.counters["mesh_edges"] = double(edges) / n;
    state.counters["trapezoids"] = double(trapezoids) / n;
    state.counters["drawable"] = double(drawable) / n;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShapeMeshGrowth)
    ->ArgName("edges")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
