#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/SurfaceRecord.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {
namespace {

std::vector<SRECT> entries(const RegionList& list) {
    return std::vector<SRECT>(list.rects, list.rects + list.count);
}

// An active record without a surface: a 2000-pixel clip of 4000 samples.
struct ActiveRecord : SurfaceRecord {
    ActiveRecord() : SurfaceRecord(nullptr, nullptr) { surfaceActive = 1; }
};

// The covered unit cells of a set of integer rectangles: the area of their
// union, counted cell by cell.
size_t coveredCells(const std::vector<SRECT>& rects) {
    std::set<std::pair<int32_t, int32_t>> cells;
    for (const SRECT& r : rects)
        for (int32_t y = r.ymin; y < r.ymax; ++y)
            for (int32_t x = r.xmin; x < r.xmax; ++x) cells.insert({x, y});
    return cells.size();
}

TEST(SurfaceRecordTest, OverlappingRectanglesMergeFarOnesStay) {
    ActiveRecord record;
    record.addDirtyRect(SRECT{0, 100, 0, 100}, false);
    record.addDirtyRect(SRECT{40, 140, 0, 100}, false);
    EXPECT_EQ(entries(record.dirty), std::vector<SRECT>{(SRECT{0, 140, 0, 100})});
    EXPECT_EQ(record.dirty.areas[0], 14000);

    ActiveRecord apart;
    apart.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    apart.addDirtyRect(SRECT{1000, 1010, 0, 10}, false);
    EXPECT_EQ(apart.dirty.count, 2);
    EXPECT_EQ(apart.dirtyUnion, (SRECT{0, 1010, 0, 10}));
}

TEST(SurfaceRecordTest, AFourthRectangleMergesTheCheapestPair) {
    ActiveRecord record;
    record.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    record.addDirtyRect(SRECT{1000, 1010, 0, 10}, false);
    record.addDirtyRect(SRECT{0, 10, 1000, 1010}, false);
    ASSERT_EQ(record.dirty.count, 3);
    record.addDirtyRect(SRECT{20, 30, 0, 10}, false);
    EXPECT_EQ(entries(record.dirty),
              (std::vector<SRECT>{{0, 30, 0, 10}, {1000, 1010, 0, 10}, {0, 10, 1000, 1010}}));
    EXPECT_EQ(record.dirty.areas[0], 300);
    // Far apart on every side: a forced merge still leaves three.
    record.addDirtyRect(SRECT{3000, 3010, 3000, 3010}, false);
    EXPECT_EQ(record.dirty.count, 3);
    EXPECT_EQ(record.dirtyUnion, (SRECT{0, 3010, 0, 3010}));
}

TEST(SurfaceRecordTest, ClipWideningAndWhenNothingIsRecorded) {
    ActiveRecord record;
    ASSERT_EQ(record.surfaceRect, (SRECT{0, 4000, 0, 4000}));
    record.addDirtyRect(SRECT{5000, 5100, 0, 10}, false);
    record.addDirtyRect(SRECT{}, true);
    EXPECT_EQ(record.dirty.count, 0);
    record.addDirtyRect(SRECT{3990, 4100, -50, 10}, false);
    EXPECT_EQ(entries(record.dirty), std::vector<SRECT>{(SRECT{3990, 4000, 0, 10})});
    // Widening grows by twice the sample factor.
    record.clearDirty();
    record.addDirtyRect(SRECT{100, 110, 100, 110}, true);
    EXPECT_EQ(entries(record.dirty), std::vector<SRECT>{(SRECT{96, 114, 96, 114})});

    record.clearDirty();
    record.dirtySuspended = 1;
    record.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    EXPECT_EQ(record.dirty.count, 0);
    SurfaceRecord inactive(nullptr, nullptr);
    inactive.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    EXPECT_EQ(inactive.dirty.count, 0);
    EXPECT_EQ(inactive.needsFullRedraw, 1);
    EXPECT_EQ(inactive.surfaceFormat, 3);
}

TEST(SurfaceRecordTest, AttachingASurfaceRecordsItWhole) {
    CpuBitmapSurface pixels(nullptr, 30, 20, 2);
    {
        SurfaceRecord record(nullptr, nullptr);
        record.raster.aaFactor = 4;
        record.setSurface(&pixels);
        EXPECT_EQ(record.surfaceRect, (SRECT{0, 120, 0, 80}));
        EXPECT_EQ(record.surfaceFormat, 2);
        EXPECT_EQ(record.surfaceBorrowed, 1);
        EXPECT_EQ(entries(record.dirty), std::vector<SRECT>{record.surfaceRect});
    }
    // The borrowed surface outlives the record.
    EXPECT_EQ(pixels.width(), 30);
}

TEST(SurfaceRecordTest, CoalescingAPlusGivesTwoDisjointRectanglesCoveringBoth) {
    const std::vector<SRECT> plus = {{0, 300, 100, 200}, {100, 200, 0, 300}};
    RegionList list;
    for (const SRECT& r : plus) list.append(r);
    coalesceRegions(list);
    ASSERT_EQ(list.count, 2);
    const SRECT& a = list.rects[0];
    const SRECT& b = list.rects[1];
    EXPECT_FALSE(a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax);
    // Together they cover the plus: adding it covers nothing more.
    std::vector<SRECT> both = entries(list);
    both.insert(both.end(), plus.begin(), plus.end());
    EXPECT_EQ(coveredCells(both), coveredCells(entries(list)));
    EXPECT_EQ(coveredCells(entries(list)), size_t(rectArea(a) + rectArea(b)));
    EXPECT_EQ(a, (SRECT{100, 200, 0, 100}));
    EXPECT_EQ(b, (SRECT{0, 300, 100, 300}));
}

// Areas of a large sampled surface (4096 pixels at 16 samples a side) pass
// 2^31: the waste arithmetic wraps in 32 bits and decides as at small sizes.
TEST(SurfaceRecordTest, LargeAreasWrapAndDecideAsSmallOnes) {
    // The plus of the test above, 200 times larger: a union of 3.6e9.
    RegionList plus;
    plus.append(SRECT{0, 60000, 20000, 40000});
    plus.append(SRECT{20000, 40000, 0, 60000});
    coalesceRegions(plus);
    EXPECT_EQ(entries(plus), (std::vector<SRECT>{{20000, 40000, 0, 20000}, {0, 60000, 20000, 60000}}));
    // Two touching halves of 2^31 each waste nothing: kept apart unless a
    // merge is forced.
    RegionList halves;
    halves.append(SRECT{0, 65536, 0, 32768});
    halves.append(SRECT{0, 65536, 32768, 65536});
    EXPECT_FALSE(halves.mergeCheapestPair(false));
    EXPECT_EQ(halves.count, 2);
    EXPECT_TRUE(halves.mergeCheapestPair(true));
    EXPECT_EQ(entries(halves), std::vector<SRECT>{(SRECT{0, 65536, 0, 65536})});
}

TEST(SurfaceRecordTest, MultiplyByAlpha) {
    std::vector<uint32_t> destination(100, 0xFF804020u), source(100, 0x80000000u);
    source[0] = 0xFF123456u;
    source[1] = 0x00FFFFFFu;
    multiplyByAlpha(destination.data(), source.data(), 100);
    EXPECT_EQ(destination[0], 0xFF804020u);
    EXPECT_EQ(destination[1], 0u);
    EXPECT_EQ(destination[2], 0x7F402010u);
    EXPECT_EQ(destination[99], 0x7F402010u);
}

TEST(SurfaceRecordTest, RoundOutAndPixelAddresses) {
    SRECT r{-3, 5, 1, 8};
    r.roundOut(4);
    EXPECT_EQ(r, (SRECT{-4, 8, 0, 8}));
    SRECT empty;
    empty.roundOut(4);
    EXPECT_TRUE(empty.isEmpty());

    CpuBitmapSurface topDown(nullptr, 8, 4, 2);
    CpuBitmapSurface bottomUp(nullptr, 8, 4, 2, true);
    CpuBitmapSurface wide16(nullptr, 8, 4, 0);
    for (CpuBitmapSurface* s : {&topDown, &bottomUp, &wide16}) {
        ASSERT_TRUE(s->lock(nullptr, 0));
        int64_t stride = 0;
        uint8_t* p = s->pixelAddress(3, 1, stride);
        const int64_t bpp = s->format() == 0 ? 2 : 4;
        if (s->isBottomUp()) {
            EXPECT_EQ(stride, -s->rowBytes());
            EXPECT_EQ(p, s->storageRow(2) + bpp * 3);
        } else {
            EXPECT_EQ(stride, s->rowBytes());
            EXPECT_EQ(p, s->storageRow(1) + bpp * 3);
        }
        s->unlock(0);
    }
    int64_t stride = 0;
    EXPECT_EQ(topDown.pixelAddress(0, 0, stride), nullptr);
}

class RenderStateRecordTest : public DisplayTest {};

TEST_F(RenderStateRecordTest, ConstructionValues) {
    SurfaceFeatures features;
    features.featureFlags = 0x8;
    features.scrollRect = SRECT{0, 10, 0, 10};
    features.backgroundColor = 0x123456;
    DisplayList* main = newList();
    main->raster->aaFactor = 8;
    host->mainList = main;
    struct GpuHost : RecordingHost {
        using RecordingHost::RecordingHost;
        int32_t renderMode() const override { return 2; }
    };
    RenderStateRecord record(&*host, nullptr, &features);
    EXPECT_EQ(record.features, 0x8u);
    EXPECT_EQ(record.previousFeatures, 0x8u);
    EXPECT_EQ(record.scrollRect, features.scrollRect);
    EXPECT_EQ(record.previousBackgroundColor, 0x123456);
    EXPECT_EQ(record.sampleFactor(), 8);
    EXPECT_EQ(record.surfaceRect, (SRECT{0, 16000, 0, 16000}));
    EXPECT_EQ(record.surfaceWidth, -1);
    EXPECT_EQ(record.filterCapacityWidth, -1);
    EXPECT_TRUE(record.localBounds.isEmpty());
    EXPECT_TRUE(record.surfaceMatrix.isIdentity());
    EXPECT_EQ(record.surfaceFlags, 0u);
    EXPECT_EQ(record.needsFullRedraw, 1);
    host->mainList = nullptr;

    GpuHost gpu(gc);
    RenderStateRecord forced(&gpu, nullptr, nullptr);
    EXPECT_EQ(forced.surfaceFlags, RenderStateRecord::kForceAlphaFormat);
    EXPECT_EQ(forced.previousBackgroundColor, -1);
    EXPECT_EQ(forced.sampleFactor(), 2);
}

TEST_F(RenderStateRecordTest, TreeRecordsAreMadeOnDemand) {
    SObject* loose = node();
    RenderStateRecord* record = loose->treeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->displayList, nullptr);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(loose->treeRecord(), record);
    EXPECT_EQ(record->count, 1);
    DisplayList* list = newList();
    EXPECT_EQ(list->root()->treeRecord(), list->stageRecord);
    loose->setRenderState(nullptr);
}

