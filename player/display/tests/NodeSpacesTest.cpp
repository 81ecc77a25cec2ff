#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/geometry/tests/ReferenceFixture.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {
namespace {

class NodeSpacesTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        list = newList();
    }
    // A node added under parent (script order) with the given matrix.
    SObject* child(SObject* parent, const MATRIX& m) {
        SObject* n = node();
        DisplayList::addChild(n, parent, 99, false);
        n->matrix = m;
        return n;
    }
    // Reads a b c d tx ty form: fixed elements as integers, float ones as
    // their bit patterns.
    static MATRIX readMatrix(std::istringstream& in) {
        int64_t v[7];
        for (int64_t& x : v) in >> x;
        MATRIX m;
        m.isFloat = uint32_t(v[6]);
        m._fixed = {int32_t(uint32_t(v[0])), int32_t(uint32_t(v[1])), int32_t(uint32_t(v[2])),
                    int32_t(uint32_t(v[3]))};
        m.tx = int32_t(v[4]);
        m.ty = int32_t(v[5]);
        return m;
    }
    DisplayList* list = nullptr;
};

TEST_F(NodeSpacesTest, TenLevelChainAgreesWithTheNodeReference) {
    const auto lines = geometry_test::loadReferenceLines(CHAIN_REFERENCE_PATH);
    NIMBRA_REQUIRE_FIXTURE(lines, "Node.js chain reference");
    setUseVectorKernels(false);
    int checked = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string op;
        int32_t samples = 0;
        in >> op >> samples;
        const MATRIX view = readMatrix(in);
        host->floatMatrices = view.isFloat == 1;
        DisplayList* chainList = DisplayList::create(gc, &*host);
        Held held(gc, 1);
        held.slots[0] = chainList;
        chainList->rootState.matrix = view;
        chainList->raster->aaFactor = samples;
        SObject* at = chainList->root();
        for (int k = 0; k < 10; ++k) {
            SObject* n = node();
            DisplayList::addChild(n, at, 0, false);
            n->matrix = readMatrix(in);
            at = n;
        }
        const MATRIX expected = readMatrix(in);
        DrawState state;
        ASSERT_TRUE(at->parentChainState(state, nullptr, true)) << line;
        state.concatNode(at->matrix, nullptr);
        EXPECT_EQ(state.matrix.isFloat, expected.isFloat) << line;
        EXPECT_EQ(std::memcmp(&state.matrix._fixed, &expected._fixed, sizeof expected._fixed), 0) << line;
        EXPECT_EQ(state.matrix.tx, expected.tx) << line;
        EXPECT_EQ(state.matrix.ty, expected.ty) << line;

        PixelMatrix pixels;
        at->concatenatedMatrix(pixels, false);
        const double toPixels = 20.0 / samples;
        EXPECT_DOUBLE_EQ(pixels.a, expected.getA() * toPixels) << line;
        EXPECT_DOUBLE_EQ(pixels.c, expected.getC() * toPixels) << line;
        EXPECT_DOUBLE_EQ(pixels.ty, expected.ty * toPixels) << line;
        ++checked;
    }
    EXPECT_GE(checked, 100);
    host->floatMatrices = false;
}

TEST_F(NodeSpacesTest, OffTheListTheChainFails) {
    SObject* loose = node();
    SObject* inner = node(1, loose);
    DrawState state;
    EXPECT_FALSE(loose->parentChainState(state, nullptr, false));
    EXPECT_FALSE(inner->parentChainState(state, nullptr, false));
    SObject* onList = child(list->root(), MATRIX::identity());
    EXPECT_TRUE(onList->parentChainState(state, nullptr, false));
}

TEST_F(NodeSpacesTest, ConcatenatedMatrixRelativeToTheStage) {
    // Two samples a pixel, the stage 10 pixels in from the left.
    list->raster->aaFactor = 2;
    list->rootState.matrix = MATRIX::fixed(6554, 0, 0, 6554, 20, 0);
    SObject* outer = child(list->root(), MATRIX::fixed(0x20000, 0, 0, 0x20000, 200, 400));
    SObject* inner = child(outer, MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 0));
    PixelMatrix device, stage;
    inner->concatenatedMatrix(device, false);
    inner->concatenatedMatrix(stage, true);
    // The origin lands at 30 device pixels (translations in twips of them),
    // 20 stage pixels in.
    EXPECT_NEAR(device.a, 2.0, 1e-3);
    EXPECT_NEAR(device.tx, 600, 0.5);
    EXPECT_NEAR(device.ty, 400, 0.5);
    EXPECT_NEAR(stage.a, 2.0, 1e-3);
    EXPECT_NEAR(stage.tx, 400, 0.5);
    EXPECT_NEAR(stage.ty, 400, 0.5);
}

TEST_F(NodeSpacesTest, ConcatenatedColorTransform) {
    SObject* outer = child(list->root(), MATRIX::identity());
    SObject* inner = child(outer, MATRIX::identity());
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    outer->setColorTransform(half);
    inner->setColorTransform(half);
    EXPECT_EQ(inner->concatenatedColorTransform().aMul, 64);
    EXPECT_EQ(outer->concatenatedColorTransform().aMul, 128);
}

