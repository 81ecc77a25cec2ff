// Number and integer texts and parsers, and the player's value conversions
// by root version, compatibility mode and executing version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "player/foundation/StringRep16.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

TEST(LegacyNumberText, TheExamples) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {0.000123, "0.000123"},
        {1.2e-6, "1.2e-6"},
        {1e16, "1e+16"},
        {12.5, "12.5"},
        {1.0 / 3, "0.333333333333333"},
        {2147483648.0, "2147483648"},
        {1e21, "1e+21"},
        {-1e-6, "-1e-6"},
        {100, "100"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {-2147483648.0, "-2147483648"},
        {123456789012345680000.0, "1.23456789012346e+20"},
        {0.1 + 0.2, "0.3"},
        {999999999999999.9, "1000000000000000"}, // the carry reaches the placeholder
        {std::nan(""), "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberToText(c.value), c.text) << c.value;
    char16_t buffer[kNumberTextCapacity];
    const int32_t n = numberToText16(1.2e-6, buffer);
    EXPECT_EQ(std::u16string(buffer, size_t(n)), u"1.2e-6");
}

// Against the correctly rounded 15 significant digits ("%.15g", the digits
// of toPrecision(15)): the summation may be off by one unit of the 15th.
// Decimal differences are whole units, so below 1.5 units (binary parsing
// error included) means at most one.
TEST(LegacyNumberText, AMillionRandomDoublesWithinOneUnitOfThe15thDigit) {
    std::mt19937_64 random(71);
    std::uniform_real_distribution<double> small(-1e6, 1e6);
    int64_t checked = 0;
    for (int i = 0; i < 1000000; ++i) {
        double x;
        if (i & 1) {
            const uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x) || x == 0 || std::fpclassify(x) == FP_SUBNORMAL) continue;
        } else {
            x = small(random);
        }
        const std::string text = numberToText(x);
        char reference[40];
        std::snprintf(reference, sizeof reference, "%.15g", x);
        const double ours = std::strtod(text.c_str(), nullptr);
        const double theirs = std::strtod(reference, nullptr);
        const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(theirs))) - 14);
        ASSERT_LT(std::fabs(ours - theirs), unit * 1.5) << text << " vs " << reference;
        ++checked;
    }
    EXPECT_GT(checked, 900000);
}

TEST(LegacyNumberText, IntegerTextsAndParsers) {
    EXPECT_EQ(intToText(-255, 16), "-ff");
    EXPECT_EQ(intToText(0, 2), "0");
    EXPECT_EQ(intToText(35, 36), "z");
    EXPECT_EQ(intToText(-2147483647 - 1, 10), "-2147483648");
    EXPECT_EQ(intToText(5, 1), std::nullopt);
    EXPECT_EQ(intToText(5, 37), std::nullopt);

    struct Case {
        const char* text;
        int32_t radix;
        bool whole;
        bool ok;
        int32_t value;
    } cases[] = {
        {" -12", 10, true, true, -12}, {"12x", 10, true, false, 0},       {"12x", 10, false, true, 12},
        {"\t+7", 10, true, true, 7},   {"\v12", 10, false, false, 0}, // vertical tab is not a blank here
        {"", 10, false, false, 0},     {"-", 10, false, false, 0},        {"x", 10, false, false, 0},
        {"Ff", 16, true, true, 255},   {"4294967297", 10, true, true, 1}, // modulo 2^32, not undefined
        {"12", 40, true, false, 0},
    };
    for (const Case& c : cases) {
        int32_t out = -99;
        EXPECT_EQ(parseIntText(c.text, &out, c.radix, c.whole), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : -99) << c.text; // a failure leaves out
    }
    double d = 0;
    ASSERT_TRUE(parseNumberText(" -1.5e2", &d, true));
    EXPECT_EQ(d, -150);
    ASSERT_TRUE(parseNumberText(".25", &d, true));
    EXPECT_EQ(d, 0.25);
    EXPECT_FALSE(parseNumberText("1e2x", &d, true));
    ASSERT_TRUE(parseNumberText("1e2x", &d, false));
    EXPECT_EQ(d, 100);
    EXPECT_FALSE(parseNumberText(".", &d, false));
    EXPECT_EQ(powerOfTen(3, 4), 30000);
    EXPECT_EQ(powerOfTen(5, -1), 0.5);
}