TEST_F(RenderStateRecordTest, LayoutOfTheSurface) {
    host->rootVersion = 10;
    RenderStateRecord record(&*host, nullptr, nullptr);
    record.raster.aaFactor = 4;
    // A scroll rectangle of negative width spans from that width to 0.
    record.features = RenderStateRecord::kScrollRect;
    record.scrollRect = SRECT{100, 50, 0, 30};
    SRECT bounds{0, 0, 0, 0};
    record.layoutSurface(MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 2000), bounds, false);
    EXPECT_EQ(record.clipRect, (SRECT{-50, 0, 0, 30}));
    EXPECT_EQ(bounds, (SRECT{950, 1000, 2000, 2030}));
    EXPECT_EQ(record.localBounds, (SRECT{-52, 0, 0, 32}));
    EXPECT_EQ(record.surfaceMatrix.tx, 52);
    EXPECT_EQ(record.surfaceMatrix.ty, 0);
    EXPECT_EQ(record.filteredBounds, record.localBounds);

    // Plain bounds: rounded out to the sample factor, grown for old content.
    record.features = 0;
    for (int32_t version : {10, 8}) {
        host->rootVersion = version;
        SRECT plain{1003, 1017, 2005, 2009};
        record.layoutSurface(MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 2000), plain, false);
        EXPECT_TRUE(record.clipRect.isEmpty());
        const SRECT expected = version == 8 ? SRECT{0, 23, 4, 15} : SRECT{0, 20, 4, 12};
        EXPECT_EQ(record.localBounds, expected) << version;
    }
    SRECT grown{1003, 1017, 2005, 2009};
    record.layoutSurface(MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 2000), grown, true);
    EXPECT_EQ(record.localBounds, (SRECT{-5, 25, -3, 17}));
    host->rootVersion = 10;
    SRECT none;
    record.layoutSurface(MATRIX::identity(), none, false);
    EXPECT_EQ(record.localBounds, (SRECT{0, 0, 0, 0}));
}

