// The paths of a surface with a hardware target: solid rectangles filled by
// the target, software paint handed to it before something is drawn over
// it, and a tree offered to its compositor.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "player/display/RenderSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/HardwareTarget.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;

struct RecordingTarget : HardwareTarget {
    struct Fill {
        SRECT rect;
        uint32_t argb;
        const void* layer;
    };
    void uploadRect(const SRECT& rect, const void* layer) override {
        uploads.push_back(rect);
        uploadLayers.push_back(layer);
    }
    bool fillRect(const SRECT& rect, uint32_t argb, const void* layer) override {
        fills.push_back({rect, argb, layer});
        return acceptFills;
    }
    bool compositeNode(const void* node, uint8_t blendMode, const ColorTransform& transform) override {
        composited.push_back(static_cast<const SObject*>(node));
        blends.push_back(blendMode);
        transforms.push_back(transform);
        return node != refuse;
    }
    std::vector<SRECT> uploads;
    std::vector<const void*> uploadLayers;
    std::vector<Fill> fills;
    bool acceptFills = true;
    std::vector<const SObject*> composited;
    std::vector<uint8_t> blends;
    std::vector<ColorTransform> transforms;
    const void* refuse = nullptr;
};

// A memory surface with a hardware target behind it.
struct TargetSurface : CpuBitmapSurface {
    using CpuBitmapSurface::CpuBitmapSurface;
    HardwareTarget* hardwareTarget() override { return &target; }
    RecordingTarget target;
};

class HardwareTargetTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        context.surface = &accelerated;
        list->setDisplayContext(&context);
    }
    void TearDown() override {
        for (SObject* n : handBuilt) n->edges = nullptr;
        RenderTest::TearDown();
    }
    uint32_t acceleratedPixel(int32_t x, int32_t y) const {
        return reinterpret_cast<const uint32_t*>(accelerated.storageRow(y))[x];
    }
    // The raster context over the whole accelerated surface at factor aa.
    RasterContext* paintArea(int32_t aa) {
        RasterContext* raster = list->raster;
        const SRECT all{0, kWidth, 0, kHeight};
        raster->setup(&accelerated, &all, aa);
        raster->reset();
        return raster;
    }
    RColor* solid(uint32_t argb) {
        RColor& f = solids.emplace_back();
        f.setSolid(nullptr, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
        return &f;
    }
    // Two vertical edges siding the rectangle (samples) with fill.
    void sides(std::vector<REdge*>& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* fill) {
        for (int32_t x : {x0, x1}) {
            REdge& e = edgeStore.emplace_back();
            e.x1 = e.cx = e.x2 = x;
            e.y1 = e.cy = y0;
            e.y2 = y1;
            e.isStraight = 1;
            e.fill1 = fill;
            e.rule = REdge::kRuleWinding;
            list.push_back(&e);
        }
    }
    // A node whose edges are the given ones, in order.
    SObject* withEdges(const std::vector<REdge*>& list) {
        SObject* n = place(nullptr, 50 + int32_t(handBuilt.size()));
        for (size_t i = 0; i + 1 < list.size(); ++i) list[i]->next = list[i + 1];
        if (!list.empty()) list.back()->next = nullptr;
        n->edges = list.empty() ? nullptr : list.front();
        handBuilt.push_back(n);
        return n;
    }

    TargetSurface accelerated{&renderHost, kWidth, kHeight, 2};
    std::deque<RColor> solids;
    std::deque<REdge> edgeStore;
    std::vector<SObject*> handBuilt;
};

TEST_F(HardwareTargetTest, UpToSixteenSolidRectanglesAreFilledByTheTargetLastFirst) {
    struct Case {
        int32_t rectangles;
        bool filled;
    } cases[] = {{1, true}, {16, true}, {17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rectangles);
        std::vector<REdge*> edges;
        for (int32_t i = 0; i < c.rectangles; ++i)
            sides(edges, 4 * (i % 8) * 4, (i / 8) * 16 * 4, (4 * (i % 8) + 3) * 4, ((i / 8) * 16 + 10) * 4,
                  solid(0xFF000000 | uint32_t(i + 1)));
        SObject* n = withEdges(edges);
        RasterContext* raster = paintArea(4);
        accelerated.target.fills.clear();
        DrawState state;
        EXPECT_EQ(n->drawAsRectangles(raster, nullptr, state), c.filled);
        if (!c.filled) {
            EXPECT_TRUE(accelerated.target.fills.empty());
            continue;
        }
        ASSERT_EQ(accelerated.target.fills.size(), size_t(c.rectangles));
        // The last pair first; pixels from samples.
        const RecordingTarget::Fill& first = accelerated.target.fills.front();
        const int32_t last = c.rectangles - 1;
        EXPECT_EQ(first.argb, 0xFF000000 | uint32_t(last + 1));
        EXPECT_EQ(first.rect,
                  (SRECT{4 * (last % 8), 4 * (last % 8) + 3, (last / 8) * 16, (last / 8) * 16 + 10}));
    }
}

