#include "player/net/p2p/WireCodings.h"

#include <gtest/gtest.h>

#include <vector>

#include "P2pTestSupport.h"
#include "player/net/p2p/Blob.h"

namespace rtmfp {
namespace {

class WireCodingsTest : public testing::LibraryFixture {};

using Bytes = std::vector<uint8_t>;

TEST_F(WireCodingsTest, VluEncodingsRoundTrip) {
    constexpr uint64_t kAllOnes = ~uint64_t(0);
    struct Case {
        uint64_t value;
        Bytes encoded;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {uint64_t(1) << 32, {0x90, 0x80, 0x80, 0x80, 0x00}},
        {kAllOnes, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        uint8_t out[kMaxVluLength] = {};
        EXPECT_EQ(encodeVlu(c.value, nullptr), c.encoded.size()) << c.value;
        ASSERT_EQ(encodeVlu(c.value, out), c.encoded.size()) << c.value;
        EXPECT_EQ(Bytes(out, out + c.encoded.size()), c.encoded) << c.value;
        uint64_t decoded = 1;
        const uint8_t* end = c.encoded.data() + c.encoded.size();
        EXPECT_EQ(decodeVlu(c.encoded.data(), &decoded, end), c.encoded.size()) << c.value;
        EXPECT_EQ(decoded, c.value);
        Blob blob;
        ASSERT_EQ(appendVlu(c.value, &blob), 1);
        EXPECT_EQ(Bytes(blob.bytes(), blob.bytes() + blob.length()), c.encoded);
    }
    EXPECT_EQ(appendVlu(1, nullptr), 0);
}

TEST_F(WireCodingsTest, VluReadersRefuseAndSaturate) {
    Bytes eleven(10, 0xFF);
    eleven.push_back(0x7F);
    uint64_t value = 0;
    EXPECT_EQ(decodeVlu(eleven.data(), &value, eleven.data() + eleven.size()), 11u);
    EXPECT_EQ(value, ~uint64_t(0)) << "more than 64 bits of groups read as all ones";

    const uint8_t unterminated[] = {0x80, 0x80};
    EXPECT_EQ(decodeVlu(unterminated, &value, unterminated + 2), 0u);
    EXPECT_EQ(decodeVlu(unterminated, &value, unterminated), 0u);
    EXPECT_EQ(decodeVlu(nullptr, &value, nullptr), 0u);

    const uint8_t twoToThe32[] = {0x90, 0x80, 0x80, 0x80, 0x00};
    uint32_t small = 0;
    EXPECT_EQ(decodeVlu32(twoToThe32, &small, twoToThe32 + 5), 5u);
    EXPECT_EQ(small, 0xFFFFFFFFu);
    const uint8_t fits[] = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(decodeVlu32(fits, &small, fits + 5), 5u);
    EXPECT_EQ(small, 0xFFFFFFFFu) << "2^32 − 1 itself fits";

    const uint8_t lengthThenThree[] = {0x03, 0xA, 0xB, 0xC};
    uint32_t length = 77;
    EXPECT_EQ(decodeVluLength(lengthThenThree, &length, lengthThenThree + 3), 0u);
    EXPECT_EQ(length, 77u) << "written only on success";
    EXPECT_EQ(decodeVluLength(lengthThenThree, &length, lengthThenThree + 4), 1u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(decodeVluLength(lengthThenThree, &length, nullptr), 0u);
    EXPECT_EQ(decodeVluLength(lengthThenThree + 2, &length, lengthThenThree), 0u);
}

TEST_F(WireCodingsTest, OptionsAndMarkers) {
    Blob blob;
    const uint8_t value[] = {0xAA, 0xBB};
    ASSERT_EQ(appendOption(0x0A, value, 2, &blob), 1);
    EXPECT_EQ(Bytes(blob.bytes(), blob.bytes() + blob.length()), (Bytes{0x03, 0x0A, 0xAA, 0xBB}));
    ASSERT_EQ(appendOption(0x80, nullptr, 3, &blob), 1);
    EXPECT_EQ(Bytes(blob.bytes() + 4, blob.bytes() + blob.length()), (Bytes{0x05, 0x81, 0x00, 0, 0, 0}));
    EXPECT_EQ(appendOption(1, value, 2, nullptr), 0);

    // A capped blob that cannot take the value keeps its old length.
    uint8_t room[4] = {};
    Blob capped(room, 2, Blob::kView);
    ASSERT_EQ(capped.setLength(0), 1);
    EXPECT_EQ(appendOption(0x0A, value, 2, &capped), 0);
    EXPECT_EQ(capped.length(), 0u);
}

TEST_F(WireCodingsTest, ChecksumCountsAnOddByteLow) {
    struct Case {
        const char* text;
        uint32_t length;
        uint16_t sum;
    } cases[] = {{"", 0, 0xFFFF},
                 {"ab", 2, 0x9E9D},
                 {"abc", 3, 0x9E3A},
                 {"\xFF\xFF\xFF\xFF", 4, 0x0000},
                 {"\x00\x01\xFF\xFF", 4, 0xFFFE}};
    for (const Case& c : cases) EXPECT_EQ(internetChecksum(c.text, c.length), c.sum) << c.text;
    // Carries of a long packet fold back in.
    std::vector<uint8_t> large(70000, 0xFF);
    EXPECT_EQ(internetChecksum(large.data(), uint32_t(large.size())), 0x0000);
}

} // namespace
} // namespace rtmfp
