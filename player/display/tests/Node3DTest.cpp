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

} // namespace
} // namespace player
