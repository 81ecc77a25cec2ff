// Points between a node's space, the stage and the view, in twips and in
// floats, through 3D planes; a text field's origin as x and y; the names of
// the quality levels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SurfaceProjection.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player::testing {
namespace {

// A field engine whose text starts at a given origin.
struct OriginEdit : RichEdit {
    void checkScrollChange(uint32_t, uint8_t*) override {}
    void updateGlyphCache() override {}
    void freeLineCaches() override {}
    void setOwner(SObject*) override {}
    bool textOrigin(SRECT& out) const override {
        out = rect;
        return true;
    }
    SRECT rect{40, 400, 60, 300};
};

class CoreCoordinatesTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        fieldCharacter.kind = kEditTextChar;
    }
    // The nodes of a test are finalized while the player they name lives.
    void TearDown() override {
        enterPlayer(*player(), [&] { gc->collect(false, true); });
        CorePlayerTest::TearDown();
    }
    CharacterRecord fieldCharacter;
    OriginEdit origin;
};

TEST_F(CoreCoordinatesTest, ANodeScaledByTwoMapsBothWays) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SObject* parent = SObject::construct(gc, &player()->displayHost());
        SObject* node = SObject::construct(gc, &player()->displayHost());
        node->parent = parent;
        // Scaled by 2, at (100, 50) pixels in its parent, which is moved by
        // (10, 0) pixels.
        node->matrix = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 2000, 1000);
        parent->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 200, 0);
        SPOINT p{200, 200};
        player()->coordinates().localToGlobalPoint(node, p, 0);
        EXPECT_EQ(p, (SPOINT{2600, 1400}));
        player()->coordinates().globalToLocalPoint(node, p, 0);
        EXPECT_EQ(p, (SPOINT{200, 200}));
        // One twip of the stage is half a twip of the node, unrounded.
        FPOINT f{2601, 1401};
        player()->coordinates().globalToLocalPointFloat(node, f, 0);
        EXPECT_FLOAT_EQ(f.x, 200.5f);
        EXPECT_FLOAT_EQ(f.y, 200.5f);
        // Singular matrices leave the point as it is.
        node->matrix = MATRIX::fixed(0, 0, 0, 0, 0, 0);
        SPOINT q{7, 9};
        player()->coordinates().globalToLocalPoint(node, q, 0);
        EXPECT_EQ(q, (SPOINT{7, 9}));
        FPOINT g{7, 9};
        player()->coordinates().globalToLocalPointFloat(node, g, 0);
        EXPECT_EQ(g, (FPOINT{7, 9}));
        node->parent = nullptr;
        SPOINT none{5, 6};
        player()->coordinates().localToGlobalPoint(nullptr, none, 0);
        EXPECT_EQ(none, (SPOINT{5, 6}));
    }));
}

// The stage shown at half size, 20 pixels in from the view's left: a node
// at (100, 50) pixels under a parent scaled by 2 has its origin at (4000,
// 2000) twips of the stage and (2400, 1000) twips of the view. Points of the
// view (the pointer's) come back through the view first; without a view the
// two coincide.
TEST_F(CoreCoordinatesTest, TheViewMatrixTakesStagePointsIntoTheViewAndBack) {
    std::unique_ptr<HeadlessView> headless;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        DisplayList* list = player()->stageDisplayList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->raster, nullptr);
        headless = std::make_unique<HeadlessView>(player(), ViewSize{200, 160});
        list->raster->aaFactor = 4;
        list->rootState.matrix = MATRIX::floating(0.1f, 0, 0, 0.1f, 80, 0); // half size, 20 pixels in
        list->stageWidth = 400;
        list->stageHeight = 320;
        SObject* parent = SObject::construct(gc, &player()->displayHost());
        SObject* node = SObject::construct(gc, &player()->displayHost());
        DisplayList::addChild(parent, list->root(), 0, false);
        DisplayList::addChild(node, parent, 0, false);
        parent->matrix = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 0, 0);
        node->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 2000, 1000);
        struct Case {
            int mode;
            SPOINT global;
        } const cases[] = {{0, {4000, 2000}}, {1, {2400, 1000}}};
        for (const Case& c : cases) {
            SPOINT p{0, 0};
            player()->coordinates().localToGlobalPoint(node, p, c.mode);
            EXPECT_EQ(p, c.global) << c.mode;
            player()->coordinates().globalToLocalPoint(node, p, c.mode);
            EXPECT_EQ(p, (SPOINT{0, 0})) << c.mode;
        }
        // Half a twip of the view is half a twip of the node, unrounded.
        FPOINT f{2400.5f, 1000.5f};
        player()->coordinates().globalToLocalPointFloat(node, f, 1);
        EXPECT_FLOAT_EQ(f.x, 0.5f);
        EXPECT_FLOAT_EQ(f.y, 0.5f);
        // The pointer is in the view's pixels: at (120, 50) it is on the
        // node's origin.
        player()->mouseInput().state().last = SPOINT{120, 50};
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 20), 0);
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 21), 0);
        headless.reset();
        EXPECT_EQ(list->view, nullptr);
        SPOINT q{0, 0};
        player()->coordinates().localToGlobalPoint(node, q, 1);
        EXPECT_EQ(q, (SPOINT{4000, 2000}));
    }));
}

