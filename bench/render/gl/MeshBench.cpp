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

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/render/gl/StarShapes.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/SweepEvent.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace {

using namespace player;

using namespace benchstars;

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

// The column's first flattening and triangulation alone: each mesh is built
// untimed, then tessellated at the tolerance of BM_LargeShapeMesh's draw.
void BM_ColumnTessellate(benchmark::State& state) {
    const StarPaths paths = starColumn();
    const MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
    ShapeMeshBuilder builder;
    std::unique_ptr<ShapeMesh> mesh;
    size_t triangles = 0, points = 0, drawable = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mesh.reset(buildMesh(builder, paths));
        state.ResumeTiming();
        drawable += mesh->tessellate(ShapeMesh::toleranceFor(pixels, 1, mesh->minimumTolerance));
        for (MeshFillRegion* region : mesh->regions) triangles += region->triangles.length / 3;
        points += mesh->points.length;
    }
    const double n = double(state.iterations());
    state.counters["triangles"] = double(triangles) / n;
    state.counters["points"] = double(points) / n;
    state.counters["drawable"] = double(drawable) / n;
}
BENCHMARK(BM_ColumnTessellate)->Unit(benchmark::kMicrosecond);

// The first flattening and triangulation of 1,000 small meshes (built
// untimed): squares of one trapezoid, and stars of 10 segments, lines and
// curves in turn, of about a dozen trapezoids. What a frame of many new
// small shapes pays besides their sweeps.
void BM_SmallShapesTessellate(benchmark::State& state) {
    constexpr int32_t kShapes = 1000;
    const bool star = state.range(0) != 0;
    const StarPaths paths{starPoints(10, 500, 500, 400)};
    const MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
    ShapeMeshBuilder builder;
    const auto square = [&builder] {
        builder.begin(1, 0);
        builder.setFill0(1, false);
        builder.moveTo(0, 0);
        builder.lineTo(400, 0), builder.lineTo(400, 400), builder.lineTo(0, 400), builder.lineTo(0, 0);
        return builder.end();
    };
    std::vector<std::unique_ptr<ShapeMesh>> meshes(kShapes);
    size_t triangles = 0, drawable = 0, trapezoids = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::unique_ptr<ShapeMesh>& mesh : meshes)
            mesh.reset(star ? buildMesh(builder, paths) : square());
        state.ResumeTiming();
        for (std::unique_ptr<ShapeMesh>& mesh : meshes)
            drawable += mesh->tessellate(ShapeMesh::toleranceFor(pixels, 1, mesh->minimumTolerance));
        for (MeshFillRegion* region : meshes[0]->regions) {
            triangles += region->triangles.length / 3;
            trapezoids += region->trapezoids.length;
        }
    }
    const double n = double(state.iterations());
    state.counters["trapezoids"] = double(trapezoids) / n;
    state.counters["triangles"] = double(triangles) / n;
    state.counters["drawable"] = double(drawable) / n / kShapes;
}
BENCHMARK(BM_SmallShapesTessellate)->ArgName("star")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sweep's edge events sorted (SweepQueue::addEdges) for the column's
// edges star by star, as its parts are swept (40 sorts of about 260
// events), for all of them at once (10,400 events), and for the
// 100,000-edge grid's edges at once (some 200,000 events).
StarPaths starGrid(int64_t edges);

void BM_SweepEventSort(benchmark::State& state) {
    const int64_t shape = state.range(0);
    const StarPaths paths = shape == 2 ? starGrid(100000) : starColumn();
    ShapeMeshBuilder builder;
    std::unique_ptr<ShapeMesh> mesh(buildMesh(builder, paths));
    std::vector<MeshArray<uint32_t>> parts(shape == 1 ? 40 : 1);
    for (uint32_t i = 0; i < mesh->edges.length; ++i) {
        const int32_t y = std::min(mesh->edges[i].y0, mesh->edges[i].y1);
        parts[shape == 1 ? uint32_t(std::clamp(y / 4400, 0, 39)) : 0].push(i);
    }
    MeshArray<SweepEvent> edgeEvents, crossings;
    SweepSortScratch sort;
    SweepQueue queue(edgeEvents, crossings, sort);
    size_t events = 0;
    for (auto _ : state) {
        for (const MeshArray<uint32_t>& part : parts) {
            queue.addEdges(mesh->edges, part);
            events += queue.pending();
        }
    }
    benchmark::DoNotOptimize(events);
    state.counters["events"] = double(events) / double(state.iterations());
}
BENCHMARK(BM_SweepEventSort)->ArgName("shape")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The 10,000-segment star's stencil fan made again as a draw zooms between
// two scales 4× apart (10 and 2.5 twips a pixel), both fans past a quarter
// million vertices: the cost of re-flattening a large fan into the array
// the region already holds. With fresh, a new mesh (built untimed) makes its
// first fan at 10 twips a pixel: the cost of a large fan's first array.
void BM_LargeFanZoom(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    const StarPaths paths = bigStar();
    ShapeMeshBuilder builder;
    std::unique_ptr<ShapeMesh> mesh(buildMesh(builder, paths));
    const int32_t tolerances[2] = {
        ShapeMesh::toleranceFor(MATRIX::floating(0.1f, 0, 0, 0.1f), 1, mesh->minimumTolerance),
        ShapeMesh::toleranceFor(MATRIX::floating(0.4f, 0, 0, 0.4f), 1, mesh->minimumTolerance)};
    size_t vertices[2] = {0, 0}, drawable = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            mesh.reset(buildMesh(builder, paths));
            state.ResumeTiming();
        }
        for (int32_t k = 0; k < (fresh ? 1 : 2); ++k) {
            drawable += mesh->tessellate(tolerances[k]);
            vertices[k] += mesh->regions[0]->fan.length;
        }
    }
    const double n = double(state.iterations());
    state.counters["fan_far"] = double(vertices[0]) / n;
    if (!fresh) state.counters["fan_near"] = double(vertices[1]) / n;
    state.counters["drawable"] = double(drawable) / n / (fresh ? 1 : 2);
    state.counters["stencil"] = double(mesh->regions[0]->drawnByStencil());
}
BENCHMARK(BM_LargeFanZoom)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Shapes of about n mesh edges: a square grid of stars of 20 segments
// (lines and curves in turn, 26 mesh edges each once the curves are split
// at their extrema), so that every sweep strip crosses a column of stars
// and every star is crossed by the strips of its own column. The
// 50,000-edge shape is cut into some 65,400 trapezoids, just under the
// 65,534 a region links; the 100,000-edge shape passes them in its sweep
// and is left to the stencil.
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
