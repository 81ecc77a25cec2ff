// Whole meshes pinned by digest: every trapezoid (corners, links, edges),
// every flattened point and every triangle of a table of shapes, so that a
// change to the builder's data structures that moves any of them fails
// here. The shapes are those whose sweeps are busy: random paths with
// crossings, stars whose curves bow across their neighbours, stacked and
// gridded stars, and a shape of more points than 16-bit indices name.
// Beside that digest, one of the triangles alone, whatever their order and
// the list of trapezoids they came from: the triangles of a change that
// moves only the trapezoids or the order of the points must be these same
// triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "player/render/gl/mesh/tests/MeshFixture.h"

namespace player {
namespace {

using namespace meshtest;

struct Digest {
    uint64_t h = 1469598103934665603ull;
    void word(uint32_t v) {
        for (int32_t i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void real(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(v);
    }
};

// The mesh as built and as tessellated at the tolerance.
uint64_t digestOf(ShapeMesh& mesh, int32_t tolerance) {
    Digest d;
    d.word(mesh.edges.length);
    d.word(mesh.regions.length);
    for (const MeshFillRegion* r : mesh.regions) {
        d.word(r->trapezoids.length);
        for (const MeshTrapezoid& t : r->trapezoids) {
            for (const auto& c : t.corners) d.word(uint32_t(c[0])), d.word(uint32_t(c[1]));
            d.word(t.predecessor), d.word(t.successor);
            d.word(uint32_t(t.upperEdge)), d.word(uint32_t(t.lowerEdge));
        }
    }
    const bool drawn = mesh.tessellate(tolerance);
    d.word(drawn), d.word(mesh.drawable());
    d.word(mesh.points.length);
    for (const MeshPoint& p : mesh.points) d.real(p.x), d.real(p.y);
    for (const MeshFillRegion* r : mesh.regions) {
        d.word(r->triangles.length);
        for (uint32_t i : r->triangles) d.word(i);
        if (r->drawnByStencil()) {
            d.word(r->fan.length);
            for (const MeshPoint& p : r->fan) d.real(p.x), d.real(p.y);
        }
    }
    return d.h;
}

// The triangles of the mesh as tessellated (a stencil region's fan
// included), region by region, with no order: each triangle's three points
// sorted, then a region's triangles sorted.
uint64_t triangleDigestOf(const ShapeMesh& mesh) {
    using Point = std::array<uint32_t, 2>;
    using Triangle = std::array<Point, 3>;
    auto bitsOf = [](const MeshPoint& p) {
        Point bits;
        std::memcpy(&bits[0], &p.x, 4);
        std::memcpy(&bits[1], &p.y, 4);
        return bits;
    };
    Digest d;
    std::vector<Triangle> triangles;
    for (const MeshFillRegion* r : mesh.regions) {
        triangles.clear();
        const bool fan = r->drawnByStencil();
        const uint32_t vertices = fan ? r->fan.length : r->triangles.length;
        for (uint32_t i = 0; i + 2 < vertices; i += 3) {
            Triangle t;
            for (uint32_t k = 0; k < 3; ++k)
                t[k] = bitsOf(fan ? r->fan[i + k] : mesh.points[r->triangles[i + k]]);
            std::sort(t.begin(), t.end());
            triangles.push_back(t);
        }
        std::sort(triangles.begin(), triangles.end());
        d.word(fan), d.word(uint32_t(triangles.size()));
        for (const Triangle& t : triangles)
            for (const Point& p : t) d.word(p[0]), d.word(p[1]);
    }
    return d.h;
}

// Sub-paths of random vertices and curve controls, each closed.
void randomRings(ShapeMeshBuilder& b, uint32_t seed, int32_t span, int32_t vertices) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> coord(0, span), coin(0, 1);
    for (int32_t ring = 0; ring < 3; ++ring) {
        const int32_t x0 = coord(rng), y0 = coord(rng);
        b.moveTo(x0, y0);
        for (int32_t i = 0; i < vertices; ++i) {
            const bool last = i == vertices - 1;
            const int32_t x = last ? x0 : coord(rng), y = last ? y0 : coord(rng);
            if (coin(rng))
                b.curveTo(coord(rng), coord(rng), x, y);
            else
                b.lineTo(x, y);
        }
    }
}

struct DigestCase {
    const char* name;
    bool evenOdd;
    std::function<void(ShapeMeshBuilder&)> path;
    uint64_t digest;
    // Of the triangles alone, as the plain sweep's mesh has them.
    uint64_t triangles;
};

TEST(MeshDigest, MeshesOfBusySweepsStayTheSame) {
    const std::vector<DigestCase> cases = {
        {"random_nonzero", false, [](ShapeMeshBuilder& b) { randomRings(b, 11, 40000, 30); },
         0x3456b6a718f7b61aull, 0x50bc00616f1d7f4dull},
        {"random_evenodd", true, [](ShapeMeshBuilder& b) { randomRings(b, 12, 40000, 30); },
         0x6a99870cd3b2663aull, 0x9f6015d7697e9067ull},
        {"random_small", false, [](ShapeMeshBuilder& b) { randomRings(b, 13, 300, 40); },
         0x001f62d32ff04450ull, 0x063ffb1a6ddcfeabull},
        {"star_bowed", false, [](ShapeMeshBuilder& b) { starPath(b, 400, 4400, 4400, 4000, 4); },
         0xab4005a92543a8d9ull, 0x2d1e40b4702ace95ull},
        {"star_bowed_evenodd", true, [](ShapeMeshBuilder& b) { starPath(b, 400, 4400, 4400, 4000, 4); },
         0xaab6994847b18f18ull, 0xddb5493cd51fcfb8ull},
        {"star_fine", false, [](ShapeMeshBuilder& b) { starPath(b, 1000, 4400, 4400, 4000, 1000); },
         0xd5590d2839599ca8ull, 0x6a6434bee8a4baacull},
        {"star_column", false,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 20; ++i) starPath(b, 100, 2200, 2200 + 4400 * i, 2000, 1000);
         },
         0x7fb2860410e67911ull, 0x4c07a8995d28345aull},
        {"star_grid", true,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 100; ++i)
                 starPath(b, 20, 500 + 1000 * (i % 10), 500 + 1000 * (i / 10), 400, 4);
         },
         0x728d09659d540195ull, 0xf4f893ead9fc0407ull},
        {"triangles_past_sixteen_bits", false,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 8000; ++i) {
                 const int32_t x = 40 * (i % 100), y = 40 * (i / 100);
                 b.moveTo(x, y), b.lineTo(x + 30, y + 10), b.lineTo(x, y + 30), b.lineTo(x, y);
             }
         },
         0x228a042061de02e9ull, 0x0844a94aaf1b2f5dull},
    };
    for (const DigestCase& c : cases) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, c.evenOdd);
        c.path(b);
        MeshPtr mesh(b.end());
        const uint64_t digest = digestOf(*mesh, 16);
        EXPECT_EQ(digest, c.digest) << c.name << ": 0x" << std::hex << digest;
        const uint64_t triangles = triangleDigestOf(*mesh);
        EXPECT_EQ(triangles, c.triangles) << c.name << ": triangles 0x" << std::hex << triangles;
        // The last has more points than 16-bit indices name: it is
        // triangulated all the same (where the 16-bit meshes left it to the
        // stencil, so its triangles are the triangulation's, not a fan's).
        EXPECT_TRUE(mesh->drawable()) << c.name;
        EXPECT_FALSE(mesh->regions[0]->drawnByStencil()) << c.name;
        if (&c == &cases.back()) {
            EXPECT_GT(mesh->points.length, 65536u);
        }
    }
}

} // namespace
} // namespace player
