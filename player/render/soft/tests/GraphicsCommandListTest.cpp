#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapObserver.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/vector/CommandListOwner.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player {
namespace {

class FakeOwner : public CommandListOwner, public BitmapObserver {
public:
    void invalidate(uint32_t flags) override { invalidations.push_back(flags); }
    void freeContent() override { ++contentFreed; }
    int32_t contentVersion() const override { return version; }
    bool uses3DPath() const override { return threeD; }
    void markThreeDChanged(uint32_t flag) override { threeDFlags |= flag; }
    BitmapObserver* bitmapObserver() override { return this; }
    HXgc::GC* collector() const override { return gc; }
    SRECT graphicsFillBounds() override { return exactBounds; }
    void gpuCacheDropped() override { ++gpuDrops; }
    BitmapFillRef* shownBitmapRef() override { return nullptr; }
    void invalidateNode(uint32_t) override {}

    int32_t version = 13;
    bool threeD = false;
    uint32_t threeDFlags = 0;
    HXgc::GC* gc = nullptr;
    SRECT exactBounds;
    std::vector<uint32_t> invalidations;
    int32_t contentFreed = 0;
    int32_t gpuDrops = 0;
};

struct ListFixture {
    ListFixture() { list.setInvalidateOnRecord(true); }
    std::vector<uint8_t> opcodes() const {
        std::vector<uint8_t> out;
        GraphicsRecord r = list.firstRecord();
        for (uint32_t i = 0; i < list.recordCount(); ++i, r = r.next()) out.push_back(r.opcode());
        return out;
    }
    GraphicsRecord record(uint32_t index) const {
        GraphicsRecord r = list.firstRecord();
        for (uint32_t i = 0; i < index; ++i) r = r.next();
        return r;
    }
    FakeOwner owner;
    GraphicsCommandList list;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GraphicsCommandList, LineStylesAndFillsStoreTheirValuesClamped) {
    ListFixture f;
    struct Style {
        double thickness, alpha;
        uint16_t flags;
        int32_t miter;
        int32_t twips, storedAlpha, storedMiter;
    } styles[] = {
        {300, 50, 0, 0, 5100, 12750, 0},        {-3, 150, 0, 0, 0, 25500, 0},
        {2, kNaN, 0x20, 128, 40, 0, 256},       {1, 100, 0x10, 900, 20, 25500, 0},
        {255, -1, 0x20, 70000, 5100, 0, 65535},
    };
    for (const Style& s : styles) {
        f.list.lineStyle(&f.owner, s.thickness, 0x123456, s.alpha, false, s.flags, s.miter);
        const GraphicsRecord r = f.list.lastRecord();
        EXPECT_EQ(r.opcode(), GraphicsRecord::kLineStyle);
        EXPECT_EQ(r.u16(8), s.twips) << s.thickness;
        EXPECT_EQ(r.u16(10), s.storedAlpha) << s.alpha;
        EXPECT_EQ(r.u16(4), s.storedMiter) << s.miter;
        EXPECT_EQ(r.u32(12), 0x123456u);
        EXPECT_EQ(f.list.lineThickness(), s.twips);
    }
    EXPECT_EQ(f.list.maxMiterLimit(), 65535);

    // A miter limit of 0.5 is raised to 1.0 and makes the next record's
    // bounds inexact; a bevel leaves the maximum alone.
    ListFixture g;
    g.list.lineStyle(&g.owner, 10, 0, 100, false, 0x10, 900);
    EXPECT_EQ(g.list.maxMiterLimit(), 0);
    EXPECT_FALSE(g.list.boundsInexact());
    g.list.lineStyle(&g.owner, 10, 0, 100, false, 0x20, 128);
    EXPECT_EQ(g.list.miterLimit(), 256);
    EXPECT_TRUE(g.list.boundsInexact());

    struct Fill {
        double alpha;
        int32_t stored;
    } fills[] = {{150, 25500}, {kNaN, 0}, {-5, 0}, {50, 12750}, {33.3, 8491}};
    for (const Fill& fill : fills) {
        f.list.beginFill(&f.owner, 0xFF8000, fill.alpha, false);
        EXPECT_EQ(f.list.lastRecord().u16(6), fill.stored) << fill.alpha;
        EXPECT_EQ(f.list.lastRecord().u8(4), 0);
    }
    // The script's 0xFFFFFFFF arrives as 0xFFFFFF with the no-fill flag.
    f.list.beginFill(&f.owner, 0xFFFFFF, 100, true);
    EXPECT_EQ(f.list.lastRecord().u8(4), 1);
    EXPECT_EQ(f.list.lastRecord().u32(8), 0xFFFFFFu);
    // Every record invalidated the owner.
    EXPECT_EQ(f.owner.invalidations.size(), f.list.recordCount());
    EXPECT_EQ(f.owner.contentFreed, int32_t(f.list.recordCount()));
}

TEST(GraphicsCommandList, StrokeMarginsFromThicknessAndMiter) {
    struct Case {
        uint16_t flags;
        int32_t miter;
        int32_t margin;
    } cases[] = {{0, 0, 100}, {0x20, 768, 400}, {0x20, 256, 200}, {0x10, 768, 100}};
    for (const Case& c : cases) {
        ListFixture f;
        f.list.lineStyle(&f.owner, 10, 0, 100, false, c.flags, c.miter);
        f.list.moveTo(&f.owner, 100, 200);
        f.list.lineTo(&f.owner, 1100, 700);
        EXPECT_EQ(f.list.shapeBounds(), (SRECT{100, 1100, 200, 700}));
        EXPECT_EQ(f.list.strokeBounds(),
                  (SRECT{100 - c.margin, 1100 + c.margin, 200 - c.margin, 700 + c.margin}))
            << c.flags << " " << c.miter;
        EXPECT_EQ(f.list.pen(), (SPOINT{1100, 700}));
    }
    // Version 7: the whole thickness, and shapeBounds follows strokeBounds.
    ListFixture old;
    old.owner.version = 7;
    old.list.lineStyle(&old.owner, 10, 0, 100, false, 0, 0);
    old.list.moveTo(&old.owner, 0, 0);
    old.list.lineTo(&old.owner, 1000, 0);
    old.list.curveTo(&old.owner, 1500, 500, 1000, 1000);
    EXPECT_EQ(old.list.strokeBounds(), (SRECT{-200, 1700, -200, 1200}));
    EXPECT_EQ(old.list.shapeBounds(), old.list.strokeBounds());
}

TEST(GraphicsCommandList, CurveAndCubicBoundsAreTight) {
    ListFixture f;
    f.list.moveTo(&f.owner, 0, 0);
    f.list.curveTo(&f.owner, 500, 1000, 1000, 0);
    EXPECT_EQ(f.list.shapeBounds(), (SRECT{0, 1000, 0, 500}));
    f.list.cubicCurveTo(&f.owner, 1000, -600, 2000, -600, 2000, 0);
    // The cubic's extreme is at t = 1/2: y = −450.
    EXPECT_EQ(f.list.shapeBounds(), (SRECT{0, 2000, -450, 500}));
    EXPECT_EQ(f.list.pen(), (SPOINT{2000, 0}));
}

TEST(GraphicsCommandList, PathsShareAMoveByWindingAndLeaveThePenAtTheOrigin) {
    ListFixture f;
    const int32_t commands[] = {1, 2, 2};
    const double data[] = {10, 10, 60, 10, 60, 40};
    f.list.drawPath(&f.owner, commands, 3, data, 6, 1);
    f.list.drawPath(&f.owner, commands, 3, data, 6, 1);
    EXPECT_EQ(f.opcodes(),
              (std::vector<uint8_t>{GraphicsRecord::kMoveTo, GraphicsRecord::kPath, GraphicsRecord::kPath}));
    EXPECT_EQ(f.record(0).u8(2), 1) << "the inserted move keeps the pen";
    EXPECT_EQ(f.record(1).i32(24), 0);
    EXPECT_EQ(f.record(2).i32(24), 1);
    EXPECT_EQ(f.list.shapeBounds(), (SRECT{200, 1200, 200, 800}));
    EXPECT_EQ(f.list.pen(), (SPOINT{0, 0}));
    f.list.lineTo(&f.owner, -100, 900);
    EXPECT_EQ(f.list.shapeBounds(), (SRECT{-100, 1200, 0, 900}));
    f.list.drawPath(&f.owner, commands, 3, data, 6, 2);
    f.list.drawPath(&f.owner, commands, 3, data, 6, 1);
    const std::vector<uint8_t> ops = f.opcodes();
    EXPECT_EQ(std::vector<uint8_t>(ops.end() - 4, ops.end()),
              (std::vector<uint8_t>{GraphicsRecord::kMoveTo, GraphicsRecord::kPath, GraphicsRecord::kMoveTo,
                                    GraphicsRecord::kPath}));
    // Too little: nothing recorded.
    const uint32_t count = f.list.recordCount();
    f.list.drawPath(&f.owner, commands, 0, data, 6, 1);
    f.list.drawPath(&f.owner, commands, 3, data, 1, 1);
    EXPECT_EQ(f.list.recordCount(), count);

    // A copy rebuilds the bounds; its paths never continue each other.
    GraphicsCommandList* copy = GraphicsCommandList::copy(f.list, &f.owner);
    EXPECT_EQ(copy->recordCount(), f.list.recordCount());
    EXPECT_EQ(copy->shapeBounds(), f.list.shapeBounds());
    EXPECT_EQ(copy->strokeBounds(), f.list.strokeBounds());
    GraphicsRecord r = copy->firstRecord();
    for (uint32_t i = 0; i < copy->recordCount(); ++i, r = r.next())
        if (r.opcode() == GraphicsRecord::kPath) {
            EXPECT_EQ(r.i32(24), 0) << i;
        }
    EXPECT_EQ(copy->pathData()->coordinates.length(), f.list.pathData()->coordinates.length());
    delete copy;
}

TEST(GraphicsCommandList, PathBoundsWalksStopAtShortData) {
    ListFixture f;
    // The curve's anchor is missing: the walk stops before it and the pen
    // stays at the last point reached.
    const int32_t commands[] = {1, 2, 3};
    const double data[] = {5, 5, 50, 5, 70};
    f.list.drawPath(&f.owner, commands, 3, data, 5, 1);
    EXPECT_EQ(f.list.shapeBounds(), (SRECT{100, 1000, 100, 100}));
    EXPECT_EQ(f.list.pen(), (SPOINT{1000, 100}));
    // Cubics count from version 13 on; before that they are skipped.
    for (int32_t version : {12, 13}) {
        ListFixture g;
        g.owner.version = version;
        const int32_t cubic[] = {1, 6};
        const double points[] = {0, 0, 50, -30, 100, -30, 100, 0};
        g.list.drawPath(&g.owner, cubic, 2, points, 8, 1);
        if (version >= 13)
            EXPECT_EQ(g.list.shapeBounds(), (SRECT{0, 2000, -450, 0}));
        else
            EXPECT_TRUE(g.list.shapeBounds().isEmpty()) << "nothing but moves";
    }
    // Values beyond the twips range saturate; NaN counts as 0.
    ListFixture h;
    const int32_t line[] = {1, 2};
    const double wild[] = {kNaN, 1e30, -1e30, 3};
    h.list.drawPath(&h.owner, line, 2, wild, 4, 1);
    EXPECT_EQ(h.list.shapeBounds(), (SRECT{INT32_MIN, 0, 60, INT32_MAX}));
}

TEST(GraphicsCommandList, TrianglesAndThePathStoreGrowth) {
    HXgc::GCHeapConfig config;
    config.initialPages = 64;
    HXgc::GCHeap::init(config);
    {
        HXgc::GC gc(HXgc::GCHeap::instance());
        ListFixture f;
        f.owner.gc = &gc;
        const int32_t before = gc.externalBytes[1];
        const double vertices[] = {0, 0, 10, 0, 0, 10, 10, 10};
        const int32_t indices[] = {0, 1, 2, 1, 3, 2};
        const double uvt[] = {0, 0, 1, 0, 0, 1, 1, 1};
        f.list.lineStyle(&f.owner, 2, 0, 100, false, 0, 0);
        f.list.drawTriangles(&f.owner, vertices, 8, indices, 6, uvt, 8, -1);
        const GraphicsRecord r = f.list.lastRecord();
        EXPECT_EQ(r.opcode(), GraphicsRecord::kTriangles);
        EXPECT_EQ(r.i32(8) - r.i32(4), 8);
        EXPECT_EQ(r.i32(16) - r.i32(12), 6);
        EXPECT_EQ(r.i32(24) - r.i32(20), 8);
        EXPECT_EQ(r.i32(28), -1);
        EXPECT_EQ(f.list.shapeBounds(), (SRECT{0, 200, 0, 200}));
        EXPECT_EQ(f.list.strokeBounds(), (SRECT{-20, 220, -20, 220}));
        GraphicsPathData& store = *f.list.pathData();
        EXPECT_EQ(store.coordinates.capacity(), 128u);
        EXPECT_EQ(gc.externalBytes[1], before + 3 * 128);
        std::vector<float> many(200, 1.0f);
        EXPECT_EQ(store.coordinates.append(many.data(), 200), 8u);
        EXPECT_EQ(store.coordinates.capacity(), 208u + 52u);
        EXPECT_EQ(gc.externalBytes[1], before + 2 * 128 + 260);
        f.list.clear(&f.owner);
        EXPECT_EQ(store.coordinates.length(), 0u);
        EXPECT_EQ(store.coordinates.capacity(), 260u) << "storage kept";
    }
    HXgc::GCHeap::destroy();
}

TEST(GraphicsCommandList, GrowthOwnedBlocksAndTheEmptyState) {
    ListFixture f;
    f.list.moveTo(&f.owner, 0, 0);
    EXPECT_EQ(f.list.capacityWords(), 280u);
    // Moves take three words: 93 of them fill 279, the 94th passes 280.
    for (int i = 1; i < 93; ++i) f.list.moveTo(&f.owner, i, i);
    EXPECT_EQ(f.list.capacityWords(), 280u);
    f.list.moveTo(&f.owner, 7, 7);
    EXPECT_EQ(f.list.capacityWords(), 420u);
    EXPECT_EQ(f.list.lastRecord().i32(4), 7);
    EXPECT_EQ(f.record(50).i32(4), 50) << "records moved with the buffer";

    // Bitmap fills hold their bitmap through the record; copies hold it too.
    BitmapTestHost host;
    auto* bitmap = new BitmapDataCore(&host, 4, 4, true, 0, false);
    auto* ref = new BitmapFillRef();
    BitmapFillRef::init(*ref, bitmap, &f.owner);
    EXPECT_EQ(bitmap->refCount(), 2);
    f.list.beginBitmapFill(&f.owner, ref, MATRIX::floating(2, 0, 0, 2), true, false, false);
    const float alphas[3] = {50, 150, -1};
    float mutableAlphas[3] = {alphas[0], alphas[1], alphas[2]};
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const int32_t ratios[3] = {0, 128, 255};
    f.list.beginGradientFill(&f.owner, 1, 3, colours, mutableAlphas, ratios, MATRIX::floating(1, 0, 0, 1),
                             false, 0x200, false);
    EXPECT_EQ(mutableAlphas[1], 100);
    EXPECT_EQ(mutableAlphas[2], 0);
    const GraphicsRecord gradient = f.list.lastRecord();
    EXPECT_EQ(gradient.opcode(), GraphicsRecord::kGradientFill);
    EXPECT_EQ(gradient.pointer<GradientRecord>(GraphicsRecord::kSecondPointer)->count, 3);
    const int32_t badRatios[3] = {0, 300, 255};
    const uint32_t count = f.list.recordCount();
    f.list.beginGradientFill(&f.owner, 1, 3, colours, mutableAlphas, badRatios, MATRIX(), false, 0, false);
    std::vector<uint32_t> many(17, 0);
    std::vector<float> manyAlphas(17, 100);
    std::vector<int32_t> manyRatios(17, 0);
    f.list.beginGradientFill(&f.owner, 1, 17, many.data(), manyAlphas.data(), manyRatios.data(), MATRIX(),
                             false, 0, false);
    EXPECT_EQ(f.list.recordCount(), count);

    FakeOwner other;
    GraphicsCommandList* copy = GraphicsCommandList::copy(f.list, &other);
    EXPECT_EQ(bitmap->refCount(), 3);
    EXPECT_EQ(bitmap->observerCount(), 2);
    delete copy;
    EXPECT_EQ(bitmap->refCount(), 2);

    // A cached GPU shape goes with the next drawing command.
    struct Shape : CachedGpuShape {
        void release() override { ++*released; }
        int32_t* released;
    };
    int32_t released = 0;
    Shape shape;
    shape.released = &released;
    f.list.setGpuShape(0, &shape);
    f.list.lineTo(&f.owner, 5, 5);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(f.list.gpuCacheValid());
    EXPECT_EQ(f.owner.gpuDrops, 1);

    f.owner.threeD = true;
    f.list.clear(&f.owner);
    EXPECT_EQ(f.owner.threeDFlags, 0x20u);
    EXPECT_EQ(bitmap->refCount(), 1) << "the record's hold released";
    EXPECT_EQ(f.list.recordCount(), 0u);
    EXPECT_TRUE(f.list.shapeBounds().isEmpty());
    EXPECT_TRUE(f.list.strokeBounds().isEmpty());
    EXPECT_EQ(f.list.pen(), (SPOINT{0, 0}));
    EXPECT_EQ(f.list.capacityWords(), 420u);
    EXPECT_EQ(bitmap->release(nullptr), 0);

    // Exact bounds replace the estimate only while it is inexact.
    ListFixture g;
    g.owner.exactBounds = SRECT{1, 2, 3, 4};
    g.list.lineStyle(&g.owner, 10, 0, 100, false, 0x20, 768);
    g.list.lineTo(&g.owner, 100, 0);
    ASSERT_TRUE(g.list.boundsInexact());
    g.list.computeExactBounds(&g.owner);
    EXPECT_EQ(g.list.strokeBounds(), (SRECT{1, 2, 3, 4}));
    EXPECT_FALSE(g.list.boundsInexact());
}

} // namespace
} // namespace player
