#include <gtest/gtest.h>

#include <cmath>

#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceProjection.h"
#include "player/display/tests/DisplayTestSupport.h"

namespace player {
namespace {

class Node3DTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        list = newList();
        list->raster->aaFactor = 4;
        list->rootState.matrix = MATRIX::fixed(13107, 0, 0, 13107, 0, 0); // 4/20
    }
    SObject* child(SObject* parent, const MATRIX& m) {
        SObject* n = node();
        DisplayList::addChild(n, parent, 99, false);
        n->matrix = m;
        return n;
    }
    DisplayList* list = nullptr;
};

TEST_F(Node3DTest, MakingANode3DMovesItsMatrixIntoTheRecordAndBack) {
    SObject* n = child(list->root(), MATRIX::fixed(0x20000, 0, 0, 0x10000, 600, -40));
    EXPECT_FALSE(n->is3D());
    EXPECT_EQ(n->surfaceProjection(), nullptr);
    ASSERT_TRUE(n->make3D());
    EXPECT_TRUE(n->is3D());
    EXPECT_TRUE(list->has3D);
    const Matrix3D& local = n->surfaceProjection()->localMatrix;
    EXPECT_FLOAT_EQ(local.m[0], 2);
    EXPECT_FLOAT_EQ(local.m[5], 1);
    EXPECT_FLOAT_EQ(local.m[10], 1);
    EXPECT_FLOAT_EQ(local.m[12], 600);
    EXPECT_FLOAT_EQ(local.m[13], -40);
    EXPECT_TRUE(n->matrix.isIdentity());
    EXPECT_TRUE(n->flags & kNodeChanged);
    // A second call keeps the record as it is.
    n->surfaceProjection()->localMatrix.m[12] = 1;
    EXPECT_TRUE(n->make3D());
    EXPECT_FLOAT_EQ(n->surfaceProjection()->localMatrix.m[12], 1);

    n->drop3D();
    EXPECT_FALSE(n->is3D());
    EXPECT_EQ(n->surfaceProjection(), nullptr);
    EXPECT_FALSE(n->auxRead()->surfaceState->features & RenderStateRecord::kThreeD);
}

TEST_F(Node3DTest, NodesBetweenTwo3DNodesBecome3D) {
    SObject* a = child(list->root(), MATRIX::identity());
    SObject* b = child(a, MATRIX::identity());
    SObject* c = child(b, MATRIX::identity());
    SObject* lone = child(list->root(), MATRIX::identity());
    SObject* below = child(lone, MATRIX::identity());
    ASSERT_TRUE(a->make3D());
    ASSERT_TRUE(c->make3D());
    EXPECT_EQ(c->nearest3DAncestor(), a);
    c->ensure3DChain(c->nearest3DAncestor());
    EXPECT_TRUE(b->is3D());
    // 3D children without a 3D node above leave their parent 2D.
    ASSERT_TRUE(below->make3D());
    below->ensure3DChain(below->nearest3DAncestor());
    lone->ensure3DChain(nullptr);
    EXPECT_FALSE(lone->is3D());
    EXPECT_FALSE(list->root()->is3D());
}

TEST_F(Node3DTest, ConcatenatedMatrixRunsThroughTheStageAndTheProjection) {
    SObject* outer = child(list->root(), MATRIX::fixed(0x20000, 0, 0, 0x20000, 200, 0));
    SObject* card = child(outer, MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 40));
    ASSERT_TRUE(card->make3D());
    Matrix3D m;
    ASSERT_TRUE(card->concatenated3DMatrix(m, nullptr, nullptr));
    // Twips of the card to device samples: × 2, then 4/20; z by 4/20.
    float p[4];
    m.transformPoint4(p, 10, 0, 100);
    EXPECT_NEAR(p[0], ((10 + 100) * 2 + 200) * 0.2, 1e-2);
    EXPECT_NEAR(p[1], 40 * 2 * 0.2, 1e-2);
    EXPECT_NEAR(p[2], 100 * 0.2, 1e-3);

    PerspectiveRecord projection;
    projection.scaledCenterX = 1000;
    projection.scaledCenterY = 500;
    projection.focalLength = 960;
    Matrix3D camera;
    ASSERT_TRUE(card->concatenated3DMatrix(camera, nullptr, &projection));
    camera.transformPoint4(p, 10, 0, 100);
    EXPECT_NEAR(p[0], ((10 + 100) * 2 + 200) * 0.2 - 1000, 1e-2);
    EXPECT_NEAR(p[2], 100 * 0.2 + 960, 1e-2);

    // A 3D node without a parent has no concatenated matrix.
    SObject* loose = node();
    ASSERT_TRUE(loose->make3D());
    Matrix3D none;
    EXPECT_FALSE(loose->concatenated3DMatrix(none, nullptr, nullptr));
}

