#include <gtest/gtest.h>

#include "vm/core/RandomGenerator.h"

using qvmplus::RandomGenerator;

namespace {

RandomGenerator seeded(uint32_t seed) {
    RandomGenerator g;
    g.seedFromClock();
    g.seed = seed;
    return g;
}

TEST(RandomGenerator, KnownSequence) {
    // Computed independently from the definition of the sequence.
    RandomGenerator g = seeded(12345);
    const uint32_t expected[] = {81666754u, 1538388318u, 922769477u, 1491069488u, 474929855u};
    for (uint32_t e : expected) EXPECT_EQ(g.nextInt31(), e);
    EXPECT_EQ(g.seed, 0x68800181u);
    EXPECT_EQ(RandomGenerator::hash(0), 1235843709u);
    EXPECT_EQ(RandomGenerator::hash(1), 4006724339u);
    EXPECT_EQ(RandomGenerator::hash(0xdeadbeefu), 1054909740u);
}

TEST(RandomGenerator, RangesAndNonPositiveBounds) {
    RandomGenerator g = seeded(99);
    for (int i = 0; i < 1000; ++i) {
        double d = g.nextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
        int32_t k = g.nextBelow(7);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 7);
    }
    RandomGenerator a = seeded(4242), b = seeded(4242);
    EXPECT_EQ(a.nextBelow(0), 0);
    EXPECT_EQ(a.nextBelow(-5), 0);
    EXPECT_EQ(a.nextInt31(), b.nextInt31());
}

TEST(RandomGenerator, SeedsItselfWhenUnseeded) {
    RandomGenerator g;
    EXPECT_EQ(g.seed, 0u);
    g.nextInt31();
    EXPECT_EQ(g.xorMask, 0x48000000u);
    EXPECT_EQ(g.sequenceLength, 0x7fffffff);
}

} // namespace
