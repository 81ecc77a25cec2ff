// The number conversions that make and read VM Strings.
#include <cmath>

#include "vm/core/NumberUtils.h"
#include "vm/core/tests/StringTestSupport.h"

namespace qvmplus {
namespace {

TEST_F(StringTest, NumbersBecomeStringsAndTheFixedWordsAreStaticViews) {
    EXPECT_EQ(text(NumberUtils::doubleToString(&*core, 0.1, 0, 15)), u"0.1");
    EXPECT_EQ(text(NumberUtils::doubleToString(&*core, 1e21, 0, 15)), u"1e+21");
    EXPECT_EQ(text(NumberUtils::doubleToString(&*core, -2.5, 1, 2)), u"-2.50");
    EXPECT_EQ(NumberUtils::doubleToString(&*core, 7, 0, 15), core->charString('7'));
    String* inf = NumberUtils::doubleToString(&*core, -INFINITY, 2, 3);
    EXPECT_TRUE(inf->isStatic());
    EXPECT_EQ(text(inf), u"-Infinity");
    EXPECT_EQ(text(NumberUtils::doubleToString(&*core, NAN, 0, 15)), u"NaN");
    EXPECT_EQ(NumberUtils::doubleToString(&*core, 1.5, 9, 15), nullptr);
    EXPECT_EQ(text(NumberUtils::doubleToRadixString(&*core, 255, 16)), u"ff");
    EXPECT_EQ(NumberUtils::doubleToRadixString(&*core, 255, 37), nullptr);
    EXPECT_EQ(text(NumberUtils::integerToDecimalString(&*core, -2147483647 - 1, false)), u"-2147483648");
    EXPECT_EQ(text(NumberUtils::integerToDecimalString(&*core, -1, true)), u"4294967295");
    EXPECT_EQ(text(NumberUtils::formatInteger(&*core, 12345, 10, false)), u"12345");
    EXPECT_EQ(NumberUtils::formatInteger(&*core, 1, 1, false), nullptr);
}

TEST_F(StringTest, StringsConvertToNumbersInBothWidths) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"", 0},        {"  ", 0},       {" 12 ", 12}, {"12abc", NAN},         {"0x1F", 31},
                 {"-0x1F", -31}, {"1e5", 100000}, {".5", 0.5},  {"Infinity", INFINITY}, {"infinity", NAN}};
    for (const Case& c : cases) {
        for (int32_t width : {0, 1}) {
            String* s = String::fromLatin1(&*core, c.text, -1, width, false);
            double v = s->toNumber();
            if (std::isnan(c.value))
                EXPECT_TRUE(std::isnan(v)) << c.text;
            else
                EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
} // namespace qvmplus
