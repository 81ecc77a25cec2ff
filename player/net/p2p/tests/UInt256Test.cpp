#include "player/net/p2p/UInt256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "P2pOracle.h"
#include "P2pTestSupport.h"

namespace rtmfp {
namespace {

class UInt256Test : public testing::LibraryFixture {};

UInt256 small(uint32_t value) {
    UInt256 n;
    n.words[7] = value;
    return n;
}

std::string hex(const UInt256& n) {
    std::string out;
    char word[9];
    for (uint32_t w : n.words) {
        std::snprintf(word, sizeof word, "%08x", w);
        out += word;
    }
    return out;
}

TEST_F(UInt256Test, RingArithmeticCases) {
    UInt256 zero, one, half, max, result;
    one.setOne();
    half.setHalf();
    max.setMax();
    UInt256::add(max, one, result);
    EXPECT_TRUE(UInt256::isZero(result));
    UInt256::subtract(zero, one, result);
    EXPECT_TRUE(UInt256::equals(result, max));
    UInt256::negate(zero, result);
    EXPECT_TRUE(UInt256::isZero(result));
    UInt256::halve(max, result);
    EXPECT_EQ(hex(result), "7" + std::string(63, 'f'));
    UInt256::halve(one, result);
    EXPECT_TRUE(UInt256::isZero(result));
    UInt256::distance(one, max, result);
    EXPECT_TRUE(UInt256::equals(result, small(2))) << "the short way through zero";
    UInt256::distance(zero, half, result);
    EXPECT_TRUE(UInt256::equals(result, half));
    EXPECT_EQ(UInt256::less(one, max), 1);
    EXPECT_EQ(UInt256::less(max, max), 0);
    EXPECT_EQ(UInt256::differs(one, zero), 1);

    struct Closer {
        uint32_t origin, p, q;
        int answer;
    } closer[] = {{10, 20, 15, 1}, {10, 15, 20, 0}, {10, 20, 20, 1}, {30, 20, 40, 1}};
    for (const Closer& c : closer)
        EXPECT_EQ(UInt256::notCloserThan(small(c.origin), small(c.p), small(c.q)), c.answer) << c.origin;

    EXPECT_EQ(UInt256::toFraction(half), 0.5);
    UInt256::fromFraction(result, 0.25);
    EXPECT_EQ(hex(result), "4" + std::string(63, '0'));
    UInt256::fromFraction(result, 1.5);
    EXPECT_TRUE(UInt256::equals(result, max));
    UInt256::fromFraction(result, -1);
    EXPECT_TRUE(UInt256::isZero(result));

    uint8_t bytes[32], back[32];
    for (int i = 0; i < 32; ++i) bytes[i] = uint8_t(i * 7 + 1);
    UInt256::fromBytes(result, bytes);
    EXPECT_EQ(result.words[0], 0x01080F16u);
    UInt256::toBytes(result, back);
    EXPECT_EQ(std::memcmp(bytes, back, 32), 0);

    // Results may share storage with an argument.
    UInt256 a = small(5);
    UInt256::add(a, a, a);
    EXPECT_TRUE(UInt256::equals(a, small(10)));
    UInt256::subtract(a, one, a);
    EXPECT_TRUE(UInt256::equals(a, small(9)));
}

// Random numbers (many with long runs of zero or one bits, where carries
// travel) against Python's integers.
TEST_F(UInt256Test, AgreesWithPythonIntegers) {
    std::mt19937 random(2555);
    auto draw = [&]() {
        UInt256 n;
        unsigned kind = random() % 4;
        for (uint32_t& w : n.words)
            w = kind == 0   ? uint32_t(random())
                : kind == 1 ? (random() % 2 ? 0xFFFFFFFFu : 0)
                            : uint32_t(random() % 3);
        return n;
    };
    std::vector<std::string> input;
    std::vector<std::string> ours;
    std::vector<double> fractions;
    for (int i = 0; i < 2000; ++i) {
        UInt256 a = draw(), b = draw(), c = draw(), sum, difference, negated, halved, distance;
        UInt256::add(a, b, sum);
        UInt256::subtract(a, b, difference);
        UInt256::negate(a, negated);
        UInt256::halve(a, halved);
        UInt256::distance(a, b, distance);
        input.push_back(hex(a) + " " + hex(b) + " " + hex(c));
        fractions.push_back(UInt256::toFraction(a));
        ours.push_back(hex(sum) + " " + hex(difference) + " " + hex(negated) + " " + hex(halved) + " " +
                       hex(distance) + " " + std::to_string(UInt256::less(a, b)) + " " +
                       std::to_string(UInt256::notCloserThan(c, a, b)));
    }
    std::vector<std::string> theirs = testing::pythonAnswers(
        "import sys\n"
        "M = 1 << 256\n"
        "h = lambda n: format(n % M, \"064x\")\n"
        "for line in sys.stdin:\n"
        "    a, b, c = (int(x, 16) for x in line.split())\n"
        "    d = (a - b) % M\n"
        "    if d >> 255: d = M - d\n"
        "    closer = int((a - c) % M >= (b - c) % M)\n"
        "    print(h(a + b), h(a - b), h(-a), h(a >> 1), h(d), int(a < b), closer, repr(a / M))\n",
        input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "integers of " + nimbra::test::python3());
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        size_t cut = theirs[i].rfind(' ');
        EXPECT_EQ(ours[i], theirs[i].substr(0, cut)) << input[i];
        // The fraction sums words from the bottom up, so it may differ from
        // the correctly rounded quotient in its last bits.
        double exact = std::stod(theirs[i].substr(cut + 1));
        EXPECT_NEAR(fractions[i], exact, 4e-16 * exact + 1e-300) << input[i];
    }
}

} // namespace
} // namespace rtmfp
