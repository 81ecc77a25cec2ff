// The bit-packed records at their minimal widths, read back by the player's
// TagReader.
#include <gtest/gtest.h>

#include "player/geometry/TagReader.h"
#include "tools/qvfbuild/TagWriter.h"

namespace qvfbuild {
namespace {

TEST(TagWriter, MinimalFieldWidths) {
    struct Case {
        int64_t v;
        int sbits;
    } cases[] = {{0, 0},   {-1, 1},   {1, 2},   {-2, 2},     {2, 3},
                 {127, 8}, {-128, 8}, {128, 9}, {65536, 18}, {-65537, 18}};
    for (auto c : cases) EXPECT_EQ(signedBits(c.v), c.sbits) << c.v;
    EXPECT_EQ(unsignedBits(0), 0);
    EXPECT_EQ(unsignedBits(1), 1);
    EXPECT_EQ(unsignedBits(255), 8);
    EXPECT_EQ(unsignedBits(256), 9);
}

TEST(TagWriter, RecordsRoundTripAtMinimalWidth) {
    struct Case {
        Matrix m;
        size_t bytes; // the record's length at minimal widths
    } cases[] = {
        {{}, 1},                                             // 1+1+5 bits
        {{0x10000, 0, 0, 0x10000, -1, 1}, 2},                // translation width 2: 7+4 bits
        {{0x18000, 0, 0, 0x8000, 0, 0}, 6},                  // scale width 18: 1+5+36, 1+5
        {{0x10000, -0x10000, 0x10000, 0x10000, 20, -40}, 8}, // 1, 1+5+36, 5+14 bits
    };
    for (auto& c : cases) {
        TagWriter w;
        w.matrix(c.m);
        w.u8(0xAB);
        std::vector<uint8_t>& d = w.data();
        EXPECT_EQ(d.size(), c.bytes + 1);
        player::TagReader r;
        r.attach(d.data(), 0, int32_t(d.size()));
        player::MATRIX m;
        r.readMatrix(m);
        EXPECT_EQ(m._fixed.a, c.m.a);
        EXPECT_EQ(m._fixed.b, c.m.b);
        EXPECT_EQ(m._fixed.c, c.m.c);
        EXPECT_EQ(m._fixed.d, c.m.d);
        EXPECT_EQ(m.tx, c.m.tx);
        EXPECT_EQ(m.ty, c.m.ty);
        EXPECT_EQ(r.readU8(), 0xAB);
        EXPECT_FALSE(r.overflow());
    }
}

TEST(TagWriter, RectAndColourTransforms) {
    TagWriter w;
    w.rect({0, 11000, -20, 8000});
    w.colorXform({}, false);                                  // identity: one byte
    w.colorXform({128, 256, 256, 256, 0, 0, 0, 0}, false);    // multipliers only
    w.colorXform({256, 256, 256, 64, 10, -10, 0, 255}, true); // both, with alpha
    w.colorXform({256, 256, 256, 64, 0, 0, 0, 0}, false);     // alpha ignored without alpha
    std::vector<uint8_t>& d = w.data();
    player::TagReader r;
    r.attach(d.data(), 0, int32_t(d.size()));
    player::SRECT s;
    r.readRect(s);
    EXPECT_EQ(s.xmin, 0);
    EXPECT_EQ(s.xmax, 11000);
    EXPECT_EQ(s.ymin, -20);
    EXPECT_EQ(s.ymax, 8000);
    EXPECT_EQ(r.position(), 9); // 15-bit fields: 65 bits
    int32_t at = r.position();
    player::ColorTransform c;
    r.readColorTransform(c, false);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(r.position(), at + 1);
    r.readColorTransform(c, false);
    EXPECT_EQ(c.flags, 1);
    EXPECT_EQ(c.rMul, 128);
    EXPECT_EQ(c.gMul, 256);
    r.readColorTransform(c, true);
    EXPECT_EQ(c.flags, 3);
    EXPECT_EQ(c.aMul, 64);
    EXPECT_EQ(c.rAdd, 10);
    EXPECT_EQ(c.gAdd, -10);
    EXPECT_EQ(c.aAdd, 255);
    r.readColorTransform(c, false);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(r.position(), int32_t(d.size()));
    EXPECT_FALSE(r.overflow());
}

TEST(TagWriter, EncodedIntegersAndStrings) {
    TagWriter w;
    for (uint32_t v : {0u, 127u, 128u, 0x3FFFu, 0xFFFFFFFFu}) w.encodedU32(v);
    w.string("Main");
    std::vector<uint8_t>& d = w.data();
    EXPECT_EQ(d.size(), 1 + 1 + 2 + 2 + 5 + 5u);
    player::TagReader r;
    r.attach(d.data(), 0, int32_t(d.size()));
    for (uint32_t v : {0u, 127u, 128u, 0x3FFFu, 0xFFFFFFFFu}) EXPECT_EQ(r.readEncodedU32(), v);
    EXPECT_EQ(r.readStringCopy().value_or("?"), "Main");
}

} // namespace
} // namespace qvfbuild
