#include <gtest/gtest.h>

#include <map>

#include "player/display/ShapeParser.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

struct FakeShapeMovie : ShapeMovie {
    int32_t contentVersion() const override { return version; }
    CharacterRecord* findCharacter(uint16_t id) override {
        auto it = characters.find(id);
        return it == characters.end() ? nullptr : it->second;
    }
    int32_t version = 10;
    std::map<uint16_t, CharacterRecord*> characters;
};

class ShapeParserTest : public DisplayTest {
protected:
    void TearDown() override {
        freeFills();
        DisplayTest::TearDown();
    }
    // A parser over bytes with the node's fill list collecting its fills.
    ShapeParser& parse(const ShapeBytes& b, const MATRIX& m = MATRIX::identity(false)) {
        data = b.bytes;
        parser.emplace(&*host, &movie, nullptr, data.data(), 0, int32_t(data.size()), m);
        parser->fillListSlot = &fills;
        return *parser;
    }
    int32_t fillListLength() const {
        int32_t n = 0;
        for (RColor* f = fills; f; f = f->next) ++n;
        return n;
    }
    void freeFills() {
        parser.reset();
        while (fills) {
            RColor* next = fills->next;
            delete fills;
            fills = next;
        }
    }

    FakeShapeMovie movie;
    std::vector<uint8_t> data;
    std::optional<ShapeParser> parser;
    RColor* fills = nullptr;
};

// One solid fill, no lines, index widths 1 and 0.
ShapeBytes oneSolidFill(uint8_t r, uint8_t g, uint8_t b) {
    ShapeBytes s;
    s.u8(1).u8(0x00).rgb(r, g, b).u8(0).bits(1, 4).bits(0, 4);
    return s;
}

TEST_F(ShapeParserTest, ExtendedFillCountReadsAtLeast255Styles) {
    ShapeBytes s;
    s.u8(0xFF).u16(5);
    for (int i = 0; i < 255; ++i) s.u8(0x00).rgb(uint8_t(i), 0, 0);
    s.u8(0).bits(8, 4).bits(0, 4);
    ShapeParser& p = parse(s);
    ASSERT_TRUE(p.readStyles());
    EXPECT_EQ(p.fillCount, 255);
    EXPECT_EQ(fillListLength(), 255);
    EXPECT_EQ(p.fill(255)->color.r, 254);
    EXPECT_EQ(p.fill(255)->orderKey, 255u);
    EXPECT_EQ(p.fillBits, 8);
}

TEST_F(ShapeParserTest, LongStyleArraysAreReadAndLaterArraysContinueTheOrder) {
    // 300 fills and 200 lines (past both inline arrays), then a style change
    // with new styles: one fill, numbered after all 500.
    ShapeBytes s;
    s.u8(0xFF).u16(300);
    for (int i = 0; i < 300; ++i) s.u8(0x00).rgb(1, 2, 3);
    s.u8(0xFF).u16(200);
    for (int i = 0; i < 200; ++i) s.u16(20).rgb(4, 5, 6);
    s.bits(9, 4).bits(8, 4);
    s.styleChange(0x10 | 0x02, 0, 0, 300, 0, 0, 9, 8).flush();
    s.u8(1).u8(0).rgb(7, 8, 9).u8(0).bits(1, 4).bits(0, 4);
    s.end();
    ShapeParser& p = parse(s);
    ASSERT_TRUE(p.readStyles());
    EXPECT_EQ(p.lineCount, 200);
    EXPECT_EQ(p.fillBits, 9);
    EXPECT_EQ(p.lineBits, 8);
    EXPECT_EQ(p.line(200).fill->orderKey, 500u);
    SCURVE seg;
    // The fill-0 index 300 was valid before the new styles but not after.
    EXPECT_EQ(p.readRecord(seg, nullptr), 0x12);
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.styleBase, 500);
    EXPECT_EQ(p.fill(1)->orderKey, 501u);
    EXPECT_EQ(p.fill0Index, 0);
}