TEST_F(NodeSpacesTest, PixelBoundsAndGetRectByVersion) {
    list->raster->aaFactor = 4;
    list->rootState.matrix = MATRIX::fixed(13107, 0, 0, 13107, 0, 0); // 4/20
    // No graphics and no children: 0 by 0 at the mapped origin.
    SObject* empty = child(list->root(), MATRIX::fixed(0x10000, 0, 0, 0x10000, 200, 100));
    EXPECT_EQ(empty->pixelBounds(), (SRECT{10, 10, 5, 5}));

    CharacterRecord shape;
    shape.shapeBounds = SRECT{-20, 220, -20, 120};
    shape.edgeBounds = SRECT{0, 200, 0, 100};
    SObject* drawn = node();
    DisplayList::addChild(drawn, empty, 0, false);
    drawn->setCharacter(&shape);
    // The child's stroked bounds, 12 by 7 pixels at 9, 4.
    EXPECT_EQ(empty->pixelBounds(), (SRECT{9, 21, 4, 11}));

    // Bounds without strokes use the edge bounds from version 8 on.
    FakeTimeline line;
    drawn->setTimeline(&line);
    for (int32_t version : {7, 8}) {
        line.version = version;
        const SRECT rect = drawn->boundsInSpace(false, true, false);
        EXPECT_EQ(rect, version >= 8 ? shape.edgeBounds : shape.shapeBounds) << version;
        EXPECT_EQ(drawn->boundsInSpace(false, false, false), shape.shapeBounds) << version;
    }
    // In the parent's space the node's own matrix applies; to the stage,
    // the chain and the view matrix too.
    EXPECT_EQ(empty->boundsInSpace(false, true, false), (SRECT{200, 400, 100, 200}));
    EXPECT_EQ(empty->boundsInSpace(false, false, false), (SRECT{180, 420, 80, 220}));
    EXPECT_EQ(empty->boundsInSpace(true, false, false), (SRECT{36, 84, 16, 44}));
    drawn->setTimeline(nullptr);
    drawn->setCharacter(nullptr);
}

TEST_F(NodeSpacesTest, NodesDrawnByScriptAnswerWithTheirCommandList) {
    list->raster->aaFactor = 1;
    list->rootState.matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 0, 0);
    SObject* n = child(list->root(), MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 0));
    n->kind = kSpriteChar;
    CharacterRecord sprite;
    sprite.shapeBounds = SRECT{0, 10, 0, 10};
    sprite.edgeBounds = sprite.shapeBounds;
    n->setCharacter(&sprite);
    n->kind = kSpriteChar;
    GraphicsCommandList graphics;
    graphics.setInvalidateOnRecord(true);
    ASSERT_TRUE(n->setGraphics(&graphics));
    n->flags = 0;
    // The list tells the node of every record through its owner interface.
    graphics.lineStyle(n, 2, 0, 100, false, 0, 0);
    EXPECT_TRUE(n->flags & kNodeChanged);
    graphics.moveTo(n, 0, 0);
    graphics.lineTo(n, 200, 0);
    graphics.lineTo(n, 200, 100);
    graphics.lineTo(n, 0, 100);
    ASSERT_EQ(graphics.shapeBounds(), (SRECT{0, 200, 0, 100}));
    ASSERT_NE(graphics.strokeBounds(), graphics.shapeBounds());

    SRECT out;
    ASSERT_TRUE(n->kindBounds(true, out));
    EXPECT_EQ(out, graphics.strokeBounds());
    ASSERT_TRUE(n->kindBounds(false, out));
    EXPECT_EQ(out, graphics.shapeBounds());
    // A stage of one sample a twip: the stroke reaches 20 around the path.
    EXPECT_EQ(n->pixelBounds(), (SRECT{980, 1220, -20, 120}));
    // Kinds that script does not draw into keep their character's bounds.
    n->kind = kButtonChar;
    ASSERT_TRUE(n->kindBounds(true, out));
    EXPECT_EQ(out, sprite.shapeBounds);
    n->setGraphics(nullptr);
    n->setCharacter(nullptr);
}

TEST_F(NodeSpacesTest, ActiveSurfacesMoveStagePoints) {
    SObject* cached = child(list->root(), MATRIX::identity());
    auto* own = surfaceState(RenderStateRecord::kCacheAsBitmap);
    own->raster.aaFactor = 4;
    own->surfaceActive = 1;
    own->originX = 40;
    own->originY = 80;
    cached->setAuxRecord(own);
    SObject* inside = child(cached, MATRIX::identity());
    SPOINT p{100, 100};
    inside->stagePointToSurface(p);
    EXPECT_EQ(p.x, 90);
    EXPECT_EQ(p.y, 80);
    const SPOINT sum = inside->surfaceOffsetSum();
    EXPECT_EQ(sum.x, 40);
    EXPECT_EQ(sum.y, 80);
    // An inactive surface moves nothing.
    own->surfaceActive = 0;
    SPOINT q{100, 100};
    inside->stagePointToSurface(q);
    EXPECT_EQ(q.x, 100);
}

TEST_F(NodeSpacesTest, CacheAsBitmapMatrixOnlyWhileCaching) {
    SObject* n = child(list->root(), MATRIX::identity());
    const MATRIX m = MATRIX::fixed(0x20000, 0, 0, 0x20000);
    n->setCacheAsBitmapMatrix(&m);
    EXPECT_EQ(n->cacheAsBitmapMatrix(), nullptr);
    n->setLegacyCacheAsBitmap(true);
    ASSERT_NE(n->cacheAsBitmapMatrix(), nullptr);
    EXPECT_EQ(n->cacheAsBitmapMatrix()->getA(), 2.0);
    n->flags |= kIsMask;
    EXPECT_EQ(n->cacheAsBitmapMatrix(), nullptr);
}

} // namespace
} // namespace player