TEST_F(Node3DTest, ScrollOffsetsRoundTowardZeroToWholeSamples) {
    list->rootState.matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 0, 0);
    for (int32_t offset : {30, -30}) {
        SObject* n = child(list->root(), MATRIX::identity());
        RenderStateRecord* state = DisplayList::ensureSurfaceRecord(n);
        ASSERT_NE(state, nullptr);
        state->features |= RenderStateRecord::kScrollRect;
        state->scrollRect = SRECT{offset, offset + 100, offset, offset + 100};
        Matrix3D m;
        ASSERT_TRUE(n->concatenated3DMatrix(m, nullptr, nullptr));
        EXPECT_FLOAT_EQ(m.m[12], float(-(offset / 4 * 4))) << offset;
        EXPECT_FLOAT_EQ(m.m[13], float(-(offset / 4 * 4))) << offset;
    }
}

TEST_F(Node3DTest, ProjectionRecordsAreFoundUpTheTree) {
    SObject* outer = child(list->root(), MATRIX::identity());
    SObject* inner = child(outer, MATRIX::identity());
    EXPECT_EQ(inner->projectionOwner(), nullptr);
    auto* projection = new PerspectiveProjection();
    projection->record.fieldOfView = 1;
    ASSERT_TRUE(outer->setPerspectiveProjection(projection));
    EXPECT_EQ(inner->projectionOwner(), outer);
    EXPECT_EQ(inner->projectionRecord(), nullptr);
    EXPECT_DOUBLE_EQ(outer->projectionRecord()->fieldOfView, 1);
    outer->setPerspectiveProjection(nullptr);
    EXPECT_EQ(inner->projectionOwner(), nullptr);
}

TEST_F(Node3DTest, WorldMatrixOfARootAndOfAChild) {
    // A root made 3D answers its local matrix in samples (factor / 20).
    SObject* root = node();
    root->matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 50);
    Matrix3D out;
    EXPECT_FALSE(root->world3DMatrix(out, nullptr, nullptr)) << "2D";
    ASSERT_TRUE(root->make3D());
    ASSERT_TRUE(root->world3DMatrix(out, nullptr, nullptr));
    const float toSamples = float(root->sampleFactor()) / 20;
    EXPECT_FLOAT_EQ(out.m[0], toSamples);
    EXPECT_FLOAT_EQ(out.m[10], toSamples);
    EXPECT_FLOAT_EQ(out.m[12], 100) << "the translation column stays in twips";
    // A child starts from the identity whatever out held.
    SObject* n = child(list->root(), MATRIX::fixed(0x10000, 0, 0, 0x10000, 200, 0));
    out.m[0] = 7;
    ASSERT_TRUE(n->world3DMatrix(out, nullptr, nullptr));
    Matrix3D direct;
    ASSERT_TRUE(n->concatenated3DMatrix(direct, nullptr, nullptr));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out.m[i], direct.m[i]) << i;
}

