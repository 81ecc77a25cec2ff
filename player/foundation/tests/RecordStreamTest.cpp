// The big-endian record stream: short reads, strings, tagged records and
// the growth of a writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gc/SystemAlloc.h"
#include "player/foundation/RecordStream.h"

namespace player {
namespace {

TEST(RecordStreamTest, ShortReadsOverrunYieldZeroAndKeepThePosition) {
    const uint8_t data[] = {1, 2, 3};
    RecordStream in;
    in.initReader(data, 3);
    EXPECT_EQ(in.readU32(), 0u);
    EXPECT_TRUE(in.overran());
    EXPECT_EQ(in.position(), 0);
    EXPECT_EQ(in.remaining(), 0);
    // Nothing more is read until the stream is moved, though a byte is there.
    EXPECT_EQ(in.readU8(), 0);
    EXPECT_EQ(in.readDouble(), 0.0);
    EXPECT_EQ(in.position(), 0);
    // A move lets reads go on; the mark stays.
    in.moveTo(2);
    EXPECT_EQ(in.remaining(), 1);
    EXPECT_EQ(in.readU8(), 3);
    EXPECT_TRUE(in.overran());
    // A move past the end reads nothing after it.
    in.moveTo(1);
    in.moveTo(4);
    EXPECT_EQ(in.position(), 3);
    EXPECT_EQ(in.remaining(), 0);
    in.moveTo(-1);
    EXPECT_EQ(in.position(), 3);
    EXPECT_EQ(in.take(0), nullptr);

    RecordStream ok;
    ok.initReader(data, 3);
    EXPECT_EQ(ok.readU16(), 0x0102);
    EXPECT_EQ(ok.remaining(), 1);
    EXPECT_EQ(ok.readU8(), 3);
    EXPECT_FALSE(ok.overran());
    EXPECT_EQ(ok.remaining(), 0);
    EXPECT_NE(ok.take(0), nullptr);
    EXPECT_EQ(ok.take(1), nullptr);
    EXPECT_TRUE(ok.overran());
    EXPECT_EQ(ok.position(), 3);
}

TEST(RecordStreamTest, StringsByMarker) {
    const uint8_t cut[] = {0x00, 0x05, 'a', 'b'};
    RecordStream in;
    in.initReader(cut, sizeof cut);
    char* text = in.readString(2);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(in.overran());
    EXPECT_EQ(in.position(), 2);
    EXPECT_EQ(in.remaining(), 0);
    HXgc::systemFree(text);

    // A 32-bit length read as negative moves nothing: what follows can
    // still be read.
    const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFE, 'x'};
    in.initReader(negative, sizeof negative);
    text = in.readString(12);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(in.overran());
    EXPECT_EQ(in.position(), 4);
    EXPECT_EQ(in.remaining(), 1);
    HXgc::systemFree(text);

    RecordStream out;
    out.initWriter();
    out.writeString("hey", 2);
    out.writeString("long", 12);
    out.writeString("none", 8);
    ASSERT_EQ(out.position(), 5 + 8);
    const uint8_t expected[] = {0, 3, 'h', 'e', 'y', 0, 0, 0, 4, 'l', 'o', 'n', 'g'};
    EXPECT_EQ(std::memcmp(out.data(), expected, sizeof expected), 0);

    RecordStream back;
    back.initReader(out.data(), out.position());
    char* first = back.readString(2);
    char* second = back.readString(12);
    EXPECT_STREQ(first, "hey");
    EXPECT_STREQ(second, "long");
    EXPECT_FALSE(back.overran());
    HXgc::systemFree(first);
    HXgc::systemFree(second);
}

TEST(RecordStreamTest, RecordsAndValuesRoundTrip) {
    RecordStream out;
    out.initWriter();
    out.beginRecord(1, true);
    const uint8_t body[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    out.writeBytes(body, sizeof body);
    out.endRecord();
    out.beginRecord(2, false);
    out.writeBytes(body, 5);
    out.endRecord();
    out.writeDouble(-2.5);
    out.writeU32(0xDEADBEEF);
    EXPECT_EQ(out.recordType(), 0);
    const uint8_t longHeader[] = {0x00, 0x7F, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(std::memcmp(out.data(), longHeader, 6), 0);
    EXPECT_EQ(out.data()[16], 0x00);
    EXPECT_EQ(out.data()[17], 0x85);

    RecordStream in;
    in.initReader(out.data(), out.position());
    int32_t length = -1;
    EXPECT_EQ(in.readRecordHeader(&length), 1);
    EXPECT_EQ(length, 10);
    in.moveTo(in.position() + length);
    EXPECT_EQ(in.readRecordHeader(&length), 2);
    EXPECT_EQ(length, 5);
    in.moveTo(in.position() + length);
    EXPECT_EQ(in.readDouble(), -2.5);
    EXPECT_EQ(in.readU32(), 0xDEADBEEFu);
    EXPECT_FALSE(in.overran());
    length = 77;
    EXPECT_EQ(in.readRecordHeader(&length), -1);
    EXPECT_EQ(length, 77);
}

TEST(RecordStreamTest, WritersGrowByDoublingThenBySixtyFourKilobytes) {
    RecordStream out;
    out.initWriter();
    std::vector<int32_t> sizes;
    for (int i = 0; i < 300000; ++i) {
        const int32_t before = out.length();
        out.writeU8(uint8_t(i));
        if (out.length() != before) sizes.push_back(out.length());
    }
    const std::vector<int32_t> expected = {256,   512,   1024,   2048,   4096,   8192,  16384,
                                           32768, 65536, 131072, 196608, 262144, 327680};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(out.data()[299999], uint8_t(299999));
    EXPECT_EQ(out.data()[1000], uint8_t(1000));

    RecordStream big;
    big.initWriter();
    std::vector<uint8_t> block(5000, 7);
    big.writeBytes(block.data(), block.size());
    EXPECT_EQ(big.length(), 5000 + 1024);
}

TEST(RecordStreamTest, WritesPastTwoGigabytesAreRefused) {
    RecordStream out;
    out.initWriter();
    out.writeU32(1);
    // pos + n would wrap in 32 bits.
    EXPECT_FALSE(out.ensureCapacity(INT32_MAX));
    EXPECT_FALSE(out.ensureCapacity(int64_t(1) << 32));
    EXPECT_EQ(out.length(), 256);
    EXPECT_EQ(out.position(), 4);
    // A writer moves only within its room.
    out.moveTo(INT32_MAX - 2);
    EXPECT_TRUE(out.overran());
    EXPECT_EQ(out.position(), 4);
    out.moveTo(256);
    EXPECT_EQ(out.position(), 256);
    out.moveTo(4);

    // A refused write leaves a writer short, and the writer says so until
    // it is told that the bytes were dropped.
    RecordStream refused;
    refused.initWriter();
    refused.writeU8(1);
    EXPECT_FALSE(refused.overran());
    const uint8_t byte = 0;
    EXPECT_EQ(refused.writeBytes(&byte, size_t(RecordStream::kMaxLength) + 1), 1);
    EXPECT_TRUE(refused.overran());
    refused.writeU8(2);
    EXPECT_TRUE(refused.overran());
    refused.clearOverran();
    EXPECT_FALSE(refused.overran());

    // A reader never grows or frees the caller's buffer.
    const uint8_t data[2] = {};
    RecordStream in;
    in.initReader(data, 2);
    in.writeU32(9);
    EXPECT_EQ(in.position(), 0);
    EXPECT_EQ(in.data(), data);
}

} // namespace
} // namespace player
