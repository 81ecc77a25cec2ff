// The mesh builder's edges, regions, strokes and joins, and the splitting
// of curves into monotone pieces.
#include <gtest/gtest.h>

#include <memory>

#include "player/render/gl/mesh/MeshEdge.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {
namespace {

using MeshPtr = std::unique_ptr<ShapeMesh>;

struct Curve {
    int32_t x0, y0, cx, cy, x1, y1;
};

Curve curveOf(const MeshEdge& e) {
    return {e.x0, e.y0, e.cx, e.cy, e.x1, e.y1};
}

bool operator==(const Curve& a, const Curve& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.cx == b.cx && a.cy == b.cy && a.x1 == b.x1 && a.y1 == b.y1;
}

std::ostream& operator<<(std::ostream& os, const Curve& c) {
    return os << "(" << c.x0 << "," << c.y0 << ") (" << c.cx << "," << c.cy << ") (" << c.x1 << "," << c.y1
              << ")";
}

void square(ShapeMeshBuilder& b, bool close) {
    b.moveTo(0, 0);
    b.lineTo(100, 0);
    b.lineTo(100, 100);
    b.lineTo(0, 100);
    if (close) b.lineTo(0, 0);
}

TEST(ShapeMeshBuilder, ClosedSquareGivesFourEdgesOneRegionNoCaps) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    square(b, true);
    MeshPtr mesh(b.end());
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->edges.length, 4u);
    ASSERT_EQ(mesh->regions.length, 1u);
    EXPECT_EQ(mesh->regions[0]->fillIndex, 1);
    // The sweep has consumed the edge list and left one trapezoid.
    EXPECT_EQ(mesh->regions[0]->trapezoids.length, 1u);
    EXPECT_EQ(mesh->fillStyleCount(), 2u);
    for (const MeshEdge& e : mesh->edges) {
        EXPECT_EQ(e.flags & (MeshEdge::kStartCap | MeshEdge::kEndCap | MeshEdge::kStroked), 0) << e.flags;
        EXPECT_TRUE(e.straight());
    }
    EXPECT_EQ(mesh->tolerance, -1);
}

TEST(ShapeMeshBuilder, RegionGetsFourEdgeIndicesBeforeTheSweep) {
    ShapeMesh mesh;
    MeshFillRegion region(&mesh, 1, true);
    const int32_t pts[5][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        MeshEdge e;
        e.x0 = pts[i][0], e.y0 = pts[i][1], e.x1 = pts[i + 1][0], e.y1 = pts[i + 1][1];
        e.cx = e.x0, e.cy = e.y0;
        e.flags = MeshEdge::kStraight;
        mesh.addEdge(e, &region, nullptr, nullptr, false);
    }
    ASSERT_EQ(region.edgeIndices.length, 4u);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(region.edgeIndices[i], i);
}