TEST_F(RenderStateRecordTest, CacheMatrixToDevice) {
    RenderStateRecord record(&*host, nullptr, nullptr);
    record.raster.aaFactor = 4;
    // No display list: a view scale of 1; four samples a pixel of 20 twips.
    const MATRIX m = record.cacheMatrixToDevice(MATRIX::fixed(0x20000, 0, 0, 0x10000, 200, -100));
    EXPECT_EQ(m._fixed.a, 26214);
    EXPECT_EQ(m._fixed.d, 13107);
    EXPECT_EQ(m.tx, 40);
    EXPECT_EQ(m.ty, -20);
    const MATRIX f = record.cacheMatrixToDevice(MATRIX::floating(1.0f, 0, 0, 3.0f, 100, 0));
    ASSERT_TRUE(f.floatForm());
    EXPECT_FLOAT_EQ(f._fp.a, 0.2f);
    EXPECT_FLOAT_EQ(f._fp.d, 0.6f);
    EXPECT_EQ(f.tx, 20);
}

TEST_F(RenderStateRecordTest, FiltersGrowTheLaidOutBounds) {
    host->rootVersion = 10;
    RenderStateRecord record(&*host, nullptr, nullptr);
    record.raster.aaFactor = 4;
    auto blur = [](double amount) {
        auto* filter = new BlurFilterCore();
        filter->blurX = filter->blurY = amount;
        return new RasterFilterRecord(filter);
    };
    record.filterList.append(blur(4));
    record.filterList.append(blur(10));
    const MATRIX at = MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 2000);

    // Without the filters feature nothing grows.
    SRECT bounds{1000, 1100, 2000, 2040};
    record.layoutSurface(at, bounds, false);
    EXPECT_EQ(record.filteredBounds, record.localBounds);
    EXPECT_EQ(bounds, (SRECT{1000, 1100, 2000, 2040}));

    // Each filter grows both rectangles in turn, at the sample factor.
    record.features = RenderStateRecord::kFilters;
    record.layoutSurface(at, bounds, false);
    SRECT expected = record.localBounds, expectedBounds{1000, 1100, 2000, 2040};
    for (const FilterRecord* r = record.filterList.head; r; r = r->next) {
        SRECT out;
        r->rasterFilter()->generateRect(expected, expected, out, 4, FilterScale{});
        expected = out;
        r->rasterFilter()->generateRect(expectedBounds, expectedBounds, out, 4, FilterScale{});
        expectedBounds = out;
    }
    EXPECT_EQ(record.filteredBounds, expected);
    EXPECT_EQ(bounds, expectedBounds);
    EXPECT_LT(record.filteredBounds.xmin, record.localBounds.xmin);
    EXPECT_GT(record.filteredBounds.ymax, record.localBounds.ymax);
    // Both blurs count: more than the larger one alone.
    SRECT oneBlur;
    record.filterList.tail->rasterFilter()->generateRect(record.localBounds, record.localBounds, oneBlur, 4,
                                                         FilterScale{});
    EXPECT_LT(record.filteredBounds.xmin, oneBlur.xmin);

    // A surface of no width is left as it is.
    SRECT flat{1000, 1000, 2000, 2040};
    record.layoutSurface(at, flat, false);
    EXPECT_EQ(record.filteredBounds, record.localBounds);
    EXPECT_EQ(flat, (SRECT{1000, 1000, 2000, 2040}));
}

