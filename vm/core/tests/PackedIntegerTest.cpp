#include "vm/core/PackedInteger.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvmplus {
namespace {

struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    size_t length;
};

TEST(PackedIntegerTest, ValuesAndLengths) {
    const Case cases[] = {
        {{0x00}, 0, 1},
        {{0x7F, 0xAA}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0x7F}, 16383, 2},
        {{0x80, 0x80, 0x01}, 16384, 3},
        {{0x80, 0x80, 0x80, 0x01}, 1u << 21, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 4294967295u, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 4294967295u, 5},      // only four bits of the fifth byte remain
        {{0x80, 0x80, 0x80, 0x80, 0x81, 0x55}, 0x10000000, 5}, // never more than five bytes
    };
    for (const Case& c : cases) {
        const uint8_t* cursor = c.bytes.data();
        EXPECT_EQ(PackedInteger::readU30(cursor), c.value);
        EXPECT_EQ(size_t(cursor - c.bytes.data()), c.length);
        const uint8_t* bounded = c.bytes.data();
        EXPECT_EQ(PackedInteger::readU30Bounded(bounded, c.bytes.data() + c.bytes.size()), c.value);
        EXPECT_EQ(bounded, cursor);
        const uint8_t* checked = c.bytes.data();
        uint64_t wide = 0;
        EXPECT_TRUE(PackedInteger::readU30Checked(checked, c.bytes.data() + c.bytes.size(), wide));
        EXPECT_EQ(uint32_t(wide), c.value);
        EXPECT_EQ(checked, cursor);
    }
}

TEST(PackedIntegerTest, BoundedReadStopsAtTheEnd) {
    const uint8_t bytes[] = {0x81, 0x82, 0x03};
    const uint8_t* cursor = bytes;
    EXPECT_EQ(PackedInteger::readU30Bounded(cursor, bytes + 2), 0x101u);
    EXPECT_EQ(cursor, bytes + 2);
    cursor = bytes;
    EXPECT_EQ(PackedInteger::readU30Bounded(cursor, bytes), 0u);
    EXPECT_EQ(cursor, bytes);
}

TEST(PackedIntegerTest, CheckedReadRefusesACutValueAndKeepsWideBits) {
    const uint8_t cut[] = {0x81, 0x82, 0x03};
    const uint8_t* cursor = cut;
    uint64_t value = 0;
    EXPECT_FALSE(PackedInteger::readU30Checked(cursor, cut + 2, value));
    cursor = cut;
    EXPECT_FALSE(PackedInteger::readU30Checked(cursor, cut, value));
    // The fifth group's high bits stay visible, so a caller can refuse the value.
    const uint8_t wide[] = {0x80, 0x80, 0x80, 0x80, 0x7F};
    cursor = wide;
    ASSERT_TRUE(PackedInteger::readU30Checked(cursor, wide + 5, value));
    EXPECT_EQ(value, uint64_t(0x7F) << 28);
    EXPECT_EQ(cursor, wide + 5);
}

} // namespace
} // namespace qvmplus
