#include <gtest/gtest.h>

#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {
namespace {

class NodeBoundsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        list = newList();
        list->raster->aaFactor = 4;
    }
    // A shape node on the list at the given content version.
    SObject* shapeNode(int32_t version, const SRECT& edge, const SRECT& full, uint8_t strokeFlags,
                       SObject* parent = nullptr) {
        records.emplace_back(std::make_unique<CharacterRecord>());
        CharacterRecord& r = *records.back();
        r.kind = kShapeChar;
        r.edgeBounds = edge;
        r.shapeBounds = full;
        r.shapeFlags = strokeFlags;
        timelines.emplace_back(std::make_unique<FakeTimeline>());
        timelines.back()->version = version;
        SObject* n = node();
        DisplayList::addChild(n, parent ? parent : list->root(), 1, false);
        n->setCharacter(&r);
        n->timeline = timelines.back().get();
        return n;
    }
    void TearDown() override {
        // The nodes go before the records and timelines they point at.
        for (SObject* n = list->root()->firstChild; n; n = n->nextSibling) {
            n->setCharacter(nullptr);
            n->timeline = nullptr;
        }
        DisplayTest::TearDown();
    }
    DisplayList* list = nullptr;
    std::vector<std::unique_ptr<CharacterRecord>> records;
    std::vector<std::unique_ptr<FakeTimeline>> timelines;
};

const SRECT kBox{0, 200, 0, 100};
// The same box with strokes of half width 10 twips.
const SRECT kStroked{-10, 210, -10, 110};

TEST_F(NodeBoundsTest, NoCharacterGivesEmptyBounds) {
    SObject* n = node();
    SRECT out{1, 2, 3, 4};
    n->localBounds(MATRIX::fixed(0x20000, 0, 0, 0x20000, 50, 50), out);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(NodeBoundsTest, EqualEdgeAndFullBoundsGainTheHalfSampleFromRootVersion9) {
    SObject* n = shapeNode(8, kBox, kBox, 1);
    SRECT out;
    host->rootVersion = 8;
    n->localBounds(MATRIX::identity(false), out);
    EXPECT_EQ(out, kBox);
    host->rootVersion = 9;
    n->localBounds(MATRIX::identity(false), out);
    EXPECT_EQ(out, (SRECT{0, 202, 0, 102}));
}

TEST_F(NodeBoundsTest, StrokeRoomFollowsRotationAndTheStrokeMode) {
    host->rootVersion = 8;
    // 45 degrees: rectangles do not stay axis-aligned.
    const MATRIX rotated = MATRIX::fixed(46341, 46341, -46341, 46341, 0, 0);
    const MATRIX stretched = MATRIX::fixed(0x8000, 0, 0, 0x20000, 0, 0);
    struct Case {
        const char* what;
        MATRIX m;
        bool scale9;
        int32_t room;
    };
    // Half width 10; rotated it is 14 before the matrix; the non-scaling rule
    // takes the larger side of the matrix image of (20, 20): 40 → 20.
    for (const Case& c : {Case{"rotated", rotated, false, (rotated.transformWidth(28) + 1) / 2},
                          Case{"stretched", stretched, false, (stretched.transformWidth(20) + 1) / 2},
                          Case{"stretched under scale-9", stretched, true, 20}}) {
        SObject* n = shapeNode(8, kBox, kStroked, 1);
        if (c.scale9) n->setScale9Grid(SRECT{10, 190, 10, 90});
        SRECT expected, out;
        c.m.transformRect(kBox, expected);
        expected.inflate(c.room);
        n->localBounds(c.m, out);
        EXPECT_EQ(out, expected) << c.what;
    }
    EXPECT_NE((stretched.transformWidth(20) + 1) / 2, 20) << "the cases must tell the rules apart";
}

TEST_F(NodeBoundsTest, MorphBoundsInterpolateByTheRatio) {
    host->rootVersion = 8;
    SObject* n = shapeNode(8, kBox, kBox, 1);
    records.back()->kind = kMorphShapeChar;
    records.back()->endBounds = records.back()->endEdgeBounds = SRECT{400, 600, 0, 100};
    n->setCharacter(records.back().get());
    n->setRatio(0x8000);
    SRECT out;
    n->localBounds(MATRIX::identity(false), out);
    EXPECT_EQ(out, (SRECT{200, 400, 0, 100}));
}

TEST_F(NodeBoundsTest, ChildEdgeRectanglesAreTransformedOnlyAboveVersion11) {
    for (int32_t version : {11, 12}) {
        SObject* parent = node();
        DisplayList::addChild(parent, list->root(), 2, false);
        SObject* child = shapeNode(version, SRECT{0, 100, 0, 100}, SRECT{-5, 105, -5, 105}, 1, parent);
        child->matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 1000, 0);
        const SRECT want = version > 11 ? SRECT{1000, 1100, 0, 100} : SRECT{0, 100, 0, 100};
        EXPECT_EQ(parent->edgeBoundsWithChildren(), want) << version;
        child->setCharacter(nullptr);
        child->timeline = nullptr;
    }
}

struct MaskTimeline : FakeTimeline {
    uint32_t legacyEventMask() const override { return mask; }
    uint32_t mask = 0;
};

TEST_F(NodeBoundsTest, LegacySpritesActAsButtonsByTheirButtonEvents) {
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t mask;
        bool qvm;
        bool want;
    };
    for (const Case& c : {Case{"press handler", kSpriteChar, 0x400, false, true},
                          Case{"drag-out handler", kMovieRootChar, 0x20000, false, true},
                          Case{"enter-frame only", kSpriteChar, 0x200, false, false},
                          Case{"QVM content", kSpriteChar, 0x400, true, false},
                          Case{"a shape", kShapeChar, 0x400, false, false}}) {
        MaskTimeline line;
        line.mask = c.mask;
        line.qvm = c.qvm;
        SObject* n = node();
        n->kind = c.kind;
        n->timeline = &line;
        EXPECT_EQ(n->actsAsButton(), c.want) << c.what;
        n->timeline = nullptr;
        EXPECT_FALSE(n->actsAsButton()) << c.what << " without a timeline";
    }
}

TEST_F(NodeBoundsTest, ComputeBoundsOffTheListIsEmpty) {
    SObject* n = node();
    n->kind = kSpriteChar;
    SRECT out{1, 2, 3, 4};
    n->computeBounds(out, 0);
    EXPECT_TRUE(out.isEmpty());
    n->computeBounds(out, 1);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
} // namespace player
