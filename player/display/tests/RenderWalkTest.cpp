// The render update walk over small trees: what is drawn, the blend
// layers, clip brackets and script masks, in pixels and in the calls of a
// recording GPU interface.
#include <gtest/gtest.h>

#include "player/display/NodeDrawable.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

using RenderWalkTest = RenderTest;

ColorTransform alphaTimes(int16_t multiplier) {
    ColorTransform cx;
    cx.aMul = multiplier;
    cx.updateFlags();
    return cx;
}

TEST_F(RenderWalkTest, AFadedOutNodeBuildsNothingButCountsAsDrawnAndItsChildrenAreWalked) {
    SObject* parent = place(rect(0, 0, 20, 20, kRed), 1);
    SObject* child = place(rect(30, 0, 40, 10, kBlue), 1, parent);
    parent->setColorTransform(alphaTimes(0));
    list->render();
    for (SObject* n : {parent, child}) {
        EXPECT_EQ(n->edges, nullptr);
        EXPECT_NE(n->flags & kDrawn, 0u);
    }
    EXPECT_EQ(pixel(10, 10), kWhite);
    EXPECT_EQ(pixel(35, 5), kWhite);

    // Half alpha: both are built and drawn.
    parent->setColorTransform(alphaTimes(128));
    parent->invalidate(kNodeChanged);
    list->render();
    EXPECT_NE(parent->edges, nullptr);
    EXPECT_NE(child->edges, nullptr);
    EXPECT_NE(pixel(35, 5), kWhite);
}

TEST_F(RenderWalkTest, MasksAndInvisibleNodesAreNotDrawnAsThemselves) {
    SObject* mask = place(rect(0, 0, 20, 20, kRed), 1);
    mask->flags |= kIsMask;
    SObject* hidden = place(rect(30, 0, 40, 10, kRed), 2);
    hidden->flags &= ~uint32_t(kNodeVisible);
    list->render();
    EXPECT_EQ(pixel(10, 10), kWhite);
    EXPECT_EQ(pixel(35, 5), kWhite);
    EXPECT_EQ(mask->flags & kDrawn, 0u);
    EXPECT_EQ(hidden->flags & kDrawn, 0u);
}

TEST_F(RenderWalkTest, NodesOffTheDirtyAreaAreNotRebuilt) {
    SObject* left = place(rect(0, 0, 8, 8, kRed), 1);
    SObject* right = place(rect(50, 30, 60, 40, kRed), 2);
    list->render();
    right->freeContent();
    left->matrix = MATRIX::floating(1, 0, 0, 1, 20, 0);
    left->invalidate(kNodeChanged);
    list->render();
    EXPECT_NE(left->edges, nullptr);
    EXPECT_EQ(right->edges, nullptr) << "outside the repainted rectangles";
}

TEST_F(RenderWalkTest, TwentyFiveNestedBlendLevelsDrawIntoTheTwentyFourth) {
    SObject* parent = list->root();
    for (int32_t level = 0; level < 25; ++level) {
        parent = place(nullptr, 1, parent);
        parent->setBlendMode(3);
    }
    SObject* leaf = place(rect(0, 0, 10, 10, kRed), 1, parent);
    list->render();
    ASSERT_NE(leaf->colors, nullptr);
    ASSERT_NE(leaf->colors->layers, nullptr);
    EXPECT_EQ(leaf->colors->layers->depth, LayerRecord::kMaxLevels);
    for (int32_t i = 0; i < LayerRecord::kMaxLevels; ++i) EXPECT_EQ(leaf->colors->layers->kinds[i], 3) << i;
    EXPECT_NE(leaf->flags & kDrawn, 0u);
    EXPECT_EQ(pixel(5, 5), kRed) << "multiplied over white";
}

TEST_F(RenderWalkTest, ALayerTransformsItsChildrenOnceAsAGroup) {
    // Two overlapping opaque children of a half-transparent "layer": the
    // group is halved once, so the overlap shows only the upper child.
    SObject* group = place(nullptr, 1);
    group->setBlendMode(2);
    group->setColorTransform(alphaTimes(128));
    place(rect(0, 0, 20, 20, kRed), 1, group);
    place(rect(10, 0, 30, 20, kBlue), 2, group);
    list->backgroundColor = 0;
    list->render();
    const uint32_t overlap = pixel(15, 10);
    EXPECT_NEAR(int(overlap >> 24), 0x80, 1);
    EXPECT_EQ((overlap >> 16) & 0xFF, 0u) << "no red under the blue inside the group";
    EXPECT_EQ(pixel(15, 10), pixel(25, 10));
}

