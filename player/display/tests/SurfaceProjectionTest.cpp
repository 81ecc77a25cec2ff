// The projection of surface rectangles: the near plane, the coordinate
// limits, the clip functions' capacity, bounds on the sample grid, the
// default perspective, and a table of random projections checked against
// numpy and shapely.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "player/display/SurfaceProjection.h"
#include "player/geometry/tests/ReferenceFixture.h"

namespace player {
namespace {

double polygonArea(const ProjectedVertex* v, int32_t n) {
    double twice = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ProjectedVertex& a = v[i];
        const ProjectedVertex& b = v[(i + 1) % n];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

// x' = e x + cx z, y' = e y + cy z, w = z (column-major).
PerspectiveRecord simplePerspective(float e, float focal, float cx = 0, float cy = 0) {
    PerspectiveRecord p;
    float m[16] = {e, 0, 0, 0, 0, e, 0, 0, cx, cy, 1, 1, 0, 0, 0, 0};
    std::copy(m, m + 16, p.projectionMatrix.m);
    p.focalLength = focal;
    p.scale = 4;
    p.valid = true;
    return p;
}

TEST(SurfaceProjectionTest, TheDefaultPerspectiveOfFiftyFiveDegreesOverFiveHundredPixels) {
    PerspectiveRecord p;
    p.update(10000, 10000, 4, MATRIX::identity());
    EXPECT_EQ(p.halfWidth, 1000);
    EXPECT_EQ(p.halfHeight, 1000);
    EXPECT_NEAR(p.focalLength, 1000 / std::tan(27.5 * M_PI / 180), 1e-3);
}

TEST(SurfaceProjectionTest, BehindTheNearPlaneNothingProjects) {
    PerspectiveRecord p = simplePerspective(1, 1000);
    SurfaceProjection s;
    s.concatMatrix.translationMatrix(0, 0, -500, Matrix3D::kSet);
    SRECT out;
    EXPECT_EQ(s.projectRect(&p, SRECT{0, 400, 0, 400}, out, true), 1);
    EXPECT_EQ(out, (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(s.vertexCount, 0);
    // Without a perspective, or for a degenerate rectangle: nothing, 0.
    EXPECT_EQ(s.projectRect(nullptr, SRECT{0, 400, 0, 400}, out, true), 0);
    EXPECT_EQ(s.projectRect(&p, SRECT{0, 0, 0, 400}, out, true), 0);
}

TEST(SurfaceProjectionTest, ARectangleCrossingTheNearPlaneAndTwoLimitsGrowsToSevenVertices) {
    // z = 35 + x / 100 + y / 100 over 0..3000 on both axes: the corner at
    // the origin alone lies before the near plane z = 1000 / 20.
    PerspectiveRecord p = simplePerspective(10, 1000);
    SurfaceProjection s;
    float m[16] = {1, 0, 0.01f, 0, 0, 1, 0.01f, 0, 0, 0, 1, 0, 0, 0, 35, 1};
    std::copy(m, m + 16, s.concatMatrix.m);
    SRECT out;
    EXPECT_EQ(s.projectRect(&p, SRECT{0, 3000, 0, 3000}, out, true), 1);
    EXPECT_EQ(s.vertexCount, 5) << "one corner cut off by the near plane";
    for (int32_t i = 0; i < s.vertexCount; ++i) EXPECT_GE(s.vertices[i].w, 50 - 1e-3);

    // Enlarged 45 times more, the corner (3000, 0) projects past x = 16382
    // and (0, 3000) past y = 16382 while their neighbours stay inside: each
    // limit cuts one corner and adds a vertex.
    p = simplePerspective(450, 1000);
    EXPECT_EQ(s.projectRect(&p, SRECT{0, 3000, 0, 3000}, out, true), 1);
    EXPECT_EQ(s.vertexCount, 7);
    EXPECT_EQ(out.xmax, 16384);
    EXPECT_EQ(out.ymax, 16384);
    for (int32_t i = 0; i < s.vertexCount; ++i) {
        EXPECT_LE(s.vertices[i].x, kProjectionLimit);
        EXPECT_LE(s.vertices[i].y, kProjectionLimit);
    }
}

TEST(SurfaceProjectionTest, APolygonReachingTwentyThousandIsCutAtTheLimit) {
    const ProjectedVertex wide[4] = {{0, 0, 0, 1}, {20000, 0, 0, 1}, {20000, 100, 0, 1}, {0, 100, 0, 1}};
    PerspectiveRecord p;
    p.scale = 4;
    SRECT bounds;
    EXPECT_EQ(polygonBounds(wide, 4, bounds, &p), 2u);
    EXPECT_EQ(bounds, (SRECT{0, 20000, 0, 100}));
    ProjectedVertex cut[10];
    const int32_t n = clipPolygonAbove(kProjectionLimit, 0, wide, 4, cut, 10);
    ASSERT_EQ(n, 4);
    polygonBounds(cut, n, bounds, &p);
    EXPECT_EQ(bounds.xmax, 16384) << "16382 rounded out to the grid of 4";
    float right = 0;
    for (int32_t i = 0; i < n; ++i) right = std::max(right, cut[i].x);
    EXPECT_EQ(right, kProjectionLimit);
    // Bounds round outward to the grid of the record's scale.
    const ProjectedVertex odd[3] = {{-5.4f, 1.2f, 3, 1}, {9.6f, 1.2f, -7, 1}, {0, 10.5f, 1, 1}};
    polygonBounds(odd, 3, bounds, &p);
    EXPECT_EQ(bounds, (SRECT{-8, 12, 0, 12}));
    EXPECT_FLOAT_EQ(p.zMin, -7);
    EXPECT_FLOAT_EQ(p.zMax, 3);
}

TEST(SurfaceProjectionTest, TheClipFunctionsNeverWritePastTheirCapacity) {
    const ProjectedVertex square[4] = {{0, 0, 0, 1}, {10, 0, 10, 1}, {10, 10, 20, 1}, {0, 10, 10, 1}};
    ProjectedVertex out[5];
    // Cutting one corner makes five vertices: room for four is too little.
    EXPECT_EQ(clipPolygonBelow(5, 2, square, 4, out, 4), -1);
    EXPECT_EQ(clipPolygonBelow(5, 2, square, 4, out, 5), 5);
    EXPECT_EQ(out[0].z, 5) << "the crossing takes the plane's value";
    // Entirely kept, entirely cut, and a bad axis.
    EXPECT_EQ(clipPolygonAbove(100, 2, square, 4, out, 5), 4);
    EXPECT_EQ(clipPolygonBelow(100, 2, square, 4, out, 5), 0);
    EXPECT_EQ(clipPolygonBelow(0, 3, square, 4, out, 5), 0);
}

TEST(SurfaceProjectionTest, TheTextureMappingTakesScreenPixelsBackToSurfacePositions) {
    // x' = 500 x + 4000 z, y' = 500 y + 3000 z in samples, 4 samples a pixel.
    const float m0 = 500, m8 = 4000, m5 = 500, m9 = 3000, scale = 4;
    const float params[4] = {scale / m0, -m8 / scale, scale / m5, -m9 / scale};
    const float origin[3] = {-1000, -500, 2000}, u[3] = {3000, 0, 1000}, v[3] = {0, 2000, -300};
    for (bool gpu : {false, true}) {
        SurfaceProjection s;
        s.mappingOffsetX = 3;
        s.setTextureMapping(origin, u, v, 101, 51, params, gpu);
        EXPECT_EQ(s.mappingWidth, gpu ? 0 : 100);
        EXPECT_EQ(s.mappingHeight, gpu ? 0 : 50);
        EXPECT_EQ(s.mappingOffsetX, 0);
        const double su = gpu ? 1 : 100 * 65536.0, sv = gpu ? 1 : 50 * 65536.0;
        for (double st : {0.0, 0.25, 0.5, 1.0}) {
            const double sPos = st, tPos = 1 - st / 2;
            double c[3];
            for (int k = 0; k < 3; ++k) c[k] = origin[k] + sPos * u[k] + tPos * v[k];
            const double X = (m0 * c[0] / c[2] + m8) / scale, Y = (m5 * c[1] / c[2] + m9) / scale;
            auto row = [&](int r) {
                return s.textureMapping[r][0] * X + s.textureMapping[r][1] * Y + s.textureMapping[r][2];
            };
            EXPECT_NEAR(row(0) / row(2), sPos * su, 1e-3 * su) << gpu << " " << st;
            EXPECT_NEAR(row(1) / row(2), tPos * sv, 1e-3 * sv) << gpu << " " << st;
        }
    }
    // A plane through the eye (seen edge-on): no inverse, a 1 x 1 size.
    SurfaceProjection flat;
    const float through[3] = {0, 0, 0}, along[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    flat.setTextureMapping(through, along, up, 101, 51, params, false);
    EXPECT_EQ(flat.mappingWidth, 0);
    EXPECT_EQ(flat.mappingHeight, 0);
}

TEST(SurfaceProjectionTest, RandomProjectionsMatchNumpyAndShapely) {
    const auto lines = geometry_test::loadReferenceLines(PROJECTION_REFERENCE_PATH);
    NIMBRA_REQUIRE_FIXTURE(lines, "projection");
    int32_t checked = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        double v[16 + 16 + 2 + 4];
        for (double& x : v) in >> x;
        std::string bar;
        in >> bar;
        int32_t count;
        double area, bx0, bx1, by0, by1;
        in >> count >> area >> bx0 >> bx1 >> by0 >> by1;
        ASSERT_EQ(bar, "|") << line;
        SurfaceProjection s;
        PerspectiveRecord p;
        for (int i = 0; i < 16; ++i) s.concatMatrix.m[i] = float(v[i]);
        for (int i = 0; i < 16; ++i) p.projectionMatrix.m[i] = float(v[16 + i]);
        p.focalLength = float(v[32]);
        p.scale = float(v[33]);
        const SRECT rect{int32_t(v[34]), int32_t(v[35]), int32_t(v[36]), int32_t(v[37])};
        SRECT out;
        s.projectRect(&p, rect, out, true);
        EXPECT_EQ(s.vertexCount, count) << line;
        const double got = polygonArea(s.vertices, s.vertexCount);
        EXPECT_NEAR(got, area, 1e-3 * area + 0.5) << line;
        // The bounds hold the exact ones, on the grid of 4.
        EXPECT_LE(out.xmin, bx0 + 1) << line;
        EXPECT_GE(out.xmax, bx1 - 1) << line;
        EXPECT_LE(out.ymin, by0 + 1) << line;
        EXPECT_GE(out.ymax, by1 - 1) << line;
        EXPECT_LT(bx0 - out.xmin, 4 + 1e-3 * std::fabs(bx0) + 1) << line;
        EXPECT_LT(out.xmax - bx1, 4 + 1e-3 * std::fabs(bx1) + 1) << line;
        ++checked;
    }
    EXPECT_GE(checked, 100);
}

} // namespace
} // namespace player