TEST(ShapeMeshBuilder, OpenStrokeHasCapsAtItsEndsClosedHasFourJoins) {
    const uint16_t caps = MeshEdge::kStartCap | MeshEdge::kEndCap;
    {
        ShapeMeshBuilder b;
        b.begin(0, 1);
        b.setLine(1);
        square(b, false);
        MeshPtr mesh(b.end());
        ASSERT_EQ(mesh->edges.length, 3u);
        const MeshStroke* stroke = mesh->strokes[1];
        ASSERT_TRUE(stroke);
        ASSERT_EQ(stroke->edgeIndices.length, 3u);
        EXPECT_EQ(mesh->edges[stroke->edgeIndices[0]].flags & caps, MeshEdge::kStartCap);
        EXPECT_EQ(mesh->edges[stroke->edgeIndices[1]].flags & caps, 0);
        EXPECT_EQ(mesh->edges[stroke->edgeIndices[2]].flags & caps, MeshEdge::kEndCap);
        for (const MeshEdge& e : mesh->edges) EXPECT_TRUE(e.flags & MeshEdge::kStroked);
        EXPECT_EQ(stroke->joins.length, 2u);
    }
    {
        ShapeMeshBuilder b;
        b.begin(0, 1);
        b.setLine(1);
        square(b, true);
        MeshPtr mesh(b.end());
        ASSERT_EQ(mesh->edges.length, 4u);
        for (const MeshEdge& e : mesh->edges) EXPECT_EQ(e.flags & caps, 0) << e.flags;
        const MeshStroke* stroke = mesh->strokes[1];
        ASSERT_EQ(stroke->joins.length, 4u);
        // The closing join turns from the last side into the first.
        const StrokeJoin& closing = stroke->joins[3];
        EXPECT_EQ(closing.previousX, 0);
        EXPECT_EQ(closing.previousY, 100);
        EXPECT_EQ(closing.cornerX, 0);
        EXPECT_EQ(closing.cornerY, 0);
        EXPECT_EQ(closing.nextX, 100);
        EXPECT_EQ(closing.nextY, 0);
        // The mesh has normals to stroke with once flattened.
        ASSERT_TRUE(mesh->flatten(4));
        EXPECT_EQ(mesh->normals.length, mesh->points.length);
        EXPECT_EQ(mesh->edges[0].pointCount, 2u);
    }
}

TEST(ShapeMeshBuilder, ClosingASecondSubPathLeavesTheFirstOnesCap) {
    ShapeMeshBuilder b;
    b.begin(0, 1);
    b.setLine(1);
    b.moveTo(0, 0);
    b.lineTo(50, 0);
    // A closed loop of one curve: its own start cap goes, the open line's stays.
    b.moveTo(200, 0);
    b.curveTo(300, 100, 200, 0);
    MeshPtr mesh(b.end());
    const MeshStroke* stroke = mesh->strokes[1];
    ASSERT_GE(stroke->edgeIndices.length, 3u);
    EXPECT_EQ(mesh->edges[stroke->edgeIndices[0]].flags & (MeshEdge::kStartCap | MeshEdge::kEndCap),
              MeshEdge::kStartCap | MeshEdge::kEndCap);
    for (uint32_t i = 1; i < stroke->edgeIndices.length; ++i)
        EXPECT_EQ(mesh->edges[stroke->edgeIndices[i]].flags & (MeshEdge::kStartCap | MeshEdge::kEndCap), 0);
}

TEST(ShapeMeshBuilder, CurvesSplitIntoMonotonePieces) {
    {
        // Not y-monotone: split at t = 0x8000.
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, true);
        b.moveTo(0, 0);
        b.curveTo(100, 100, 200, 0);
        MeshPtr mesh(b.end());
        ASSERT_EQ(mesh->edges.length, 2u);
        EXPECT_EQ(curveOf(mesh->edges[0]), (Curve{0, 0, 50, 50, 100, 50}));
        EXPECT_EQ(curveOf(mesh->edges[1]), (Curve{100, 50, 150, 50, 200, 0}));
    }
    {
        // Not x-monotone: split at the x extremum (t = 0xAAAA), the first
        // half's control x on its end x; that half is then split at its y
        // extremum. The path runs right, then back left.
        ShapeMeshBuilder b;
        b.begin(1, 0);
        b.setFill0(1, true);
        b.moveTo(0, 0);
        b.curveTo(200, 100, 100, 0);
        MeshPtr mesh(b.end());
        ASSERT_EQ(mesh->edges.length, 3u);
        const MeshEdge &firstHalfEnd = mesh->edges[1], &second = mesh->edges[2];
        EXPECT_EQ(mesh->edges[0].x0, 0);
        EXPECT_EQ(firstHalfEnd.cx, firstHalfEnd.x1);
        EXPECT_EQ(firstHalfEnd.x1, 133);
        EXPECT_EQ(firstHalfEnd.flags & MeshEdge::kReversed, 0);
        // The second half ran right to left: stored reversed, its control x
        // on the shared extremum.
        EXPECT_EQ(second.flags & (MeshEdge::kReversed | MeshEdge::kWinding),
                  MeshEdge::kReversed | MeshEdge::kWinding);
        EXPECT_EQ(second.x1, 133);
        EXPECT_EQ(second.cx, second.x1);
        EXPECT_EQ(second.x0, 100);
        for (const MeshEdge& e : mesh->edges) {
            EXPECT_GE(e.cx, e.x0);
            EXPECT_LE(e.cx, e.x1);
            EXPECT_GE(e.cy, std::min(e.y0, e.y1));
            EXPECT_LE(e.cy, std::max(e.y0, e.y1));
        }
    }
}

