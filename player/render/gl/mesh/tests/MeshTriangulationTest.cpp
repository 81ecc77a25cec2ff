// Flattening at a tolerance and the triangles of the trapezoid chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/render/gl/mesh/tests/MeshFixture.h"

namespace player {
namespace {

using namespace meshtest;

TEST(MeshFlatten, CurvePointsByTolerance) {
    MeshEdge e;
    e.x0 = 0, e.y0 = 0, e.cx = 100, e.cy = 100, e.x1 = 200, e.y1 = 0;
    float p[2 * 256], n[2 * 256];
    // The midpoint deviates by 50 (2500 squared): within 2500, two points.
    ASSERT_EQ(e.flattenPoints(2500, p), 2u);
    EXPECT_EQ(p[2], 200);
    // One split: the quarter points (at t = 1/4, 3/4) and the ends.
    ASSERT_EQ(e.flattenPoints(200, p), 4u);
    const float expected[4][2] = {{0, 0}, {50, 37.5f}, {150, 37.5f}, {200, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[2 * i], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(p[2 * i + 1], expected[i][1]) << i;
    }
    // Normals are the tangents turned left, not normalised.
    ASSERT_EQ(e.flattenWithNormals(200, p, n), 4u);
    EXPECT_FLOAT_EQ(n[0], -100);
    EXPECT_FLOAT_EQ(n[1], 100);
    EXPECT_FLOAT_EQ(n[2], -25);
    EXPECT_FLOAT_EQ(n[3], 50);
    EXPECT_FLOAT_EQ(n[7], 100);
    EXPECT_FLOAT_EQ(n[6], 100);
    // At tolerance 0 a curve reaches its 256 points, no more.
    EXPECT_EQ(e.flattenPoints(0, p), 256u);
}

TEST(MeshTriangulate, SquareGetsFourCornersAndTwoTriangles) {
    MeshPtr mesh = polygons({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, true);
    ASSERT_TRUE(mesh->tessellate(4));
    const MeshFillRegion& r = *mesh->regions[0];
    EXPECT_EQ(r.trapezoids[0].cornerVertex, 0);
    const MeshPoint corners[4] = {{0, 100}, {0, 0}, {100, 100}, {100, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh->points[uint32_t(i)].x, corners[i].x) << i;
        EXPECT_EQ(mesh->points[uint32_t(i)].y, corners[i].y) << i;
    }
    // Then two points per edge: the trapezoid's lower and upper edges
    // first, beside its corners, then the others.
    EXPECT_EQ(mesh->points.length, 4u + 2 * 4);
    const MeshTrapezoid& z = r.trapezoids[0];
    EXPECT_EQ(mesh->edges[uint32_t(z.lowerEdge)].firstPoint, 4);
    EXPECT_EQ(mesh->edges[uint32_t(z.upperEdge)].firstPoint, 6);
    std::vector<int32_t> firsts;
    for (const MeshEdge& e : mesh->edges) firsts.push_back(e.firstPoint);
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(firsts, (std::vector<int32_t>{4, 6, 8, 10}));
    ASSERT_EQ(r.triangles.length, 6u);
    EXPECT_DOUBLE_EQ(triangleArea(*mesh, r), 10000);
    for (uint32_t i : r.triangles) EXPECT_LT(i, 4) << "corners only";
    EXPECT_EQ(mesh->tolerance, 4);
}

TEST(MeshTriangulate, CurvedUpperEdgeOverTwoTrapezoidsFansToTheLowerChain) {
    // A dome: the curve from (0, 100) up over to (200, 100), closed by the
    // floor; a vertex at (100, 100) on the floor makes two strips.
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    b.moveTo(0, 100);
    b.curveTo(100, -100, 200, 100);
    b.lineTo(100, 100);
    b.lineTo(0, 100);
    MeshPtr mesh(b.end());
    const MeshFillRegion& r = *mesh->regions[0];
    ASSERT_EQ(r.trapezoids.length, 2u);
    ASSERT_EQ(r.trapezoids[0].successor, 1);
    ASSERT_TRUE(mesh->tessellate(4));
    // The chain's corners, then the curve's points between them.
    uint32_t curvePoints = 0;
    for (const MeshEdge& e : mesh->edges)
        if (!e.straight()) curvePoints += e.pointCount;
    EXPECT_GT(curvePoints, 8u);
    // One triangle per upper-chain step and the closing ones.
    EXPECT_GE(r.triangles.length / 3, curvePoints - 2);
    // The triangles cover the flattened dome: the polygon of the curve's
    // points closed along the floor.
    double polygon = 0;
    for (const MeshEdge& e : mesh->edges) {
        if (e.straight()) continue;
        for (uint32_t i = 0; i + 1 < e.pointCount; ++i) {
            const MeshPoint &p = mesh->points[uint32_t(e.firstPoint) + i],
                            &q = mesh->points[uint32_t(e.firstPoint) + i + 1];
            polygon += (double(p.x) * q.y - double(q.x) * p.y) / 2;
        }
    }
    polygon += (200.0 * 100 - 0 * 100) / 2;
    EXPECT_NEAR(triangleArea(*mesh, r), std::abs(polygon), 1.0);
    // Within the tolerance of the true dome, two thirds of its 200 × 100 box.
    EXPECT_NEAR(triangleArea(*mesh, r), 200.0 * 100 * 2 / 3, 200.0 * 100 * 2 / 3 * 0.01);
    // Every triangle has a vertex on the lower chain (the floor at y 100).
    for (uint32_t i = 0; i + 2 < r.triangles.length; i += 3) {
        bool floor = false;
        for (uint32_t k = 0; k < 3; ++k) floor |= mesh->points[r.triangles[i + k]].y == 100;
        EXPECT_TRUE(floor) << i / 3;
    }
}

TEST(MeshTriangulate, PastThePointLimitFlatteningFailsForGood) {
    // 16,400 curves at tolerance 0 need 256 points each: past the mesh's
    // 4,194,302.
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    b.moveTo(0, 0);
    for (int32_t i = 0; i < 16400; ++i) b.curveTo(i * 100 + 50, (i % 2) ? 2000 : 1000, (i + 1) * 100, 0);
    b.lineTo(0, 5000);
    b.lineTo(0, 0);
    MeshPtr mesh(b.end());
    EXPECT_TRUE(mesh->drawable());
    EXPECT_FALSE(mesh->tessellate(0));
    EXPECT_FALSE(mesh->drawable());
    EXPECT_EQ(mesh->minimumTolerance, 0);
    // Nothing of it names a point it no longer has.
    EXPECT_EQ(mesh->points.length, 0u);
    uint32_t naming = 0;
    for (const MeshEdge& e : mesh->edges) naming += e.pointCount != 0 || e.firstPoint != 0;
    EXPECT_EQ(naming, 0u);
    // Never drawn again, at any tolerance.
    EXPECT_FALSE(mesh->tessellate(10000));
    EXPECT_TRUE(mesh->regions[0]->triangles.empty());
}

TEST(MeshTriangulate, ReflattenedAtANewToleranceTriangulatesAgain) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, false);
    b.moveTo(0, 0);
    b.curveTo(500, -400, 1000, 0);
    b.curveTo(1400, 500, 1000, 1000);
    b.lineTo(0, 1000);
    b.lineTo(0, 0);
    MeshPtr mesh(b.end());
    ASSERT_TRUE(mesh->tessellate(400));
    const uint32_t coarse = mesh->points.length;
    const double coarseArea = triangleArea(*mesh, *mesh->regions[0]);
    ASSERT_TRUE(mesh->tessellate(1));
    EXPECT_GT(mesh->points.length, coarse);
    const double fineArea = triangleArea(*mesh, *mesh->regions[0]);
    EXPECT_NEAR(coarseArea, fineArea, fineArea * 0.02);
}

// A stencil region's fan made again as a draw zooms in and out is the fan a
// fresh mesh makes at that tolerance: under and past the quarter million
// points a thread keeps, grown into a region's array that already holds a
// larger fan, and shrunk back.
TEST(MeshTriangulate, AStencilFanMadeAgainAtAnotherZoomIsTheFreshMeshsFan) {
    const auto star = [] {
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, false);
        starPath(b, 10000, 4400, 4400, 4000, 4);
        return MeshPtr(b.end());
    };
    MeshPtr zoomed = star();
    const MeshFillRegion& r = *zoomed->regions[0];
    ASSERT_TRUE(r.drawnByStencil());
    constexpr uint32_t kKept = 1u << 18;
    const struct {
        int32_t tolerance;
        bool pastKept;
    } steps[] = {{100, false}, {25, true}, {1, true}, {25, true}, {100, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << step.tolerance);
        ASSERT_TRUE(zoomed->tessellate(step.tolerance));
        MeshPtr fresh = star();
        ASSERT_TRUE(fresh->tessellate(step.tolerance));
        const MeshFillRegion& f = *fresh->regions[0];
        EXPECT_EQ(f.fan.length > kKept, step.pastKept) << f.fan.length;
        ASSERT_EQ(r.fan.length, f.fan.length);
        EXPECT_EQ(std::memcmp(r.fan.items, f.fan.items, sizeof(MeshPoint) * f.fan.length), 0);
    }
}

} // namespace
} // namespace player
