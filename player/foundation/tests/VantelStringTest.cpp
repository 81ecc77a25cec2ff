// The player's byte string: its growth rule at the boundaries, the empty and
// null states, assignment and substrings, the formatter, integer texts and
// URL escaping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/VantelString.h"
#include "player/foundation/tests/CodecFixture.h"

namespace player {
namespace {

VantelString ofLength(int length, int capacity) {
    VantelString s = VantelString::withCapacity(capacity);
    for (int i = 0; i < length; ++i) s.appendChar('a');
    return s;
}

TEST(VantelStringTest, GrowthRuleAtItsBoundaries) {
    VantelString s = ofLength(298, 300);
    ASSERT_EQ(s.capacity(), 300);
    const char* before = s.text();
    s.appendChar('b'); // 298 + 1 < 300: in place
    EXPECT_EQ(s.text(), before);
    EXPECT_EQ(s.capacity(), 300);

    VantelString t = ofLength(298, 300);
    t.append("b"); // 298 + 1 + 1 is not below 300
    EXPECT_EQ(t.capacity(), 298 + 1 + 257);
    EXPECT_EQ(t.length(), 299);
    EXPECT_EQ(std::string(t.text()), std::string(298, 'a') + "b");

    // Below 1,024 the step is 257; from 1,024 on it is half the old capacity.
    VantelString small = ofLength(1000, 1023);
    small.append(std::string(30, 'x').c_str());
    EXPECT_EQ(small.capacity(), 1000 + 30 + 257);
    VantelString at = ofLength(1000, 1024);
    at.append(std::string(30, 'x').c_str());
    EXPECT_EQ(at.capacity(), 1000 + 30 + 512 + 1);
    VantelString big = ofLength(1999, 2000);
    big.append("xyz");
    EXPECT_EQ(big.capacity(), 1999 + 3 + 1001);
    EXPECT_EQ(big.length(), 2002);
    EXPECT_EQ(big.text()[2002], 0);

    // appendChar grows by the same rule with n = 0.
    VantelString c = ofLength(1023, 1024);
    c.appendChar('z');
    EXPECT_EQ(c.capacity(), 1023 + 512 + 1);
}

TEST(VantelStringTest, EmptyAssignmentSharesOneBufferAndClearMakesNull) {
    VantelString s("");
    EXPECT_EQ(s.text(), sharedEmptyText());
    EXPECT_EQ(s.capacity(), 1);
    EXPECT_TRUE(s.equalsCString(""));
    s.append("x"); // the next append always allocates
    EXPECT_NE(s.text(), sharedEmptyText());
    EXPECT_STREQ(s.text(), "x");
    EXPECT_EQ(sharedEmptyText()[0], 0);

    s.clear();
    EXPECT_EQ(s.text(), nullptr);
    EXPECT_FALSE(s.equalsCString(""));
    EXPECT_TRUE(s.equalsCString(nullptr));
    VantelString other;
    EXPECT_TRUE(s.equals(other));
    EXPECT_STREQ(s.c_str(), "");

    // The fold table lies behind the empty text's byte.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(sharedEmptyText()) + 1, kLowerFoldTable);

    VantelString n(nullptr);
    EXPECT_EQ(n.text(), sharedEmptyText());
    EXPECT_EQ(VantelString::withCapacity(0).text(), nullptr);
}

TEST(VantelStringTest, AssignmentReusesRoomAndCopiesDeeply) {
    VantelString s("hello world");
    const char* buffer = s.text();
    s.assign("bye");
    EXPECT_EQ(s.text(), buffer);
    EXPECT_EQ(s.length(), 3);
    s.assignRange("abcdef", 4);
    EXPECT_STREQ(s.text(), "abcd");
    s.assignRange("ab\0cd", 5); // stops at the NUL
    EXPECT_STREQ(s.text(), "ab");
    s.assign("a much longer text than the buffer holds");
    EXPECT_EQ(s.capacity(), s.length() + 1);

    VantelString copy(s);
    EXPECT_NE(copy.text(), s.text());
    EXPECT_TRUE(copy.equals(s));
    copy = copy; // self-assignment changes nothing
    EXPECT_TRUE(copy.equals(s));
    VantelString cleared;
    copy = cleared;
    EXPECT_EQ(copy.text(), nullptr);

    // Appending a part of the string to itself.
    VantelString self("abc");
    self.appendRange(self.text() + 1, 2);
    EXPECT_STREQ(self.text(), "abcbc");
}

TEST(VantelStringTest, SubstringTruncateAndQueries) {
    VantelString s("hello");
    struct Case {
        int first, end;
        const char* expected; // null: null text
    } cases[] = {{1, 3, "ell"},    {0, -1, "hello"}, {4, 4, "o"},    {-1, 2, nullptr},
                 {5, -1, nullptr}, {2, 5, nullptr},  {3, 2, nullptr}};
    for (const Case& c : cases) {
        VantelString part = VantelString::substring(s, c.first, c.end);
        if (c.expected)
            EXPECT_STREQ(part.text(), c.expected) << c.first << ".." << c.end;
        else
            EXPECT_EQ(part.text(), nullptr) << c.first << ".." << c.end;
    }
    s.truncate(9);
    EXPECT_EQ(s.length(), 5);
    s.truncate(2);
    EXPECT_STREQ(s.text(), "he");

    VantelString bytes("\xFE");
    EXPECT_EQ(bytes.charCodeAt(0), 254);
    EXPECT_TRUE(std::isnan(bytes.charCodeAt(1)));
    EXPECT_TRUE(std::isnan(bytes.charCodeAt(-1)));

    VantelString a("apple"), b("banana"), none, empty("");
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_FALSE(b.lessThan(a));
    EXPECT_FALSE(a.lessThan(a));
    EXPECT_FALSE(a.lessThan(none)); // text is never less than no text
    EXPECT_TRUE(none.lessThan(a));
    EXPECT_FALSE(none.lessThan(empty));

    VantelString mixed("MiXeD \xC3\x89");
    mixed.toLowerAscii();
    EXPECT_STREQ(mixed.text(), "mixed \xC3\x89");
    mixed.toUpperAscii();
    EXPECT_STREQ(mixed.text(), "MIXED \xC3\x89");
}

TEST(VantelStringTest, FormatterDirectives) {
    VantelString s;
    s.format("%s-%2-%b-%q-%d", "a", 7, 0, 3);
    EXPECT_STREQ(s.text(), "a-07-f--3");

    auto fmt = [](auto... args) {
        VantelString v;
        v.format(args...);
        return std::string(v.c_str());
    };
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("%3!", "HTTP/1.1"), "HTT!");
    EXPECT_EQ(fmt("%b%b", 5, 0), "tf");
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("%d %d", -42, 2147483647), "-42 2147483647");
    EXPECT_EQ(fmt("%x", -1), "ffffffff");
    EXPECT_EQ(fmt("%p", reinterpret_cast<void*>(0xbeef)), "0xbeef");
    EXPECT_EQ(fmt("%s|%s", "x", static_cast<const char*>(nullptr)), "x|");
    EXPECT_EQ(fmt("%f %f %f", 1.5, 3.0, -0.25), "1.5 3 -0.25");
    EXPECT_EQ(fmt("%e%d", 9), "9"); // %e is unknown and takes no argument
    EXPECT_EQ(fmt("end%"), "end");
    EXPECT_EQ(fmt("%2 %2", 123, -5), "123 -5");

