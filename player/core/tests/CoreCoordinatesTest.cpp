// Points between a node's space and the stage, in twips and in floats, and
// the names of the quality levels.
#include <gtest/gtest.h>

#include "player/core/tests/CoreTestSupport.h"
#include "player/display/SObject.h"

namespace player::testing {
namespace {

class CoreCoordinatesTest : public CorePlayerTest {
protected:
    // The nodes of a test are finalized while the player they name lives.
    void TearDown() override {
        player()->enterPlayer([&] { gc->collect(false, true); });
        CorePlayerTest::TearDown();
    }
};

TEST_F(CoreCoordinatesTest, ANodeScaledByTwoMapsBothWays) {
    ASSERT_TRUE(player()->enterPlayer([&] {
        SObject* parent = SObject::construct(gc, player());
        SObject* node = SObject::construct(gc, player());
        node->parent = parent;
        // Scaled by 2, at (100, 50) pixels in its parent, which is moved by
        // (10, 0) pixels.
        node->matrix = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 2000, 1000);
        parent->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 200, 0);
        SPOINT p{200, 200};
        player()->localToGlobalPoint(node, p, 0);
        EXPECT_EQ(p, (SPOINT{2600, 1400}));
        player()->globalToLocalPoint(node, p, 0);
        EXPECT_EQ(p, (SPOINT{200, 200}));
        // One twip of the stage is half a twip of the node, unrounded.
        FPOINT f{2601, 1401};
        player()->globalToLocalPointFloat(node, f, 0);
        EXPECT_FLOAT_EQ(f.x, 200.5f);
        EXPECT_FLOAT_EQ(f.y, 200.5f);
        // Singular matrices leave the point as it is.
        node->matrix = MATRIX::fixed(0, 0, 0, 0, 0, 0);
        SPOINT q{7, 9};
        player()->globalToLocalPoint(node, q, 0);
        EXPECT_EQ(q, (SPOINT{7, 9}));
        FPOINT g{7, 9};
        player()->globalToLocalPointFloat(node, g, 0);
        EXPECT_EQ(g, (FPOINT{7, 9}));
        node->parent = nullptr;
        SPOINT none{5, 6};
        player()->localToGlobalPoint(nullptr, none, 0);
        EXPECT_EQ(none, (SPOINT{5, 6}));
    }));
}

TEST_F(CoreCoordinatesTest, QualityNames) {
    const struct {
        const char* set;
        const char* expected;
    } cases[] = {{"LOW", "LOW"}, {"MEDIUM", "MEDIUM"}, {"HIGH", "HIGH"},   {"BEST", "BEST"},
                 {"8X8", "8X8"}, {"16X16", "16X16"},   {"AUTOLOW", "LOW"}, {"16X16LINEAR", "16X16"}};
    for (const auto& c : cases) {
        player()->setQualityByName(c.set);
        ASSERT_NE(player()->currentQualityName(), nullptr) << c.set;
        EXPECT_STREQ(player()->currentQualityName(), c.expected) << c.set;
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
        EXPECT_EQ(CorePlayer::isDbcsLeadByteIn(c.encoding, c.byte), c.lead)
            << "encoding " << c.encoding << " byte " << int(c.byte);
    for (int32_t encoding : {1, 2, 3, 25}) EXPECT_TRUE(CorePlayer::isDbcsEncoding(encoding)) << encoding;
    for (int32_t encoding : {0, 4, 24, 26}) EXPECT_FALSE(CorePlayer::isDbcsEncoding(encoding)) << encoding;
    // The headless player's system encoding is single-byte: no lead bytes.
    EXPECT_FALSE(player()->isDbcsSystemEncoding());
    EXPECT_FALSE(player()->isDbcsLeadByte(0x81));
}

} // namespace
} // namespace player::testing