// A 200 x 160-pixel stage at sample factor 4 and a card at (60, 50) pixels
// turned 40 degrees about y, with a child 10 x 5 pixels into it: points map
// onto the stage through the stage's default perspective and come back
// along the eye ray, in whole twips and in floats.
TEST_F(CoreCoordinatesTest, ThreeDimensionalNodesMapThroughTheirProjection) {
    // Where a point of the card (pixels) lands on the stage (pixels): a
    // 55-degree view over the stage's width, centred on the stage.
    auto expected = [](double x, double y, double& sx, double& sy) {
        const double focal = 100 / std::tan(55 * M_PI / 360), a = 40 * M_PI / 180;
        const double wx = 60 + std::cos(a) * x, wy = 50 + y, wz = -std::sin(a) * x;
        sx = focal * (wx - 100) / (wz + focal) + 100;
        sy = focal * (wy - 80) / (wz + focal) + 80;
    };
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        DisplayList* list = player()->stageDisplayList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->raster, nullptr);
        list->raster->aaFactor = 4;
        list->rootState.matrix = MATRIX::fixed(13107, 0, 0, 13107, 0, 0); // 4/20
        list->stageWidth = 200;
        list->stageHeight = 160;
        SObject* card = SObject::construct(gc, &player()->displayHost());
        SObject* child = SObject::construct(gc, &player()->displayHost());
        DisplayList::addChild(card, list->root(), 0, false);
        DisplayList::addChild(child, card, 0, false);
        card->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 1200, 1000);
        child->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 200, 100);
        ASSERT_TRUE(card->make3D());
        SurfaceProjection* p = card->surfaceProjection();
        p->ensureDecomposition();
        p->rotationY = 40;
        p->recompose();

        double sx = 0, sy = 0;
        expected(10 + 2, 5 + 1, sx, sy);
        SPOINT point{40, 20}; // (2, 1) pixels of the child
        player()->coordinates().localToGlobalPoint(child, point, 0);
        EXPECT_NEAR(point.x, sx * 20, 1);
        EXPECT_NEAR(point.y, sy * 20, 1);
        // The view shows the stage one to one here.
        SPOINT viewed{40, 20};
        player()->coordinates().localToGlobalPoint(child, viewed, 1);
        EXPECT_EQ(viewed, point);
        player()->coordinates().globalToLocalPoint(child, point, 0);
        EXPECT_NEAR(point.x, 40, 1);
        EXPECT_NEAR(point.y, 20, 1);
        FPOINT f{float(sx * 20), float(sy * 20)};
        player()->coordinates().globalToLocalPointFloat(child, f, 0);
        EXPECT_NEAR(f.x, 40, 0.5);
        EXPECT_NEAR(f.y, 20, 0.5);
        // The card's own points.
        expected(35, 18, sx, sy);
        SPOINT own{35 * 20, 18 * 20};
        player()->coordinates().localToGlobalPoint(card, own, 0);
        EXPECT_NEAR(own.x, sx * 20, 1);
        EXPECT_NEAR(own.y, sy * 20, 1);
        // Turned away edge-on, the card meets no ray from the eye: the point
        // stays.
        p->localMatrix = Matrix3D{};
        p->localMatrix.axisRotation(1, M_PI / 2, Matrix3D::kSet);
        p->localMatrix.m[12] = 2000; // the stage's centre, x = 100 pixels
        p->localMatrix.m[13] = 1600;
        p->decompositionValid = false;
        card->invalidateProjection();
        SPOINT missed{2400, 1600};
        player()->coordinates().globalToLocalPoint(card, missed, 0);
        EXPECT_EQ(missed, (SPOINT{2400, 1600}));
        card->drop3D();
    }));
}

