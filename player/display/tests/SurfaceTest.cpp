// Cached surfaces: the size limit, the reuse and release rules, the
// carrying of dirty rectangles into the parent, the per-frame calculation
// (placement on the pixel grid, what is drawn again, whole-pixel scroll)
// and the pixel and edge helpers.
#include <gtest/gtest.h>

#include <cairo.h>

#include "player/display/DisplayHost.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/RenderSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/raster/REdge.h"

namespace player {

namespace {

struct CountingMemoryList : SurfaceMemoryList {
    void touch(SurfaceOwnerTag* tag) override { purposes.push_back(tag->purpose()); }
    void unlink(SurfaceOwnerTag*) override { ++unlinked; }
    void releaseSurface(BitmapSurface*) override {}
    void setGpuVectorsPending(RenderStateRecord*) override {}
    std::vector<int32_t> purposes;
    int unlinked = 0;
};

struct SurfaceHost : RecordingHost {
    using RecordingHost::RecordingHost;
    SurfaceMemoryList* surfaceMemoryList() const override { return memory; }
    void reportWarning(int32_t code, const std::string& a, const std::string& b) override {
        warnings.push_back(std::to_string(code) + " " + a + " " + b);
    }
    SurfaceMemoryList* memory = nullptr;
    std::vector<std::string> warnings;
};

} // namespace

class SurfaceTest : public RenderTest {
protected:
    // A cached sprite at depth with content bounds in samples.
    SObject* cachedNode(uint32_t features, const SRECT& local, int32_t depth = 1) {
        SObject* n = place(nullptr, depth);
        n->kind = kSpriteChar;
        RenderStateRecord* r = DisplayList::ensureSurfaceRecord(n);
        r->features = features;
        // The bounds walk gives the record its target's sample factor.
        r->raster.aaFactor = list->raster->aaFactor;
        r->localBounds = local;
        r->filteredBounds = local;
        return n;
    }
    static RenderStateRecord* recordOf(SObject* n) { return n->auxRead()->surfaceState; }
    // One calculation with the node translated to (tx, ty) samples.
    int32_t calc(SObject* n, int32_t tx, int32_t ty, const ColorTransform& cx = {}, bool visible = true) {
        DrawState state;
        state.matrix = MATRIX::floating(1, 0, 0, 1);
        state.matrix.tx = tx;
        state.matrix.ty = ty;
        state.colorTransform = cx;
        return recordOf(n)->calcSurface(n, state, visible);
    }
};

TEST(SurfaceSizeLimitTest, ByRootVersion) {
    struct Case {
        int32_t version, width, height;
        bool allowed;
    };
    const Case cases[] = {
        {9, 2880, 2880, true},     {9, 2881, 10, false}, {11, 8191, 2047, true},    {11, 8192, 10, false},
        {12, 4096, 4096, false},   {13, 8192, 10, true}, {13, 32768, 16384, false}, {13, 16384, 16384, true},
        {13, 107374183, 1, false}, {13, -1, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surfaceSizeAllowed(c.version, c.width, c.height), c.allowed)
            << c.version << " " << c.width << "x" << c.height;
}

TEST_F(SurfaceTest, AWideSurfaceIsUsedFromVersionThirteenAndAClipLayerHasNone) {
    for (int32_t version : {11, 13}) {
        host->rootVersion = version;
        SObject* n = cachedNode(RenderStateRecord::kCacheAsBitmap, SRECT{0, 8192, 0, 20}, version);
        EXPECT_EQ(calc(n, 0, 0), 1);
        EXPECT_EQ(recordOf(n)->surfaceWidth, 8192);
        EXPECT_EQ(recordOf(n)->surfaceActive, version == 13 ? 1 : 0) << version;
        EXPECT_EQ(n->surfaceTarget() == recordOf(n), version == 13) << version;
        n->setClipDepth(3);
        EXPECT_FALSE(n->usesOwnSurface());
    }
}

TEST_F(SurfaceTest, AMoveWithoutInnerChangeKeepsThePixelsAtASnappedOrigin) {
    useSamples(4);
    SObject* n = cachedNode(RenderStateRecord::kCacheAsBitmap, SRECT{0, 40, 0, 40});
    RenderStateRecord* r = recordOf(n);
    EXPECT_EQ(calc(n, 8, 8), 1); // the first calculation draws it all
    r->clearDirty();
    n->flags &= ~uint32_t(kNodeChanged | kDescendantChanged);
    list->stageRecord->clearDirty();
    // A quarter pixel at factor 4 leaves the origin; a whole pixel moves it.
    EXPECT_EQ(calc(n, 9, 8), 0);
    EXPECT_EQ(r->originX, 8);
    EXPECT_EQ(r->dirty.count, 0);
    EXPECT_EQ(calc(n, 12, 8), 0);
    EXPECT_EQ(r->originX, 12);
    EXPECT_EQ(r->dirty.count, 0);
    // The parent gets the old and new areas.
    EXPECT_GT(list->stageRecord->dirty.count, 0);
    // The children are drawn into the surface, minus the origin.
    DrawState state;
    state.matrix = MATRIX::floating(1, 0, 0, 1);
    state.matrix.tx = 12;
    state.matrix.ty = 8;
    r->calcSurface(n, state, true);
    EXPECT_EQ(state.matrix.tx, 0);
    EXPECT_EQ(state.matrix.ty, 0);
}

TEST_F(SurfaceTest, AnAlphaFadeKeepsThePixelsAndATintRedraws) {
    SObject* n = cachedNode(RenderStateRecord::kCacheAsBitmap, SRECT{0, 40, 0, 40});
    RenderStateRecord* r = recordOf(n);
    calc(n, 0, 0);
    r->clearDirty();
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    EXPECT_EQ(calc(n, 0, 0, half), 0);
    EXPECT_EQ(r->dirty.count, 0);
    EXPECT_EQ(r->compositeColorTransform.aMul, 128);
    ColorTransform tint;
    tint.rMul = 128;
    tint.updateFlags();
    EXPECT_EQ(calc(n, 0, 0, tint), 1);
    EXPECT_EQ(r->dirty.count, 1);
    EXPECT_EQ(r->bakedColorTransform.rMul, 128);
}

TEST_F(SurfaceTest, AScrollOfThreePixelsMovesThePixelsAndDrawsAThreePixelBand) {
    SObject* n =
        cachedNode(RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kScrollRect, SRECT{0, 40, 0, 30});
    RenderStateRecord* r = recordOf(n);
    r->scrollRect = SRECT{0, 800, 0, 600};
    calc(n, 0, 0);
    r->clearDirty();
    r->scrollRect = SRECT{60, 860, 0, 600}; // x by 3 pixels (60 twips)
    DrawState state;
    state.matrix = MATRIX::floating(0.05f, 0, 0, 0.05f);
    r->calcSurface(n, state, true);
    EXPECT_EQ(r->pendingScrollX, -3);
    EXPECT_EQ(r->pendingScrollY, 0);
    ASSERT_EQ(r->dirty.count, 1);
    EXPECT_EQ(r->dirty.rects[0], (SRECT{37, 40, 0, 30}));
}

TEST_F(SurfaceTest, SoftwareSurfacesGrowUntilTheNeedFallsBelowThreeQuarters) {
    SObject* n = cachedNode(RenderStateRecord::kCacheAsBitmap, SRECT{0, 100, 0, 100});
    RenderStateRecord* r = recordOf(n);
    struct Step {
        int32_t need;
        bool recreated;
        int32_t width;
    };
    const Step steps[] = {{100, true, 100}, {90, false, 100}, {80, true, 80}, {85, true, 85}};
    RenderStateRecord* parent = list->stageRecord;
    for (const Step& s : steps) {
        r->surfaceWidth = r->surfaceHeight = s.need;
        const int32_t before = r->surface ? r->surface->serial() : -1;
        ASSERT_TRUE(r->allocateSurfaces(parent, kSpriteChar, false, true, false, 0x4100, 0x2100)) << s.need;
        EXPECT_EQ(r->surface->serial() != before, s.recreated) << s.need;
        EXPECT_EQ(r->surface->width(), s.width) << s.need;
    }
    // A creation that fails marks the record unusable for good.
    renderHost.maxPixels = 10;
    r->surfaceWidth = r->surfaceHeight = 200;
    EXPECT_FALSE(r->allocateSurfaces(parent, kSpriteChar, false, true, false, 0x4100, 0x2100));
    EXPECT_TRUE(r->surfaceFlags & RenderStateRecord::kCreateFailed);
    EXPECT_TRUE(r->surfaceUnusable());
}

TEST_F(SurfaceTest, ExactSizesOnTheGpuAndForFilterSurfaces) {
    RenderStateRecord r;
    CpuBitmapSurface* content = new CpuBitmapSurface(&renderHost, 100, 100, 2);
    r.surface = content;
    r.surfaceWidth = 100;
    r.surfaceHeight = 99;
    EXPECT_FALSE(r.needsNewSurface(nullptr, false, false));
    EXPECT_TRUE(r.needsNewSurface(nullptr, false, true));
    r.filterSurface = new CpuBitmapSurface(&renderHost, 51, 50, 2);
    r.filterSurfaceWidth = 51;
    r.filterSurfaceHeight = 50;
    EXPECT_FALSE(r.needsNewFilterSurface(false));
    r.filterSurfaceWidth = 50;
    EXPECT_TRUE(r.needsNewFilterSurface(false));
    EXPECT_EQ(r.filterCapacityWidth, 0);
}

TEST_F(SurfaceTest, OwnerTagsJoinTheMemoryListAndABorrowedSurfaceSurvivesRelease) {
    CountingMemoryList memory;
    SurfaceHost surfaceHost(gc);
    surfaceHost.memory = &memory;
    RenderStateRecord r(&surfaceHost, list);
    r.features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kFilters;
    r.surfaceWidth = r.surfaceHeight = 10;
    r.filterSurfaceWidth = r.filterSurfaceHeight = 14;
    ASSERT_TRUE(r.allocateSurfaces(list->stageRecord, 0, false, true, true, 0x4100, 0x2100));
    EXPECT_EQ(memory.purposes,
              (std::vector<int32_t>{SurfaceOwnerTag::kContentSurface, SurfaceOwnerTag::kFilterSurface}));
    EXPECT_TRUE(r.surfaceFlags & RenderStateRecord::kFiltersChanged);
    // The memory list reclaims the content surface: the record lets go of
    // its entry, which goes with the surface.
    SurfaceOwnerTag* tag = r.contentTag;
    BitmapSurface* reclaimed = r.surface;
    tag->purge();
    EXPECT_EQ(r.contentTag, nullptr);
    EXPECT_EQ(r.surface, nullptr);
    EXPECT_EQ(r.subpixelLocked, 1);
    delete tag;
    delete reclaimed;
    r.releaseSurfaces(true);
    EXPECT_EQ(memory.unlinked, 2);
    EXPECT_EQ(r.surface, nullptr);
    EXPECT_EQ(r.surfaceWidth, -1);
    EXPECT_EQ(r.surfaceFormat, 3);

    CpuBitmapSurface borrowed(&renderHost, 8, 8, 2);
    r.surface = &borrowed;
    r.surfaceBorrowed = 1;
    r.releaseSurfaces(false);
    EXPECT_EQ(r.surface, nullptr);
    EXPECT_EQ(borrowed.width(), 8); // still alive: the test's own
}

TEST(SurfaceRectsTest, ShiftKeepsAnEmptyClipEmpty) {
    RenderStateRecord r;
    r.targetBounds = SRECT{0, 10, 0, 10};
    r.deviceRect = SRECT{-4, 14, -4, 14};
    r.deviceClipRect.setEmpty();
    r.shiftRects(3, -2);
    EXPECT_EQ(r.originX, 3);
    EXPECT_EQ(r.filterOriginY, -2);
    EXPECT_EQ(r.targetBounds, (SRECT{3, 13, -2, 8}));
    EXPECT_EQ(r.deviceRect, (SRECT{-1, 17, -6, 12}));
    EXPECT_TRUE(r.deviceClipRect.isEmpty());
}

TEST(SurfaceRectsTest, DirtyRectsReachTheParentMovedAndClipped) {
    RenderStateRecord r, parent;
    parent.surfaceActive = 1;
    parent.surfaceRect = SRECT{0, 1000, 0, 1000};
    r.compositeMatrix.setTranslation(100, 50, true);
    r.deviceClipRect = SRECT{100, 120, 50, 60};
    r.surfaceActive = 1;
    r.surfaceRect = SRECT{0, 20, 0, 20};
    r.addDirtyRect(SRECT{0, 10, 0, 20}, false);
    r.propagateDirtyRects(&parent);
    ASSERT_EQ(parent.dirty.count, 1);
    EXPECT_EQ(parent.dirty.rects[0], (SRECT{100, 110, 50, 60}));
}

TEST(SurfacePixelsTest, ScrollMovesRowsAndColumns) {
    TestRenderHost renderer;
    struct Case {
        int32_t dx, dy;
        uint32_t at00, at11;
    };
    // Pixel (x, y) starts as y * 16 + x.
    const Case cases[] = {
        {-1, 0, 1, 0x12}, {1, 0, 0, 0x10}, {0, -1, 0x10, 0x21}, {0, 1, 0, 0x01}, {0, 0, 0, 0x11}};
    for (const Case& c : cases) {
        CpuBitmapSurface s(&renderer, 4, 3, 2);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(s.storageRow(y))[x] = uint32_t(y * 16 + x);
        scrollSurfacePixels(&s, c.dx, c.dy, 3, 4);
        EXPECT_EQ(reinterpret_cast<uint32_t*>(s.storageRow(0))[0], c.at00) << c.dx << "," << c.dy;
        EXPECT_EQ(reinterpret_cast<uint32_t*>(s.storageRow(1))[1], c.at11) << c.dx << "," << c.dy;
    }
}

TEST(SurfaceEdgesTest, QuadEdgesSkipHorizontalSidesAndClamp) {
    REdge* edges = nullptr;
    const SPOINT square[4] = {{0, 0}, {40000, 0}, {40000, 10}, {0, 10}};
    EXPECT_EQ(buildQuadEdges(square, nullptr, edges), 2);
    int32_t maxX = 0;
    for (REdge* e = edges; e; e = e->next) {
        EXPECT_LT(e->y1, e->y2);
        maxX = std::max(maxX, e->x1);
    }
    EXPECT_EQ(maxX, 32767);
    while (edges) {
        REdge* next = edges->next;
        delete edges;
        edges = next;
    }
}

TEST_F(SurfaceTest, AFractionalMoveCannotBeCopiedDirectly) {
    useSamples(4);
    SObject* n = cachedNode(RenderStateRecord::kCacheAsBitmap, SRECT{0, 40, 0, 40});
    RenderStateRecord* r = recordOf(n);
    r->surfaceMatrix = MATRIX::floating(1, 0, 0, 1);
    for (int32_t tx : {8, 9}) {
        calc(n, tx, 8);
        DrawState state;
        state.matrix = MATRIX::floating(1, 0, 0, 1);
        state.matrix.tx = tx;
        state.matrix.ty = 8;
        EXPECT_EQ(r->canBlitDirectly(list->raster, state, nullptr, false), tx == 8) << tx;
    }
}

// A cached sprite holding a red rectangle, drawn through its surface,
// moved by whole pixels and faded: its pixels are kept and composited.
TEST_F(SurfaceTest, ACopiedSurfaceWritesOnlyTheRectanglesBeingPainted) {
    // A cached sprite over most of the stage and two small squares at its
    // far corners; a pixel between them is marked after the first frame.
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    DisplayList::ensureSurfaceRecord(sprite)->features = RenderStateRecord::kCacheAsBitmap;
    place(rect(0, 0, 60, 44, 0xFFFF0000), 1, sprite);
    SObject* first = place(rect(1, 1, 4, 4, 0xFF0000FF), 2);
    SObject* second = place(rect(54, 38, 58, 42, 0xFF0000FF), 3);
    list->render();
    ASSERT_EQ(recordOf(sprite)->surfaceActive, 1);
    reinterpret_cast<uint32_t*>(surface.storageRow(22))[30] = 0xFF00FF00;

    // Both squares move a pixel: two small rectangles are painted, the
    // sprite's pixels copied into them alone.
    first->matrix.tx = 20;
    first->invalidate(kNodeChanged);
    second->matrix.tx = 20;
    second->invalidate(kNodeChanged);
    list->render();
    EXPECT_EQ(pixel(30, 22), 0xFF00FF00u) << "outside both rectangles nothing is written";
    EXPECT_EQ(pixel(1, 2), 0xFFFF0000u) << "uncovered by the square's move";
    EXPECT_EQ(pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(pixel(58, 40), 0xFF0000FFu);
}

TEST_F(SurfaceTest, ACachedSpriteIsCompositedAndMovedWithoutRedrawing) {
    for (int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        useSamples(samples);
        SObject* sprite = place(nullptr, samples);
        sprite->kind = kSpriteChar;
        DisplayList::ensureSurfaceRecord(sprite)->features = RenderStateRecord::kCacheAsBitmap;
        SObject* inner = place(rect(4, 4, 20, 16, 0xFFFF0000), 1, sprite);
        list->render();
        RenderStateRecord* r = recordOf(sprite);
        ASSERT_EQ(r->surfaceActive, 1);
        ASSERT_NE(r->surface, nullptr);
        // The rectangle's bounds and the pixel the rasterizer may touch past
        // its right and bottom edges.
        EXPECT_EQ(r->surfaceWidth, 17);
        EXPECT_EQ(r->surfaceHeight, 13);
        EXPECT_EQ(pixel(4, 4), 0xFFFF0000u);
        EXPECT_EQ(pixel(19, 15), 0xFFFF0000u);
        EXPECT_EQ(pixel(20, 10), 0xFFFFFFFFu);
        EXPECT_EQ(pixel(3, 10), 0xFFFFFFFFu);

        const int32_t serial = r->surface->serial();
        const void* edges = inner->edges;
        sprite->matrix.tx = 100; // 5 pixels
        sprite->invalidate(kNodeChanged);
        list->render();
        EXPECT_EQ(r->surface->serial(), serial);
        EXPECT_EQ(inner->edges, edges); // the content was not built again
        EXPECT_EQ(pixel(8, 10), 0xFFFFFFFFu);
        EXPECT_EQ(pixel(9, 10), 0xFFFF0000u);
        EXPECT_EQ(pixel(24, 10), 0xFFFF0000u);
        EXPECT_EQ(pixel(25, 10), 0xFFFFFFFFu);

        ColorTransform half;
        half.aMul = 128;
        half.updateFlags();
        sprite->setColorTransform(half);
        sprite->invalidate(kNodeChanged);
        list->render();
        EXPECT_EQ(inner->edges, edges);
        const uint32_t faded = pixel(12, 10);
        EXPECT_NEAR(int32_t((faded >> 8) & 0xFF), 127, 2); // half red over white
        EXPECT_EQ(faded >> 16 & 0xFF, 0xFFu);
        sprite->flags &= ~uint32_t(kNodeVisible);
        sprite->invalidate(kNodeChanged);
        list->render();
        EXPECT_EQ(pixel(12, 10), 0xFFFFFFFFu);
    }
}

// A surface whose opaque background the content leaves opaque is known
// opaque; copied over an area it covers whole, what is pending beneath is
// dropped, not painted first (the area here reaches past the rectangle
// being painted, so a paint beneath would show outside it).
TEST_F(SurfaceTest, AnOpaqueBackgroundCoveringTheAreaDiscardsWhatLiesBeneath) {
    auto cached = [&](uint32_t features, int32_t depth) {
        SObject* sprite = place(nullptr, depth);
        sprite->kind = kSpriteChar;
        RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
        r->features = features;
        r->backgroundColor = 0xFF0000FF;
        place(rect(0, 0, kWidth, kHeight, 0x8000FF00), 1, sprite);
        return sprite;
    };
    SObject* opaque = cached(RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kOpaqueBackground, 1);
    SObject* seeThrough = cached(RenderStateRecord::kCacheAsBitmap, 2);
    list->render();
    RenderStateRecord* r = recordOf(opaque);
    ASSERT_NE(r->surface, nullptr);
    EXPECT_EQ(r->opaqueSerial, r->surface->serial());
    ASSERT_NE(recordOf(seeThrough)->surface, nullptr);
    EXPECT_EQ(recordOf(seeThrough)->opaqueSerial, 0);

    SObject* red = place(rect(0, 0, kWidth, kHeight, 0xFFFF0000), 3);
    DrawState state;
    state.matrix = list->rootState.matrix;
    red->buildEdges(state, nullptr, false, false);
    for (SObject* sprite : {opaque, seeThrough}) {
        SCOPED_TRACE(sprite == opaque ? "opaque" : "see-through");
        fillSurface(0xFFFFFFFF);
        RasterContext* raster = list->raster;
        const SRECT all{0, kWidth, 0, kHeight};
        ASSERT_TRUE(surface.lock(&all, 0));
        raster->setup(&surface, &all, 1);
        raster->reset();
        const SRECT painted{10, 30, 10, 30};
        raster->setDirtyRects(&painted, 1);
        raster->addShape(static_cast<REdge*>(red->edges), red->colors, nullptr, nullptr);
        EXPECT_EQ(sprite->drawCachedSurface(raster, state, nullptr), 1);
        surface.unlock(0);
        EXPECT_EQ(pixel(2, 2), sprite == opaque ? 0xFFFFFFFFu : 0xFFFF0000u);
        // Inside the painted rectangle: the surface's pixels, half green
        // over blue or over what was beneath.
        EXPECT_EQ(pixel(20, 20) >> 24, 0xFFu);
        EXPECT_NE(pixel(20, 20) & 0xFF00, 0u);
        EXPECT_EQ((pixel(20, 20) >> 16 & 0xFF) != 0, sprite != opaque);
    }
}

TEST_F(SurfaceTest, TheBoundsWalkSkipsAnUnchangedCachedSubtreeAndCutsToMasks) {
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    DisplayList::ensureSurfaceRecord(sprite)->features = RenderStateRecord::kCacheAsBitmap;
    SObject* inner = place(rect(4, 4, 20, 16, 0xFFFF0000), 1, sprite);
    list->render();
    RenderStateRecord* r = recordOf(sprite);
    const SRECT filtered = r->filteredBounds;

    // Moved only: last frame's bounds at the new place, the child unvisited.
    sprite->matrix.tx = 100;
    sprite->flags &= ~uint32_t(kDescendantChanged);
    inner->matrix.tx = 2000; // would widen the bounds if it were walked
    SRECT bounds;
    sprite->calcSurfaceBounds(list->rootState.matrix, &bounds, nullptr);
    EXPECT_EQ(bounds, (SRECT{filtered.xmin + 5, filtered.xmax + 5, filtered.ymin, filtered.ymax}));
    inner->matrix.tx = 0;

    // A mask at 0..10 pixels cuts the masked node's bounds.
    SObject* mask = place(rect(0, 0, 10, 10, 0xFF000000), 2);
    SObject* masked = place(rect(4, 4, 30, 30, 0xFF00FF00), 3);
    masked->setMask(mask);
    SRECT cut;
    masked->calcSurfaceBounds(list->rootState.matrix, &cut, nullptr);
    EXPECT_LE(cut.xmax, 11);
    EXPECT_LE(cut.ymax, 11);
    EXPECT_GE(cut.xmin, 4);
}

// The walk of a draw into a bitmap at twice the stage's scale lays out a
// record made for the draw and leaves the stage's records (of a cached
// sprite inside it) as the stage laid them out.
TEST_F(SurfaceTest, TheBoundsWalkOfADrawLaysOutOnlyTheDrawsRecords) {
    SObject* outer = place(rect(0, 0, 30, 20, 0xFF2040C0), 1);
    outer->kind = kSpriteChar;
    DisplayList::ensureSurfaceRecord(outer)->features = RenderStateRecord::kCacheAsBitmap;
    SObject* inner = place(nullptr, 1, outer);
    inner->kind = kSpriteChar;
    DisplayList::ensureSurfaceRecord(inner)->features = RenderStateRecord::kCacheAsBitmap;
    place(rect(2, 2, 12, 10, 0xFFFF0000), 1, inner);
    list->render();
    RenderStateRecord* drawn = recordOf(outer);
    RenderStateRecord* stage = recordOf(inner);
    const SRECT outerBounds = drawn->localBounds, innerBounds = stage->localBounds;
    const MATRIX innerMatrix = stage->surfaceMatrix;
    ASSERT_FALSE(innerBounds.isEmpty());

    drawn->drawOnly = 1;
    MATRIX twice = list->rootState.matrix, scale = MATRIX::floating(2, 0, 0, 2);
    MATRIX::concat(scale, twice, twice);
    outer->calcSurfaceBounds(twice, nullptr, nullptr, true);
    const auto width = [](const SRECT& r) { return int64_t(r.xmax) - r.xmin; };
    EXPECT_NEAR(double(width(drawn->localBounds)), 2.0 * double(width(outerBounds)), 4.0);
    EXPECT_EQ(drawn->surfaceMatrix.getA(), 2 * innerMatrix.getA());
    EXPECT_EQ(stage->localBounds, innerBounds);
    EXPECT_TRUE(sameLinearPart(stage->surfaceMatrix, innerMatrix));
    drawn->drawOnly = 0;
}

TEST_F(SurfaceTest, ARotatedBackgroundLaysOutFromUnrotatedBoundsAndScrollOffsetsTruncate) {
    useSamples(4);
    SObject* n = place(rect(0, 0, 10, 10, 0xFFFF0000), 1);
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(n);
    r->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kOpaqueBackground;
    n->matrix = MATRIX::floating(0, 1, -1, 0); // a quarter turn stays axis-aligned
    n->matrix.tx = 400;
    SRECT quarter;
    n->calcSurfaceBounds(list->rootState.matrix, &quarter, nullptr);
    EXPECT_TRUE(r->clipRect.isEmpty());
    n->matrix = MATRIX::floating(0.7071f, 0.7071f, -0.7071f, 0.7071f);
    n->matrix.tx = 400;
    SRECT turned;
    n->calcSurfaceBounds(list->rootState.matrix, &turned, nullptr);
    // The background rectangle is the node's own, unrotated (twips).
    EXPECT_GE(r->clipRect.xmin, -20);
    EXPECT_LE(r->clipRect.xmax, 220);
    EXPECT_LE(r->clipRect.ymax, 220);
    EXPECT_GT(turned.xmax - turned.xmin, 10 * 4 * 14 / 10); // the rotated square is wider

    // Scroll offsets reach the children cut toward zero to whole pixels.
    SObject* scroller = place(nullptr, 2);
    scroller->kind = kSpriteChar;
    RenderStateRecord* s = DisplayList::ensureSurfaceRecord(scroller);
    s->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kScrollRect;
    s->scrollRect = SRECT{-35, 765, 0, 600}; // -7 samples at 4 samples a pixel
    SPOINT offset{0, 0};
    SRECT ignored;
    scroller->calcSurfaceBounds(list->rootState.matrix, &ignored, &offset);
    EXPECT_EQ(offset.x, -4);
    EXPECT_EQ(offset.y, 0);
}

// Blur then glow: the filter surface is the content grown by both, the
// filtered image is what is composited, and without filters the content
// surface is composited again.
TEST_F(SurfaceTest, FiltersGrowTheSurfaceAndTheirImageIsComposited) {
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
    r->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kFilters;
    auto* blur = new BlurFilterCore();
    blur->blurX = blur->blurY = 4;
    auto* glow = new GlowFilterCore();
    glow->color = 0xFF00FF00;
    glow->blurX = glow->blurY = 6;
    r->filterList.append(new RasterFilterRecord(blur));
    r->filterList.append(new RasterFilterRecord(glow));
    r->surfaceFlags |= RenderStateRecord::kFiltersChanged;
    place(rect(20, 16, 36, 28, 0xFFFF0000), 1, sprite);
    list->render();

    FilterScale scale;
    SRECT afterBlur, afterGlow;
    const SRECT content = r->localBounds;
    blur->generateRect(content, content, afterBlur, 1, scale);
    glow->generateRect(afterBlur, afterBlur, afterGlow, 1, scale);
    EXPECT_EQ(r->filteredBounds, afterGlow);
    EXPECT_GT(afterGlow.xmax - afterBlur.xmax, 0);
    EXPECT_GT(afterBlur.xmax - content.xmax, 0);
    ASSERT_NE(r->filterSurface, nullptr);
    EXPECT_EQ(r->filterSurface->width(), afterGlow.xmax - afterGlow.xmin);
    EXPECT_EQ(r->deviceRect.xmin, r->originX + (afterGlow.xmin - content.xmin));

    // Red blurred past the rectangle's edge, green glow further out.
    EXPECT_EQ(pixel(27, 22) & 0xFFFFFF, 0xFF0000u);
    const uint32_t blurred = pixel(37, 22);
    EXPECT_LT((blurred >> 8) & 0xFF, 0xFFu);
    const uint32_t glowing = pixel(int32_t(36 + (afterGlow.xmax - content.xmax) - 3), 22);
    EXPECT_LT((glowing >> 16) & 0xFF, 0xFFu) << std::hex << glowing;

    // Without filters the next frame draws and composites the content.
    r->filterList.deleteAll();
    r->features = RenderStateRecord::kCacheAsBitmap;
    sprite->invalidate(kNodeChanged);
    list->render();
    EXPECT_EQ(pixel(37, 22), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(27, 22), 0xFFFF0000u);
    EXPECT_EQ(r->filterSurface, nullptr);
}

// In software a tint applies to the filtered image: the glow is tinted too.
TEST_F(SurfaceTest, ATintAppliesAfterTheFilters) {
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
    r->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kFilters;
    auto* glow = new GlowFilterCore();
    glow->color = 0xFF00FF00;
    r->filterList.append(new RasterFilterRecord(glow));
    place(rect(20, 16, 36, 28, 0xFFFF0000), 1, sprite);
    ColorTransform noGreen;
    noGreen.gMul = 0;
    noGreen.updateFlags();
    sprite->setColorTransform(noGreen);
    list->render();
    EXPECT_EQ(pixel(27, 22), 0xFFFF0000u);
    // Just outside the rectangle: the green glow lost its green.
    const uint32_t p = pixel(37, 22);
    EXPECT_LT(p & 0xFF, 0xFFu) << std::hex << p; // something was drawn there
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << std::hex << p;
}

// A cached sprite over an opaque background with a translucent triangle,
// scrolled by 3 pixels: its pixels match cairo's drawing of the same scene.
class SurfacePixelTest : public SurfaceTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SurfacePixelTest, ABackgroundedScrolledSpriteMatchesCairo) {
    useSamples(GetParam());
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    sprite->matrix.tx = 200; // 10 pixels
    sprite->matrix.ty = 100;
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
    r->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kOpaqueBackground |
                  RenderStateRecord::kScrollRect;
    r->backgroundColor = 0xFF0000FF;
    r->scrollRect = SRECT{0, 600, 0, 400}; // 30 × 20 pixels
    place(rect(0, 0, 12, 30, 0xFFFF0000), 1, sprite);
    place(polygon({{200, 0}, {600, 0}, {400, 400}}, 0x8000FF00), 2, sprite);
    list->render();
    const int32_t serial = r->surface ? r->surface->serial() : -1;
    r->scrollRect = SRECT{60, 660, 0, 400}; // x by 3 pixels
    sprite->invalidate(kNodeChanged);
    list->render();
    EXPECT_EQ(r->surface ? r->surface->serial() : -2, serial); // scrolled in place

    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(reference);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_rectangle(cr, 10, 5, 30, 20);
    cairo_clip(cr);
    cairo_translate(cr, 10 - 3, 5);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 12, 30);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 1, 0, 128.0 / 255);
    cairo_move_to(cr, 10, 0);
    cairo_line_to(cr, 30, 0);
    cairo_line_to(cr, 20, 20);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(reference);
    const auto* data = cairo_image_surface_get_data(reference);
    const int stride = cairo_image_surface_get_stride(reference);
    auto at = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
    auto distance = [](uint32_t p, uint32_t q) {
        int32_t most = 0;
        for (int32_t shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
        return most;
    };
    // Away from edges, where both drawings are flat.
    int32_t compared = 0, mismatches = 0;
    for (int32_t y = 1; y + 1 < kHeight; ++y)
        for (int32_t x = 1; x + 1 < kWidth; ++x) {
            bool flat = true;
            for (int32_t dy = -1; dy <= 1 && flat; ++dy)
                for (int32_t dx = -1; dx <= 1 && flat; ++dx)
                    flat = distance(at(x + dx, y + dy), at(x, y)) <= 12;
            if (!flat) continue;
            ++compared;
            if (distance(pixel(x, y), at(x, y)) > 12 && ++mismatches <= 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " ours " << pixel(x, y) << " cairo "
                              << at(x, y);
        }
    cairo_surface_destroy(reference);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, kWidth * kHeight / 2);
}

INSTANTIATE_TEST_SUITE_P(SampleFactors, SurfacePixelTest, ::testing::Values(1, 2, 4));

// One blur and a small change: only the changed rectangle grown by the blur
// is filtered again, and it comes out as a full pass would make it.
TEST_F(SurfaceTest, ASmallChangeUnderOneBlurRefiltersOnlyItsRectangle) {
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
    r->features = RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kFilters;
    auto* blur = new BlurFilterCore();
    blur->blurX = blur->blurY = 2;
    r->filterList.append(new RasterFilterRecord(blur));
    place(rect(4, 4, 14, 14, 0xFFFF0000), 1, sprite);
    SObject* spot = place(rect(40, 30, 44, 34, 0xFF0000FF), 2, sprite);
    list->render();
    ASSERT_NE(r->filterSurface, nullptr);
    auto filtered = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(
            static_cast<CpuBitmapSurface*>(r->filterSurface)->storageRow(y))[x];
    };
    // A marker far from the change must survive the incremental pass.
    auto* marker =
        reinterpret_cast<uint32_t*>(static_cast<CpuBitmapSurface*>(r->filterSurface)->storageRow(2));
    marker[2] = 0x12345678;
    ColorTransform green;
    green.bMul = 0;
    green.gAdd = 255;
    green.updateFlags();
    spot->setColorTransform(green);
    spot->invalidate(kNodeChanged);
    list->render();
    EXPECT_EQ(filtered(2, 2), 0x12345678u);
    const int32_t w = r->filterSurface->width(), h = r->filterSurface->height();
    std::vector<uint32_t> incremental;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) incremental.push_back(filtered(x, y));
    marker[2] = filtered(3, 2); // what the full pass will write there
    r->applyFilterChain();
    int32_t differing = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (!(x == 2 && y == 2) && incremental[size_t(y * w + x)] != filtered(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // The spot is green now, blurred.
    const int32_t gx = 42 - r->localBounds.xmin + (r->localBounds.xmin - r->filteredBounds.xmin);
    const int32_t gy = 32 - r->localBounds.ymin + (r->localBounds.ymin - r->filteredBounds.ymin);
    EXPECT_GT((filtered(gx, gy) >> 8) & 0xFF, 0x80u) << std::hex << filtered(gx, gy);
}

// An opaque background alone needs no surface: it is painted beneath the
// node's content over the node's bounds.
TEST_F(SurfaceTest, AScrollRectangleWithoutASurfaceClipsItsContentUprightOrTurned) {
    constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;
    // A sprite scrolled to (5, 5) pixels over a 20 x 20 window at (10, 10);
    // its child fills 0..40 pixels.
    SObject* n = place(nullptr, 1);
    n->kind = kSpriteChar;
    n->matrix = MATRIX::floating(1, 0, 0, 1);
    n->matrix.tx = 200;
    n->matrix.ty = 200;
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(n);
    r->features = RenderStateRecord::kScrollRect;
    r->scrollRect = SRECT{100, 500, 100, 500};
    place(rect(0, 0, 40, 40, kRed), 1, n);
    list->render();
    EXPECT_FALSE(r->surfaceActive);
    EXPECT_EQ(pixel(9, 15), kWhite);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(29, 29), kRed);
    EXPECT_EQ(pixel(30, 30), kWhite) << "outside the window";
    EXPECT_EQ(pixel(40, 12), kWhite);

    // Turned by 45 degrees about the window's corner: the clip turns too.
    const float c = 0.70710678f;
    n->matrix = MATRIX::floating(c, c, -c, c);
    n->matrix.tx = 600;
    n->matrix.ty = 100;
    n->invalidate(kNodeChanged);
    list->render();
    // The window's corners: (30, 5), (44.1, 19.1), (30, 33.3), (15.9, 19.1).
    EXPECT_EQ(pixel(30, 19), kRed);
    EXPECT_EQ(pixel(20, 8), kWhite) << "inside the turned window's box, outside the window";
    EXPECT_EQ(pixel(41, 31), kWhite);

    // The hit test of a surface drawn without its surface goes by the same
    // turned window (device samples, one to a pixel here).
    r->targetBounds = SRECT{0, kWidth, 0, kHeight};
    MATRIX m = MATRIX::floating(1, 0, 0, 1);
    SPOINT inside{30, 19}, corner{20, 8};
    EXPECT_TRUE(r->hitTestSurface(m, inside));
    m = MATRIX::floating(1, 0, 0, 1);
    EXPECT_FALSE(r->hitTestSurface(m, corner));
    // Outside the target bounds by one sample: a miss before any edge.
    r->targetBounds = SRECT{0, 25, 0, 25};
    SPOINT beyond{26, 19};
    m = MATRIX::floating(1, 0, 0, 1);
    EXPECT_FALSE(r->hitTestSurface(m, beyond));
}