TEST_F(ShapeParserTest, FillIndexAboveTheCountIsMalformedUnlessLenient) {
    for (bool lenient : {false, true}) {
        // One fill, and a style change selecting fill 3.
        ShapeBytes t;
        t.u8(1).u8(0x00).rgb(1, 2, 3).u8(0).bits(2, 4).bits(0, 4);
        t.styleChange(0x02, 0, 0, 3, 0, 0, 2, 0).end();
        ShapeParser& p = parse(t);
        p.lenient = lenient;
        ASSERT_TRUE(p.readStyles());
        SCURVE seg;
        EXPECT_EQ(p.readRecord(seg, nullptr), 0x02);
        EXPECT_EQ(p.fill0Index, 0);
        EXPECT_EQ(p.failed(), !lenient) << "lenient " << lenient;
        freeFills();
    }
}

TEST_F(ShapeParserTest, EdgesMapThroughTheMatrixAndStraightControlsFloorTheMidpoint) {
    ShapeBytes s = oneSolidFill(0, 0, 0);
    // Move to (-3, 1); a straight edge to (0, 2); a curve through (10, 2) to (10, 12).
    s.styleChange(0x01 | 0x02, -3, 1, 1, 0, 0, 1, 0).line(3, 1).curve(10, 0, 0, 10).end();
    ShapeParser& p = parse(s, MATRIX::fixed(0x10000, 0, 0, 0x10000, 0, -4));
    ASSERT_TRUE(p.readStyles());
    SCURVE seg;
    EXPECT_EQ(p.readRecord(seg, nullptr), 0x03);
    EXPECT_EQ(p.fill0Index, 1);
    ASSERT_EQ(p.readRecord(seg, nullptr), ShapeParser::kEdge);
    EXPECT_EQ(seg.anchor1, (SPOINT{-3, -3}));
    EXPECT_EQ(seg.anchor2, (SPOINT{0, -2}));
    // (-3 + 0) >> 1 = -2 and (-3 - 2) >> 1 = -3: floors, not truncations.
    EXPECT_EQ(seg.control, (SPOINT{-2, -3}));
    EXPECT_TRUE(seg.isLine);
    ASSERT_EQ(p.readRecord(seg, nullptr), ShapeParser::kEdge);
    EXPECT_EQ(seg.anchor1, (SPOINT{0, -2}));
    EXPECT_EQ(seg.control, (SPOINT{10, -2}));
    EXPECT_EQ(seg.anchor2, (SPOINT{10, 8}));
    EXPECT_FALSE(seg.isLine);
    EXPECT_EQ(p.readRecord(seg, nullptr), ShapeParser::kEndOfShape);
    EXPECT_FALSE(p.failed());
}

// Edge records of every kind at field widths from the narrowest to the
// widest, each field at its range's ends: a record's fields are read two at
// a time where they fit a word.
TEST_F(ShapeParserTest, EdgeFieldsOfEveryWidthKeepTheirSigns) {
    for (int32_t n : {2, 3, 9, 15, 16, 17}) {
        SCOPED_TRACE(n);
        const int32_t high = (1 << (n - 1)) - 1, low = -(1 << (n - 1));
        ShapeBytes s = oneSolidFill(0, 0, 0);
        s.styleChange(0x01 | 0x02, 7, -5, 1, 0, 0, 1, 0);
        auto edge = [&](bool straight) -> ShapeBytes& {
            return s.bits(1, 1).bits(straight ? 1 : 0, 1).bits(uint32_t(n - 2), 4);
        };
        edge(true).bits(1, 1).sbits(low, n).sbits(high, n);                    // general line
        edge(true).bits(0, 1).bits(1, 1).sbits(low, n);                        // vertical line
        edge(true).bits(0, 1).bits(0, 1).sbits(high, n);                       // horizontal line
        edge(false).sbits(high, n).sbits(low, n).sbits(low, n).sbits(high, n); // curve
        edge(true).bits(1, 1).sbits(-1, n).sbits(1, n);
        s.end();
        ShapeParser& p = parse(s);
        ASSERT_TRUE(p.readStyles());
        SCURVE seg;
        ASSERT_EQ(p.readRecord(seg, nullptr), 0x03);
        const SPOINT a{7 + low, -5 + high}, b{a.x, a.y + low}, c{b.x + high, b.y};
        const SPOINT control{c.x + high, c.y + low}, d{control.x + low, control.y + high};
        const SPOINT e{d.x - 1, d.y + 1};
        const SPOINT ends[5] = {a, b, c, d, e};
        SPOINT from{7, -5};
        for (int32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(p.readRecord(seg, nullptr), ShapeParser::kEdge);
            EXPECT_EQ(seg.anchor1, from);
            EXPECT_EQ(seg.anchor2, ends[i]);
            EXPECT_EQ(bool(seg.isLine), i != 3);
            if (i == 3) EXPECT_EQ(seg.control, control);
            from = ends[i];
        }
        EXPECT_EQ(p.readRecord(seg, nullptr), ShapeParser::kEndOfShape);
        EXPECT_FALSE(p.failed());
        freeFills();
    }
}

