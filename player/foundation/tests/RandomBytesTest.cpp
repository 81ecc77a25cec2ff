#include "player/foundation/RandomBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace player {
namespace {

TEST(NoiseHash, MatchesTheIntegerNoiseFunction) {
    // Reference values computed independently with unbounded integers
    // reduced to 32 bits.
    struct Case {
        int32_t in, out;
    } cases[] = {
        {0, 1235843709}, {1, -288242957}, {-1, -524010894}, {12345, -104729739}, {2147483647, -1550080524}};
    for (const Case& c : cases) EXPECT_EQ(noiseHash(c.in), c.out) << c.in;
}

uint32_t wordAt(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

TEST(RandomBytes, NineBytesUseTheFirstWordTheSecondWordAndOneFreshWord) {
    const uint32_t a = 0x12345678;
    RandomSeedStats stats = {4096, 0x00ABCDEF};
    const uint32_t d = stats.blockSize * stats.freeBlocks;
    const uint32_t c = uint32_t(noiseHash(int32_t((a & 0x0F0F0F0F) | (d & 0xF0F0F0F0))));
    const uint32_t w = uint32_t(noiseHash(int32_t((a & 0xF0F0F0F0) | (d & 0x0F0F0F0F))));
    unsigned char bytes[9];
    randomBytesFrom(a, &stats, bytes, sizeof bytes);
    EXPECT_EQ(wordAt(bytes), c); // least significant byte first
    EXPECT_EQ(wordAt(bytes + 4), w);
    EXPECT_EQ(bytes[8], uint8_t(noiseHash(int32_t(w * 25173u + 13849u))));

    // Without file-system statistics there is no second word.
    randomBytesFrom(a, nullptr, bytes, sizeof bytes);
    const uint32_t only = uint32_t(noiseHash(int32_t(a)));
    EXPECT_EQ(wordAt(bytes), only);
    EXPECT_EQ(wordAt(bytes + 4), uint32_t(noiseHash(int32_t(only * 25173u + 13849u))));
}

TEST(RandomBytes, ZeroBytesWritesNothing) {
    unsigned char canary = 0x5A;
    EXPECT_EQ(randomBytes(&canary, 0), 1);
    EXPECT_EQ(canary, 0x5A);
    unsigned char bytes[32] = {};
    EXPECT_EQ(randomBytes(bytes, sizeof bytes), 1);
    unsigned char zeros[32] = {};
    EXPECT_NE(std::memcmp(bytes, zeros, sizeof bytes), 0);
}

TEST(HexEncode, TwoLowerCaseDigitsPerByteHighNibbleFirst) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x0F, 0xF0};
    EXPECT_EQ(hexEncode(bytes, 2), "00ab");
    EXPECT_EQ(hexEncode(bytes, 4), "00ab0ff0");
    EXPECT_EQ(hexEncode(bytes, 0), "");
}

} // namespace
} // namespace player