    s.appendFormat("+%d", 1); // appends
    EXPECT_STREQ(s.text(), "a-07-f--3+1");
    s.appendFormat(nullptr);
    EXPECT_STREQ(s.text(), "a-07-f--3+1");
}

TEST(VantelStringTest, IntegerTexts) {
    struct Case {
        int value, radix;
        const char* expected;
    } cases[] = {{-255, 16, "ffffff01"},
                 {-255, 10, "-255"},
                 {5, 37, ""},
                 {5, 1, ""},
                 {0, 2, "0"},
                 {255, 2, "11111111"},
                 {35, 36, "z"},
                 {-2147483647 - 1, 10, "-2147483648"},
                 {-1, 8, "37777777777"},
                 {123456, 10, "123456"}};
    for (const Case& c : cases) {
        VantelString s;
        s.appendInt(c.value, c.radix);
        EXPECT_STREQ(s.c_str(), c.expected) << c.value << " radix " << c.radix;
    }
    VantelString s;
    s.appendZeroPadded(7, 3);
    s.appendHexByte(0x1AB);
    s.appendThreeChars("404 Not Found");
    EXPECT_STREQ(s.text(), "007AB404");
    VantelString n;
    n.appendNumber(std::nan(""));
    n.appendNumber(-INFINITY);
    EXPECT_STREQ(n.text(), "NaN-Infinity");
}

TEST(VantelStringTest, EscapingKeepsOnlyLettersAndDigits) {
    VantelString plus, percent;
    plus.appendEscaped("a b&", 6, 1, 0);
    percent.appendEscaped("a b&", 6, 0, 0);
    EXPECT_STREQ(plus.text(), "a+b%26");
    EXPECT_STREQ(percent.text(), "a%20b%26");
    VantelString marks;
    marks.appendEscaped("_.-~", 9, 1, 0);
    EXPECT_STREQ(marks.text(), "%5F%2E%2D%7E");

    // Through the code page: é becomes its one Latin byte first.
    VantelString latin, utf8;
    latin.appendEscaped("caf\xC3\xA9 \xE2\x82\xAC", 6, 1, 1);
    utf8.appendEscaped("caf\xC3\xA9", 6, 1, 0);
    EXPECT_STREQ(latin.text(), "caf%E9+%80");
    EXPECT_STREQ(utf8.text(), "caf%C3%A9");
    VantelString old; // below version 6 the bytes are taken as they are
    old.appendEscaped("\xE9", 5, 0, 1);
    EXPECT_STREQ(old.text(), "%E9");
    old.appendEscaped(nullptr, 6, 0, 0);
    EXPECT_STREQ(old.text(), "%E9");
}

TEST(VantelStringTest, EscapingAgreesWithUrllib) {
    CodecFixture fixture;
    LOAD_CODEC_FIXTURE(fixture);
    int checked = 0;
    for (const CodecFixture::Case& c : fixture.cases("url")) {
        VantelString s;
        s.appendEscaped(c.bytes.c_str(), 6, c.number, 0);
        EXPECT_EQ(std::string(s.c_str()), c.text) << "space as plus " << c.number << ": " << c.hex;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(VantelStringTest, PercentEncodingOfMultiByteSequences) {
    VantelString s("a-b c\xC3\xA9\xF0\x9F\x98\x80/");
    char* keep = s.percentEncodeCopy(0);
    char* strict = s.percentEncodeCopy(1);
    EXPECT_STREQ(keep, "a-b c%C3%A9%F0%9F%98%80/");
    EXPECT_STREQ(strict, "a-b%20c%C3%A9%F0%9F%98%80%2F");
    HXgc::systemFree(keep);
    HXgc::systemFree(strict);
    VantelString cut("x\xE2\x82"); // the sequence ends with the text
    char* cutCopy = cut.percentEncodeCopy(0);
    EXPECT_STREQ(cutCopy, "x%E2%82");
    HXgc::systemFree(cutCopy);
    EXPECT_EQ(VantelString("").percentEncodeCopy(1), nullptr);
}

} // namespace
} // namespace player
