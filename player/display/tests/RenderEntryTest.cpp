// The paint of a frame: which rectangles reach the painter, the
// background, the focus rectangle, the redraw-region outlines and the
// objects with a cache-as-bitmap matrix.
#include <gtest/gtest.h>

#include <vector>

#include "player/display/RenderStateRecord.h"
#include "player/display/SurfaceDrawingContext.h"
#include "player/display/tests/RenderTestSupport.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kMarker = 0xFF123456;

using RenderEntryTest = RenderTest;

// A node that notes the drawing context each paint hands it: its surface
// and clip (pixels), or none.
class ContextNode : public SObject {
public:
    explicit ContextNode(DisplayHost* host) : SObject(host) {}
    int32_t renderUpdate(RasterContext* raster, DrawState& state, RColor* clip, void* direct,
                         const Scale9Mapper* scale9, int32_t mode) override {
        const auto* target = static_cast<const SurfaceDrawingContext*>(direct);
        seen.push_back({target ? target->surface() : nullptr, target ? target->clip() : SRECT{},
                        target && target->refusesDirectDrawing()});
        return SObject::renderUpdate(raster, state, clip, direct, scale9, mode);
    }
    struct Seen {
        BitmapSurface* surface;
        SRECT clip;
        bool refused;
    };
    std::vector<Seen> seen;
};

TEST_F(RenderEntryTest, AShapePaintsOverTheBackground) {
    place(rect(10, 10, 20, 20, kRed), 1);
    list->render();
    EXPECT_EQ(pixel(15, 15), kRed);
    EXPECT_EQ(pixel(5, 5), kWhite);
    EXPECT_EQ(pixel(25, 15), kWhite);
    EXPECT_EQ(context.frames, 1);
    EXPECT_EQ(context.ends, 1);
    EXPECT_EQ(context.locks, context.unlocks);
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
    EXPECT_EQ(list->rendering, 0);
}

TEST_F(RenderEntryTest, AFrameWithoutDirtyRectanglesPaintsNothingButEndsTheFrame) {
    list->render();
    fillSurface(kMarker);
    const int locks = context.locks;
    list->render();
    EXPECT_EQ(context.locks, locks);
    EXPECT_EQ(pixel(0, 0), kMarker);
    EXPECT_EQ(context.ends, 2);
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
    EXPECT_TRUE(list->stageRecord->dirtyUnion.isEmpty());
}

TEST_F(RenderEntryTest, AtMostThreeRectanglesReachThePainterAndAllAreaIsRepainted) {
    list->render();
    fillSurface(kMarker);
    const int locks = context.locks;
    // Ten scattered single-pixel spots (samples, widened by the list).
    std::vector<SPOINT> spots;
    for (int32_t i = 0; i < 10; ++i) spots.push_back({6 * i + 3, (i * 17) % 40 + 4});
    for (const SPOINT& p : spots) list->invalidateRect(SRECT{p.x, p.x + 1, p.y, p.y + 1});
    EXPECT_LE(list->stageRecord->dirty.count, 3);
    list->render();
    EXPECT_GE(context.locks - locks, 1);
    EXPECT_LE(context.locks - locks, 3);
    for (const SPOINT& p : spots) EXPECT_EQ(pixel(p.x, p.y), kWhite) << p.x << "," << p.y;
}

TEST_F(RenderEntryTest, ARectangleEmptyAfterDivisionIsNotPainted) {
    useSamples(4);
    list->render();
    const int locks = context.locks;
    // Samples 5 to 7 fall within pixel 1.
    list->stageRecord->dirty.append(SRECT{5, 7, 0, 40});
    list->render();
    EXPECT_EQ(context.locks, locks);
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
}

TEST_F(RenderEntryTest, TheBackgroundColourAndTransparency) {
    struct Case {
        int32_t background;
        uint8_t transparent;
        uint32_t expected;
    };
    for (const Case& c : {Case{0x00FF00, 0, 0xFF00FF00}, Case{0, 0, 0}, Case{0x00FF00, 1, 0}}) {
        list->backgroundColor = c.background;
        list->transparent = c.transparent;
        fillSurface(kMarker);
        list->invalidateStage();
        list->render();
        EXPECT_EQ(pixel(30, 30), c.expected) << c.background << " " << int(c.transparent);
    }
}

TEST_F(RenderEntryTest, ATranslucentShapeComposesOverATransparentBackground) {
    list->backgroundColor = 0;
    place(rect(10, 10, 20, 20, 0x80FF0000), 1);
    list->render();
    const uint32_t p = pixel(15, 15);
    EXPECT_NEAR(int(p >> 24), 0x80, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x80, 1) << "premultiplied";
    EXPECT_EQ(pixel(5, 5), 0u);
}