// A 4-by-4 white surface masked by a mask of alpha 128: multiplied where the
// mask image covers it, cleared elsewhere. The records' sizes may be larger
// than the surfaces (the surfaces are never touched past their pixels), and
// 16-bit surfaces follow the same rule: a 16-bit mask has no alpha and keeps
// the destination, a 16-bit destination has its colour scaled.
TEST_F(RenderStateRecordTest, MaskSurfaces) {
    struct Case {
        const char* name;
        int32_t targetFormat, recordSize;
        int32_t imageFormat, imageSize, filterSize, filterOrigin;
        // The covered pixels: x and y from first to 4.
        int32_t first;
        uint32_t inside;
    };
    const Case cases[] = {
        {"overlapping", 2, 4, 2, 2, 2, 4, 2, 0x7F7F7F7Fu},
        {"apart", 2, 4, 2, 2, 2, 40, 4, 0},
        {"mask record larger than its image", 2, 4, 2, 2, 100, 0, 0, 0x7F7F7F7Fu},
        {"record larger than its surface", 2, 50, 2, 8, 8, 0, 0, 0x7F7F7F7Fu},
        {"16-bit mask", 2, 4, 0, 2, 2, 4, 2, 0xFFFFFFFFu},
        {"16-bit destination", 0, 4, 2, 2, 2, 4, 2, 0x3DEFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderStateRecord masked(&*host, nullptr, nullptr);
        RenderStateRecord mask(&*host, nullptr, nullptr);
        masked.raster.aaFactor = mask.raster.aaFactor = 2;
        auto* target = new CpuBitmapSurface(nullptr, 4, 4, c.targetFormat);
        auto* image = new CpuBitmapSurface(nullptr, c.imageSize, c.imageSize, c.imageFormat);
        const bool wide = c.targetFormat != 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                if (wide)
                    reinterpret_cast<uint32_t*>(target->storageRow(y))[x] = 0xFFFFFFFFu;
                else
                    reinterpret_cast<uint16_t*>(target->storageRow(y))[x] = 0x7FFF;
            }
        for (int y = 0; y < c.imageSize; ++y)
            for (int x = 0; x < c.imageSize; ++x) {
                if (c.imageFormat != 0)
                    reinterpret_cast<uint32_t*>(image->storageRow(y))[x] = 0x80000000u;
                else
                    reinterpret_cast<uint16_t*>(image->storageRow(y))[x] = 0x1234;
            }
        masked.surface = target;
        masked.surfaceWidth = masked.surfaceHeight = c.recordSize;
        mask.surface = image;
        mask.filterSurfaceWidth = mask.filterSurfaceHeight = c.filterSize;
        mask.filterOriginX = mask.filterOriginY = c.filterOrigin;
        masked.applyMaskSurface(&mask, false);
        auto pixel = [&](int x, int y) -> uint32_t {
            if (wide) return reinterpret_cast<uint32_t*>(target->storageRow(y))[x];
            return reinterpret_cast<uint16_t*>(target->storageRow(y))[x];
        };
        // The mask image's own extent on the destination.
        const int32_t last = std::min(4, c.filterOrigin / 2 + c.imageSize);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inside = x >= c.first && y >= c.first && x < last && y < last;
                EXPECT_EQ(pixel(x, y), inside ? c.inside : 0u) << x << "," << y;
            }
    }
}

