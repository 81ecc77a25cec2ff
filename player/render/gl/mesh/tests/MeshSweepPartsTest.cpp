// The sweep of regions that fall apart into parts whose rows never meet,
// against the plain sweep: random groups of rings in bands of rows that lie
// apart, touch or overlap, some left open. Where every part closes, each
// part is cut as the plain sweep cuts its edges alone, the parts in the
// order of their rows; else the region is cut as the plain sweep cuts it
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "player/render/gl/mesh/tests/PlainSweep.h"

namespace player {
namespace {

using namespace meshtest;

// The edges of a mesh of one fill (every edge its region's, in order) by
// part: the rows of edges that meet (ends included) joined, the parts in
// the order of their first rows, each part's edges in the region's order.
// One part when they do not fall apart, or when an end point is left open
// under the rule (more edges leave it than arrive, in the rule's
// direction; an odd number end there under even-odd).
std::vector<std::vector<uint32_t>> expectedParts(const ShapeMesh& mesh, bool evenOdd) {
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < mesh.edges.length; ++i) indices.push_back(i);
    std::vector<std::vector<uint32_t>> parts{indices};
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (uint32_t index : indices) {
        const MeshEdge& e = mesh.edges[index];
        rows.push_back({std::min({e.y0, e.cy, e.y1}), std::max({e.y0, e.cy, e.y1})});
    }
    std::vector<std::pair<int32_t, int32_t>> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (const auto& r : sorted)
        if (bands.empty() || r.first > bands.back().second)
            bands.push_back(r);
        else
            bands.back().second = std::max(bands.back().second, r.second);
    if (bands.size() < 2) return parts;
    std::map<std::pair<int32_t, int32_t>, int32_t> ends;
    for (uint32_t index : indices) {
        const MeshEdge& e = mesh.edges[index];
        const int32_t direction = (e.flags & MeshEdge::kWinding) ? -1 : 1;
        int32_t& start = ends[{e.x0, e.y0}];
        start = evenOdd ? start ^ 1 : start + direction;
        int32_t& end = ends[{e.x1, e.y1}];
        end = evenOdd ? end ^ 1 : end - direction;
    }
    for (const auto& [point, count] : ends)
        if (count != 0) return parts;
    parts.assign(bands.size(), {});
    for (size_t i = 0; i < indices.size(); ++i) {
        const auto band = std::upper_bound(bands.begin(), bands.end(), std::pair{rows[i].first, INT32_MAX});
        parts[size_t(band - bands.begin() - 1)].push_back(indices[i]);
    }
    return parts;
}

// Random rings in bands of rows: apart, touching, overlapping, and a mix,
// each ring's vertices and curve controls inside its group's band, its x
// anywhere, so that the parts' strips share their columns.
TEST(MeshSweepParts, PartsApartAreCutAsThePlainSweepCutsEachAlone) {
    struct Case {
        const char* name;
        int32_t span, groups, rings, vertices, curvePercent;
        // Rows between one band and the next (negative: they overlap, 0:
        // they touch), and the percent of groups whose last ring stays open.
        int32_t gap, openPercent;
    };
    const Case cases[] = {
        {"apart, lines", 24, 3, 2, 7, 0, 5, 0},
        {"apart, curves", 400, 4, 2, 8, 50, 1, 0},
        {"apart, large, curves", 4000, 3, 2, 14, 60, 300, 0},
        {"apart, some open", 60, 3, 2, 6, 30, 2, 25},
        {"touching", 40, 3, 2, 7, 30, 0, 0},
        {"overlapping", 40, 3, 2, 7, 30, -10, 0},
        {"mixed", 100, 4, 3, 6, 40, -1, 10},
    };
    std::mt19937 random(3090);
    uint32_t compared = 0, split = 0, repaired = 0, splitAndRepaired = 0;
    for (const Case& c : cases) {
        for (int32_t shape = 0; shape < 100; ++shape) {
            std::mt19937 path(random());
            std::uniform_int_distribution<int32_t> percent(0, 99);
            std::uniform_int_distribution<int32_t> across(-c.span, c.span), down(0, c.span);
            // The mixed case draws each gap from -1 to 2.
            std::uniform_int_distribution<int32_t> gap(-1, 2);
            std::vector<std::vector<std::pair<bool, std::vector<Vertex>>>> groups;
            int32_t top = -c.span;
            for (int32_t g = 0; g < c.groups; ++g) {
                const bool open = percent(path) < c.openPercent;
                const auto point = [&] { return Vertex{across(path), top + down(path)}; };
                std::vector<std::pair<bool, std::vector<Vertex>>> rings;
                for (int32_t ring = 0; ring < c.rings; ++ring) {
                    const Vertex start = point();
                    std::vector<Vertex> v{start};
                    for (int32_t k = 1; k < 2 * c.vertices; ++k) v.push_back(point());
                    // The band's first and last rows are reached.
                    if (ring == 0) v[2].y = top, v[4].y = top + c.span;
                    const bool closed = !(open && ring == c.rings - 1);
                    if (closed) v.push_back(start);
                    rings.push_back({closed, std::move(v)});
                }
                groups.push_back(std::move(rings));
                top += c.span + (c.gap == -1 ? gap(path) : c.gap);
            }
            for (const bool evenOdd : {false, true}) {
                ShapeMeshBuilder b;
                b.begin(1, 0);
                b.setFill0(1, evenOdd);
                std::mt19937 kinds(path());
                for (const auto& rings : groups)
                    for (const auto& [closed, v] : rings) {
                        b.moveTo(v[0].x, v[0].y);
                        // Pairs of (control, end), a curve or a line.
                        for (size_t k = 1; k + 1 < v.size(); k += 2) {
                            if (int32_t(kinds() % 100) < c.curvePercent)
                                b.curveTo(v[k].x, v[k].y, v[k + 1].x, v[k + 1].y);
                            else
                                b.lineTo(v[k + 1].x, v[k + 1].y);
                        }
                        if (closed) b.lineTo(v.back().x, v.back().y);
                    }
                MeshPtr mesh(b.end());
                if (mesh->regions.empty()) continue;
                const MeshFillRegion& region = *mesh->regions[0];
                const std::string where = std::string(c.name) + " #" + std::to_string(shape) +
                                          (evenOdd ? " even-odd" : " non-zero");
                ASSERT_TRUE(mesh->drawable()) << where;
                ASSERT_FALSE(region.drawnByStencil()) << where;
                const std::vector<std::vector<uint32_t>> parts = expectedParts(*mesh, evenOdd);
                std::vector<MeshTrapezoid> expected;
                uint32_t repairs = 0;
                for (const std::vector<uint32_t>& part : parts) {
                    MeshArray<uint32_t> edges;
                    for (uint32_t index : part) edges.push(index);
                    PlainSweep plain(*mesh, evenOdd);
                    ASSERT_TRUE(plain.run(edges)) << where;
                    const uint16_t offset = uint16_t(expected.size());
                    // The sweep makes one piece of each run of strips between
                    // the same two edges; the plain sweep links them.
                    for (MeshTrapezoid t : joinedRuns(plain.trapezoids)) {
                        if (t.predecessor != MeshTrapezoid::kNone)
                            t.predecessor = uint16_t(t.predecessor + offset);
                        if (t.successor != MeshTrapezoid::kNone) t.successor = uint16_t(t.successor + offset);
                        expected.push_back(t);
                    }
                    repairs += plain.repairs;
                }
                ASSERT_NO_FATAL_FAILURE(assertSameTrapezoids(
                    region, expected, where + ", " + std::to_string(parts.size()) + " parts"));
                EXPECT_EQ(region.orderRepairs, repairs) << where;
                ++compared;
                split += parts.size() > 1;
                repaired += repairs > 0;
                splitAndRepaired += parts.size() > 1 && repairs > 0;
            }
        }
    }
    std::printf("%u shapes compared, %u in parts, %u with order repairs, %u both\n", compared, split,
                repaired, splitAndRepaired);
    // The shapes reach the parts, and parts that cross and are repaired.
    EXPECT_GT(compared, 1300u);
    EXPECT_GT(split, 500u);
    EXPECT_GT(splitAndRepaired, 300u);
}

// The sample of crossings that sends a large region to the stencil before
// its sweep meets each sampled edge past its first few with its own part's
// edges alone, and counts what it counted meeting it with every edge (with
// another part's edges, the star's crossings go uncounted and it is
// swept until its crossings pass the sweep's limit): a star whose curves
// cross their neighbours, with squares in rows of their own above and
// below, is still sent before any sweep (no crossing counted); with its
// curves hardly bowed it is swept with the squares, part by part.
TEST(MeshSweepParts, ACrossingPartIsSampledAmongItsOwnRows) {
    for (const int32_t bow : {4, 1000}) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, false);
        for (const int32_t y : {-3000, 12000, 20000}) {
            b.moveTo(0, y), b.lineTo(2000, y), b.lineTo(2000, y + 2000), b.lineTo(0, y + 2000),
                b.lineTo(0, y);
        }
        starPath(b, 2000, 4400, 4400, 4000, bow);
        MeshPtr mesh(b.end());
        ASSERT_EQ(mesh->regions.length, 1u);
        const MeshFillRegion& r = *mesh->regions[0];
        EXPECT_EQ(r.drawnByStencil(), bow == 4) << bow;
        if (bow == 4) {
            EXPECT_EQ(r.crossings, 0u);
            EXPECT_EQ(r.trapezoids.length, 0u);
        } else {
            // The squares' and the star's trapezoids.
            EXPECT_GT(r.trapezoids.length, 3u);
        }
    }
}

} // namespace
} // namespace player