TEST_F(ShapeParserTest, GradientRecordsKeepTheirTypeSpreadAndRamp) {
    struct Case {
        uint8_t type, head;
        int32_t wantType, wantFocal;
    };
    // Radial with spread 1 becomes focal with focal point 0; a focal
    // gradient keeps its focal point; linear stays linear.
    for (Case c :
         {Case{0x12, 0x42, GradientFillData::kFocal, 0}, Case{0x12, 0x02, GradientFillData::kRadial, 0},
          Case{0x13, 0x02, GradientFillData::kFocal, -128}, Case{0x10, 0x02, GradientFillData::kLinear, 0}}) {
        ShapeBytes s;
        s.u8(1).u8(c.type).matrix().u8(c.head).u8(0).rgb(255, 0, 0).u8(255).rgb(0, 0, 255);
        if (c.type == 0x13) s.u16(uint16_t(-128));
        s.u8(0).bits(1, 4).bits(0, 4);
        ShapeParser& p = parse(s);
        ASSERT_TRUE(p.readStyles());
        GradientFillData* g = p.fill(1)->gradient();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->type, c.wantType) << int(c.type) << " " << int(c.head);
        EXPECT_EQ(g->focal, c.wantFocal);
        EXPECT_EQ(g->spreadInterp, c.head >> 4);
        EXPECT_EQ(g->record.count, 2);
        EXPECT_EQ(g->record.ratios[1], 255);
        EXPECT_EQ(g->record.colors[0], 0xFFFF0000u);
        EXPECT_EQ(p.fill(1)->color.r, 255);
        EXPECT_EQ(p.fill(1)->blend, 0);
        freeFills();
    }
}

TEST_F(ShapeParserTest, BitmapFillsWithoutABitmapCharacterPaintOpaqueRed) {
    CharacterRecord sound;
    sound.kind = kSoundChar;
    movie.characters[7] = &sound;
    for (uint16_t id : {uint16_t(7), uint16_t(9)}) {
        ShapeBytes s;
        s.u8(1).u8(0x41).u16(id).matrix(20 << 16, 20 << 16).u8(0).bits(1, 4).bits(0, 4);
        ShapeParser& p = parse(s);
        ASSERT_TRUE(p.readStyles());
        RColor* f = p.fill(1);
        EXPECT_EQ(f->kind, RColor::kSolid);
        EXPECT_EQ(f->color.r, 255);
        EXPECT_EQ(f->color.g, 0);
        EXPECT_EQ(f->color.b, 0);
        EXPECT_EQ(f->color.a, 255);
        freeFills();
    }
}