TEST_F(RenderWalkTest, OnTheGpuAlphaActsOnlyInsideALayer) {
    RecordingGpu gpu;
    context.gpu = &gpu;
    struct Case {
        uint8_t parentMode;
        bool drawn;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SObject* parent = place(nullptr, 1);
        parent->setBlendMode(c.parentMode);
        SObject* child = place(rect(0, 0, 10, 10, kRed), 1, parent);
        child->setBlendMode(11);
        list->render();
        EXPECT_EQ((child->flags & kDrawn) != 0, c.drawn) << int(c.parentMode);
        DisplayList::removeChild(parent, false);
    }
    context.gpu = nullptr;
}

TEST_F(RenderWalkTest, AShapeUnderAScale9GridDrawsWhereverItsParentMeetsTheDirtyArea) {
    for (bool grid : {false, true}) {
        SObject* parent = place(nullptr, 1);
        if (grid) parent->setScale9Grid(SRECT{100, 500, 100, 500});
        SObject* left = place(rect(0, 0, 10, 10, kRed), 1, parent);
        place(rect(30, 0, 40, 10, kBlue), 2, parent);
        list->render();
        left->flags &= ~uint32_t(kDrawn);
        list->invalidateRect(SRECT{35, 36, 5, 6});
        list->render();
        EXPECT_EQ((left->flags & kDrawn) != 0, grid) << grid;
        DisplayList::removeChild(parent, false);
    }
}

TEST_F(RenderWalkTest, AContentErrorStopsTheSoftwareLoopAfterItsRectangle) {
    list->render();
    // Style records that end before their edges.
    CharacterRecord* broken = rect(0, 0, 64, 48, kRed);
    broken->dataLength = 3;
    place(broken, 1);
    list->invalidateRect(SRECT{0, 4, 0, 4});
    list->invalidateRect(SRECT{50, 54, 40, 44});
    fillSurface(0xFF123456);
    const int locks = context.locks;
    list->render();
    EXPECT_TRUE(host->error);
    EXPECT_EQ(context.locks - locks, 1) << "the second rectangle is not painted";
    EXPECT_EQ(context.locks, context.unlocks);
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
}

// A bracket: a mask over the left half clipping depths 2 and 3; depth 4
// follows outside it.
TEST_F(RenderWalkTest, TheSiblingAtTheClipDepthIsInsideTheBracketAndTheNextOutside) {
    clipMask(rect(0, 0, 32, 48, kRed), 1, 3);
    place(rect(0, 0, 64, 10, kGreen), 2);
    place(rect(0, 10, 64, 20, kBlue), 3);
    place(rect(0, 20, 64, 30, kRed), 4);
    list->render();
    EXPECT_EQ(pixel(10, 5), kGreen);
    EXPECT_EQ(pixel(50, 5), kWhite);
    EXPECT_EQ(pixel(10, 15), kBlue);
    EXPECT_EQ(pixel(50, 15), kWhite);
    EXPECT_EQ(pixel(10, 25), kRed);
    EXPECT_EQ(pixel(50, 25), kRed) << "depth 4 is not clipped";
    EXPECT_EQ(pixel(10, 40), kWhite) << "the mask itself is not painted";
}

TEST_F(RenderWalkTest, NestedBracketsClipWithTheirOwnFills) {
    clipMask(rect(0, 0, 32, 48, kRed), 1, 4);
    SObject* inner = clipMask(rect(0, 0, 64, 24, kRed), 2, 3);
    place(rect(0, 0, 64, 48, kBlue), 3);
    place(rect(0, 30, 64, 40, kGreen), 4);
    list->render();
    EXPECT_EQ(pixel(10, 10), kBlue);
    EXPECT_EQ(pixel(50, 10), kWhite) << "outside the outer mask";
    EXPECT_EQ(pixel(10, 28), kWhite) << "outside the inner mask";
    EXPECT_EQ(pixel(10, 35), kGreen) << "depth 4: only the outer clip";
    EXPECT_EQ(pixel(50, 35), kWhite);
    ASSERT_NE(inner->colors, nullptr);
    EXPECT_EQ(inner->colors->kind, RColor::kMask);
    EXPECT_TRUE(RColor::isFill(inner->colors->clipper)) << "registered inside the outer clip";
}

