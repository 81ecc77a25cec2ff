// The QVF writer, the byte ring and the shared buffer handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/legacy/QvfWriter.h"
#include "player/legacy/RingBuffer.h"
#include "player/legacy/SharedBufferRef.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

std::vector<uint8_t> bytesOf(const QvfWriter& w) {
    return std::vector<uint8_t>(w.data(), w.data() + w.length());
}

// Reads bit fields most significant bit first, as the writer writes them.
struct BitReader {
    explicit BitReader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++position)
            v = (v << 1) | ((bytes.at(position / 8) >> (7 - position % 8)) & 1);
        return v;
    }
    int32_t signedBits(uint32_t n) {
        const uint32_t v = bits(n);
        return n < 32 && (v >> (n - 1)) ? int32_t(v | ~((1u << n) - 1)) : int32_t(v);
    }
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

TEST(QvfWriterTest, MatrixRectanglesAndBitFieldsByteForByte) {
    QvfWriter matrix;
    matrix.writeTwipsScaleMatrix();
    EXPECT_EQ(bytesOf(matrix), (std::vector<uint8_t>{217, 64, 0, 5, 0, 0, 0}));

    const struct {
        int32_t xmin, xmax, ymin, ymax;
        uint32_t width;
    } rects[] = {
        {0, 0, 0, 0, 15},        {-16384, 16383, 0, 1, 16}, {0, 16384, 0, 0, 16},
        {-1000000, 5, 7, 8, 21}, {0, 0x3FFFFFFF, 0, 0, 31}, {-0x3FFFFFFF, 0, 0, 0, 31},
    };
    for (auto r : rects) {
        QvfWriter w;
        w.writeBits(1, 3); // a pending part byte: the record starts on the next
        ASSERT_TRUE(w.writeRect(r.xmin, r.xmax, r.ymin, r.ymax)) << r.xmax;
        const std::vector<uint8_t> bytes = bytesOf(w);
        EXPECT_EQ(bytes[0], 0x20);
        EXPECT_EQ(bytes.size(), 1 + (5 + 4 * r.width + 7) / 8) << r.xmax;
        BitReader reader(bytes);
        reader.bits(8);
        EXPECT_EQ(reader.bits(5), r.width);
        EXPECT_EQ(reader.signedBits(r.width), r.xmin);
        EXPECT_EQ(reader.signedBits(r.width), r.xmax);
        EXPECT_EQ(reader.signedBits(r.width), r.ymin);
        EXPECT_EQ(reader.signedBits(r.width), r.ymax);
    }
    // A value needing 32 bits has no width in 5 bits: refused, nothing written.
    for (int32_t big : {1 << 30, -(1 << 30) - 1, INT32_MIN, INT32_MAX}) {
        QvfWriter w;
        EXPECT_FALSE(w.writeRect(0, big, 0, 0)) << big;
        EXPECT_EQ(w.length(), 0u);
    }

    QvfWriter fields;
    fields.writeBits(0x5, 3);
    fields.writeBits(0xFFFFFFFF, 7); // cut to its low 7 bits
    fields.writeBits(0xABCD1234, 32);
    fields.writeU16(0x1234); // flushes first
    fields.writeU32(0xA1B2C3D4);
    EXPECT_EQ(bytesOf(fields),
              (std::vector<uint8_t>{0xBF, 0xEA, 0xF3, 0x44, 0x8D, 0x00, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(QvfWriterTest, StraightEdgesSplitAtThirtyTwoThousand) {
    const struct {
        int32_t delta;
        std::vector<int32_t> edges;
    } cases[] = {
        {40000, {32767, 7233}},
        {-40000, {-32767, -7233}},
        {32767, {32767}},
        {70000, {32767, 32767, 4466}},
        {1, {1}},
        {0, {0}},
        {-1, {-1}},
    };
    for (const auto& c : cases) {
        QvfWriter w;
        w.writeStraightEdge(c.delta, true);
        w.flushBits();
        const std::vector<uint8_t> bytes = bytesOf(w);
        BitReader reader(bytes);
        for (int32_t edge : c.edges) {
            EXPECT_EQ(reader.bits(1), 1u) << c.delta; // edge record
            EXPECT_EQ(reader.bits(1), 1u) << c.delta; // straight
            const uint32_t width = reader.bits(4) + 2;
            EXPECT_EQ(reader.bits(1), 0u);
            EXPECT_EQ(reader.bits(1), 1u); // vertical
            EXPECT_EQ(reader.signedBits(width), edge) << c.delta;
        }
        EXPECT_LT(bytes.size() * 8 - reader.position, 8u) << c.delta; // nothing more
    }
}

TEST(QvfWriterTest, TagHeadersShortLongAndPromoted) {
    QvfWriter w;
    w.beginTag(9, false);
    w.writeU8(0x11);
    w.writeU8(0x22);
    w.writeU8(0x33);
    ASSERT_TRUE(w.writeTagHeader());
    EXPECT_EQ(w.currentTag(), 0);
    w.beginTag(2, true);
    w.writeU16(0xBEEF);
    ASSERT_TRUE(w.writeTagHeader());
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0x43, 0x02, 0x11, 0x22, 0x33, 0xBF, 0x00, 0x02, 0x00, 0x00,
                                                0x00, 0xEF, 0xBE}));

    for (size_t body : {62u, 63u, 300u}) {
        QvfWriter t;
        t.writeU8(0xAA);
        t.beginTag(26, false);
        for (size_t i = 0; i < body; ++i) t.writeU8(uint8_t(i));
        ASSERT_TRUE(t.writeTagHeader());
        const std::vector<uint8_t> bytes = bytesOf(t);
        const bool promoted = body >= 63;
        ASSERT_EQ(bytes.size(), 1 + (promoted ? 6 : 2) + body);
        const uint16_t word = uint16_t(bytes[1] | bytes[2] << 8);
        EXPECT_EQ(word >> 6, 26);
        EXPECT_EQ(word & 63, promoted ? 63u : body);
        const size_t start = promoted ? 7 : 3;
        if (promoted) {
            uint32_t length;
            std::memcpy(&length, &bytes[3], 4);
            EXPECT_EQ(length, body);
        }
        for (size_t i = 0; i < body; ++i) ASSERT_EQ(bytes[start + i], uint8_t(i)) << body;
    }
}

TEST(QvfWriterTest, CapacityGrowth) {
    QvfWriter w;
    std::vector<uint8_t> chunk(600000, 7);
    auto growTo = [&](size_t length) { w.writeBytes(chunk.data(), length - w.length()); };
    growTo(1);
    EXPECT_EQ(w.capacity(), 256u); // from nothing: at least 256
    // Doubling while the capacity is at most 65,536 ...
    for (size_t capacity = 256; capacity <= 65536; capacity *= 2) {
        growTo(capacity);
        EXPECT_EQ(w.capacity(), capacity);
        growTo(capacity + 1);
        EXPECT_EQ(w.capacity(), capacity * 2);
    }
    // ... then steps of 65,536, and the need plus 1,024 when still short.
    growTo(131073);
    EXPECT_EQ(w.capacity(), 196608u);
    growTo(131073 + 500000);
    EXPECT_EQ(w.capacity(), 631073u + 1024);
    EXPECT_EQ(w.data()[631072], 7);
    // A buffer that would pass what a tag length can say is refused.
    EXPECT_FALSE(w.reserve(QvfWriter::kMaxLength));
    EXPECT_FALSE(w.reserve(size_t(-1)));
    EXPECT_TRUE(w.reserve(10));
}

TEST(RingBufferTest, HoldsOneByteLessThanItsSizeAndWraps) {
    RingBuffer ring(16);
    uint8_t in[16], out[16];
    for (int i = 0; i < 16; ++i) in[i] = uint8_t(i + 1);
    EXPECT_EQ(ring.write(in, 15), 15);
    EXPECT_EQ(ring.write(in, 1), 0); // the 16th
    EXPECT_EQ(ring.available(), 15);

    EXPECT_EQ(ring.read(out, 4, false), 4); // not consumed
    EXPECT_EQ(ring.available(), 15);
    EXPECT_EQ(ring.read(out, 10, true), 10);
    EXPECT_EQ(out[9], 10);
    // Across the end of the buffer.
    EXPECT_EQ(ring.write(in, 8), 8);
    EXPECT_EQ(ring.available(), 13);
    EXPECT_EQ(ring.peek(out, 1, 3), 3);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 3)), (std::vector<uint8_t>{12, 13, 14}));
    EXPECT_EQ(ring.peek(out, 4, 3), 3); // across the end
    EXPECT_EQ((std::vector<uint8_t>(out, out + 3)), (std::vector<uint8_t>{15, 1, 2}));
    EXPECT_EQ(ring.peek(out, 13, 1), 0);
    EXPECT_EQ(ring.peek(out, -1, 1), 0);
    EXPECT_EQ(ring.peek(out, 12, 5), 1);
    EXPECT_EQ(ring.read(out, 16, true), 13);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ((std::vector<uint8_t>(out + 5, out + 13)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ring.read(out, 1, true), 0);

    RingBuffer none(0);
    EXPECT_EQ(none.write(in, 1), 0);
    EXPECT_EQ(none.read(out, 1, true), 0);
}