TEST(LegacyNumberText, Uint32AndInt32AsTheScriptOperatorsGiveThem) {
    struct Case {
        double value;
        uint32_t unsignedValue; // x >>> 0
        int32_t signedValue;    // x | 0
    } cases[] = {
        {-1, 4294967295u, -1},
        {4294967296.5, 0, 0},
        {-4294967297.0, 4294967295u, -1},
        {1e20, 1661992960u, 1661992960},
        {3.7, 3, 3},
        {-3.7, 4294967293u, -3},
        {2147483648.0, 2147483648u, -2147483647 - 1},
        {-0.5, 0, 0},
        {std::nan(""), 0, 0},
        {INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(atomToUint32(c.value), c.unsignedValue) << c.value;
        EXPECT_EQ(doubleToInt32(c.value), c.signedValue) << c.value;
    }
}

// ---- The player's conversions

const char* called = nullptr;

void textMethod(LegacyPlayer& player, LegacyNativeCall& call) {
    called = "toString";
    call.result = A::fromStringRep(player.nameToAtom("as text").asString());
}
void valueMethod(LegacyPlayer&, LegacyNativeCall& call) {
    called = "valueOf";
    call.result = A::fromWord(uintptr_t(42) << 3);
}
// A fixture "Number" class: a kind-4 object holding its argument.
void numberConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* object = call.thisAtom.asObject();
    object->setKind(kNumberKind);
    object->setVariable(player.nameToAtom("held"), call.argument(0));
}

class LegacyConversionsTest : public LegacyPlayerTest {
public:
    A text(const char* t) { return A::fromStringRep(name(t).asString()); }
    ScriptObject* function(NativeBlock::NativeFunction routine) {
        ScriptObject* f = held();
        f->setNativeFunction(routine);
        return f;
    }
};

TEST_F(LegacyConversionsTest, NumbersFromTextsByVersionAndMode) {
    const double nan = std::nan("");
    struct Case {
        const char* text;
        double v6;     // code of version 6 and up
        double compat; // version 5 code in compatibility mode
    } cases[] = {
        {"0x1A", 26, 0}, // old code reads the "0" and stops {"-0x1A", nan, 0}, {"0x", nan, 0}, {"010", 8,
                         // 10}, {"-010", -8, -10},
        {"08", 8, 8},
        {"12abc", nan, 12},
        {"", nan, 0},
        {" 7 ", nan, 7},
        {"1e3", 1000, 1000},
    };
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const Case& c : cases) {
        for (int32_t root : {6, 7}) {
            player->version = root;
            player->contexts.clear();
            EXPECT_TRUE(same(player->convertToNumber(text(c.text), false), c.v6)) << c.text << "@" << root;
            player->contexts.push_back({true, 5, 1, nullptr});
            EXPECT_TRUE(same(player->convertToNumber(text(c.text), false), c.compat))
                << c.text << "@" << root;
        }
    }
    player->contexts.clear();
    player->version = 6;
    EXPECT_EQ(player->convertToNumber(A::undefined(), false), 0);
    EXPECT_TRUE(std::isnan(player->convertToNumber(A::undefined(), true)));
    player->version = 7;
    EXPECT_TRUE(std::isnan(player->convertToNumber(A::undefined(), false)));
    EXPECT_EQ(player->convertToNumber(A::fromBool(true), false), 1);
}

