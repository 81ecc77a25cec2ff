#include <gtest/gtest.h>

#include "player/display/Scale9Mapper.h"
#include "player/display/tests/DisplayTestSupport.h"

namespace player {
namespace {

class Scale9MapperTest : public DisplayTest {
protected:
    // A shape node with edge bounds bounds, matrix m and a grid.
    SObject* gridShape(const SRECT& bounds, const MATRIX& m, const SRECT* grid) {
        record.kind = kShapeChar;
        record.edgeBounds = record.shapeBounds = bounds;
        SObject* n = node();
        n->setCharacter(&record);
        n->matrix = m;
        if (grid) n->setScale9Grid(*grid);
        made.push_back(n);
        return n;
    }
    void TearDown() override {
        for (SObject* n : made) n->setCharacter(nullptr);
        DisplayTest::TearDown();
    }
    static MATRIX scale(int32_t s) { return MATRIX::fixed(s, 0, 0, s, 0, 0); }

    CharacterRecord record;
    std::vector<SObject*> made;
};

const SRECT kBounds{0, 1000, 0, 1000};
const SRECT kGrid{300, 700, 300, 700};

TEST_F(Scale9MapperTest, GridsTooWideOrOnTurnedNodesSwitchTheMappingOff) {
    struct Case {
        const char* what;
        SRECT grid;
        MATRIX m;
        bool on;
    };
    const MATRIX rotated = MATRIX::fixed(46341, 46341, -46341, 46341, 0, 0);
    for (const Case& c : {Case{"inside", kGrid, scale(0x10000), true},
                          Case{"reaching the left edge", SRECT{0, 700, 300, 700}, scale(0x10000), false},
                          Case{"passing the bottom edge", SRECT{300, 700, 300, 1200}, scale(0x10000), false},
                          Case{"thinner than a twip", SRECT{300, 300, 300, 700}, scale(0x10000), false},
                          Case{"rotated", kGrid, rotated, false},
                          Case{"mirrored", kGrid, MATRIX::fixed(-0x10000, 0, 0, 0x10000, 0, 0), false}}) {
        SObject* n = gridShape(kBounds, c.m, &c.grid);
        Scale9Mapper out;
        const Scale9Mapper* used = n->buildScale9Mapper(MATRIX::identity(false), out, nullptr);
        EXPECT_EQ(used != nullptr, c.on) << c.what;
    }
}

TEST_F(Scale9MapperTest, CornersKeepTheirSizeAndShrunkMarginsMeet) {
    struct Case {
        int32_t scale;
        int32_t gridMin, centre, gridMax, edge;
    };
    // Scaled by 2 the margins stay 300; by 0.5 they would overlap and meet at 250.
    for (const Case& c : {Case{0x20000, 300, 1000, 1700, 2000}, Case{0x8000, 250, 250, 250, 500}}) {
        SObject* n = gridShape(kBounds, scale(c.scale), &kGrid);
        Scale9Mapper m;
        ASSERT_NE(n->buildScale9Mapper(MATRIX::identity(false), m, nullptr), nullptr);
        EXPECT_EQ(m.mapPoint({300, 300}), (SPOINT{c.gridMin, c.gridMin}));
        EXPECT_EQ(m.mapPoint({500, 500}), (SPOINT{c.centre, c.centre}));
        EXPECT_EQ(m.mapPoint({700, 700}), (SPOINT{c.gridMax, c.gridMax}));
        EXPECT_EQ(m.mapPoint({1000, 1000}), (SPOINT{c.edge, c.edge}));
        EXPECT_EQ(m.mapRectBounds(kBounds), (SRECT{0, c.edge, 0, c.edge}));
        const FPOINT f = m.mapPointF({700.0f, 300.0f});
        EXPECT_NEAR(f.x, float(c.gridMax), 0.5f);
        EXPECT_NEAR(f.y, float(c.gridMin), 0.5f);
    }
}

TEST_F(Scale9MapperTest, PointsOnGridLinesFallInTheStatedCells) {
    Scale9Mapper m;
    m.init(false, MATRIX::identity(false));
    m.grid = kGrid;
    struct Case {
        SPOINT p;
        int32_t cell;
    };
    for (Case c : {Case{{300, 300}, 0}, Case{{301, 300}, 1}, Case{{700, 300}, 2}, Case{{300, 500}, 3},
                   Case{{500, 500}, 4}, Case{{700, 699}, 5}, Case{{300, 700}, 6}, Case{{500, 700}, 7},
                   Case{{700, 700}, 8}, Case{{-50, 2000}, 6}})
        EXPECT_EQ(m.cellOf(c.p), c.cell) << c.p.x << "," << c.p.y;
}

TEST_F(Scale9MapperTest, ShapesInheritTheMapperButSpritesDropIt) {
    SObject* grid = gridShape(kBounds, scale(0x20000), &kGrid);
    Scale9Mapper gridMapper;
    const Scale9Mapper* m = grid->buildScale9Mapper(MATRIX::identity(false), gridMapper, nullptr);
    ASSERT_NE(m, nullptr);

    SObject* sprite = node();
    sprite->kind = kSpriteChar;
    Scale9Mapper spriteOut;
    EXPECT_EQ(sprite->buildScale9Mapper(MATRIX::identity(false), spriteOut, m), nullptr);

    SObject* shape = gridShape(kBounds, MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 0), nullptr);
    Scale9Mapper shapeOut;
    const Scale9Mapper* inherited = shape->buildScale9Mapper(MATRIX::identity(false), shapeOut, m);
    ASSERT_EQ(inherited, &shapeOut);
    // The shape's (200, 500) is the grid node's (300, 500): the grid line.
    EXPECT_EQ(inherited->mapPoint({200, 500}).x, 300);
}

TEST_F(Scale9MapperTest, WidthsSkipTheCellsAndThePointMapperRoundTrips) {
    SObject* n = gridShape(kBounds, scale(0x20000), &kGrid);
    Scale9Mapper m;
    ASSERT_NE(n->buildScale9Mapper(MATRIX::identity(false), m, nullptr), nullptr);
    EXPECT_EQ(m.transformWidth(40), MATRIX::identity(false).transformWidth(40));
    EXPECT_NE(m.transformWidth(40), scale(0x20000).transformWidth(40));
    // The rasterizer applies the plain drawing matrix to what map returns.
    for (SPOINT p : {SPOINT{100, 100}, SPOINT{500, 200}, SPOINT{900, 950}}) {
        SPOINT device;
        n->matrix.transformPoint(static_cast<const PointMapper&>(m).map(p), device);
        const SPOINT want = m.mapPoint(p);
        EXPECT_NEAR(device.x, want.x, 2);
        EXPECT_NEAR(device.y, want.y, 2);
    }
}

} // namespace
} // namespace player
