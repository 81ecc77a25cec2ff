#include <gtest/gtest.h>

#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {
namespace {

class GraphicsListEdgesTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        raster.emplace(renderHost.globals(), &renderHost);
        raster->aaFactor = 4;
        owner = node();
    }
    void TearDown() override {
        REdge::freeList(edges);
        while (fills) {
            RColor* next = fills->next;
            fills->releasePaint();
            delete fills;
            fills = next;
        }
        list.reset();
        DisplayTest::TearDown();
    }
    // Replays the list at one subpixel a twip.
    void build(bool clipMask = false) {
        GraphicsEdgeTarget t;
        t.player = &renderHost;
        t.raster = &*raster;
        t.edges = &edges;
        t.colors = &fills;
        t.clipMask = clipMask;
        list->buildEdges(owner, MATRIX::identity(false), ColorTransform{}, t, false, false, nullptr, false);
    }
    int32_t fillCount() const {
        int32_t n = 0;
        for (RColor* f = fills; f; f = f->next) ++n;
        return n;
    }
    // Edges whose fill is f (as either side), and the others.
    int32_t edgesOf(const RColor* f) const {
        int32_t n = 0;
        for (REdge* e = edges; e; e = e->next) n += e->fill1 == f || e->fill2 == f;
        return n;
    }
    bool hasEdge(SPOINT a, SPOINT b) const {
        for (REdge* e = edges; e; e = e->next) {
            const SPOINT p{e->x1, e->y1}, q{e->x2, e->y2};
            if ((p == a && q == b) || (p == b && q == a)) return true;
        }
        return false;
    }

    TestRenderHost renderHost;
    std::optional<RasterContext> raster;
    std::unique_ptr<GraphicsCommandList> list = std::make_unique<GraphicsCommandList>();
    SObject* owner = nullptr;
    REdge* edges = nullptr;
    RColor* fills = nullptr;
};

TEST_F(GraphicsListEdgesTest, OpenFillIsClosedToTheLastMoveTo) {
    list->beginFill(owner, 0xFF0000, 100, false);
    list->moveTo(owner, 100, 100);
    list->lineTo(owner, 200, 100);
    list->lineTo(owner, 200, 300);
    build();
    ASSERT_EQ(fillCount(), 1);
    EXPECT_TRUE(hasEdge({200, 300}, {100, 100})) << "the closing side";
    EXPECT_TRUE(list->implicitlyClosed());
}

TEST_F(GraphicsListEdgesTest, FillAlreadyAtItsStartGetsNoExtraSide) {
    list->beginFill(owner, 0xFF0000, 100, false);
    list->moveTo(owner, 0, 0);
    list->lineTo(owner, 0, 200);
    list->lineTo(owner, 100, 200);
    list->lineTo(owner, 0, 0);
    list->endFill(owner);
    build();
    EXPECT_EQ(edgesOf(fills), 2) << "the vertical side and the diagonal; the horizontal one adds no edge";
    EXPECT_FALSE(list->implicitlyClosed());
}

TEST_F(GraphicsListEdgesTest, LineStylesMakeStrokesOnlyWhenTheyDraw) {
    // A line style with nothing after it adds no fill record.
    list->lineStyle(owner, 2, 0x00FF00, 100, false, 0, 0);
    build();
    EXPECT_EQ(fillCount(), 0);
    EXPECT_EQ(edges, nullptr);

    // A line style whose width is not a number draws nothing.
    list->clear(owner);
    list->lineStyle(owner, 0, 0, 100, true, 0, 0);
    list->moveTo(owner, 0, 0);
    list->lineTo(owner, 0, 400);
    build();
    EXPECT_EQ(fillCount(), 0);
    EXPECT_EQ(edges, nullptr);

    // A real one strokes with one fill record made at the first segment.
    list->clear(owner);
    list->lineStyle(owner, 2, 0x00FF00, 100, false, 0, 0);
    list->moveTo(owner, 0, 0);
    list->lineTo(owner, 0, 400);
    list->lineTo(owner, 400, 400);
    build();
    ASSERT_EQ(fillCount(), 1);
    EXPECT_EQ(fills->color.g, 255);
    EXPECT_GT(edgesOf(fills), 0);
}

TEST_F(GraphicsListEdgesTest, ClipMaskListFillsWithClipFillsAndKeepsItsStrokes) {
    list->beginFill(owner, 0xFF0000, 100, false);
    list->lineStyle(owner, 2, 0x0000FF, 100, false, 0, 0);
    list->moveTo(owner, 0, 0);
    list->lineTo(owner, 0, 400);
    list->lineTo(owner, 400, 400);
    build(true);
    ASSERT_EQ(fillCount(), 2);
    RColor* stroke = fills;
    RColor* clip = fills->next;
    EXPECT_EQ(clip->kind, RColor::kMask);
    EXPECT_EQ(stroke->kind, RColor::kSolid);
    EXPECT_GT(edgesOf(clip), 0);
    EXPECT_GT(edgesOf(stroke), 0);
}

TEST_F(GraphicsListEdgesTest, BitmapFillOverARectangleIsOneFillOverItsSides) {
    auto* bitmap = new BitmapDataCore(&renderHost, 8, 8, true, 0, false);
    auto* ref = new BitmapFillRef();
    // The list owns the reference, which holds the bitmap's one count.
    BitmapFillRef::init(*ref, bitmap, nullptr);
    list->beginBitmapFill(owner, ref, MATRIX::identity(false), false, true, false);
    // A drawRect of 0, 0, 160, 80.
    list->moveTo(owner, 0, 0);
    list->lineTo(owner, 160, 0);
    list->lineTo(owner, 160, 80);
    list->lineTo(owner, 0, 80);
    list->lineTo(owner, 0, 0);
    build();
    ASSERT_EQ(fillCount(), 1);
    EXPECT_EQ(fills->kind, RColor::kBitmap);
    EXPECT_EQ(edgesOf(fills), 2) << "the vertical sides carry the fill; horizontal ones add no edge";
    for (REdge* e = edges; e; e = e->next) EXPECT_EQ(e->fill1, fills);
    EXPECT_FALSE(list->implicitlyClosed());
}

} // namespace
} // namespace player
