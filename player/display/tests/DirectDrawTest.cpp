// The direct copy of script bitmaps: when it copies and when it leaves the
// node to its edges, pixel snapping, what happens to what was pending
// beneath, and the copy under the render walk among other nodes.
#include <gtest/gtest.h>

#include "player/display/RenderSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
// A colour the shapes never paint, so copied pixels are told apart.
constexpr uint32_t kTeal = 0xFF008080;

class DirectDrawTest : public RenderTest {
protected:
    void TearDown() override {
        // The nodes go first: their cached fills still read the bitmaps.
        RenderTest::TearDown();
        for (CharacterRecord* c : bitmapChars) {
            auto* ref = static_cast<BitmapFillRef*>(c->bitmap);
            c->bitmap = nullptr;
            BitmapFillRef::release(*ref);
            delete ref;
        }
    }

    // A script bitmap node of w × h pixels of one colour at depth, its
    // matrix m (twips).
    SObject* bitmapNode(int32_t w, int32_t h, uint32_t argb, bool transparent, const MATRIX& m,
                        int32_t depth = 1) {
        auto* core = new BitmapDataCore(&renderHost, w, h, transparent, argb, false);
        CharacterRecord& c = characters.emplace_back();
        c.kind = kScriptBitmapChar;
        c.shapeBounds = SRECT{0, w * 20, 0, h * 20};
        c.edgeBounds = c.shapeBounds;
        SObject* n = place(&c, depth);
        auto* ref = new BitmapFillRef();
        BitmapFillRef::init(*ref, core, n);
        // The fill reference holds the bitmap from here; TearDown's release
        // of it deletes the bitmap.
        core->release(nullptr);
        c.bitmap = ref;
        bitmapChars.push_back(&c);
        n->matrix = m;
        n->invalidate(kNodeChanged);
        return n;
    }

    // Sets the list's raster context up over the whole surface at factor
    // aa, locked, nothing pending.
    RasterContext* paintArea(int32_t aa, BitmapSurface& target) {
        RasterContext* raster = list->raster;
        const SRECT all{0, target.width(), 0, target.height()};
        EXPECT_TRUE(target.lock(&all, 0));
        raster->setup(&target, &all, aa);
        raster->reset();
        return raster;
    }

    static DrawState deviceState(int32_t aa, float scale, int32_t tx, int32_t ty) {
        DrawState state;
        state.matrix = MATRIX::floating(scale * float(aa) / 20, 0, 0, scale * float(aa) / 20);
        state.matrix.tx = tx;
        state.matrix.ty = ty;
        return state;
    }

    std::vector<CharacterRecord*> bitmapChars;
};

TEST_F(DirectDrawTest, TheScaleMustBeOnePixelPerPixelWithinTheTolerance) {
    struct Case {
        float a;
        bool direct;
    } cases[] = {{0.2f, true}, {0.2001f, true}, {0.2002f, false}, {-0.2f, false}};
    int32_t depth = 1;
    for (const Case& c : cases) {
        SObject* n = bitmapNode(4, 4, kTeal, false, MATRIX::floating(1, 0, 0, 1), depth++);
        RasterContext* raster = paintArea(4, surface);
        DrawState state;
        state.matrix = MATRIX::floating(c.a, 0, 0, 0.2f);
        state.matrix.tx = 16;
        state.matrix.ty = 16;
        EXPECT_EQ(n->drawBitmapDirect(raster, state, nullptr), c.direct) << c.a;
        surface.unlock(0);
    }
    // A rotated quarter turn is never copied.
    SObject* n = bitmapNode(4, 4, kTeal, false, MATRIX::floating(1, 0, 0, 1), depth);
    RasterContext* raster = paintArea(4, surface);
    DrawState turned;
    turned.matrix = MATRIX::floating(0, 0.2f, -0.2f, 0);
    EXPECT_FALSE(n->drawBitmapDirect(raster, turned, nullptr));
    surface.unlock(0);
}

TEST_F(DirectDrawTest, PixelSnappingAutoMovesToWholePixelsAndNeverDeclines) {
    fillSurface(kWhite);
    SObject* n = bitmapNode(3, 3, kTeal, false, MATRIX::floating(1, 0, 0, 1));
    auto* ref = static_cast<BitmapFillRef*>(n->character->bitmap);
    RasterContext* raster = paintArea(4, surface);
    ref->pixelSnapping = 0;
    EXPECT_FALSE(n->drawBitmapDirect(raster, deviceState(4, 1, 6, 8), nullptr)) << "6 is no whole pixel at 4";
    EXPECT_EQ(pixel(2, 2), kWhite);
    ref->pixelSnapping = 2;
    EXPECT_TRUE(n->drawBitmapDirect(raster, deviceState(4, 1, 6, 8), nullptr));
    surface.unlock(0);
    // tx 6 became 8: the copy starts at pixel 2 (y 8 is pixel 2 already).
    EXPECT_EQ(pixel(1, 2), kWhite);
    EXPECT_EQ(pixel(2, 2), kTeal);
    EXPECT_EQ(pixel(4, 4), kTeal);
    EXPECT_EQ(pixel(5, 2), kWhite);
    EXPECT_EQ(pixel(2, 5), kWhite);
}

