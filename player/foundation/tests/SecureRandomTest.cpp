#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/security/HostSecRandom.h"
#include "player/foundation/SecureRandom.h"

namespace player {
namespace {

TEST(SecureRandomTest, FillsExactlyTheCountAsked) {
    std::unique_ptr<SecureRandom> source = newSecureRandom();
    ASSERT_NE(nullptr, source);
    // A guard after the count asked stays as it was; the bytes asked for
    // change (64 zero bytes from the generator are out of the question).
    for (uint32_t count : {1u, 7u, 64u, 4097u}) {
        std::vector<uint8_t> buffer(count + 16, 0xA5);
        std::fill(buffer.begin(), buffer.begin() + count, 0);
        ASSERT_EQ(SecureRandom::kFilled, source->fill(buffer.data(), count)) << count;
        EXPECT_TRUE(std::all_of(buffer.begin() + count, buffer.end(), [](uint8_t b) { return b == 0xA5; }))
            << count;
        if (count >= 64) {
            EXPECT_FALSE(
                std::all_of(buffer.begin(), buffer.begin() + count, [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST(SecureRandomTest, ANullBufferAndAFailingGeneratorAreReported) {
    std::unique_ptr<SecureRandom> source = newSecureRandom();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(SecureRandom::kNoBuffer, source->fill(nullptr, 16));
    hostsec::setRandomBytesSource([](size_t, uint8_t*) { return -1; });
    uint8_t bytes[16];
    EXPECT_EQ(SecureRandom::kPlatformFailed, source->fill(bytes, sizeof bytes));
    hostsec::setRandomBytesSource(nullptr);
    EXPECT_EQ(SecureRandom::kFilled, source->fill(bytes, sizeof bytes));
}

} // namespace
} // namespace player