TEST_F(Node3DTest, FilterSurfaceSizeRoundsUpAndRedrawsOnChange) {
    SObject* n = child(list->root(), MATRIX::identity());
    ASSERT_TRUE(n->make3D());
    RenderStateRecord* state = n->auxRead()->surfaceState;
    n->flags &= ~uint32_t(kNodeChanged | kDescendantChanged);
    n->setFilterSurfaceSize(SRECT{0, 401, -3, 5});
    EXPECT_EQ(state->filterSurfaceWidth, 101);
    EXPECT_EQ(state->filterSurfaceHeight, 2);
    EXPECT_TRUE(n->flags & kNodeChanged);
    n->flags &= ~uint32_t(kNodeChanged | kDescendantChanged);
    n->setFilterSurfaceSize(SRECT{8, 408, 0, 8});
    EXPECT_EQ(state->filterSurfaceWidth, 100);
    EXPECT_TRUE(n->flags & kNodeChanged);
    n->flags &= ~uint32_t(kNodeChanged | kDescendantChanged);
    n->setFilterSurfaceSize(SRECT{0, 400, 0, 5});
    EXPECT_FALSE(n->flags & kNodeChanged) << "the same size changes nothing";
}

TEST_F(Node3DTest, TheDefaultProjectionCoversTheContentsFrame) {
    FakeContent content;
    content.frame = SRECT{0, 8000, 0, 6000}; // 400 x 300 pixels
    CharacterRecord sprite;
    sprite.kind = kSpriteChar;
    sprite.content = &content;
    SObject* n = child(list->root(), MATRIX::identity());
    n->setCharacter(&sprite);
    PerspectiveRecord* p = n->createDefaultProjection();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, n->projectionRecord());
    EXPECT_FLOAT_EQ(p->scale, 4);
    EXPECT_FLOAT_EQ(p->centerX, 200);
    EXPECT_FLOAT_EQ(p->centerY, 150);
    EXPECT_FLOAT_EQ(p->scaledCenterX, 800);
    EXPECT_EQ(p->halfWidth, 800);
    EXPECT_EQ(p->halfHeight, 600);
    EXPECT_NEAR(p->focalLength, 800 / std::tan(27.5 * M_PI / 180), 1e-2);
    EXPECT_TRUE(p->valid);

    // Without a frame: 500 x 500 pixels.
    SObject* bare = child(list->root(), MATRIX::identity());
    PerspectiveRecord* q = bare->createDefaultProjection();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->halfWidth, 1000);
    EXPECT_FLOAT_EQ(q->centerX, 250);
    n->setCharacter(nullptr);
}

// A 200 × 160-pixel stage at sample factor 4 and a 40 × 20-pixel shape
// node turned about y: the bounds walk lays out its surface in its own
// space and projects it as the stage's default perspective sees it.
class ProjectedNodeTest : public Node3DTest {
protected:
    void SetUp() override {
        Node3DTest::SetUp();
        list->stageWidth = 200;
        list->stageHeight = 160;
        shape.kind = kShapeChar;
        shape.shapeBounds = SRECT{0, 800, 0, 400};
        shape.edgeBounds = shape.shapeBounds;
        card = child(list->root(), MATRIX::identity());
        card->setCharacter(&shape);
        card->flags |= kNodeVisible;
        card->matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 1200, 1000); // (60, 50) pixels
        ASSERT_TRUE(card->make3D());
    }
    void turn(double degrees) {
        SurfaceProjection* p = card->surfaceProjection();
        p->ensureDecomposition();
        p->rotationY = degrees;
        p->recompose();
    }
    // Where a point of the card (pixels) lands on the stage (pixels), by
    // the perspective of a 55-degree view over the stage's width centred
    // on it.
    static void expected(double x, double y, double degrees, double& sx, double& sy) {
        const double focal = 100 / std::tan(55 * M_PI / 360), a = degrees * M_PI / 180;
        const double wx = 60 + std::cos(a) * x, wy = 50 + y, wz = -std::sin(a) * x;
        sx = focal * (wx - 100) / (wz + focal) + 100;
        sy = focal * (wy - 80) / (wz + focal) + 80;
    }
    CharacterRecord shape;
    SObject* card = nullptr;
};