TEST_F(RenderEntryTest, AContextThatCannotDrawLeavesTheWholeStageDirty) {
    list->render();
    context.canDraw = false;
    const int locks = context.locks;
    list->invalidateRect(SRECT{0, 4, 0, 4});
    list->render();
    EXPECT_EQ(context.locks, locks);
    ASSERT_EQ(list->stageRecord->dirty.count, 1);
    EXPECT_EQ(list->stageRecord->dirty.rects[0], list->stageRecord->surfaceRect);
    EXPECT_EQ(context.ends, 1) << "a frame that did not begin does not end";
}

TEST_F(RenderEntryTest, WithoutTheRenderersHostNothingIsPaintedInSoftware) {
    list->setRenderHost(nullptr);
    fillSurface(kMarker);
    list->render();
    EXPECT_EQ(pixel(0, 0), kMarker);
    EXPECT_EQ(context.locks, context.unlocks);
    EXPECT_EQ(context.ends, 1);
}

TEST_F(RenderEntryTest, TheFocusRectangleOnlyWhileShownAndItsNodeIsAliveOnTheStage) {
    SObject* focused = place(rect(10, 10, 30, 30, kRed), 1);
    // A node off the list draws into no record of it.
    SObject* loose = node();
    list->render();
    list->focusRect = SRECT{200, 600, 200, 600};
    // shown: the stage's switch; byKey: keyboard navigation gave the focus
    // (a press does not outline it); own: the node's focusRect (-1 unset).
    struct Case {
        bool shown;
        bool byKey;
        int32_t own;
        SObject* tracked;
        bool drawn;
    };
    for (const Case& c : {Case{true, true, -1, focused, true}, Case{false, true, -1, focused, false},
                          Case{true, false, -1, focused, false}, Case{true, true, 0, focused, false},
                          Case{false, true, 1, focused, true}, Case{true, true, -1, nullptr, false},
                          Case{true, true, -1, loose, false}}) {
        list->showFocusRect = c.shown;
        list->focusRectShown = c.byKey;
        focused->setFocusRect(c.own);
        list->setTrackerNode(list->focusTracker, c.tracked);
        list->invalidateStage();
        list->render();
        // The left bar is three pixels wide inside the rectangle (10..30).
        for (int32_t x : {10, 12}) EXPECT_EQ(pixel(x, 20) == 0xFFFFFF00, c.drawn) << x;
        EXPECT_EQ(pixel(13, 20), kRed);
    }
}

TEST_F(RenderEntryTest, RedrawOutlinesFrameEveryPaintedRegionAndTurningThemOffRepaintsTheStage) {
    list->render();
    list->setRedrawRegionOutlines(true, 0x0000FF);
    list->invalidateRect(SRECT{20, 30, 20, 30});
    list->render();
    // The region is widened by two samples a side: 18..32.
    EXPECT_EQ(pixel(18, 25), 0xFF0000FF);
    EXPECT_EQ(pixel(31, 25), 0xFF0000FF);
    EXPECT_EQ(pixel(25, 18), 0xFF0000FF);
    EXPECT_EQ(pixel(25, 25), kWhite);
    EXPECT_EQ(pixel(17, 25), kWhite);

    list->setRedrawRegionOutlines(false, 0x0000FF);
    ASSERT_EQ(list->stageRecord->dirty.count, 1);
    EXPECT_EQ(list->stageRecord->dirty.rects[0], list->stageRecord->surfaceRect);
    list->render();
    EXPECT_EQ(pixel(18, 25), kWhite);
}

TEST_F(RenderEntryTest, ADeviceScaleChangeRefreshesEachCacheMatrixObjectOnce) {
    SObject* a = place(rect(0, 0, 4, 4, kRed), 1);
    SObject* b = place(rect(0, 0, 4, 4, kRed), 2);
    const MATRIX m = MATRIX::floating(1, 0, 0, 1);
    for (SObject* n : {a, b, a}) {
        n->setCacheAsBitmapMatrix(&m);
        list->registerCacheMatrixObject(n);
    }
    EXPECT_EQ(list->cacheMatrixObjects.pending.size(), 2u) << "registered once";
    list->render();
    auto dirty = [](SObject* n) { return n->auxRead()->cacheAsBitmapMatrix->dirty; };
    EXPECT_EQ(dirty(a) + dirty(b), 0);
    EXPECT_EQ(list->cacheMatrixObjects.done.size(), 2u);
    EXPECT_TRUE(list->cacheMatrixObjects.pending.empty());

    // The same scale: nothing is refreshed again.
    a->auxRead()->cacheAsBitmapMatrix->dirty = 7;
    list->invalidateStage();
    list->render();
    EXPECT_EQ(dirty(a), 7);

    // Twice the scale: both once.
    list->rootState.matrix = MATRIX::floating(0.1f, 0, 0, 0.1f);
    list->invalidateStage();
    list->render();
    EXPECT_EQ(dirty(a) + dirty(b), 0);
    EXPECT_EQ(list->cacheMatrixObjects.done.size(), 2u);
    EXPECT_TRUE(list->cacheMatrixObjects.pending.empty());
}