// ---- regions of a display list

class RegionTest : public DisplayTest {
protected:
    struct View : DisplayView {
        SRECT visibleRect() const override { return visible; }
        SRECT visible;
    };
    struct Context : DisplayContext {
        BitmapSurface* pixelSurface() const override { return nullptr; }
        bool wantsContentRegions() const override { return true; }
    };
    void SetUp() override {
        DisplayTest::SetUp();
        list = newList();
        list->view = &view;
        list->displayContext = &context;
    }
    void TearDown() override {
        list->view = nullptr;
        list->displayContext = nullptr;
        DisplayTest::TearDown();
    }
    // Children go after their older siblings.
    SObject* drawnChild(SObject* parent, SRECT bounds) {
        SObject* n = node(++lastDepth, parent);
        n->flags |= kNodeVisible | kDrawn;
        n->boundsCache = bounds;
        return n;
    }
    View view;
    Context context;
    DisplayList* list = nullptr;
    int32_t lastDepth = 0;
};

TEST_F(RegionTest, ScreenRegionsAreClippedAndBounded) {
    view.visible = SRECT{0, 100, 0, 100};
    list->addScreenRegion(SRECT{90, 150, 0, 10});
    list->addScreenRegion(SRECT{200, 300, 0, 10});
    EXPECT_EQ(entries(list->screenRegions), std::vector<SRECT>{(SRECT{90, 100, 0, 10})});
    view.visible = SRECT{};
    for (int i = 0; i < 6; ++i) list->addScreenRegion(SRECT{i * 100, i * 100 + 10, 0, 10});
    EXPECT_EQ(list->screenRegions.count, 4);
    list->clearScreenRegions();

    // The stage's dirty rectangles in pixels.
    list->stageRecord->surfaceActive = 1;
    list->stageRecord->addDirtyRect(SRECT{20, 40, 20, 60}, false);
    SRECT out[4];
    ASSERT_EQ(list->collectScreenRegions(out), 1);
    EXPECT_EQ(out[0], (SRECT{10, 20, 10, 30}));
}