TEST_F(RenderWalkTest, AMaskWithEmptyBoundsLeavesItsSiblingsUnclipped) {
    CharacterRecord* nothing = rect(0, 0, 10, 10, kRed);
    nothing->shapeBounds.setEmpty();
    nothing->edgeBounds.setEmpty();
    clipMask(nothing, 1, 2);
    place(rect(0, 0, 64, 10, kGreen), 2);
    list->render();
    EXPECT_EQ(pixel(50, 5), kGreen);
}

TEST_F(RenderWalkTest, AScriptMaskClipsTheMaskedSubtree) {
    SObject* mask = place(rect(0, 0, 32, 48, kRed), 1);
    SObject* masked = place(rect(0, 0, 64, 20, kGreen), 2);
    place(rect(0, 20, 64, 40, kBlue), 1, masked);
    ASSERT_EQ(masked->setMask(mask), 1);
    list->render();
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(50, 10), kWhite);
    EXPECT_EQ(pixel(10, 30), kBlue);
    EXPECT_EQ(pixel(50, 30), kWhite);
    EXPECT_EQ(pixel(10, 45), kWhite) << "the mask is never painted";
}

TEST_F(RenderWalkTest, MaskRectanglesAndRectangularClips) {
    SObject* triangle = clipMask(polygon({{0, 0}, {600, 0}, {0, 600}}, kRed), 1, 2);
    place(rect(0, 0, 64, 48, kGreen), 2);
    SObject* box = clipMask(rect(0, 0, 20, 20, kRed), 3, 4);
    SObject* boxed = place(rect(0, 0, 64, 48, kGreen), 4);
    SObject* pair = place(nullptr, 5);
    place(rect(0, 0, 10, 10, kRed), 1, pair);
    place(rect(10, 0, 20, 10, kRed), 2, pair);
    pair->flags |= kIsMask;
    list->render();
    // Build the pair's edges as a clip would.
    DrawState state;
    state.matrix = list->rootState.matrix;
    pair->addMaskEdges(nullptr, state, nullptr);

    bool oneRect = true;
    SRECT r;
    EXPECT_FALSE(triangle->maskRectangle(oneRect, r));
    EXPECT_FALSE(oneRect);
    oneRect = false;
    r = SRECT{};
    EXPECT_TRUE(box->maskRectangle(oneRect, r));
    EXPECT_TRUE(oneRect);
    EXPECT_EQ(r, (SRECT{0, 20, 0, 20}));
    oneRect = false;
    r = SRECT{};
    EXPECT_TRUE(pair->maskRectangle(oneRect, r));
    EXPECT_FALSE(oneRect) << "side by side: no longer one rectangle";
    EXPECT_EQ(r, (SRECT{0, 20, 0, 10}));

    SRECT scissor;
    EXPECT_TRUE(boxed->rectangularClip(box->colors, &scissor, true));
    EXPECT_EQ(scissor, (SRECT{0, 20, 0, 20}));
    EXPECT_FALSE(boxed->rectangularClip(triangle->colors, nullptr, true));
    EXPECT_FALSE(boxed->rectangularClip(box->colors, nullptr, false)) << "brackets not searched";
}

TEST_F(RenderWalkTest, AfterAFlushTheClipsOfTheAncestorsStillHold) {
    SObject* mask = clipMask(rect(0, 0, 32, 48, kRed), 1, 3);
    SObject* first = place(rect(0, 0, 64, 10, kGreen), 2);
    SObject* second = place(rect(0, 20, 64, 30, kBlue), 3);
    list->render();
    fillSurface(kWhite);

    // The walk's first half, a flush, then the second half under the clip.
    RasterContext* raster = list->raster;
    ASSERT_TRUE(surface.lock(nullptr, 0));
    raster->setup(&surface, nullptr, 0);
    raster->reset();
    raster->composite = 1;
    const SRECT all{0, kWidth, 0, kHeight};
    raster->setDirtyRects(&all, 1);
    raster->addShape(static_cast<REdge*>(mask->edges), mask->colors, RColor::chainEnd(), nullptr);
    raster->addShape(static_cast<REdge*>(first->edges), first->colors, mask->colors, nullptr);
    first->flushAndReclip(raster, mask->colors);
    EXPECT_EQ(pixel(10, 5), kGreen) << "flushed";
    EXPECT_EQ(pixel(50, 5), kWhite);
    EXPECT_NE(mask->edgeCopies, nullptr) << "the copies stay with the mask";
    raster->addShape(static_cast<REdge*>(second->edges), second->colors, mask->colors, nullptr);
    raster->paint();
    surface.unlock(0);
    EXPECT_EQ(pixel(10, 25), kBlue);
    EXPECT_EQ(pixel(50, 25), kWhite);
}