TEST_F(ShapeParserTest, BitmapFillAtOnePixelPerPixelGetsATranslationOnlyInverse) {
    TestRenderHost renderHost;
    RasterContext raster(renderHost.globals(), &renderHost);
    raster.aaFactor = 4;
    SBitmapCore bitmap(&renderHost);
    ASSERT_TRUE(bitmap.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, true));
    CharacterRecord record;
    record.kind = kBitmapChar;
    record.bitmap = &bitmap;
    movie.characters[3] = &record;
    for (bool floatMatrices : {true, false}) {
        host->floatMatrices = floatMatrices;
        ShapeBytes s;
        // Bitmap pixels to twips by 20, placed at (200, 100) twips; clipped and unsmoothed.
        s.u8(1).u8(0x43).u16(3).matrix(20 << 16, 20 << 16, 200, 100).u8(0).bits(1, 4).bits(0, 4);
        // Twips to samples: 4 samples a pixel.
        ShapeParser& p = parse(s, MATRIX::fixed(0x10000 / 5, 0, 0, 0x10000 / 5 + 1, 0, 0));
        p.rasterContext = &raster;
        p.aaFactor = 4;
        p.forceSmoothing = 1;
        ASSERT_TRUE(p.readStyles());
        BitmapFillData* b = p.fill(1)->bitmapData();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->style, BitmapFillData::kClamp);
        EXPECT_NEAR(b->inverse.getA(), 1.0, 1e-3);
        EXPECT_NEAR(b->inverse.getD(), 1.0, 1e-3);
        EXPECT_EQ(b->inverse.getB(), 0.0);
        EXPECT_EQ(b->inverse.getC(), 0.0);
        // Device pixel (10, 5) × 65536 is bitmap pixel 0.
        EXPECT_NEAR(b->inverse.tx, -10 * 65536, 64);
        EXPECT_NEAR(b->inverse.ty, -5 * 65536, 64);
        p.fill(1)->releasePaint();
        freeFills();
    }
}

TEST_F(ShapeParserTest, LineWidthsFollowTheScalingFlags) {
    struct Case {
        uint16_t flags;
        bool morph;
        int32_t want;
    };
    // Matrix scales x by 0.5 and y by 2: (100, 100) maps to (50, 200).
    const MATRIX m = MATRIX::fixed(0x8000, 0, 0, 0x20000, 0, 0);
    for (Case c : {Case{0x06, false, 20}, Case{0x06, true, 25}, Case{0x04, false, 200}, Case{0x02, false, 50},
                   Case{0x00, false, m.transformWidth(100)}}) {
        ShapeBytes s;
        if (c.morph) {
            s.u8(0).u8(1).u16(100).u16(100).u16(c.flags).rgba(1, 2, 3, 255).rgba(1, 2, 3, 255);
        } else {
            s.u8(0).u8(1).u16(100).u16(c.flags).rgba(1, 2, 3, 255).u8(0).bits(0, 4).bits(1, 4);
        }
        ShapeParser& p = parse(s, m);
        p.lineStyleForm = 2;
        p.hasAlpha = 1;
        ASSERT_TRUE(c.morph ? p.readMorphStyles(s.size()) : p.readStyles());
        EXPECT_EQ(p.line(1).width, c.want) << "flags " << c.flags << " morph " << c.morph;
        EXPECT_EQ(p.line(1).miterLimit, 768);
        freeFills();
    }
}

TEST_F(ShapeParserTest, ZeroWidthStaysZeroAndMiterLimitsHaveAFloor) {
    ShapeBytes s;
    s.u8(0).u8(2).u16(0).u16(0).rgba(0, 0, 0, 255).u16(40).u16(0x20).u16(100).rgba(0, 0, 0, 255);
    s.u8(0).bits(0, 4).bits(2, 4);
    ShapeParser& p = parse(s);
    p.lineStyleForm = 2;
    ASSERT_TRUE(p.readStyles());
    EXPECT_EQ(p.line(1).width, 0);
    EXPECT_EQ(p.line(2).width, 40);
    EXPECT_EQ(p.line(2).miterLimit, 256);
    EXPECT_EQ(p.line(2).flags, 0x20);
}