TEST_F(DirectDrawTest, ConditionsThatLeaveTheNodeToItsEdges) {
    SObject* n = bitmapNode(4, 4, kTeal, false, MATRIX::floating(1, 0, 0, 1));
    RasterContext* raster = paintArea(1, surface);
    DrawState tinted = deviceState(1, 1, 0, 0);
    tinted.colorTransform.rMul = 128;
    tinted.colorTransform.updateFlags();
    EXPECT_FALSE(n->drawBitmapDirect(raster, tinted, nullptr));
    RColor clip;
    EXPECT_FALSE(n->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), &clip));
    DrawState layered = deviceState(1, 1, 0, 0);
    layered.blendStack.depth = 1;
    EXPECT_FALSE(n->drawBitmapDirect(raster, layered, nullptr));
    layered.blendStack.depth = 0;
    n->flags |= kIsMask;
    EXPECT_FALSE(n->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), nullptr));
    n->flags &= ~uint32_t(kIsMask);
    EXPECT_TRUE(n->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), nullptr));
    surface.unlock(0);
}

TEST_F(DirectDrawTest, OutsideThePaintedAreaIsDoneWithoutTouchingAPixel) {
    fillSurface(kWhite);
    SObject* n = bitmapNode(4, 4, kTeal, false, MATRIX::floating(1, 0, 0, 1));
    RasterContext* raster = paintArea(1, surface);
    EXPECT_TRUE(n->drawBitmapDirect(raster, deviceState(1, 1, 200, 10), nullptr));
    EXPECT_TRUE(n->drawBitmapDirect(raster, deviceState(1, 1, -20, -20), nullptr));
    surface.unlock(0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(pixel(x, y), kWhite) << x << "," << y;
}

TEST_F(DirectDrawTest, ATransparentBitmapOverASixteenBitTargetDeclines) {
    CpuBitmapSurface shallow{&renderHost, kWidth, kHeight, 0};
    SObject* clear = bitmapNode(4, 4, 0x80008080, true, MATRIX::floating(1, 0, 0, 1));
    SObject* solid = bitmapNode(4, 4, kTeal, false, MATRIX::floating(1, 0, 0, 1), 2);
    RasterContext* raster = paintArea(1, shallow);
    EXPECT_FALSE(clear->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), nullptr));
    EXPECT_TRUE(solid->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), nullptr));
    shallow.unlock(0);
}

TEST_F(DirectDrawTest, PendingEdgesBeneathArePaintedFirstOrDroppedUnderAFullCover) {
    fillSurface(kWhite);
    // A red square pending in the context, then a bitmap over part of it.
    SObject* red = place(rect(0, 0, 20, 20, kRed), 1);
    SObject* n = bitmapNode(10, 10, kTeal, false, MATRIX::floating(1, 0, 0, 1), 2);
    RasterContext* raster = paintArea(1, surface);
    DrawState state = deviceState(1, 1, 0, 0);
    red->buildEdges(state, nullptr, false, false);
    raster->addShape(static_cast<REdge*>(red->edges), red->colors, nullptr, nullptr);
    EXPECT_TRUE(n->drawBitmapDirect(raster, deviceState(1, 1, 0, 0), nullptr));
    EXPECT_EQ(raster->hasEdges, 0) << "painted before the copy";
    surface.unlock(0);
    EXPECT_EQ(pixel(15, 15), kRed);
    EXPECT_EQ(pixel(2, 2), kTeal);
    EXPECT_EQ(pixel(25, 25), kWhite);

    // An opaque bitmap covering the whole area: what was pending would be
    // painted over and is dropped.
    fillSurface(kWhite);
    SObject* cover = bitmapNode(kWidth, kHeight, kBlue, false, MATRIX::floating(1, 0, 0, 1), 3);
    raster = paintArea(1, surface);
    raster->addShape(static_cast<REdge*>(red->edges), red->colors, nullptr, nullptr);
    ASSERT_NE(raster->hasEdges, 0);
    EXPECT_TRUE(cover->drawBitmapDirect(raster, state, nullptr));
    EXPECT_EQ(raster->hasEdges, 0);
    surface.unlock(0);
    EXPECT_EQ(pixel(5, 5), kBlue);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), kBlue);
}

TEST_F(DirectDrawTest, TheRenderWalkCopiesBitmapsAndComposesLaterNodesOverThem) {
    // Below: a red square; the bitmap over part of it; a blue square above.
    place(rect(0, 0, 30, 30, kRed), 1);
    SObject* n = bitmapNode(20, 20, kTeal, false, MATRIX::floating(1, 0, 0, 1), 2);
    n->matrix.tx = 200;
    n->matrix.ty = 200;
    place(rect(25, 25, 40, 40, kBlue), 3);
    list->render();
    EXPECT_EQ(n->edges, nullptr) << "copied, not drawn through edges";
    EXPECT_NE(n->flags & kDrawn, 0u);
    EXPECT_EQ(pixel(5, 5), kRed);
    EXPECT_EQ(pixel(12, 12), kTeal);
    EXPECT_EQ(pixel(27, 27), kBlue) << "drawn later, composed over the copy";
    EXPECT_EQ(pixel(35, 12), kWhite);

    // A fractional scale takes the edges.
    n->matrix = MATRIX::floating(1.5f, 0, 0, 1.5f);
    n->invalidate(kNodeChanged);
    list->render();
    EXPECT_NE(n->edges, nullptr);
    EXPECT_EQ(pixel(12, 12), kTeal);
}

} // namespace
} // namespace player