TEST_F(RenderEntryTest, AMoveRepaintsOnlyTheOldAndNewRectangles) {
    SObject* tile = place(rect(0, 0, 8, 8, kRed), 1);
    list->render();
    fillSurface(kMarker);
    tile->matrix = MATRIX::floating(1, 0, 0, 1, 20 * 20, 0);
    tile->invalidate(kNodeChanged);
    list->render();
    EXPECT_EQ(pixel(4, 4), kWhite) << "the old area is repainted";
    EXPECT_EQ(pixel(24, 4), kRed) << "the new one is drawn";
    EXPECT_EQ(pixel(14, 4), kMarker) << "between them nothing is touched";
    EXPECT_EQ(pixel(4, 30), kMarker);
}

TEST_F(RenderEntryTest, TheGpuPassPaintsAllRectanglesAtOnce) {
    RecordingGpu gpu;
    context.gpu = &gpu;
    list->render();
    gpu.calls.clear();
    list->invalidateRect(SRECT{0, 4, 0, 4});
    list->invalidateRect(SRECT{40, 44, 30, 34});
    list->render();
    EXPECT_EQ(gpu.calls, (std::vector<std::string>{"calc", "samples 1", "paint 2 00FFFFFF", "end", "flush"}));
    EXPECT_EQ(context.locks, 0) << "no software lock on the GPU";

    gpu.calls.clear();
    gpu.acceptPaint = false;
    list->invalidateRect(SRECT{0, 4, 0, 4});
    list->render();
    EXPECT_EQ(gpu.calls, (std::vector<std::string>{"calc", "samples 1", "paint 1 00FFFFFF", "flush"}));
    context.gpu = nullptr;
}

TEST_F(RenderEntryTest, TheRasterContextLearnsWhereTheFirst3DStageShows) {
    struct StageView : DisplayView {
        bool stage3DViewport(SRECT& viewport, const void*& plane) const override {
            if (!shown) return false;
            viewport = SRECT{8, 40, 4, 30};
            plane = this;
            return true;
        }
        bool shown = true;
    } view;
    list->view = &view;
    list->render();
    EXPECT_EQ(list->raster->stage3DRect, (SRECT{8, 40, 4, 30}));
    EXPECT_EQ(list->raster->stage3DPlane, &view);
    view.shown = false;
    list->invalidateStage();
    list->render();
    EXPECT_TRUE(list->raster->stage3DRect.isEmpty());
    EXPECT_EQ(list->raster->stage3DPlane, nullptr);
    list->view = nullptr;
}

// Either text flag of the list (text nodes on it, device text shown by a
// text line) makes the paint hand the walk a drawing context over the
// stage's surface, clipped to the area painted, which takes text straight
// into its 32-bit pixels; without them the walk gets none.
TEST_F(RenderEntryTest, TheTextFlagsGiveTheWalkADrawingContextOverThePaintedArea) {
    auto* node = new (SObject::allocateNode(gc, sizeof(ContextNode))) ContextNode(&*host);
    node->depth = 1;
    list->root()->insertChild(node);
    node->attachToList();
    node->matrix = MATRIX::floating(1, 0, 0, 1);
    node->flags |= kNodeVisible;
    list->hasTextNodes = 0;
    struct Case {
        uint8_t textNodes, deviceText;
        bool given;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, true}}) {
        list->hasTextNodes = c.textNodes;
        list->showsDeviceText = c.deviceText;
        node->seen.clear();
        list->invalidateRect(SRECT{10, 30, 4, 20});
        list->render();
        ASSERT_FALSE(node->seen.empty()) << int(c.textNodes) << int(c.deviceText);
        const ContextNode::Seen& s = node->seen.back();
        EXPECT_EQ(s.surface, c.given ? &surface : nullptr) << int(c.textNodes) << int(c.deviceText);
        if (!c.given) continue;
        EXPECT_FALSE(s.refused);
        EXPECT_LE(s.clip.xmin, 10);
        EXPECT_GE(s.clip.xmax, 30);
        EXPECT_LE(s.clip.ymin, 4);
        EXPECT_GE(s.clip.ymax, 20);
        EXPECT_LT(s.clip.xmax - s.clip.xmin, kWidth) << "the painted area, not the whole stage";
    }
}

} // namespace
} // namespace player