TEST_F(HardwareTargetTest, ShapesThatAreNotSolidUprightRectanglesAreLeftToTheirEdges) {
    RColor* fill = solid(kRed);
    std::vector<REdge*> slanted, twoFills, shared, odd, flat;
    sides(slanted, 0, 0, 40, 40, fill);
    slanted[1]->x2 = 44;
    sides(twoFills, 0, 0, 40, 40, fill);
    twoFills[0]->fill2 = solid(kWhite);
    sides(shared, 0, 0, 40, 40, fill);
    sides(shared, 60, 0, 80, 40, fill);
    sides(odd, 0, 0, 40, 40, fill);
    odd.pop_back();
    sides(flat, 0, 8, 40, 8, fill);
    RColor* gradient = solid(kRed);
    gradient->kind = RColor::kGradient;
    std::vector<REdge*> notSolid;
    sides(notSolid, 0, 0, 40, 40, gradient);
    for (const std::vector<REdge*>* edges : {&slanted, &twoFills, &shared, &odd, &flat, &notSolid}) {
        SObject* n = withEdges(*edges);
        DrawState state;
        EXPECT_FALSE(n->drawAsRectangles(paintArea(4), nullptr, state));
    }
    EXPECT_TRUE(accelerated.target.fills.empty());
    // Without a hardware target nothing is filled either.
    std::vector<REdge*> plainRect;
    sides(plainRect, 0, 0, 40, 40, fill);
    SObject* n = withEdges(plainRect);
    const SRECT all{0, kWidth, 0, kHeight};
    list->raster->setup(&surface, &all, 4);
    DrawState state;
    EXPECT_FALSE(n->drawAsRectangles(list->raster, nullptr, state));
}

TEST_F(HardwareTargetTest, TransparentRectanglesOutsideALayerAreSkippedYetDrawnAndRefusalsDecline) {
    std::vector<REdge*> clear;
    sides(clear, 0, 0, 40, 40, solid(0));
    SObject* n = withEdges(clear);
    DrawState state;
    EXPECT_TRUE(n->drawAsRectangles(paintArea(4), nullptr, state));
    EXPECT_TRUE(accelerated.target.fills.empty());
    // Inside an open layer the transparent colour is filled.
    state.blendStack.depth = 1;
    EXPECT_TRUE(n->drawAsRectangles(paintArea(4), nullptr, state));
    ASSERT_EQ(accelerated.target.fills.size(), 1u);
    EXPECT_EQ(accelerated.target.fills[0].argb, 0u);
    state.blendStack.depth = 0;

    // Beyond the surface the rectangle is cut to it; a refusal declines.
    std::vector<REdge*> wide;
    sides(wide, -40, 4, (kWidth + 10) * 4, 20, solid(kRed));
    SObject* m = withEdges(wide);
    accelerated.target.fills.clear();
    EXPECT_TRUE(m->drawAsRectangles(paintArea(4), nullptr, state));
    ASSERT_EQ(accelerated.target.fills.size(), 1u);
    EXPECT_EQ(accelerated.target.fills[0].rect, (SRECT{0, kWidth, 1, 5}));
    EXPECT_EQ(accelerated.target.fills[0].argb, kRed);
    accelerated.target.acceptFills = false;
    EXPECT_FALSE(m->drawAsRectangles(paintArea(4), nullptr, state));
}

TEST_F(HardwareTargetTest, PendingSoftwarePaintReachesTheTargetBeforeADirectFill) {
    RasterContext* raster = paintArea(4);
    // A triangle pending in the raster context.
    SObject* below = place(polygon({{0, 0}, {400, 0}, {0, 400}}, kRed), 1);
    DrawState state;
    state.matrix = MATRIX::floating(0.2f, 0, 0, 0.2f);
    below->buildEdges(state, nullptr, false, false);
    raster->addShape(static_cast<REdge*>(below->edges), below->colors, nullptr, nullptr);
    ASSERT_TRUE(raster->hasEdges);
    int layer = 0;
    raster->targetLayer = &layer;

    std::vector<REdge*> edges;
    sides(edges, 30 * 4, 0, 40 * 4, 40, solid(0xFF00FF00));
    SObject* n = withEdges(edges);
    DrawState rectState;
    ASSERT_TRUE(n->drawAsRectangles(raster, nullptr, rectState));
    // The triangle was painted into the surface and its rectangle handed
    // over under the layer state, then the fill followed.
    ASSERT_EQ(accelerated.target.uploads.size(), 1u);
    EXPECT_EQ(accelerated.target.uploads[0], (SRECT{0, 20, 0, 20}));
    EXPECT_EQ(accelerated.target.uploadLayers[0], &layer);
    EXPECT_EQ(acceleratedPixel(2, 2), kRed);
    EXPECT_FALSE(raster->hasEdges);
    ASSERT_EQ(accelerated.target.fills.size(), 1u);
    EXPECT_EQ(accelerated.target.fills[0].layer, &layer);
    raster->targetLayer = nullptr;
}