TEST_F(RegionTest, ContentRegions) {
    // Nothing drawn: one empty region.
    list->collectContentRegions();
    ASSERT_EQ(list->contentRegions.size(), 1u);
    EXPECT_TRUE(list->contentRegions[0].isEmpty());

    // Overlapping nodes merge; a hidden one adds nothing; pixels out.
    SObject* stage = list->root();
    drawnChild(stage, SRECT{10, 20, 10, 20});
    drawnChild(stage, SRECT{18, 40, 10, 20});
    drawnChild(stage, SRECT{100, 120, 100, 120})->flags &= ~uint32_t(kNodeVisible);
    drawnChild(stage, SRECT{200, 220, 200, 220});
    list->collectContentRegions();
    std::vector<SRECT> found;
    for (const SRECT& r : list->contentRegions)
        if (!r.isEmpty()) found.push_back(r);
    EXPECT_EQ(found, (std::vector<SRECT>{{4, 21, 4, 11}, {99, 111, 99, 111}}));

    // A node drawn through an active surface gives its device rectangle.
    SObject* cached = drawnChild(stage, SRECT{300, 310, 300, 310});
    auto* own = surfaceState(RenderStateRecord::kCacheAsBitmap);
    own->surfaceActive = 1;
    own->deviceRect = SRECT{600, 640, 600, 640};
    cached->setAuxRecord(own);
    drawnChild(cached, SRECT{0, 4000, 0, 4000});
    list->collectContentRegions();
    EXPECT_EQ(list->contentRegions.back(), (SRECT{300, 320, 300, 320}));

    // More than 256 rectangles: none at all.
    for (int i = 0; i < 300; ++i) drawnChild(stage, SRECT{i * 50, i * 50 + 10, 0, 10});
    list->collectContentRegions();
    EXPECT_TRUE(list->contentRegions.empty());
}

TEST_F(RegionTest, LeavingNodesRecordTheirDrawnAreas) {
    list->stageRecord->surfaceActive = 1;
    SObject* stage = list->root();
    SObject* parent = drawnChild(stage, SRECT{0, 10, 0, 10});
    parent->setRenderState(list->stageRecord);
    SObject* child = drawnChild(parent, SRECT{1000, 1010, 0, 10});
    child->setRenderState(list->stageRecord);
    parent->invalidateSubtreeArea();
    // Widened by two samples' worth, then cut by the clip.
    EXPECT_EQ(entries(list->stageRecord->dirty), (std::vector<SRECT>{{0, 14, 0, 14}, {996, 1014, 0, 14}}));

    // Through an active own surface: its clip rectangle, and no further.
    list->stageRecord->clearDirty();
    auto* own = surfaceState(RenderStateRecord::kCacheAsBitmap);
    own->surfaceActive = 1;
    own->deviceClipRect = SRECT{50, 60, 50, 60};
    parent->setAuxRecord(own);
    parent->invalidateSubtreeArea();
    EXPECT_EQ(entries(list->stageRecord->dirty), std::vector<SRECT>{(SRECT{46, 64, 46, 64})});
    child->setRenderState(nullptr);
    parent->setRenderState(nullptr);
}

} // namespace
} // namespace player