TEST_F(SurfaceTest, AnOpaqueBackgroundAloneIsPaintedWithoutASurface) {
    for (int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        useSamples(samples);
        SObject* n = place(nullptr, samples);
        n->kind = kSpriteChar;
        RenderStateRecord* r = DisplayList::ensureSurfaceRecord(n);
        r->features = RenderStateRecord::kOpaqueBackground;
        r->backgroundColor = 0xFF00FF00;
        place(rect(10, 10, 20, 20, 0xFFFF0000), 1, n);
        place(rect(30, 30, 40, 40, 0xFFFF0000), 2, n);
        list->render();
        EXPECT_EQ(r->surfaceActive, 0);
        EXPECT_EQ(r->surface, nullptr);
        EXPECT_EQ(pixel(15, 15), 0xFFFF0000u);
        EXPECT_EQ(pixel(25, 25), 0xFF00FF00u); // between the children
        EXPECT_EQ(pixel(35, 35), 0xFFFF0000u);
        EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);
        EXPECT_EQ(pixel(45, 25), 0xFFFFFFFFu);
        n->flags &= ~uint32_t(kNodeVisible);
        n->invalidate(kNodeChanged);
        list->render();
    }
}

TEST_F(SurfaceTest, ALocalRectangleIsInvalidatedInItsSurfacesSpace) {
    SObject* sprite = place(nullptr, 1);
    sprite->kind = kSpriteChar;
    sprite->matrix.tx = 200; // 10 pixels
    RenderStateRecord* r = DisplayList::ensureSurfaceRecord(sprite);
    r->features = RenderStateRecord::kCacheAsBitmap;
    SObject* inner = place(rect(0, 0, 20, 20, 0xFFFF0000), 1, sprite);
    list->render();
    ASSERT_EQ(r->originX, 10);
    r->clearDirty();
    inner->invalidateLocalRect(SRECT{12, 16, 2, 6});
    ASSERT_EQ(r->dirty.count, 1);
    EXPECT_EQ(r->dirty.rects[0], (SRECT{0, 8, 0, 8})); // moved by the origin, grown by 2 samples
}

TEST_F(SurfaceTest, AFilterSurfaceBeyondTheLimitIsReportedOnce) {
    host->rootVersion = 9;
    SurfaceHost warnings(gc);
    warnings.rootVersion = 9;
    SObject* n =
        cachedNode(RenderStateRecord::kCacheAsBitmap | RenderStateRecord::kFilters, SRECT{0, 2870, 0, 20});
    RenderStateRecord* r = recordOf(n);
    r->player = &warnings;
    r->filterList.append(new RasterFilterRecord(new BlurFilterCore()));
    r->filteredBounds = SRECT{-10, 2880 + 10, -10, 30};
    calc(n, 0, 0);
    calc(n, 0, 0);
    EXPECT_EQ(r->surfaceActive, 0);
    EXPECT_EQ(warnings.warnings, std::vector<std::string>{"99 2900 40"});
}

} // namespace player
