// The content stream reader: tag headers (complete, incomplete, malformed),
// integers and bit fields at the buffer's end, the bit-packed records,
// sound-info records, strings, offset tables and the buffer's ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "gc/SystemAlloc.h"
#include "player/geometry/ContentSignatures.h"
#include "player/geometry/TagReader.h"

using namespace player;

namespace {

// Bits written most significant first, padded to whole bytes.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 0;
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (used % 8));
            ++used;
        }
    }
};

struct Reader {
    std::vector<uint8_t> bytes;
    TagReader r;
    explicit Reader(std::initializer_list<uint8_t> b) : bytes(b) {
        r.attach(bytes.data(), 0, int32_t(bytes.size()));
    }
    explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)) {
        r.attach(bytes.data(), 0, int32_t(bytes.size()));
    }
};

} // namespace

TEST(TagReader, TagHeaders) {
    {
        // A long header: 0x113F then 08 00 00 00.
        Reader t{0x3F, 0x11, 0x08, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        int32_t length = -1;
        EXPECT_EQ(t.r.readTagHeader(14, &length), 68);
        EXPECT_EQ(length, 8);
        EXPECT_EQ(t.r.position(), 6);
        EXPECT_EQ(t.r.tagEnd(), 14);
        EXPECT_EQ(t.r.tagStart(), 0);
        EXPECT_FALSE(t.r.overflow());
    }
    {
        // A short header: code 1, length 2.
        Reader t{0x42, 0x00, 0xAA, 0xBB};
        int32_t length = -1;
        EXPECT_EQ(t.r.readTagHeader(4, &length), 1);
        EXPECT_EQ(length, 2);
    }
    {
        Reader t{0x3F, 0x11, 0x00, 0x00, 0x00, 0x80};
        EXPECT_EQ(t.r.readTagHeader(6), TagReader::kMalformed);
    }
    {
        // The limit one byte short of the tag's end: -1, the position back at
        // the header and the raw header word kept.
        Reader t{0x3F, 0x11, 0x08, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(t.r.readTagHeader(13), TagReader::kNeedMoreData);
        EXPECT_EQ(t.r.position(), 0);
        EXPECT_EQ(t.r.tagCode(), 0x113F);
        EXPECT_EQ(t.r.readTagHeader(5), TagReader::kNeedMoreData); // the long length incomplete
        EXPECT_EQ(t.r.position(), 0);
        EXPECT_EQ(t.r.readTagHeader(1), TagReader::kNeedMoreData);
    }
    {
        Reader t{0x42, 0x00, 0xAA, 0xBB};
        t.r.setPosition(-1);
        EXPECT_EQ(t.r.readTagHeader(4), TagReader::kMalformed);
        EXPECT_TRUE(t.r.overflow());
        t.r.setPosition(5);
        EXPECT_EQ(t.r.readTagHeader(100), TagReader::kMalformed);
    }
    {
        // A limit beyond the real bytes reads zeros with overflow, never more.
        Reader t{0x3F};
        EXPECT_EQ(t.r.readTagHeader(100), 0);
        EXPECT_TRUE(t.r.overflow());
    }
}

TEST(TagReader, IntegersPastTheEndReadZerosAndAdvance) {
    Reader t{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(t.r.readU32(), 0x04030201u);
    EXPECT_EQ(t.r.readU32(), 0u); // a 32-bit field at the last 2 bytes
    EXPECT_TRUE(t.r.overflow());
    EXPECT_EQ(t.r.position(), 8);
    EXPECT_EQ(t.r.readU8(), 0);
    EXPECT_EQ(t.r.position(), 9);

    Reader s{0xFE, 0xFF, 0x80, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(s.r.readS16(), -2);
    EXPECT_EQ(s.r.readS8(), -128);
    EXPECT_EQ(s.r.readU16(), 0xFFFF);
    EXPECT_EQ(s.r.readS8(), 127);
    EXPECT_FALSE(s.r.overflow());
}

// A tag end past the buffer's bytes: a skip over bytes that are not there
// moves on, nothing can be read there, and the bytes of a larger buffer
// attached later are read from where the skip left off.
TEST(TagReader, PositionsPastTheBytesAreHeldUntilALargerBufferComes) {
    {
        static const uint8_t kFile[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        TagReader r;
        r.attach(kFile, 0, -1, 4);
        r.setTagEnd(9);
        EXPECT_EQ(r.readU16(), 0x0201);
        r.skipBytes(5);
        EXPECT_EQ(r.position(), 7);
        EXPECT_FALSE(r.canRead(1));
        EXPECT_FALSE(r.pastTagEnd());
        EXPECT_EQ(r.bytesLeftInTag(), 2);
        EXPECT_EQ(r.current(), nullptr);
        EXPECT_EQ(r.readU8(), 0);
        EXPECT_EQ(r.position(), 8);

        auto* more = static_cast<uint8_t*>(HXgc::systemMalloc(sizeof kFile));
        std::memcpy(more, kFile, sizeof kFile);
        r.setPosition(7);
        r.attachOwned(more, -1, int32_t(sizeof kFile));
        EXPECT_TRUE(r.canRead(3));
        EXPECT_FALSE(r.canRead(4));
        EXPECT_EQ(r.readU16(), 0x0908);
        EXPECT_EQ(r.readU16(), 0); // one byte left: a read past the end
        EXPECT_TRUE(r.pastTagEnd());
        EXPECT_EQ(r.position(), 11);
        EXPECT_EQ(r.bytesLeftInTag(), 0); // never negative
        r.setPosition(-3);
        EXPECT_FALSE(r.canRead(1));
        EXPECT_EQ(r.current(), nullptr);
        EXPECT_EQ(r.readU8(), 0);
        r.setPosition(0);
        EXPECT_EQ(r.readU8(), 1);  // reads go on after a move
        EXPECT_TRUE(r.overflow()); // the flag stays
    }
}

TEST(TagReader, EncodedIntegers) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t consumed;
    } cases[] = {
        {{0x05}, 5, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFF, 5}, // the fifth byte ends it regardless
        {{0x80}, 0, 2},                                        // runs off the end: zeros, overflow
    };
    for (const auto& c : cases) {
        Reader t(c.bytes);
        EXPECT_EQ(t.r.readEncodedU32(), c.value);
        EXPECT_EQ(t.r.position(), c.consumed);
        EXPECT_EQ(t.r.overflow(), c.consumed > int32_t(c.bytes.size()));
    }
}

TEST(TagReader, BitFields) {
    Reader t{0xF8, 0x78};
    EXPECT_EQ(t.r.readBits(0), 0u);
    EXPECT_EQ(t.r.readSBits(5), -1); // 11111
    t.r.resetBits();
    t.r.setPosition(1);
    EXPECT_EQ(t.r.readSBits(5), 15); // 01111
    EXPECT_EQ(t.r.readSBits(0), 0);
    EXPECT_FALSE(t.r.overflow());

    // A field that straddles a refill takes its high bits from the old word.
    Reader s{0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(s.r.readBits(31), 0u);
    EXPECT_EQ(s.r.readBits(2), 3u);
    EXPECT_EQ(s.r.readBits(31), 0u);
    EXPECT_FALSE(s.r.overflow());

    // Bits past the end are zeros with overflow; the position never goes back
    // over bytes that were not taken.
    Reader e{0xFF};
    EXPECT_EQ(e.r.readBits(8), 0xFFu);
    e.r.syncBits();
    EXPECT_EQ(e.r.position(), 1);
    EXPECT_EQ(e.r.readBits(32), 0u);
    e.r.resetBits();
    EXPECT_EQ(e.r.readBits(32), 0u);
    EXPECT_TRUE(e.r.overflow());
    e.r.syncBits();
    EXPECT_GE(e.r.position(), 1);
}

TEST(TagReader, Records) {
    {
        // A rectangle whose bits end inside a byte: n = 3, fields 1, -1, 2, -2.
        BitWriter w;
        w.put(3, 5);
        for (int v : {1, -1, 2, -2}) w.put(uint32_t(v) & 7, 3);
        w.bytes.push_back(0xAB);
        Reader t(w.bytes);
        SRECT r;
        t.r.readRect(r);
        EXPECT_EQ(r, (SRECT{1, -1, 2, -2}));
        EXPECT_EQ(t.r.position(), 3); // the byte after the last bit used (17 bits)
        EXPECT_EQ(t.r.readU8(), 0xAB);
    }
    {
        // A matrix with scale and skew: scale 1.5 / -2, skew 0.25 / -0.5,
        // translation (100, -20).
        BitWriter w;
        w.put(1, 1);
        w.put(20, 5);
        w.put(0x18000, 20);
        w.put(uint32_t(-0x20000) & 0xFFFFF, 20);
        w.put(1, 1);
        w.put(18, 5);
        w.put(0x4000, 18);
        w.put(uint32_t(-0x8000) & 0x3FFFF, 18);
        w.put(9, 5);
        w.put(100, 9);
        w.put(uint32_t(-20) & 0x1FF, 9);
        Reader t(w.bytes);
        t.r.setTagEnd(int32_t(w.bytes.size()));
        MATRIX m;
        t.r.readMatrixChecked(m);
        EXPECT_FALSE(t.r.overflow());
        EXPECT_EQ(m._fixed.a, 0x18000);
        EXPECT_EQ(m._fixed.d, -0x20000);
        EXPECT_EQ(m._fixed.b, 0x4000);
        EXPECT_EQ(m._fixed.c, -0x8000);
        EXPECT_EQ(m.tx, 100);
        EXPECT_EQ(m.ty, -20);
        EXPECT_EQ(m.isFloat, 0u);
        EXPECT_EQ(t.r.position(), int32_t(w.bytes.size()));
    }
    {
        // A matrix cut short reads zeros and overflows.
        Reader t{0xFF};
        MATRIX m;
        t.r.readMatrix(m);
        EXPECT_TRUE(t.r.overflow());
    }
    {
        // Colour transform, flags 01 and n = 9, without alpha.
        BitWriter w;
        w.put(1, 2);
        w.put(9, 4);
        for (int v : {200, -100, 255}) w.put(uint32_t(v) & 0x1FF, 9);
        Reader t(w.bytes);
        ColorTransform ct;
        t.r.readColorTransformChecked(ct, false);
        EXPECT_FALSE(t.r.overflow());
        EXPECT_EQ(ct.rMul, 200);
        EXPECT_EQ(ct.gMul, -100);
        EXPECT_EQ(ct.bMul, 255);
        EXPECT_EQ(ct.aMul, 256);
        EXPECT_EQ(ct.rAdd, 0);
        EXPECT_EQ(ct.aAdd, 0);
        EXPECT_EQ(ct.flags, 1);
    }
    {
        // With alpha and both term kinds.
        BitWriter w;
        w.put(3, 2);
        w.put(10, 4);
        for (int v : {256, 256, 256, 128, -10, 20, 30, -40}) w.put(uint32_t(v) & 0x3FF, 10);
        Reader t(w.bytes);
        t.r.setTagEnd(int32_t(w.bytes.size()) - 1); // ends past the tag: overflow
        ColorTransform ct;
        t.r.readColorTransformChecked(ct, true);
        EXPECT_EQ(ct.aMul, 128);
        EXPECT_EQ(ct.rAdd, -10);
        EXPECT_EQ(ct.aAdd, -40);
        EXPECT_TRUE(t.r.overflow());
    }
    {
        Reader t{10, 20, 30, 40, 50};
        EXPECT_EQ(t.r.readRGBA(true), SRGB::fromChannels(10, 20, 30, 40));
        Color16 c;
        t.r.readColor16Checked(c, true); // one byte left: the rest read 0
        EXPECT_EQ(c, (Color16{0, 0, 50, 0}));
        EXPECT_TRUE(t.r.overflow());
        Reader u{1, 2, 3};
        EXPECT_EQ(u.r.readRGBA(false).argb, 0xFF010203u);
    }
}

TEST(TagReader, SoundInfo) {
    std::vector<uint8_t> b = {0x2F, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 10};
    for (int i = 0; i < 10; ++i) {
        uint8_t p[8] = {uint8_t(i), 0, 0, 0, uint8_t(i * 2), 0, uint8_t(i * 3), 0};
        b.insert(b.end(), p, p + 8);
    }
    b.push_back(0x77);
    Reader t(b);
    SoundPlayInfo info;
    t.r.readSoundInfo(&info);
    EXPECT_EQ(info.syncFlags, 2);
    EXPECT_EQ(info.inPoint, 1u);
    EXPECT_EQ(info.outPoint, 2u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 8);
    EXPECT_EQ(info.envelope[7].position, 7u);
    EXPECT_EQ(info.envelope[7].rightLevel, 21);
    EXPECT_EQ(t.r.readU8(), 0x77); // all ten points consumed
    EXPECT_FALSE(t.r.overflow());

    Reader skip(b);
    skip.r.readSoundInfo(nullptr);
    EXPECT_EQ(skip.r.readU8(), 0x77);

    // A count beyond the data stays within the buffer.
    Reader cut{0x08, 200, 1, 2};
    cut.r.readSoundInfo(&info);
    EXPECT_TRUE(cut.r.overflow());
    EXPECT_EQ(info.envelopeCount, 8);
}

TEST(TagReader, Strings) {
    Reader t{'a', 'b', 0, 'c', 'd'};
    const char* s = t.r.readStringInPlace();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(t.r.position(), 3);
    // Unterminated at the buffer's end: null from every reader, the position
    // at the end; only the checked and copying readers set overflow.
    EXPECT_EQ(t.r.readStringInPlace(), nullptr);
    EXPECT_EQ(t.r.position(), 5);
    EXPECT_FALSE(t.r.overflow());
    t.r.setPosition(3);
    EXPECT_FALSE(t.r.readStringCopy().has_value());
    EXPECT_TRUE(t.r.overflow());

    Reader u{'x', 0, 'y'};
    EXPECT_EQ(u.r.readStringCopy().value(), "x");
    u.r.skipString();
    EXPECT_EQ(u.r.position(), 3);
    EXPECT_FALSE(u.r.overflow());
    u.r.setPosition(2);
    u.r.skipStringChecked();
    EXPECT_TRUE(u.r.overflow());
    Reader v{'q'};
    v.r.setPosition(-4);
    EXPECT_EQ(v.r.readStringInPlaceChecked(), nullptr);
    EXPECT_TRUE(v.r.overflow());
}

TEST(TagReader, BytesAndOffsetTables) {
    Reader t{1, 2, 3, 4, 5, 6};
    t.r.setTagEnd(4);
    uint8_t out[8] = {};
    EXPECT_EQ(t.r.readBytes(out, 8), 4); // cut to the tag
    EXPECT_EQ(out[3], 4);
    t.r.setTagEnd(100);
    EXPECT_EQ(t.r.readBytes(out, 8), 0); // not all in the buffer: nothing moves
    EXPECT_TRUE(t.r.overflow());
    EXPECT_EQ(t.r.position(), 4);

    // Two 16-bit offsets from the table start: 4 and 5, inside a 6-byte tag.
    Reader o{4, 0, 5, 0, 0xAA, 0xBB};
    o.r.setTagEnd(6);
    EXPECT_TRUE(o.r.checkOffsetTable(2, 0));
    EXPECT_FALSE(o.r.overflow());
    Reader bad{4, 0, 6, 0, 0xAA, 0xBB}; // the second points at the tag end
    bad.r.setTagEnd(6);
    EXPECT_FALSE(bad.r.checkOffsetTable(2, 0));
    EXPECT_TRUE(bad.r.overflow());
    Reader neg{0xFE, 0xFF, 0, 0};
    EXPECT_FALSE(neg.r.checkOffsetTable(1, 0)); // before the table start
    Reader wide{8, 0, 0, 0, 9, 0, 0, 0, 1, 2};
    EXPECT_TRUE(wide.r.checkOffsetTable(2, 0x08));
    EXPECT_FALSE(wide.r.checkOffsetTable(3, 0x08)); // the table leaves the tag
}

TEST(TagReader, AttachFormsAndOwnership) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TagReader a;
    a.attach(data, 0, -1, 4); // unbounded for the format, four real bytes
    EXPECT_EQ(a.tagEnd(), TagReader::kUnboundedTagEnd);
    EXPECT_TRUE(a.buffer()->isUnbounded());
    EXPECT_EQ(a.readU32(), 0x04030201u);
    EXPECT_EQ(a.readU8(), 0);
    EXPECT_TRUE(a.overflow());

    TagReader none;
    none.attach(data, 0, -1); // no size given: nothing is readable
    EXPECT_EQ(none.readU8(), 0);
    EXPECT_TRUE(none.overflow());

    TagReader b;
    b.attach(data, 0, 6);
    TagReader c;
    c.attachShared(b, 2, 100); // lowered to the buffer's length
    EXPECT_EQ(c.tagEnd(), 6);
    EXPECT_EQ(b.buffer()->refCount(), 2);
    EXPECT_EQ(c.readU8(), 3);
    c.attachShared(b, 1, -5);
    EXPECT_EQ(c.tagEnd(), 6);

    TagReader empty;
    EXPECT_EQ(empty.readU16(), 0);
    EXPECT_TRUE(empty.overflow());

    EXPECT_TRUE(isPngSignature((const uint8_t*)"\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(isPngSignature((const uint8_t*)"\x89PNG\r\n\x1a", 7));
    EXPECT_TRUE(isGifSignature((const uint8_t*)"GIF89a", 6));
    EXPECT_FALSE(isGifSignature((const uint8_t*)"GIF88a", 6));
    EXPECT_TRUE(isJpegXrSignature((const uint8_t*)"\x49\x49\xBC\x01", 4));
    EXPECT_TRUE(isQtfSignature((const uint8_t*)"QTF", 3));
    EXPECT_FALSE(isQtfSignature((const uint8_t*)"QT", 2));
}

TEST(TagReader, OwnedBufferIsCountedAsExternalMemory) {
    HXgc::GCHeapConfig config;
    config.initialPages = 64;
    HXgc::GCHeap::init(config);
    {
        HXgc::HeapEnterFrame frame;
        HXgc::GC gc(HXgc::GCHeap::instance());
        HXgc::GCAutoEnter enter(&gc);
        int32_t before = gc.externalBytes[1];
        {
            TagReader r;
            r.bindCollector(&gc);
            EXPECT_EQ(r.buffer()->collector(), &gc);
            uint8_t* data = static_cast<uint8_t*>(HXgc::systemMalloc(4096));
            std::memset(data, 0x5A, 4096);
            r.setPosition(10);
            r.attachOwned(data, 4096);
            EXPECT_EQ(r.position(), 10); // position kept
            EXPECT_TRUE(r.buffer()->owned());
            EXPECT_EQ(r.buffer()->collector(), &gc); // inherited
            EXPECT_EQ(gc.externalBytes[1], before + 4096);
            EXPECT_EQ(r.readU8(), 0x5A);
            TagReader temporary;
            temporary.attachShared(r, 0, -1);
        } // the last release frees the data and takes it off the count
        EXPECT_EQ(gc.externalBytes[1], before);
    }
    HXgc::GCHeap::destroy();
}