TEST_F(RenderWalkTest, OnTheGpuABracketIsAStencilLevel) {
    RecordingGpu gpu;
    context.gpu = &gpu;
    list->render();
    clipMask(rect(0, 0, 32, 48, kRed), 1, 2);
    place(rect(0, 0, 64, 10, kGreen), 2);
    SObject* mask = place(rect(0, 0, 16, 16, kRed), 3);
    SObject* masked = place(rect(8, 8, 24, 24, kGreen), 4);
    masked->setMask(mask);
    gpu.calls.clear();
    list->render();
    // Device bounds reach one sample past the outlines.
    EXPECT_EQ(gpu.calls,
              (std::vector<std::string>{"calc", "samples 1", "paint 2 00FFFFFF",
                                        // The leaf bracket: its bounds cut by its sibling's.
                                        "clip 0 32 0 11 mask 1 0", "defined", "pop",
                                        // The script mask: the two subtrees' overlap.
                                        "clip 8 17 8 17 mask 1 1", "defined", "pop", "end", "flush"}));
    EXPECT_EQ(gpu.depth, 0);
    EXPECT_EQ(gpu.settings.maskMode, 0);
    context.gpu = nullptr;
}

TEST_F(RenderWalkTest, OnTheGpuTheFocusRectangleAndOutlinesAreStrokes) {
    RecordingGpu gpu;
    context.gpu = &gpu;
    SObject* focused = place(rect(0, 0, 16, 16, kRed), 1);
    list->render();
    list->setTrackerNode(list->focusTracker, focused);
    list->focusRect = SRECT{0, 320, 0, 320};
    list->focusRectShown = 1;
    list->setRedrawRegionOutlines(true, 0x00FF00);
    list->invalidateStage();
    gpu.calls.clear();
    list->render();
    EXPECT_EQ(gpu.calls,
              (std::vector<std::string>{"calc", "samples 1", "paint 1 00FFFFFF", "stroke 3 FFFFFF00",
                                        "stroke 1 FF00FF00", "end", "flush"}));
    context.gpu = nullptr;
}

TEST_F(RenderWalkTest, ABitmapDrawsANodeWithItsSubtreeAndTheNodeComesBackUnchanged) {
    SObject* sprite = place(rect(0, 0, 4, 3, kRed), 1);
    place(rect(6, 0, 8, 2, kBlue), 1, sprite);
    const MATRIX placed = MATRIX::floating(1, 0, 0, 1, 400, 200);
    sprite->matrix = placed;
    sprite->invalidate(kNodeChanged);
    list->render();
    const SRECT stageBounds = sprite->boundsCache;

    BitmapDataCore bitmap(&renderHost, 12, 8, true, 0, false);
    NodeDrawable drawable(sprite);
    DrawAccessError error;
    for (int32_t quality : {1, 4}) {
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 12; ++x) bitmap.setPixel32(x, y, 0);
        ASSERT_EQ(bitmap.drawDisplayObject(nullptr, drawable, MATRIX::floating(1, 0, 0, 1, 20, 0),
                                           SRECT{0, 12, 0, 8}, error, quality, false, false),
                  0);
        // The draw's matrix stands in for the node's: one pixel right.
        EXPECT_EQ(bitmap.getPixel32(0, 0), 0u) << quality;
        EXPECT_EQ(bitmap.getPixel32(2, 1), kRed) << quality;
        EXPECT_EQ(bitmap.getPixel32(8, 1), kBlue) << quality;
        EXPECT_EQ(bitmap.getPixel32(8, 3), 0u) << quality;
        EXPECT_EQ(bitmap.getPixel32(2, 5), 0u) << quality;
        EXPECT_TRUE(sprite->matrix.tx == placed.tx && sprite->matrix.ty == placed.ty);
        EXPECT_EQ(sprite->parent, list->root());
    }
    // Back on the stage it draws where it was.
    fillSurface(0);
    list->invalidateStage();
    list->render();
    EXPECT_EQ(sprite->boundsCache, stageBounds);
    EXPECT_EQ(pixel(22, 11), kRed);
    EXPECT_EQ(pixel(27, 11), kBlue);
}

} // namespace
} // namespace player
