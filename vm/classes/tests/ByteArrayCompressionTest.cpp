// Compression of byte arrays: round trips of the three algorithms, the LZMA
// header, empty and short inputs, and corrupt, truncated or oversized input,
// which raises its error and leaves the byte array as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

#include "vm/classes/tests/ByteArrayTestSupport.h"

namespace qvmplus {
namespace {

class ByteArrayCompressionTest : public ByteArrayFixture {
protected:
    static constexpr ByteArray::Algorithm kAll[] = {ByteArray::kZlib, ByteArray::kDeflate, ByteArray::kLzma};

    // The state a failed operation must leave untouched.
    struct Snapshot {
        Bytes bytes;
        uint32_t position;
        uint32_t capacity;
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot snap(const ByteArray& b) { return {contents(b), b.getPosition(), b.capacity()}; }
};

TEST_F(ByteArrayCompressionTest, RoundTripsOnRandomRepetitiveAndTinyData) {
    const Bytes inputs[] = {randomBytes(100000), repetitiveBytes(1 << 20), Bytes{42}};
    for (ByteArray::Algorithm a : kAll) {
        for (const Bytes& in : inputs) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << a << ", " << in.size() << " bytes");
            ByteArray b(toplevel());
            fill(b, in);
            b.compress(a);
            EXPECT_EQ(b.getPosition(), b.getLength());
            if (in.size() == (1u << 20)) {
                EXPECT_LT(b.getLength(), in.size() / 100);
            }
            b.uncompress(a);
            EXPECT_EQ(b.getPosition(), 0u);
            EXPECT_EQ(contents(b), in);
        }
    }
}

TEST_F(ByteArrayCompressionTest, FormatsAreTheLibrariesOwn) {
    const Bytes in = repetitiveBytes(5000);
    ByteArray z(toplevel());
    fill(z, in);
    z.compress(ByteArray::kZlib);
    Bytes out(in.size());
    uLongf outLength = uLongf(out.size());
    ASSERT_EQ(uncompress(out.data(), &outLength, z.bytes(), z.getLength()), Z_OK);
    EXPECT_EQ(out, in);
    EXPECT_EQ(z.bytes()[0], 0x78); // zlib header, absent from raw deflate
    ByteArray d(toplevel());
    fill(d, in);
    d.compress(ByteArray::kDeflate);
    EXPECT_EQ(d.getLength(), z.getLength() - 6); // no 2-byte header, no 4-byte check value

    ByteArray l(toplevel());
    fill(l, in);
    l.compress(ByteArray::kLzma);
    const uint8_t* h = l.bytes();
    EXPECT_EQ(h[0], 0x5D); // lc 3, lp 0, pb 2
    EXPECT_EQ(h[1] | h[2] << 8 | h[3] << 16 | uint32_t(h[4]) << 24, 0x100000u);
    EXPECT_EQ(h[5] | h[6] << 8 | h[7] << 16 | uint32_t(h[8]) << 24, 5000u);
    for (int i = 9; i < 13; ++i) EXPECT_EQ(h[i], 0);
}

TEST_F(ByteArrayCompressionTest, EmptyAndShortInputsChangeNothing) {
    for (ByteArray::Algorithm a : kAll) {
        ByteArray b(toplevel());
        b.compress(a);
        EXPECT_EQ(b.getLength(), 0u);
        b.uncompress(a);
        EXPECT_EQ(b.getLength(), 0u);
    }
    ByteArray twelve(toplevel());
    fill(twelve, Bytes(12, 0x5D));
    twelve.uncompress(ByteArray::kLzma);
    EXPECT_EQ(contents(twelve), Bytes(12, 0x5D));
    EXPECT_EQ(twelve.getPosition(), 12u);
}

TEST_F(ByteArrayCompressionTest, BadInputRaisesAndLeavesTheArrayAsItWas) {
    ByteArray good(toplevel());
    fill(good, randomBytes(3000, 3));
    good.compress(ByteArray::kLzma);
    const Bytes lzma = contents(good);
    fill(good, randomBytes(3000, 3));
    good.compress(ByteArray::kZlib);
    const Bytes zlib = contents(good);

    struct Case {
        const char* what;
        ByteArray::Algorithm algorithm;
        Bytes bytes;
        int32_t error;
    };
    ASSERT_GT(lzma.size(), 41u);
    ASSERT_GT(zlib.size(), 2u);
    Bytes lzmaHuge = lzma; // announces 4 GiB or more
    lzmaHuge.at(9) = 1;
    Bytes lzmaNearLimit = lzma; // just under the limit, with a short stream
    lzmaNearLimit.at(5) = 0x00;
    lzmaNearLimit.at(6) = 0xD0;
    lzmaNearLimit.at(7) = 0xFF;
    lzmaNearLimit.at(8) = 0xFF;
    Bytes lzmaShort = lzma; // announces one byte more than the stream holds
    lzmaShort.at(5) += 1;
    Bytes lzmaCorrupt = lzma;
    lzmaCorrupt.at(40) ^= 0x55;
    Bytes zlibCorrupt = zlib;
    zlibCorrupt.back() ^= 1; // the check value
    const Case cases[] = {
        {"not zlib", ByteArray::kZlib, Bytes{1, 2, 3, 4, 5}, 2058},
        {"not deflate", ByteArray::kDeflate, Bytes{0xFF, 0xFF, 0xFF}, 2058},
        {"zlib cut short", ByteArray::kZlib, Bytes(zlib.begin(), zlib.begin() + zlib.size() / 2), 2058},
        {"zlib check value", ByteArray::kZlib, zlibCorrupt, 2058},
        {"lzma cut short", ByteArray::kLzma, Bytes(lzma.begin(), lzma.begin() + lzma.size() / 2), 2058},
        {"lzma size past 4 GiB", ByteArray::kLzma, lzmaHuge, 1000},
        {"lzma size near the limit", ByteArray::kLzma, lzmaNearLimit, 2058},
        {"lzma size above the stream", ByteArray::kLzma, lzmaShort, 2058},
        {"lzma corrupt", ByteArray::kLzma, lzmaCorrupt, 2058},
        {"lzma bad properties", ByteArray::kLzma, Bytes{0xFF, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 2},
         2058},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArray b(toplevel());
        fill(b, c.bytes);
        b.setPosition(2);
        const Snapshot before = snap(b);
        EXPECT_EQ(raised([&] { b.uncompress(c.algorithm); }).id, c.error);
        EXPECT_TRUE(snap(b) == before);
    }
}

TEST_F(ByteArrayCompressionTest, BorrowedInputIsReadNotFreed) {
    Bytes source = repetitiveBytes(10000);
    int ownerObject = 0;
    ByteArray b(toplevel());
    b.setBorrowedData(&ownerObject, source.data(), uint32_t(source.size()));
    b.compress(ByteArray::kDeflate);
    EXPECT_FALSE(b.isBorrowed());
    EXPECT_EQ(source, repetitiveBytes(10000));
    b.uncompress(ByteArray::kDeflate);
    EXPECT_EQ(contents(b), source);
    // A failure puts the borrowed storage and its owner back.
    ByteArray c(toplevel());
    c.setBorrowedData(&ownerObject, source.data(), uint32_t(source.size()));
    EXPECT_EQ(raised([&] { c.uncompress(ByteArray::kZlib); }).id, 2058);
    EXPECT_TRUE(c.isBorrowed());
    EXPECT_EQ(c.bytes(), source.data());
    EXPECT_EQ(c.owner(), &ownerObject);
}

TEST_F(ByteArrayCompressionTest, OutputGrowsWithTheDataNotWithTheAnnouncement) {
    // 32 MiB of zeros in a few kilobytes: the storage grows as it inflates.
    const Bytes zeros(32u << 20, 0);
    ByteArray b(toplevel());
    fill(b, zeros);
    b.compress(ByteArray::kDeflate);
    EXPECT_LT(b.getLength(), 100000u);
    b.uncompress(ByteArray::kDeflate);
    EXPECT_EQ(b.getLength(), zeros.size());
    EXPECT_LE(b.capacity(), 2 * zeros.size());
}

} // namespace
} // namespace qvmplus
