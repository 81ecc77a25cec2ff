#include <gtest/gtest.h>

#include <cmath>

#include "vm/core/BigInteger.h"

using qvmplus::BigInteger;

namespace {

BigInteger fromInteger(uint64_t v) {
    BigInteger b;
    b.setFromInteger(v);
    return b;
}

TEST(BigInteger, ArithmeticAgreesWithMachineIntegers) {
    BigInteger a = fromInteger(0xFFFFFFFFull);
    a.multiplyAndAdd(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(a.numWords, 2);
    EXPECT_EQ(a.words[1], 0xFFFFFFFFu);
    EXPECT_EQ(a.words[0], 0u);

    BigInteger b = fromInteger(123456789012345ull), product;
    BigInteger::multiply(b, fromInteger(1000003ull), product);
    BigInteger expected = fromInteger(123456789012345ull);
    expected.multiplyAndAdd(1000003u, 0);
    EXPECT_EQ(BigInteger::compare(product, expected), 0);

    BigInteger shifted, back;
    BigInteger::shiftLeft(b, 77, shifted);
    EXPECT_EQ(shifted.log2(), b.log2() + 77);
    BigInteger::shiftRight(shifted, 77, back);
    EXPECT_EQ(BigInteger::compare(back, b), 0);
    BigInteger::shiftRight(b, 200, back);
    EXPECT_TRUE(back.isZero());

    BigInteger sum, difference;
    BigInteger::addOrSubtract(shifted, b, true, sum);
    BigInteger::addOrSubtract(b, sum, false, difference);
    EXPECT_EQ(BigInteger::compare(difference, shifted), 0);
    BigInteger::addOrSubtract(b, b, false, difference);
    EXPECT_TRUE(difference.isZero());
    EXPECT_EQ(BigInteger::compare(fromInteger(5), fromInteger(7)), -1);
    EXPECT_EQ(fromInteger(0).log2(), 0);
    EXPECT_EQ(fromInteger(1).log2(), 0);
}

TEST(BigInteger, DivideInPlaceLeavesTheRemainder) {
    BigInteger d;
    d.setPowerOfTen(30);
    BigInteger n;
    n.setPowerOfTen(30);
    n.multiplyAndAdd(7, 12345); // 7 * 10^30 + 12345
    EXPECT_EQ(n.divideInPlace(d), 7u);
    EXPECT_EQ(BigInteger::compare(n, fromInteger(12345)), 0);
    EXPECT_EQ(n.divideInPlace(d), 0u);
    BigInteger big;
    big.setPowerOfTen(40);
    EXPECT_EQ(big.divideBySmall(1000), 0u);
    BigInteger expected;
    expected.setPowerOfTen(37);
    EXPECT_EQ(BigInteger::compare(big, expected), 0);
}

TEST(BigInteger, ToDoubleRoundsWithEveryLowerWord) {
    // 2^100 + 2^47 is a tie between 2^100 and its successor: ties to even.
    BigInteger tie = fromInteger(1);
    tie.shiftLeftInPlace(53);
    tie.multiplyAndAdd(1, 1); // 2^53 + 1
    tie.shiftLeftInPlace(47);
    EXPECT_EQ(tie.toDouble(), std::ldexp(1.0, 100));
    // A single low bit far below the round bit decides upwards.
    BigInteger above = fromInteger(1);
    above.shiftLeftInPlace(53);
    above.multiplyAndAdd(1, 1);
    above.shiftLeftInPlace(200);
    above.multiplyAndAdd(1, 1);
    EXPECT_EQ(above.toDouble(), std::ldexp(1.0, 253) + std::ldexp(1.0, 201));
    BigInteger exact;
    exact.setFromDouble(1e300);
    EXPECT_EQ(exact.toDouble(), 1e300);
    exact.setFromDouble(0.0);
    EXPECT_TRUE(exact.isZero());
    BigInteger huge;
    huge.setPowerOfTen(400);
    EXPECT_TRUE(std::isinf(huge.toDouble()));
}

TEST(BigInteger, PowersOfTenMatchExactDoubles) {
    for (int p = 0; p <= 22; ++p) {
        BigInteger a, b;
        a.setPowerOfTen(p);
        b.setFromDouble(std::pow(10.0, p));
        EXPECT_EQ(BigInteger::compare(a, b), 0) << p;
    }
}

TEST(BigIntegerDeathTest, GrowingPastTheCapacityStops) {
    BigInteger b;
    b.setPowerOfTen(1000);
    EXPECT_DEATH(b.multiplyByPowerOfTen(1000), "capacity exceeded");
}

} // namespace