TEST(MeshEdge, SplitKeepsCapsAtTheOuterEnds) {
    MeshEdge e;
    e.x0 = 0, e.y0 = 0, e.cx = 100, e.cy = 100, e.x1 = 200, e.y1 = 0;
    e.flags = MeshEdge::kStartCap | MeshEdge::kEndCap;
    for (bool reversed : {false, true}) {
        e.flags = uint16_t((e.flags & ~MeshEdge::kReversed) | (reversed ? MeshEdge::kReversed : 0));
        for (bool wide : {false, true}) {
            MeshEdge a, b;
            e.splitAt(0x8000, wide, &a, &b);
            EXPECT_EQ(curveOf(a), (Curve{0, 0, 50, 50, 100, 50}));
            EXPECT_EQ(curveOf(b), (Curve{100, 50, 150, 50, 200, 0}));
            // In path order the start cap is on the first piece drawn.
            const uint16_t firstPiece = reversed ? b.flags : a.flags,
                           lastPiece = reversed ? a.flags : b.flags;
            EXPECT_EQ(firstPiece & (MeshEdge::kStartCap | MeshEdge::kEndCap), MeshEdge::kStartCap);
            EXPECT_EQ(lastPiece & (MeshEdge::kStartCap | MeshEdge::kEndCap), MeshEdge::kEndCap);
        }
    }
    // Points truncate toward minus infinity: the split of a negative curve.
    MeshEdge n;
    n.x0 = -1, n.y0 = 0, n.cx = 0, n.cy = -3, n.x1 = 2, n.y1 = 0;
    MeshEdge a, b;
    n.splitAt(0x8000, false, &a, &b);
    EXPECT_EQ(curveOf(a), (Curve{-1, 0, -1, -2, 0, -2}));
    EXPECT_EQ(curveOf(b), (Curve{0, -2, 1, -2, 2, 0}));
}

TEST(ShapeMeshBuilder, RightToLeftEdgeIsStoredReversedAndFillsOnBothSidesBoundNothing) {
    ShapeMeshBuilder b;
    b.begin(2, 0);
    b.setFill0(1, false);
    b.moveTo(100, 10);
    b.lineTo(0, 0);
    // An edge with the same fill on both sides is stored in no region.
    b.setFill1(1, false);
    b.lineTo(-50, 50);
    MeshPtr mesh(b.end());
    ASSERT_EQ(mesh->edges.length, 2u);
    const MeshEdge& e = mesh->edges[0];
    EXPECT_EQ((Curve{e.x0, e.y0, 0, 0, e.x1, e.y1}), (Curve{0, 0, 0, 0, 100, 10}));
    EXPECT_EQ(e.flags & 0x0024, 0x0024);
    ASSERT_EQ(mesh->regions.length, 1u);
    // Only the first edge bounded the region: one start and one end, so no
    // trapezoid pairs.
    EXPECT_EQ(mesh->regions[0]->trapezoids.length, 0u);
}

