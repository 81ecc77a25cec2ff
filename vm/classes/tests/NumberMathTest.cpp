// Number, int and uint construction, the radix and precision conversions
// with their range errors, and the Math statics where they have rules of
// their own (the rest is checked against Node.js by dates.mjs).
#include <bit>
#include <cmath>
#include <limits>

#include "vm/classes/tests/ValueClassesFixture.h"

namespace qvmplus::value_classes_test {
namespace {

using NumberMathTest = ValueClassesTest;

TEST_F(NumberMathTest, ConstructingAndCallingGivesPrimitives) {
    struct Case {
        ClassIndex cls;
        double arg;
        bool hasArg;
        double want;
    } cases[] = {
        {kNumberClass, 0, false, 0},
        {kNumberClass, 1.5, true, 1.5},
        {kNumberClass, -0.0, true, -0.0},
        {kIntClass, 4294967295.0, true, -1},
        {kIntClass, 2147483648.5, true, -2147483648.0},
        {kIntClass, NAN, true, 0},
        {kIntClass, 0, false, 0},
        {kUintClass, -1, true, 4294967295.0},
        {kUintClass, 0, false, 0},
        {kUintClass, 1e10, true, 1410065408},
    };
    for (const Case& c : cases) {
        for (bool asCall : {false, true}) {
            Atom argv[2] = {cls(c.cls)->atom(), num(c.arg)};
            const int32_t argc = c.hasArg ? 1 : 0;
            const Atom r = asCall ? cls(c.cls)->call(argc, argv) : cls(c.cls)->construct(argc, argv);
            EXPECT_NE(atomKind(r), kObjectType);
            const double got = core->atomToNumber(r);
            EXPECT_EQ(got, c.want) << c.cls << " " << c.arg;
            EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.cls << " " << c.arg;
        }
    }
    // Integral values that fit are integer atoms.
    Atom argv[2] = {cls(kNumberClass)->atom(), num(7)};
    EXPECT_TRUE(atomIsIntptr(cls(kNumberClass)->construct(1, argv)));
    EXPECT_TRUE(atomIsIntptr(cls(kNumberClass)->construct(0, argv)));
}

TEST_F(NumberMathTest, RadixConversion) {
    struct Case {
        double n;
        int32_t radix;
        const char* want;
    } cases[] = {
        {255.9, 16, "ff"},
        {-255.9, 16, "-ff"},
        {-0.5, 2, "0"},
        {0.99, 36, "0"},
        {35, 36, "z"},
        {5, 2, "101"},
        {1.5, 10, "1.5"},
        {NAN, 1, "NaN"},
        {INFINITY, 0, "Infinity"},
        {-INFINITY, 99, "-Infinity"},
        {1e21, 10, "1e+21"},
        {9007199254740993.0, 2, "100000000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(numberClass()->numberToString(c.n, c.radix)), c.want) << c.n;
    for (int32_t radix : {1, 0, -2, 37, 100}) {
        EXPECT_EQ(raisedId([&] { numberClass()->numberToString(12, radix); }), kRadixRangeError) << radix;
    }
    EXPECT_EQ(raisedMessage([&] { numberClass()->numberToString(12, 1); }),
              "Error #1003: The radix argument must be between 2 and 36; got 1.");
    EXPECT_EQ(raisedMessage([&] { numberClass()->numberToString(12, -37); }),
              "Error #1003: The radix argument must be between 2 and 36; got -37.");
}

TEST_F(NumberMathTest, PrecisionRanges) {
    using N = NumberClass;
    struct Case {
        int32_t mode;
        int32_t precision;
        const char* want; // null: RangeError 1002
    } cases[] = {
        // toExponential cuts its digits (the core's conversion).
        {N::DTOSTR_PRECISION, 0, nullptr},
        {N::DTOSTR_PRECISION, 22, nullptr},
        {N::DTOSTR_PRECISION, 1, "1e+2"},
        {N::DTOSTR_PRECISION, 21, "123.456000000000003070"},
        {N::DTOSTR_FIXED, 20, "123.45600000000000306954"},
        {N::DTOSTR_FIXED, -1, nullptr},
        {N::DTOSTR_FIXED, 21, nullptr},
        {N::DTOSTR_FIXED, 0, "123"},
        {N::DTOSTR_EXPONENTIAL, 0, "1e+2"},
        {N::DTOSTR_EXPONENTIAL, 20, "1.23456000000000003069e+2"},
        {N::DTOSTR_EXPONENTIAL, 21, nullptr},
        {N::DTOSTR_EXPONENTIAL, int32_t(0x80000000), nullptr},
    };
    for (const Case& c : cases) {
        if (c.want) {
            EXPECT_EQ(textOf(numberClass()->convert(123.456, c.precision, c.mode)), c.want)
                << c.mode << " " << c.precision;
        } else {
            EXPECT_EQ(raisedId([&] { numberClass()->convert(123.456, c.precision, c.mode); }),
                      kPrecisionRangeError)
                << c.mode << " " << c.precision;
        }
    }
    EXPECT_EQ(raisedMessage([&] { numberClass()->convert(1, 22, N::DTOSTR_PRECISION); }),
              "Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and "
              "Number.toExponential have a "
              "range of 0 to 20. Specified value is not within expected range.");
    EXPECT_EQ(std::bit_cast<uint64_t>(NumberClass::minValue()), 1u);
}

TEST_F(NumberMathTest, MathRefusesCallAndConstruct) {
    Atom argv[1] = {mathClass()->atom()};
    EXPECT_EQ(raisedMessage([&] { mathClass()->call(0, argv); }), "Error #1075: Math is not a function.");
    EXPECT_EQ(raisedMessage([&] { mathClass()->construct(0, argv); }),
              "Error #1076: Math is not a constructor.");
}

TEST_F(NumberMathTest, RoundIsFloorOfXPlusHalfWithoutTheRoundedSum) {
    struct Case {
        double x, want;
    } cases[] = {
        {-0.5, 0},
        {2.5, 3},
        {-2.5, -2},
        {-0.0, 0},
        {-0.2, 0},
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497.0},
        {-4503599627370497.0, -4503599627370497.0},
        {INFINITY, INFINITY},
        {-INFINITY, -INFINITY},
        {5e-324, 0},
        {-0.5000000000000001, -1},
    };
    for (const Case& c : cases) {
        const double got = MathClass::round(c.x);
        EXPECT_EQ(got, c.want) << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x;
    }
    EXPECT_TRUE(std::isnan(MathClass::round(NAN)));
    EXPECT_EQ(std::signbit(MathClass::abs(-0.0)), false);
    EXPECT_TRUE(std::isnan(MathClass::pow(NAN, INFINITY)));
    EXPECT_EQ(MathClass::pow(NAN, 0), 1);
    EXPECT_TRUE(std::signbit(MathClass::pow(-INFINITY, -9007199254740991.0)));
    EXPECT_FALSE(std::signbit(MathClass::pow(-INFINITY, -9007199254740990.0)));
}

TEST_F(NumberMathTest, TwoArgumentMaxAndMinBetweenZerosFollowTheContentVersion) {
    MathClass* m = mathClass();
    for (int32_t version : {1, 2}) {
        contentVersion(version);
        const bool current = version > 1;
        EXPECT_EQ(std::signbit(m->max2(0.0, -0.0)), !current) << version;
        EXPECT_FALSE(std::signbit(m->max2(-0.0, 0.0))) << version;
        EXPECT_EQ(std::signbit(m->min2(-0.0, 0.0)), current) << version;
        EXPECT_TRUE(std::signbit(m->min2(0.0, -0.0))) << version;
    }
    contentVersion(13);
    EXPECT_TRUE(std::isnan(m->max2(NAN, 1)));
    EXPECT_TRUE(std::isnan(m->min2(1, NAN)));
    EXPECT_EQ(m->max2(1, 2), 2);
    EXPECT_EQ(m->min2(1, 2), 1);
}

TEST_F(NumberMathTest, ManyArgumentMaxAndMin) {
    MathClass* m = mathClass();
    const double inf = INFINITY;
    // The script half's defaults: no arguments give -Infinity and +Infinity.
    EXPECT_EQ(m->max(-inf, -inf, nullptr, 0), -inf);
    EXPECT_EQ(m->min(inf, inf, nullptr, 0), inf);
    Atom rest[] = {num(3), strAtom("7"), num(-0.0), num(2)};
    EXPECT_EQ(m->max(1, 2, rest, 4), 7);
    EXPECT_EQ(m->min(1, 2, rest, 4), -0.0);
    EXPECT_TRUE(std::signbit(m->min(0.0, 0.0, rest + 2, 1)));
    Atom positiveZero[] = {num(0.0)};
    EXPECT_FALSE(std::signbit(m->max(-0.0, -0.0, positiveZero, 1)));
    EXPECT_TRUE(std::signbit(m->max(-0.0, -0.0, rest + 2, 1)));
    EXPECT_FALSE(std::signbit(m->max(-0.0, 0.0, nullptr, 0)));
    for (int32_t version : {1, 13}) {
        contentVersion(version);
        EXPECT_FALSE(std::signbit(m->max(0.0, -0.0, nullptr, 0))) << version;
        EXPECT_TRUE(std::signbit(m->min(-0.0, 0.0, nullptr, 0))) << version;
    }
    // A NaN anywhere gives NaN; the scan stops there.
    Atom withNaN[] = {num(5), strAtom("x"), num(9)};
    EXPECT_TRUE(std::isnan(m->max(1, 2, withNaN, 3)));
    EXPECT_TRUE(std::isnan(m->min(NAN, 2, withNaN, 1)));
    EXPECT_TRUE(std::isnan(m->max(1, NAN, nullptr, 0)));
    // Values after the NaN are not converted: this object cannot be (it has
    // no valueOf or toString), and is not reached.
    Atom unconvertible[] = {strAtom("x"), instance(kPtClass)->atom()};
    EXPECT_NE(raisedId([&] { m->max(1, 2, unconvertible + 1, 1); }), 0);
    double r = 0;
    EXPECT_EQ(raisedId([&] { r = m->max(1, 2, unconvertible, 2); }), 0);
    EXPECT_TRUE(std::isnan(r));
    EXPECT_EQ(raisedId([&] { r = m->min(1, 2, unconvertible, 2); }), 0);
    EXPECT_TRUE(std::isnan(r));
}

TEST_F(NumberMathTest, RandomDrawsFromTheClassGenerator) {
    RandomGenerator& g = mathClass()->generator();
    EXPECT_NE(g.seed, 0u);
    EXPECT_EQ(g.xorMask, 0x48000000u);
    EXPECT_EQ(g.sequenceLength, 0x7fffffff);
    // The sequence from a known state: shift register, then the hash.
    g.seed = 12345;
    RandomGenerator copy = g;
    for (int i = 0; i < 100; i++) {
        uint32_t s = copy.seed >> 1;
        if (copy.seed & 1) s ^= copy.xorMask;
        copy.seed = s;
        const double want = (RandomGenerator::hash(s * 71u) & 0x7fffffffu) * std::ldexp(1.0, -31);
        const double got = mathClass()->random();
        ASSERT_EQ(got, want) << i;
        ASSERT_GE(got, 0.0);
        ASSERT_LT(got, 1.0);
    }
    // A state of 0 reseeds from the clock on the next draw.
    g.seed = 0;
    (void)mathClass()->random();
    EXPECT_NE(g.seed, 0u);
}

} // namespace
} // namespace qvmplus::value_classes_test