TEST_F(ProjectedNodeTest, TheBoundsWalkProjectsTheSurfaceOfATurnedNode) {
    turn(40);
    SRECT bounds;
    card->calc3DBounds(&bounds);
    SurfaceProjection* p = card->surfaceProjection();
    const RenderStateRecord* record = card->auxRead()->surfaceState;
    // The surface holds the node's own space (samples) with two pixels'
    // room a side.
    const SRECT& face = record->filteredBounds;
    EXPECT_EQ(face.xmin, -8);
    EXPECT_EQ(face.ymin, -8);
    EXPECT_GE(face.xmax, 168);
    EXPECT_GE(face.ymax, 88);
    ASSERT_EQ(p->vertexCount, 4);
    // The corners (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin) of
    // the surface rectangle, in pixels of the card.
    const double x0 = face.xmin / 4.0, x1 = face.xmax / 4.0, y0 = face.ymin / 4.0, y1 = face.ymax / 4.0;
    const double corners[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    for (int i = 0; i < 4; ++i) {
        double sx, sy;
        expected(corners[i][0], corners[i][1], 40, sx, sy);
        EXPECT_NEAR(p->vertices[i].x / 4, sx, 0.01) << i;
        EXPECT_NEAR(p->vertices[i].y / 4, sy, 0.01) << i;
    }
    EXPECT_EQ(bounds, p->projectedRect);
    EXPECT_TRUE(list->has3D);
    EXPECT_NE(card->projectionInForce(), nullptr);
}

TEST_F(ProjectedNodeTest, StagePointsMeetTheNodesPlaneAlongTheEyeRay) {
    turn(40);
    card->calc3DBounds(nullptr);
    for (const auto& local : {std::pair{10.0, 5.0}, {35.0, 18.0}, {0.0, 0.0}}) {
        double sx, sy;
        expected(local.first, local.second, 40, sx, sy);
        double x = -1, y = -1;
        ASSERT_TRUE(card->mapStagePointTo3DLocal(sx, sy, x, y));
        EXPECT_NEAR(x, local.first, 0.01);
        EXPECT_NEAR(y, local.second, 0.01);
    }
    // A plane through the eye (turned edge-on at the stage's centre) is met
    // by no ray in front of the eye.
    card->surfaceProjection()->localMatrix = Matrix3D{};
    card->surfaceProjection()->localMatrix.axisRotation(1, M_PI / 2, Matrix3D::kSet);
    card->surfaceProjection()->localMatrix.m[12] = 2000; // x = 100 pixels, the centre
    card->surfaceProjection()->localMatrix.m[13] = 1600;
    double x, y;
    EXPECT_FALSE(card->mapStagePointTo3DLocal(120, 80, x, y));
}

TEST_F(ProjectedNodeTest, HitsFollowTheProjectedPlaneAndMissBehindTheEye) {
    turn(40);
    card->calc3DBounds(nullptr);
    SurfaceProjection* p = card->surfaceProjection();
    double sx, sy;
    expected(30, 10, 40, sx, sy);
    MATRIX m = MATRIX::identity();
    SPOINT point{int32_t(std::lround(sx * 4)), int32_t(std::lround(sy * 4))};
    ASSERT_TRUE(p->hitTestPoint(card, m, point));
    // The point in the node's space at the sample factor.
    EXPECT_NEAR(point.x, 30 * 4, 1);
    EXPECT_NEAR(point.y, 10 * 4, 1);
    EXPECT_NEAR(m.getA(), 0.2, 1e-4);
    // Outside the projected bounds: a miss.
    SPOINT far{4 * 190, 4 * 150};
    EXPECT_FALSE(p->hitTestPoint(card, m, far));
    // Wholly behind the eye nothing projects, nothing is hit.
    card->surfaceProjection()->localMatrix.m[14] = -20000;
    SRECT bounds;
    card->calc3DBounds(&bounds);
    EXPECT_EQ(p->vertexCount, 0);
    EXPECT_TRUE(bounds.isEmpty());
    SPOINT centre{400, 320};
    EXPECT_FALSE(p->hitTestPoint(card, m, centre));
}

} // namespace
} // namespace player