class SharedBufferRefTest : public LegacyTest {};

TEST_F(SharedBufferRefTest, TakeAdoptAndTheCollectorsExternalMemory) {
    const int32_t start = gc->externalBytes[1];
    {
        SharedBufferRef ref(gc);
        auto* data = static_cast<uint8_t*>(std::malloc(100));
        ref.adopt(data, 100);
        EXPECT_EQ(gc->externalBytes[1], start + 100);
        SharedBufferRef copy(ref);
        EXPECT_EQ(ref.take(), nullptr); // two references
        EXPECT_EQ(ref.data(), data);
        copy = SharedBufferRef(gc);
        EXPECT_EQ(ref.take(), data);
        EXPECT_EQ(ref.data(), nullptr);
        EXPECT_EQ(gc->externalBytes[1], start);
        std::free(data);

        static const uint8_t text[] = "abc";
        ref.set(text, 3);
        EXPECT_FALSE(ref.owned());
        EXPECT_EQ(ref.take(), nullptr); // not owned
        ref.set(text, -1);              // ignored
        EXPECT_EQ(ref.length(), 3);

        ref.adopt(static_cast<uint8_t*>(std::malloc(8)), 0x7FFFFFFF); // charges nothing
        EXPECT_EQ(gc->externalBytes[1], start);
        ref.adopt(static_cast<uint8_t*>(std::malloc(64)), 64);
        SharedBufferRef other(ref);
        EXPECT_EQ(other.references(), 2);
        EXPECT_EQ(gc->externalBytes[1], start + 64);
    }
    EXPECT_EQ(gc->externalBytes[1], start); // given back when the handles went
}

} // namespace
} // namespace player
