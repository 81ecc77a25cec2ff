#include "player/net/p2p/Blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "P2pTestSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/BitVector.h"

namespace rtmfp {
namespace {

class BlobTest : public testing::LibraryFixture {};

std::string text(const Blob& blob) {
    return std::string(reinterpret_cast<const char*>(blob.bytes()), blob.length());
}

TEST_F(BlobTest, ReleaseAnswersTheObjectUntilTheLastReference) {
    int deleted = 0;
    auto* probe = new testing::Probe(1, &deleted);
    EXPECT_EQ(RefObject::retain(probe), probe);
    EXPECT_EQ(probe->referenceCount(), 2);
    EXPECT_EQ(RefObject::release(probe), probe);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(RefObject::release(probe), nullptr);
    EXPECT_EQ(deleted, 1);
    retainObject(nullptr);
    releaseObject(nullptr);
}

TEST_F(BlobTest, HashBytesOfThePublishedCases) {
    struct Case {
        const char* bytes;
        uint32_t length;
        uint32_t hash;
    } cases[] = {{"abc", 3, 655093106u}, {"\xFF", 1, 0xFFFFFFFFu}, {"abc", 0, 0}, {nullptr, 4, 0}};
    for (const Case& c : cases) EXPECT_EQ(hashBytes(c.bytes, c.length), c.hash) << c.length;
    Blob abc("abc", 3, 0);
    EXPECT_EQ(abc.hash(), 655093106u);
    EXPECT_EQ(abc.keyHash(), 655093106u);
    ASSERT_EQ(abc.append("d", 1), 1);
    EXPECT_EQ(abc.keyHash(), hashBytes("abcd", 4)) << "the kept hash follows the blob's own changes";
}

TEST_F(BlobTest, EmptyBlobGrowsIntoOwnedZeroBytes) {
    Blob blob;
    EXPECT_EQ(blob.bytes(), nullptr);
    ASSERT_EQ(blob.setLength(5), 1);
    EXPECT_EQ(blob.length(), 5u);
    EXPECT_EQ(blob.optionBits(), Blob::kOwns | Blob::kReallocatable);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(blob.bytes()[i], 0);
    EXPECT_EQ(blob.init("x", 1, 0), 0) << "contents are attached already";
}

TEST_F(BlobTest, ViewsCappedAndGrowingBlobs) {
    char caller[8] = "abcdefg";
    Blob view(caller, 4, Blob::kView);
    EXPECT_EQ(view.bytes(), reinterpret_cast<uint8_t*>(caller)) << "a view copies nothing";
    EXPECT_EQ(view.optionBits(), 0);
    ASSERT_EQ(view.setLength(2), 1);
    ASSERT_EQ(view.setLength(4), 1);
    EXPECT_EQ(text(view), "abcd");
    EXPECT_EQ(view.setLength(5), 0);
    EXPECT_EQ(view.length(), 4u);
    EXPECT_EQ(view.append("z", 1), 0);
    EXPECT_EQ(text(view), "abcd");

    Blob capped("wxyz", 4, Blob::kCap);
    EXPECT_EQ(capped.optionBits(), Blob::kOwns | Blob::kReallocatable | Blob::kCapped);
    EXPECT_EQ(capped.setLength(4), 1);
    EXPECT_EQ(capped.setLength(5), 0);
    EXPECT_EQ(capped.setLength(1), 1);
    EXPECT_EQ(capped.setLength(3), 1);
    EXPECT_EQ(capped.bytes()[1], 0) << "regrown bytes are cleared";

    // An adopted block of the fixed allocator, freed by the blob; with 7 it
    // grows, with 3 it keeps its size.
    auto* block = static_cast<uint8_t*>(player::fixedAllocAlloc(3, 1));
    std::memcpy(block, "pqr", 3);
    Blob growing(block, 3, Blob::kView | Blob::kAdoptOwns | Blob::kAdoptGrows);
    ASSERT_EQ(growing.append("st", 2), 1);
    EXPECT_EQ(text(growing), "pqrst");
    auto* fixed = static_cast<uint8_t*>(player::fixedAllocAlloc(2, 1));
    Blob fixedSize(fixed, 2, Blob::kView | Blob::kAdoptOwns);
    EXPECT_EQ(fixedSize.optionBits(), Blob::kOwns);
    EXPECT_EQ(fixedSize.extend(1), 0);

    Blob refused(nullptr, 4, Blob::kView);
    EXPECT_EQ(refused.bytes(), nullptr) << "a view without bytes is refused, not fatal";
    EXPECT_EQ(refused.length(), 0u);
}

TEST_F(BlobTest, HexInAndOut) {
    Blob blob;
    ASSERT_EQ(blob.appendFromHex("0a1B"), 1);
    ASSERT_EQ(blob.length(), 2u);
    EXPECT_EQ(blob.bytes()[0], 0x0A);
    EXPECT_EQ(blob.bytes()[1], 0x1B);
    struct Refused {
        const char* text;
    } refused[] = {{"0a1"}, {"0g"}, {"zz00"}, {"000x"}};
    for (const Refused& r : refused) {
        EXPECT_EQ(blob.appendFromHex(r.text), 0) << r.text;
        EXPECT_EQ(blob.length(), 2u) << r.text;
        EXPECT_EQ(blob.bytes()[1], 0x1B) << r.text;
    }
    EXPECT_EQ(blob.appendFromHex(nullptr), 1);
    EXPECT_EQ(blob.appendFromHex(""), 1);
    EXPECT_EQ(blob.length(), 2u);

    Blob hex;
    const uint8_t bytes[] = {0x00, 0xAB};
    ASSERT_EQ(hex.appendHex(bytes, 2), 1);
    EXPECT_EQ(text(hex), "00ab");
    ASSERT_EQ(hex.appendHex(nullptr, 1), 1);
    EXPECT_EQ(text(hex), "00ab00");
    EXPECT_EQ(hex.appendHex(bytes, 0), 1);
    ASSERT_EQ(hex.appendHexOfBlob(&blob), 1);
    EXPECT_EQ(text(hex), "00ab000a1b");
    EXPECT_EQ(hex.appendHexOfBlob(nullptr), 0);
}

TEST_F(BlobTest, ComparisonOrder) {
    Blob ab("ab", 2, 0), empty;
    struct Case {
        const char* bytes;
        uint32_t length;
        int order;
    } cases[] = {{"abc", 3, -1}, {"aa", 2, 1},    {"ab", 2, 0},   {"a", 1, 1},
                 {"b", 1, -1},   {nullptr, 0, 1}, {nullptr, 3, 1}};
    for (const Case& c : cases) EXPECT_EQ(ab.compareBytes(c.bytes, c.length), c.order) << c.length;
    EXPECT_EQ(empty.compareBytes(nullptr, 0), 0);
    EXPECT_EQ(ab.compare(nullptr), -1);
    Blob other("ab", 2, 0);
    EXPECT_EQ(ab.equals(&other), 1);
    EXPECT_EQ(ab.equals(nullptr), 0);
    EXPECT_EQ(ab.equalsBytes("ab", 2), 1);
    const uint8_t high[] = {0x80}, low[] = {0x7F};
    Blob highBlob(high, 1, 0);
    EXPECT_EQ(highBlob.compareBytes(low, 1), 1) << "bytes compare unsigned";
    Blob appended;
    ASSERT_EQ(appended.appendBlob(&ab), 1);
    EXPECT_EQ(appended.appendBlob(nullptr), 0);
    EXPECT_EQ(appended.equals(&ab), 1);
}

TEST_F(BlobTest, BitVectorResizeKeepsOnlyBitsBelowTheCount) {
    BitVector bits(13);
    EXPECT_EQ(bits.byteLength(), 2u);
    for (uint32_t i = 0; i < 13; ++i) ASSERT_EQ(bits.setBit(1, i), 1);
    EXPECT_EQ(bits.setBit(1, 13), 0);
    EXPECT_EQ(bits.bytes()[1], 0x1F);
    ASSERT_EQ(bits.resize(9), 1);
    EXPECT_EQ(bits.bytes()[1], 0x01) << "bit 8 stays, 9 to 12 go";
    EXPECT_EQ(bits.testBit(8), 1);
    EXPECT_EQ(bits.testBit(9), 0);
    ASSERT_EQ(bits.resize(16), 1);
    for (uint32_t i = 9; i < 16; ++i) EXPECT_EQ(bits.testBit(i), 0) << i;
    EXPECT_EQ(bits.testBit(7), 1);
    ASSERT_EQ(bits.resize(24), 1);
    EXPECT_EQ(bits.bytes()[2], 0);
    EXPECT_EQ(bits.setBit(0, 0), 1);
    EXPECT_EQ(bits.bytes()[0], 0xFE);
    ASSERT_EQ(bits.resize(0), 1);
    EXPECT_EQ(bits.byteLength(), 0u);

    const uint8_t bytes[] = {0x81, 0x02};
    BitVector copied(bytes, 2);
    EXPECT_EQ(copied.bitCount(), 16u);
    EXPECT_EQ(copied.testBit(0) + copied.testBit(7) + copied.testBit(9), 3);
    EXPECT_EQ(copied.assignBytes(nullptr, 1), 0);
    EXPECT_EQ(copied.assignBytes(nullptr, 0), 1);
    EXPECT_EQ(copied.bitCount(), 0u);
}

} // namespace
} // namespace rtmfp