TEST_F(LegacyConversionsTest, TextsAndTruthValuesByVersionAndMode) {
    player->version = 6;
    EXPECT_EQ(player->atomToText(A::undefined()), "");
    EXPECT_FALSE(player->atomToBoolean(text("0")));
    EXPECT_TRUE(player->atomToBoolean(text("2")));
    player->version = 7;
    EXPECT_EQ(player->atomToText(A::undefined()), "undefined");
    EXPECT_TRUE(player->atomToBoolean(text("0")));
    for (int32_t root : {6, 7}) {
        player->version = root;
        EXPECT_FALSE(player->atomToBoolean(text("")));
    }
    EXPECT_EQ(player->atomToText(A::fromBool(true)), "true");
    player->contexts.push_back({true, 7, 1, nullptr});
    EXPECT_EQ(player->atomToText(A::fromBool(true)), "1");
    player->contexts.clear();
    EXPECT_EQ(player->atomToText(A::null()), "null");
    EXPECT_EQ(player->atomToText(A::fromInt(-12, gc)), "-12");
    EXPECT_EQ(player->atomToText(A::fromNumber(0.5, gc)), "0.5");
    EXPECT_EQ(player->atomToText(text("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(player->atomToBoolean(A::fromObjectPointer(held())));
    EXPECT_FALSE(player->atomToBoolean(A::fromNumber(std::nan(""), gc)));
}

TEST_F(LegacyConversionsTest, ObjectsConvertThroughTheirMethods) {
    ScriptObject* date = held();
    date->setKind(kDateKind);
    date->setVariable(name("toString"), A::fromObjectPointer(function(textMethod)));
    date->setVariable(name("valueOf"), A::fromObjectPointer(function(valueMethod)));
    ScriptObject* plain = held();
    plain->setVariable(name("toString"), A::fromObjectPointer(function(textMethod)));
    plain->setVariable(name("valueOf"), A::fromObjectPointer(function(valueMethod)));
    A out;
    ASSERT_TRUE(player->toPrimitive(A::fromObjectPointer(date), &out, 0));
    EXPECT_STREQ(called, "toString"); // a Date-kind object asks for its text
    ASSERT_TRUE(player->toPrimitive(A::fromObjectPointer(plain), &out, 0));
    EXPECT_STREQ(called, "valueOf");
    EXPECT_EQ(out.intValue(), 42);
    EXPECT_EQ(player->convertToNumber(A::fromObjectPointer(plain), false), 42);
    EXPECT_EQ(player->atomToText(A::fromObjectPointer(plain)), "as text");
    EXPECT_EQ(player->atomToText(A::fromObjectPointer(held())), "[type Object]");
    EXPECT_EQ(player->atomToText(A::fromObjectPointer(function(valueMethod))), "[type Function]");
    ASSERT_TRUE(player->toPrimitive(text("x"), &out, 0)); // a primitive stays
    EXPECT_EQ(out, text("x"));
    EXPECT_EQ(player->operandStack().size(), 0u);
}

TEST_F(LegacyConversionsTest, BoxingUsesTheGlobalClassesAndKeepsABoundPath) {
    A out;
    EXPECT_FALSE(player->boxPrimitive(A::undefined(), &out));
    EXPECT_EQ(player->atomToObject(A::null()), nullptr);
    ScriptObject* plain = held();
    EXPECT_EQ(player->atomToObject(A::fromObjectPointer(plain)), plain);
    // No "Number" class yet: the call answers undefined.
    EXPECT_TRUE(player->boxPrimitive(A::fromInt(5, gc), &out));
    EXPECT_TRUE(out.isUndefined());

    player->globalObject()->setVariable(name("Number"), A::fromObjectPointer(function(numberConstructor)));
    ScriptObject* boxed = player->atomToObject(A::fromInt(5, gc));
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->kind(), kNumberKind);
    EXPECT_EQ(boxed->findVariable(name("held"))->value.intValue(), 5);

    BoundValueBox* box = BoundValueBox::create(gc, name("_level0:v"), A::fromInt(6, gc));
    A::retain(A::fromBox(box));
    ASSERT_TRUE(player->boxPrimitive(A::fromBox(box), &out));
    ScriptObject* bound = out.unboxed().asObject();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->nativeBlock()->boundPath, name("_level0:v"));
    EXPECT_EQ(out.box()->name(), name("_level0:v"));
    A::release(&out);
    A::release(A::fromBox(box));
}

TEST_F(LegacyConversionsTest, StringRepsFollowTheRootsRule) {
    StringRep16* s = name("abc").asString();
    EXPECT_EQ(player->atomToStringRep(A::fromStringRep(s)), s);
    StringRep16* twelve = player->atomToStringRep(A::fromInt(12, gc));
    EXPECT_EQ(std::u16string(twelve->chars(), size_t(twelve->length())), u"12");
    player->version = 5; // an 8-bit text is made for old roots
    StringRep16* old = player->atomToStringRep(A::fromStringRep(s));
    EXPECT_NE(old, s);
    EXPECT_TRUE(old->isLegacy());
    EXPECT_EQ(player->atomToStringRep(A::undefined()), player->emptyString());
}

// ---- Native support

// A fixture Point class: x and y from its arguments.
void pointConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* point = call.thisAtom.asObject();
    point->setVariable(player.nameToAtom("x"), call.argument(0));
    point->setVariable(player.nameToAtom("y"), call.argument(1));
}

