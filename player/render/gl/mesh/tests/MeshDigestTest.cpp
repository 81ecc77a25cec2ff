// Whole meshes pinned by digest: every trapezoid (corners, links, edges),
// every flattened point and every triangle of a table of shapes, so that a
// change to the builder's data structures that moves any of them fails
// here. The shapes are those whose sweeps are busy: random paths with
// crossings, stars whose curves bow across their neighbours, stacked and
// gridded stars, and a shape of more points than 16-bit indices name.
#include <gtest/gtest.h>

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
};

TEST(MeshDigest, MeshesOfBusySweepsStayTheSame) {
    const std::vector<DigestCase> cases = {
        {"random_nonzero", false, [](ShapeMeshBuilder& b) { randomRings(b, 11, 40000, 30); },
         0x6d4ed14f22411325ull},
        {"random_evenodd", true, [](ShapeMeshBuilder& b) { randomRings(b, 12, 40000, 30); },
         0x62bd3c8773bf8d62ull},
        {"random_small", false, [](ShapeMeshBuilder& b) { randomRings(b, 13, 300, 40); },
         0x79e577f30f587c0eull},
        {"star_bowed", false, [](ShapeMeshBuilder& b) { starPath(b, 400, 4400, 4400, 4000, 4); },
         0xc02f7bec134a6b1bull},
        {"star_bowed_evenodd", true, [](ShapeMeshBuilder& b) { starPath(b, 400, 4400, 4400, 4000, 4); },
         0x695dea0f47d8fb7bull},
        {"star_fine", false, [](ShapeMeshBuilder& b) { starPath(b, 1000, 4400, 4400, 4000, 1000); },
         0x68e8907f8f76b8f7ull},
        {"star_column", false,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 20; ++i) starPath(b, 100, 2200, 2200 + 4400 * i, 2000, 1000);
         },
         0x4093ec631245a12aull},
        {"star_grid", true,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 100; ++i)
                 starPath(b, 20, 500 + 1000 * (i % 10), 500 + 1000 * (i / 10), 400, 4);
         },
         0x859a2207a5345145ull},
        {"triangles_past_sixteen_bits", false,
         [](ShapeMeshBuilder& b) {
             for (int32_t i = 0; i < 8000; ++i) {
                 const int32_t x = 40 * (i % 100), y = 40 * (i / 100);
                 b.moveTo(x, y), b.lineTo(x + 30, y + 10), b.lineTo(x, y + 30), b.lineTo(x, y);
             }
         },
         0xf06ad1eeaa54c9adull},
    };
    for (const DigestCase& c : cases) {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, c.evenOdd);
        c.path(b);
        MeshPtr mesh(b.end());
        const uint64_t digest = digestOf(*mesh, 16);
        EXPECT_EQ(digest, c.digest) << c.name << ": 0x" << std::hex << digest;
        // The last has more points than 16-bit indices name: it is
        // triangulated all the same.
        EXPECT_TRUE(mesh->drawable()) << c.name;
        EXPECT_FALSE(mesh->regions[0]->drawnByStencil()) << c.name;
        if (&c == &cases.back()) EXPECT_GT(mesh->points.length, 65536u);
    }
}

} // namespace
} // namespace player