// A text field's x and y are where its text starts: the engine's origin
// carried through the node's matrix; setting x or y places the node so the
// text starts there. Without an engine's origin they are the translation.
TEST_F(CoreCoordinatesTest, ATextFieldsPositionIsItsTextOrigin) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SObject* field = SObject::construct(gc, &player()->displayHost());
        field->setCharacter(&fieldCharacter);
        ASSERT_EQ(field->kind, kEditTextChar);
        field->matrix = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 200, 100);
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 0), 10);
        ASSERT_TRUE(field->setRichEdit(&origin));
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 0), (200 + 2 * 40) / 20.0);
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 1), (100 + 2 * 60) / 20.0);
        player()->legacy().setDisplayProperty(field, 0, 50);
        player()->legacy().setDisplayProperty(field, 1, -5);
        EXPECT_EQ(field->matrix.tx, 1000 - 80);
        EXPECT_EQ(field->matrix.ty, -100 - 120);
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 0), 50);
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 1), -5);
        // An empty origin counts as none.
        origin.rect = SRECT{0, 0, 0, 0};
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(field, 0), 920 / 20.0);
        field->setRichEdit(nullptr);
        field->setCharacter(nullptr);
    }));
}

TEST_F(CoreCoordinatesTest, QualityNames) {
    const struct {
        const char* set;
        const char* expected;
    } cases[] = {{"LOW", "LOW"}, {"MEDIUM", "MEDIUM"}, {"HIGH", "HIGH"},   {"BEST", "BEST"},
                 {"8X8", "8X8"}, {"16X16", "16X16"},   {"AUTOLOW", "LOW"}, {"16X16LINEAR", "16X16"}};
    for (const auto& c : cases) {
        player()->legacy().setQualityByName(c.set);
        ASSERT_NE(player()->quality().currentQualityName(), nullptr) << c.set;
        EXPECT_STREQ(player()->quality().currentQualityName(), c.expected) << c.set;
    }
}

TEST_F(CoreCoordinatesTest, LeadBytesOfDoubleByteEncodings) {
    const struct {
        int32_t encoding;
        uint8_t byte;
        bool lead;
    } cases[] = {
        {1, 0x81, true},   {1, 0x9F, true},  {1, 0xA0, false}, {1, 0xE0, true},  {1, 0xFC, true},
        {1, 0xFD, false},  {1, 0x41, false}, {2, 0xA0, false}, {2, 0xA1, true},  {2, 0xF9, true},
        {2, 0xFA, false},  {3, 0xA1, true},  {3, 0xFE, true},  {3, 0xFF, false}, {25, 0xFE, true},
        {25, 0xA0, false}, {0, 0x81, false}, {4, 0xA1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerQuality::isDbcsLeadByteIn(c.encoding, c.byte), c.lead)
            << "encoding " << c.encoding << " byte " << int(c.byte);
    for (int32_t encoding : {1, 2, 3, 25}) EXPECT_TRUE(PlayerQuality::isDbcsEncoding(encoding)) << encoding;
    for (int32_t encoding : {0, 4, 24, 26}) EXPECT_FALSE(PlayerQuality::isDbcsEncoding(encoding)) << encoding;
    // The headless player's system encoding is single-byte: no lead bytes.
    EXPECT_FALSE(player()->quality().isDbcsSystemEncoding());
    EXPECT_FALSE(player()->quality().isDbcsLeadByte(0x81));
}

} // namespace
} // namespace player::testing