TEST(ShapeMeshBuilder, SingleFillMapsFillsToRegionOneAndIgnoresLines) {
    ShapeMeshBuilder b;
    b.setSingleFill(true);
    b.setFillRuleOverride(true, true);
    b.begin(5, 2);
    b.setFill0(3, false);
    b.setLine(2);
    b.moveTo(0, 0);
    b.lineTo(100, 0);
    b.lineTo(100, 100);
    b.setFill0(5, false);
    b.lineTo(0, 100);
    b.lineTo(0, 0);
    MeshPtr mesh(b.end());
    ASSERT_EQ(mesh->regions.length, 1u);
    EXPECT_EQ(mesh->regions[0]->fillIndex, 1);
    EXPECT_EQ(mesh->regions[0]->evenOdd, 1);
    EXPECT_FALSE(mesh->hasStrokes());
    for (const MeshEdge& e : mesh->edges) EXPECT_EQ(e.flags & MeshEdge::kStroked, 0);
    EXPECT_EQ(mesh->regions[0]->trapezoids.length, 1u);
}

TEST(ShapeMeshBuilder, DegenerateSegmentsVanish) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    b.moveTo(10, 10);
    b.lineTo(10, 10);
    // Control on the pen or the end: a line.
    b.curveTo(10, 10, 20, 20);
    b.curveTo(30, 30, 30, 30);
    MeshPtr mesh(b.end());
    ASSERT_EQ(mesh->edges.length, 2u);
    for (const MeshEdge& e : mesh->edges) EXPECT_TRUE(e.straight());
    // A control point on the segment makes a straight edge too.
    MeshEdge e;
    e.x0 = 0, e.y0 = 0, e.cx = 30, e.cy = 15, e.x1 = 100, e.y1 = 50;
    e.classify();
    EXPECT_TRUE(e.straight());
    e.cy = 16;
    e.classify();
    EXPECT_FALSE(e.straight());
}

TEST(ShapeMesh, OwnsItsStylesAndChargesItsArrays) {
    ShapeMeshBuilder b;
    b.begin(1, 1);
    b.setFill0(1, true);
    b.setLine(1);
    square(b, true);
    MeshPtr mesh(b.end());
    EXPECT_TRUE(mesh->setFillStyle(1, new GPUSolidFill(0xFF00FF00)));
    EXPECT_TRUE(mesh->setFillStyle(2, new GPUSolidFill(0xFF0000FF)));
    GPUSolidFill stray;
    EXPECT_FALSE(mesh->setFillStyle(5, &stray));
    EXPECT_TRUE(mesh->setLineStyle(1, new GPULineStyle));
    EXPECT_EQ(mesh->fillStyleCount(), 3u);
    // The figure follows the capacities: compacted, they are the lengths.
    const MeshFillRegion& r = *mesh->regions[0];
    const MeshStroke& s = *mesh->strokes[1];
    const uint32_t expected = 112 + 32 * 4 + 4 * 1 + 0 + 4 * 2 + (756 + 48 * r.trapezoids.capacity) +
                              (56 + 4 * s.joins.capacity + 4 * s.edgeIndices.capacity);
    EXPECT_EQ(r.edgeIndices.capacity, 0u);
    EXPECT_EQ(mesh->memorySize(), expected);
    ASSERT_TRUE(mesh->flatten(4));
    EXPECT_GT(mesh->memorySize(), expected);
    mesh->useClientArrays();
    EXPECT_EQ(mesh->clientArrays, 1);
}

TEST(ShapeMeshBuilder, HugeCoordinatesAreHeld) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, false);
    b.moveTo(INT32_MIN, INT32_MIN);
    b.curveTo(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX);
    b.lineTo(INT32_MIN, INT32_MAX);
    b.lineTo(INT32_MIN, INT32_MIN);
    MeshPtr mesh(b.end());
    for (const MeshEdge& e : mesh->edges) {
        EXPECT_LE(std::abs(int64_t(e.x0)), ShapeMeshBuilder::kCoordinateLimit);
        EXPECT_LE(std::abs(int64_t(e.y1)), ShapeMeshBuilder::kCoordinateLimit);
    }
    ASSERT_EQ(mesh->regions.length, 1u);
    EXPECT_FALSE(mesh->regions[0]->trapezoids.empty());
}

} // namespace
} // namespace player