TEST_F(LegacyConversionsTest, ArgumentNumbersAndRounding) {
    struct Case {
        A value;
        double finite;
        int32_t rounded;
    } cases[] = {
        {A::fromNumber(2.5, gc), 2.5, 3},
        {A::fromNumber(-2.5, gc), -2.5, -3},
        {A::fromNumber(std::nan(""), gc), 0, 0},
        {A::fromNumber(INFINITY, gc), 0, 0},
        {A::fromNumber(-1.4, gc), -1.4, -1},
        {A::fromNumber(4294967296.0 + 7, gc), 4294967303.0, 7}, // beyond 32 bits: modulo 2^32
        {text("12"), 12, 12},
        {A::fromInt(-3, gc), -3, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(atomToFiniteNumber(*player, c.value), c.finite);
        EXPECT_EQ(atomToRoundedInt(*player, c.value), c.rounded);
    }
    pushNumberArg(*player, 0.25);
    EXPECT_EQ(player->operandStack().pop().toNumberFast(), 0.25);

    A array;
    const float values[] = {1.5f, -2.0f, 3.0f};
    newNumberArray(&array, *player, values, 3);
    ScriptObject* object = array.asObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->arrayLength(), 3);
    A element;
    object->getElement(0, &element);
    EXPECT_EQ(element.toNumberFast(), 1.5);
    A::release(&array);
}

TEST_F(LegacyConversionsTest, ClassValuesAreConstructedByTheirDottedPath) {
    ScriptObject* vantel = held();
    ScriptObject* geom = held();
    player->globalObject()->setVariable(name("vantel"), A::fromObjectPointer(vantel));
    vantel->setVariable(name("geom"), A::fromObjectPointer(geom));
    geom->setVariable(name("Point"), A::fromObjectPointer(function(pointConstructor)));
    player->tree(); // the display view resolves the path's components
    LegacyNativeCall call;
    const double xy[] = {3, 4.5};
    constructClassValue(call, *player, "vantel.geom.Point", xy, 2);
    ScriptObject* point = call.result.asObject();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->findVariable(name("x"))->value.toNumberFast(), 3);
    EXPECT_EQ(point->findVariable(name("y"))->value.toNumberFast(), 4.5);
    EXPECT_EQ(player->operandStack().size(), 0u);

    // A deleted class leaves the result as it was.
    geom->deleteVariable(name("Point"));
    LegacyNativeCall missing;
    constructClassValue(missing, *player, "vantel.geom.Point", xy, 2);
    EXPECT_TRUE(missing.result.isUndefined());
    EXPECT_EQ(player->operandStack().size(), 0u);
}

} // namespace
} // namespace player
