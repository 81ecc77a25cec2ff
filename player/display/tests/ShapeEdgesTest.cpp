#include <gtest/gtest.h>

#include <set>
#include <string>

#include "player/display/Scale9Mapper.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

// Counts the edge lists a node gives back and frees them.
struct CountingReleaser : EdgeReleaser {
    void releaseEdges(void* chain) override {
        ++released;
        REdge::freeList(static_cast<REdge*>(chain));
    }
    int32_t released = 0;
};

// A square of 100 twips from (0, 0) with the given styles selected: one
// solid fill and one line of width lineWidth.
ShapeBytes square(int32_t lineWidth, int32_t fill0, int32_t fill1, int32_t line) {
    ShapeBytes s;
    s.u8(1).u8(0).rgb(10, 20, 30).u8(1).u16(uint16_t(lineWidth)).rgb(0, 0, 0).bits(2, 4).bits(1, 4);
    s.styleChange(0x01 | 0x02 | 0x04 | 0x08, 0, 0, fill0, fill1, line, 2, 1);
    s.line(100, 0).line(0, 100).line(-100, 0).line(0, -100).end();
    return s;
}

class ShapeEdgesTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        raster.emplace(renderHost.globals(), &renderHost);
        raster->aaFactor = 4;
    }
    void TearDown() override {
        REdge::freeList(edges);
        edges = nullptr;
        while (fills) {
            RColor* next = fills->next;
            fills->releasePaint();
            delete fills;
            fills = next;
        }
        DisplayTest::TearDown();
    }
    ShapeEdgeTarget target(bool clipMask = false) {
        ShapeEdgeTarget t;
        t.player = &renderHost;
        t.raster = &*raster;
        t.edges = &edges;
        t.colors = &fills;
        t.clipMask = clipMask;
        return t;
    }
    // The fills of the edges, and how many edges have each rule.
    std::set<RColor*> edgeFills() const {
        std::set<RColor*> out;
        for (REdge* e = edges; e; e = e->next) {
            if (e->fill1) out.insert(e->fill1);
            if (e->fill2) out.insert(e->fill2);
        }
        return out;
    }
    int32_t edgeCount() const {
        int32_t n = 0;
        for (REdge* e = edges; e; e = e->next) ++n;
        return n;
    }
    SRECT edgeBounds() const {
        SRECT r{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
        for (REdge* e = edges; e; e = e->next) {
            r.xmin = std::min({r.xmin, e->x1, e->x2});
            r.xmax = std::max({r.xmax, e->x1, e->x2});
            r.ymin = std::min({r.ymin, e->y1, e->y2});
            r.ymax = std::max({r.ymax, e->y1, e->y2});
        }
        return r;
    }

    TestRenderHost renderHost;
    std::optional<RasterContext> raster;
    REdge* edges = nullptr;
    RColor* fills = nullptr;
};

