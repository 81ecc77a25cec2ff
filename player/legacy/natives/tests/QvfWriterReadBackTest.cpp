// What the content-file writer assembles reads back through the content
// stream's reader to the values written: tag headers of both forms (and a
// short tag moved to the long form), rectangles, the pixels-to-twips
// matrix, bit fields and a shape body's straight edges.
#include <gtest/gtest.h>

#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/TagReader.h"
#include "player/legacy/QvfWriter.h"

namespace player {
namespace {

struct Edge {
    bool vertical;
    int32_t delta;
    friend bool operator==(const Edge&, const Edge&) = default;
};

// The straight-edge records of a shape body up to its end record; a
// record of another kind ends the list.
std::vector<Edge> readStraightEdges(TagReader& r) {
    std::vector<Edge> edges;
    r.resetBits();
    while (r.readBit() == 1 && r.readBit() == 1) {
        const int width = int(r.readBits(4)) + 2;
        if (r.readBit() == 1) break; // a general line
        const bool vertical = r.readBit() == 1;
        edges.push_back({vertical, r.readSBits(width)});
    }
    return edges;
}

TEST(QvfWriterReadBackTest, TagsRecordsAndEdgesReadBackToTheirValues) {
    QvfWriter w;
    // A shape-like tag: id, bounds, a body of straight edges ending in the
    // end record.
    w.beginTag(2, false);
    w.writeU16(7);
    ASSERT_TRUE(w.writeRect(-40000, 40000, 0, 1 << 29));
    w.writeU8(0); // no fill styles
    w.writeU8(0); // no line styles
    w.writeU8(0); // index widths 0
    w.writeStraightEdge(40000, false);
    w.writeStraightEdge(-40000, true);
    w.writeStraightEdge(0, false);
    w.writeStraightEdge(-1, true);
    w.writeBits(0, 6); // end of shape
    w.flushBits();
    ASSERT_TRUE(w.writeTagHeader());
    // A long-form tag holding the matrix and bit fields.
    w.beginTag(36, true);
    w.writeTwipsScaleMatrix();
    w.writeBits(5, 3);
    w.writeBits(0xFFFFFFFFu, 32);
    w.writeBits(1, 1);
    w.writeU32(0x01020304);
    ASSERT_TRUE(w.writeTagHeader());
    // A short tag of 100 bytes, promoted to the long form.
    w.beginTag(26, false);
    for (int i = 0; i < 100; ++i) w.writeU8(uint8_t(i * 3));
    ASSERT_TRUE(w.writeTagHeader());
    // A rectangle needing 2^30 is refused without writing.
    const size_t before = w.length();
    EXPECT_FALSE(w.writeRect(0, 1 << 30, 0, 0));
    EXPECT_EQ(w.length(), before);

    TagReader r;
    r.attach(w.data(), 0, int32_t(w.length()));
    const int32_t limit = int32_t(w.length());
    int32_t length = 0;
    ASSERT_EQ(r.readTagHeader(limit, &length), 2);
    EXPECT_EQ(r.readU16(), 7);
    SRECT bounds;
    r.readRect(bounds);
    EXPECT_EQ(bounds, (SRECT{-40000, 40000, 0, 1 << 29}));
    EXPECT_EQ(r.readU8(), 0);
    EXPECT_EQ(r.readU8(), 0);
    EXPECT_EQ(r.readU8(), 0);
    EXPECT_EQ(readStraightEdges(r),
              (std::vector<Edge>{
                  {false, 32767}, {false, 7233}, {true, -32767}, {true, -7233}, {false, 0}, {true, -1}}));
    r.syncBits();
    EXPECT_EQ(r.position(), r.tagEnd());

    r.setPosition(r.tagEnd());
    ASSERT_EQ(r.readTagHeader(limit, &length), 36);
    MATRIX m;
    r.readMatrix(m);
    EXPECT_EQ(m._fixed.a, 20 << 16);
    EXPECT_EQ(m._fixed.d, 20 << 16);
    EXPECT_EQ(m._fixed.b, 0);
    EXPECT_EQ(m._fixed.c, 0);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(m.ty, 0);
    r.resetBits();
    EXPECT_EQ(r.readBits(3), 5u);
    EXPECT_EQ(r.readBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(r.readBits(1), 1u);
    r.syncBits();
    EXPECT_EQ(r.readU32(), 0x01020304u);
    EXPECT_EQ(r.position(), r.tagEnd());

    ASSERT_EQ(r.readTagHeader(limit, &length), 26);
    EXPECT_EQ(length, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r.readU8(), uint8_t(i * 3)) << i;
    EXPECT_EQ(r.position(), limit);
    EXPECT_FALSE(r.overflow());
}

} // namespace
} // namespace player