TEST_F(HardwareTargetTest, TheRenderWalkFillsRectanglesThroughTheTargetAndPaintsTheRest) {
    SObject* square = place(rect(2, 2, 20, 20, kRed), 1);
    SObject* triangle = place(polygon({{600, 0}, {1000, 0}, {600, 400}}, kRed), 2);
    list->render();
    ASSERT_EQ(accelerated.target.fills.size(), 1u);
    EXPECT_EQ(accelerated.target.fills[0].rect, (SRECT{2, 20, 2, 20}));
    EXPECT_EQ(accelerated.target.fills[0].argb, kRed);
    EXPECT_NE(square->flags & kDrawn, 0u);
    // The square never went through the software paint; the triangle did.
    EXPECT_EQ(acceleratedPixel(10, 10), kWhite);
    EXPECT_EQ(acceleratedPixel(31, 1), kRed);
    EXPECT_NE(triangle->flags & kDrawn, 0u);
}

TEST_F(HardwareTargetTest, TheCompositorTakesTheTreeOrNamesTheNodesItCannotTake) {
    SObject* group = place(rect(0, 0, 10, 10, kRed), 1);
    SObject* a = place(rect(0, 0, 4, 4, kRed), 1, group);
    SObject* b = place(rect(5, 5, 9, 9, kRed), 2, group);
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    ASSERT_TRUE(group->setColorTransform(half));
    RecordingTarget& compositor = accelerated.target;
    bool layer = true;
    const ColorTransform identity;
    EXPECT_TRUE(group->prepareCompositing(layer, &compositor, identity));
    EXPECT_FALSE(layer);
    // Children first, each under the combined transform, then the group.
    ASSERT_EQ(compositor.composited.size(), 3u);
    EXPECT_EQ(compositor.composited[0], a);
    EXPECT_EQ(compositor.composited[2], group);
    EXPECT_EQ(compositor.transforms[0].aMul, 128);
    EXPECT_TRUE(group->composited() && a->composited() && b->composited());

    // A blend the compositor cannot take fails that child and the group;
    // its sibling is still taken.
    struct Case {
        const char* what;
        uint8_t blend;
        uint16_t clipDepth;
    } refused[] = {{"subtract", 9, 0}, {"invert", 10, 0}, {"alpha", 11, 0},
                   {"erase", 12, 0},   {"shader", 15, 0}, {"clip bracket", 1, 3}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        compositor.composited.clear();
        a->setBlendMode(c.blend);
        a->setClipDepth(c.clipDepth);
        EXPECT_FALSE(group->prepareCompositing(layer, &compositor, identity));
        EXPECT_FALSE(a->composited());
        EXPECT_TRUE(b->composited());
        EXPECT_FALSE(group->composited());
        a->setBlendMode(1);
        a->setClipDepth(0);
    }

    // A layer blend is composited with the node's own transform and opens a
    // layer; the same on a 3D node fails.
    compositor.transforms.clear();
    group->setBlendMode(2);
    EXPECT_TRUE(group->prepareCompositing(layer, &compositor, identity));
    EXPECT_TRUE(layer);
    EXPECT_EQ(compositor.blends.back(), 2);
    EXPECT_EQ(compositor.transforms.back(), half);
    ASSERT_TRUE(b->make3D());
    b->setBlendMode(2);
    EXPECT_FALSE(group->prepareCompositing(layer, &compositor, identity));
    EXPECT_FALSE(b->composited());
    b->drop3D();
    b->setBlendMode(1);
    group->setBlendMode(1);

    // An invisible child is taken without a look at its subtree; a refusal
    // by the compositor fails the node.
    compositor.composited.clear();
    a->flags &= ~kNodeVisible;
    EXPECT_TRUE(group->prepareCompositing(layer, &compositor, identity));
    EXPECT_EQ(compositor.composited.size(), 2u);
    EXPECT_TRUE(a->composited());
    compositor.refuse = b;
    EXPECT_FALSE(group->prepareCompositing(layer, &compositor, identity));
    EXPECT_FALSE(b->composited());
}

} // namespace
} // namespace player