TEST_F(ShapeEdgesTest, FillSidesPickTheEdgeRule) {
    struct Case {
        int32_t fill0, fill1;
        bool winding;
        uint8_t rule;
        bool twoSided;
    };
    for (Case c :
         {Case{1, 1, false, REdge::kRuleTwoFills, true}, Case{1, 0, false, REdge::kRuleEvenOdd, false},
          Case{0, 1, true, REdge::kRuleWinding, false}}) {
        ShapeBytes s = square(0, c.fill0, c.fill1, 0);
        ShapeParser p(&*host, nullptr, nullptr, s.bytes.data(), 0, s.size(), MATRIX::identity(false));
        p.windingRule = c.winding;
        ASSERT_TRUE(buildShapeEdges(p, target(), true, false));
        ASSERT_GT(edgeCount(), 0);
        for (REdge* e = edges; e; e = e->next) {
            EXPECT_EQ(e->rule, c.rule);
            EXPECT_EQ(e->fill1 != nullptr && e->fill2 != nullptr, c.twoSided);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ShapeEdgesTest, ZeroWidthLineStrokesOnePixelInAShapeAndNothingInAMorph) {
    // A vertical line 400 twips long at x = 400 with line 1 of width 0.
    ShapeBytes s;
    s.u8(0).u8(1).u16(0).rgb(0, 0, 0).bits(0, 4).bits(1, 4);
    s.styleChange(0x01 | 0x08, 400, 0, 0, 0, 1, 0, 1).line(0, 400).end();
    ShapeParser p(&*host, nullptr, nullptr, s.bytes.data(), 0, s.size(), MATRIX::identity(false));
    ASSERT_TRUE(buildShapeEdges(p, target(), true, false));
    ASSERT_EQ(edgeFills().size(), 1u);
    const SRECT box = edgeBounds();
    EXPECT_EQ(box.xmax - box.xmin, 4) << "one pixel at 4 samples a pixel";

    REdge::freeList(edges);
    edges = nullptr;
    // The morph form: offset to the end edges, styles (start and end width
    // 0), start edges, end edges.
    ShapeBytes edgesPart;
    edgesPart.bits(0, 4).bits(1, 4).styleChange(0x01 | 0x08, 400, 0, 0, 0, 1, 0, 1).line(0, 400).end();
    ShapeBytes styles;
    styles.u8(0).u8(1).u16(0).u16(0).rgba(0, 0, 0, 255).rgba(0, 0, 0, 255);
    ShapeBytes endPart;
    endPart.bits(0, 4).bits(0, 4).styleChange(0x01, 400, 0, 0, 0, 0, 0, 0).line(0, 400).end();
    ShapeBytes m;
    m.u16(uint16_t(styles.size() + edgesPart.size())).u16(0);
    for (auto* part : {&styles, &edgesPart, &endPart})
        m.bytes.insert(m.bytes.end(), part->bytes.begin(), part->bytes.end());
    ShapeParser q(&*host, nullptr, nullptr, m.bytes.data(), 0, m.size(), MATRIX::identity(false));
    ASSERT_TRUE(buildMorphEdges(q, target()));
    EXPECT_EQ(edgeCount(), 0);
}

TEST_F(ShapeEdgesTest, ClipMaskShapeHasOneClipFillAndNoStrokes) {
    ShapeBytes s;
    s.u8(3).u8(0).rgb(1, 0, 0).u8(0).rgb(0, 1, 0).u8(0).rgb(0, 0, 1);
    s.u8(2).u16(40).rgb(0, 0, 0).u16(80).rgb(0, 0, 0).bits(2, 4).bits(2, 4);
    s.styleChange(0x01 | 0x02 | 0x08, 0, 0, 1, 0, 2, 2, 2).line(100, 0).line(0, 100);
    s.styleChange(0x02 | 0x04, 0, 0, 2, 3, 0, 2, 2).line(-100, 0).line(0, -100).end();
    ShapeParser p(&*host, nullptr, nullptr, s.bytes.data(), 0, s.size(), MATRIX::identity(false));
    ASSERT_TRUE(buildShapeEdges(p, target(true), true, false));
    const std::set<RColor*> used = edgeFills();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ((*used.begin())->kind, RColor::kMask);
    EXPECT_EQ((*used.begin())->orderKey, 0u);
    EXPECT_EQ(fills, *used.begin()) << "the clip fill heads the list";
}

TEST_F(ShapeEdgesTest, MorphEdgesBlendAndKeepOnlyFill1TwoSided) {
    // Start: a vertical edge at x = 0 with fill1 only; end: at x = 400.
    ShapeBytes styles;
    styles.u8(1).u8(0).rgba(255, 0, 0, 255).rgba(255, 0, 0, 255).u8(0);
    ShapeBytes start;
    start.bits(1, 4).bits(0, 4).styleChange(0x01 | 0x04, 0, 0, 0, 1, 0, 1, 0).line(0, 400).end();
    ShapeBytes finish;
    finish.bits(1, 4).bits(0, 4).styleChange(0x01 | 0x04, 400, 0, 0, 1, 0, 1, 0).line(0, 400).end();
    ShapeBytes m;
    m.u16(uint16_t(styles.size() + start.size())).u16(0);
    for (auto* part : {&styles, &start, &finish})
        m.bytes.insert(m.bytes.end(), part->bytes.begin(), part->bytes.end());
    ShapeParser p(&*host, nullptr, nullptr, m.bytes.data(), 0, m.size(), MATRIX::identity(false));
    p.ratio = 0x4000;
    ASSERT_TRUE(buildMorphEdges(p, target()));
    ASSERT_EQ(edgeCount(), 1);
    EXPECT_EQ(edges->x1, 100);
    EXPECT_EQ(edges->fill1, nullptr);
    EXPECT_NE(edges->fill2, nullptr);
    EXPECT_EQ(edges->rule, REdge::kRuleTwoFills);
}

// The end shape's records carry moves and edges only; new styles there are
// read past (the fuzzer's input), and the fills they make are freed with
// their parser rather than lost (the leak checker of the sanitizer build
// sees them), leaving the node's list to the start shape's fills.
TEST_F(ShapeEdgesTest, NewStylesInAMorphsEndShapeAreFreed) {
    ShapeBytes styles;
    styles.u8(1).u8(0).rgba(255, 0, 0, 255).rgba(255, 0, 0, 255).u8(0);
    ShapeBytes start;
    start.bits(1, 4).bits(0, 4).styleChange(0x01 | 0x04, 0, 0, 0, 1, 0, 1, 0).line(0, 400).end();
    ShapeBytes finish;
    finish.bits(1, 4).bits(0, 4).styleChange(0x01 | 0x10, 400, 0, 0, 0, 0, 1, 0).flush();
    finish.u8(2).u8(0).rgb(1, 2, 3).u8(0).rgb(4, 5, 6).u8(0).bits(2, 4).bits(0, 4).line(0, 400).end();
    ShapeBytes m;
    m.u16(uint16_t(styles.size() + start.size())).u16(0);
    for (auto* part : {&styles, &start, &finish})
        m.bytes.insert(m.bytes.end(), part->bytes.begin(), part->bytes.end());
    ShapeParser p(&*host, nullptr, nullptr, m.bytes.data(), 0, m.size(), MATRIX::identity(false));
    p.ratio = 0x8000;
    buildMorphEdges(p, target());
    int32_t listed = 0;
    for (RColor* f = fills; f; f = f->next) ++listed;
    EXPECT_EQ(listed, 1);
}

TEST_F(ShapeEdgesTest, MorphWithABadEndOffsetRaisesTheContentError) {
    ShapeBytes m;
    m.u16(0xFFF0).u16(0).u8(0).u8(0);
    ShapeParser p(&*host, nullptr, nullptr, m.bytes.data(), 0, m.size(), MATRIX::identity(false));
    EXPECT_FALSE(buildMorphEdges(p, target()));
    EXPECT_TRUE(host->error);
}

TEST_F(ShapeEdgesTest, RectEdgesDropHorizontalSidesOrGoToTheStroker) {
    RColor* fill = makeClipFill(&*raster, &fills);
    EdgeSink sink(&renderHost, nullptr, &edges);
    addRectEdges(SRECT{0, 200, 0, 100}, MATRIX::fixed(0x10000 / 5, 0, 0, 0x10000 / 5, 3, 0), fill, 4, sink,
                 nullptr);
    ASSERT_EQ(edgeCount(), 2);
    std::set<int32_t> xs;
    for (REdge* e = edges; e; e = e->next) {
        EXPECT_EQ(e->rule, REdge::kRuleWinding);
        xs.insert(e->x1);
    }
    EXPECT_EQ(xs, (std::set<int32_t>{3, 43}));
    snapRectEdges(edges, 4);
    xs.clear();
    for (REdge* e = edges; e; e = e->next) xs.insert(e->x1);
    EXPECT_EQ(xs, (std::set<int32_t>{4, 44}));

    REdge::freeList(edges);
    edges = nullptr;
    EdgeBuilder builder(&renderHost, nullptr, &edges, 0, 0);
    addRectEdges(SRECT{0, 200, 0, 100}, MATRIX::fixed(0x10000 / 5, 0, 0, 0x10000 / 5, 0, 0), fill, 4, sink,
                 &builder);
    EXPECT_GT(edgeCount(), 4) << "an outline on both sides of each side";
}

TEST_F(ShapeEdgesTest, NodeBuiltForAHitTestIsRebuiltOnceWhenDrawn) {
    ShapeBytes s = square(20, 1, 0, 1);
    CharacterRecord record;
    record.kind = kShapeChar;
    record.definitionCode = 22;
    record.data = s.bytes.data();
    record.dataLength = s.size();
    SObject* n = node();
    n->setCharacter(&record);
    CountingReleaser releaser;
    n->edgeReleaser = &releaser;
    DrawState state;
    state.matrix = MATRIX::identity(false);

    n->buildEdges(state, nullptr, true, false);
    ASSERT_NE(n->edges, nullptr);
    EXPECT_TRUE(n->flags & kHitTestEdges);
    void* hitEdges = n->edges;
    n->buildEdges(state, nullptr, true, false);
    EXPECT_EQ(n->edges, hitEdges);
    n->buildEdges(state, nullptr, false, false);
    EXPECT_EQ(releaser.released, 1);
    EXPECT_FALSE(n->flags & kHitTestEdges);
    ASSERT_NE(n->edges, nullptr);
    n->buildEdges(state, nullptr, false, false);
    EXPECT_EQ(releaser.released, 1) << "drawn edges are kept";
    EXPECT_FALSE(host->error);
    n->freeContent();
    n->setCharacter(nullptr);
}

TEST_F(ShapeEdgesTest, MalformedShapeOnANodeRaisesTheContentError) {
    ShapeBytes s = square(20, 1, 0, 1);
    s.bytes.resize(s.bytes.size() - 6);
    CharacterRecord record;
    record.kind = kShapeChar;
    record.definitionCode = 22;
    record.data = s.bytes.data();
    record.dataLength = s.size();
    SObject* n = node();
    n->setCharacter(&record);
    DrawState state;
    n->buildEdges(state, nullptr, false, false);
    EXPECT_TRUE(host->error);
    n->freeContent();
    n->setCharacter(nullptr);
}

TEST_F(ShapeEdgesTest, UnderAScale9MapperEdgesFollowTheCells) {
    // A grid node scaled by 2 with bounds 0..1000 and grid 300..700: the
    // filled strip's vertical edges at 0 and 300 land at 0 and 300 (not 600);
    // the gradient fill's plain and mapped bounds are measured for its
    // stretch.
    CharacterRecord record;
    record.kind = kShapeChar;
    record.edgeBounds = record.shapeBounds = SRECT{0, 1000, 0, 1000};
    SObject* gridNode = node();
    gridNode->setCharacter(&record);
    gridNode->matrix = MATRIX::fixed(0x20000, 0, 0, 0x20000, 0, 0);
    gridNode->setScale9Grid(SRECT{300, 700, 300, 700});
    Scale9Mapper mapper;
    ASSERT_NE(gridNode->buildScale9Mapper(MATRIX::identity(false), mapper, nullptr), nullptr);

    ShapeBytes s;
    s.u8(1).u8(0x10).matrix().u8(2).u8(0).rgb(0, 0, 0).u8(255).rgb(255, 255, 255).u8(0).bits(1, 4).bits(0, 4);
    s.styleChange(0x01 | 0x02, 0, 0, 1, 0, 0, 1, 0).line(300, 0).line(0, 1000).line(-300, 0).line(0, -1000);
    // The right edge without a fill adds nothing.
    s.styleChange(0x01 | 0x02, 1000, 0, 0, 0, 0, 1, 0).line(0, 1000).end();
    ShapeParser p(&*host, nullptr, nullptr, s.bytes.data(), 0, s.size(), gridNode->matrix);
    p.scale9 = &mapper;
    ASSERT_TRUE(buildShapeEdges(p, target(), true, false));
    std::set<int32_t> xs;
    for (REdge* e = edges; e; e = e->next) xs.insert(e->x1);
    EXPECT_EQ(xs, (std::set<int32_t>{0, 300}));
    ASSERT_NE(fills->bounds, nullptr);
    EXPECT_EQ(fills->bounds[RColor::kFillBounds].xmax, 600) << "plain: 300 twips scaled by 2";
    EXPECT_EQ(fills->bounds[RColor::kStrokeBounds].xmax, 300) << "mapped: the margin keeps its size";
    gridNode->setCharacter(nullptr);
}

TEST_F(ShapeEdgesTest, DecodedVideoFrameMakesTheRecordPrivateOnlyWhenItChanges) {
    SObject* n = node();
    EXPECT_FALSE(n->setDecodedVideoFrame(0));
    EXPECT_FALSE(n->hasPrivateAux());
    EXPECT_TRUE(n->setDecodedVideoFrame(5));
    EXPECT_TRUE(n->hasPrivateAux());
    EXPECT_EQ(n->auxRead()->decodedVideoFrame, 5);
    EXPECT_FALSE(n->setDecodedVideoFrame(5));
}

TEST_F(ShapeEdgesTest, GlyphOutlinesBringTheirOwnFill) {
    // A glyph: no style arrays, the index widths and the records.
    ShapeBytes s;
    s.bits(1, 4)
        .bits(0, 4)
        .styleChange(0x01 | 0x04, 0, 0, 0, 1, 0, 1, 0)
        .line(0, 400)
        .line(400, 0)
        .line(-400, -400);
    s.end();
    ShapeParser p(&*host, nullptr, nullptr, s.bytes.data(), 0, s.size(), MATRIX::identity(false));
    p.windingRule = 1;
    RColor* glyphFill = makeClipFill(&*raster, &fills);
    p.useFillSlots(1);
    p.setFill(1, glyphFill);
    ASSERT_TRUE(buildShapeEdges(p, target(), false, false));
    ASSERT_GT(edgeCount(), 0);
    for (REdge* e = edges; e; e = e->next) {
        EXPECT_EQ(e->fill1, glyphFill);
        EXPECT_EQ(e->rule, REdge::kRuleWinding);
    }
}

} // namespace
} // namespace player