TEST_F(ShapeParserTest, ColoursArePremultipliedBelowFullAlphaAndTransformed) {
    ShapeBytes s;
    s.u8(3).u8(0).rgba(200, 100, 50, 128).u8(0).rgba(200, 100, 50, 255).u8(0).rgba(200, 100, 50, 255);
    s.u8(0).bits(2, 4).bits(0, 4);
    ShapeParser& p = parse(s);
    p.hasAlpha = 1;
    ASSERT_TRUE(p.readStyles());
    EXPECT_EQ(p.fill(1)->color.r, 100); // 200 × 129 >> 8
    EXPECT_EQ(p.fill(1)->color.g, 50);
    EXPECT_EQ(p.fill(1)->blend, 1);
    EXPECT_EQ(p.fill(2)->color.r, 200);
    EXPECT_EQ(p.fill(2)->blend, 0);

    freeFills();
    ShapeParser& q = parse(s);
    q.hasAlpha = 1;
    q.colorTransform.rMul = 128;
    q.colorTransform.aAdd = -255;
    q.colorTransform.updateFlags();
    ASSERT_TRUE(q.readStyles());
    EXPECT_EQ(q.fill(2)->color.a, 0);
    EXPECT_EQ(q.fill(2)->color.r, 0);
    EXPECT_EQ(q.fill(2)->blend, 1);
}

TEST_F(ShapeParserTest, DamagedStylesFailTheParse) {
    struct Case {
        const char* what;
        ShapeBytes bytes;
    };
    ShapeBytes unknownType, truncated, truncatedLines;
    unknownType.u8(1).u8(0x20).rgb(0, 0, 0).u8(0).bits(1, 4).bits(0, 4);
    truncated.u8(2).u8(0).rgb(0, 0, 0).u8(0);
    truncatedLines.u8(0).u8(3).u16(20).rgb(0, 0, 0);
    for (auto& c : {Case{"unknown fill type", unknownType}, Case{"truncated fills", truncated},
                    Case{"truncated lines", truncatedLines}}) {
        ShapeParser& p = parse(c.bytes);
        EXPECT_FALSE(p.readStyles()) << c.what;
        EXPECT_TRUE(p.failed()) << c.what;
        freeFills();
    }
}

TEST_F(ShapeParserTest, StartOutsideTheDataRaisesTheContentError) {
    std::vector<uint8_t> bytes(4, 0);
    ShapeParser p(&*host, &movie, nullptr, bytes.data(), 9, 4, MATRIX::identity(false));
    EXPECT_TRUE(host->error);
    EXPECT_TRUE(p.failed());
}

TEST_F(ShapeParserTest, MorphStylesBlendByTheRatio) {
    ShapeBytes s;
    // A solid fill from red to blue, a gradient whose stop ratio runs 0 to
    // 200, a line 20 to 60 twips wide.
    s.u8(2).u8(0).rgba(255, 0, 0, 255).rgba(0, 0, 255, 255);
    s.u8(0x10).matrix(0x10000, 0x10000, 0, 0).matrix(0x10000, 0x10000, 1000, 0).u8(1);
    s.u8(0).rgba(0, 0, 0, 255).u8(200).rgba(0, 0, 0, 255);
    s.u8(1).u16(20).u16(60).rgba(0, 0, 0, 0).rgba(0, 0, 0, 255);
    ShapeParser& p = parse(s);
    p.ratio = 0x8000;
    ASSERT_TRUE(p.readMorphStyles(s.size()));
    EXPECT_EQ(p.fill(1)->color.r, 128);
    EXPECT_EQ(p.fill(1)->color.b, 128);
    GradientFillData* g = p.fill(2)->gradient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->record.ratios[0], 100);
    EXPECT_EQ(g->matrix.tx, 500);
    EXPECT_EQ(p.line(1).width, MATRIX::identity(false).transformWidth(40));
    EXPECT_EQ(p.line(1).fill->color.a, 128);

    // A style record that would begin at the end shape's edges fails.
    freeFills();
    ShapeParser& q = parse(s);
    EXPECT_FALSE(q.readMorphStyles(12));
}

} // namespace
} // namespace player
