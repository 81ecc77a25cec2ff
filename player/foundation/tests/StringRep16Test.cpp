// The legacy strings on a collector: lazy concatenation and flattening,
// the legacy flag in indexing and comparison, substrings and searching,
// case copies with the interned lower case, conversions, and the unit
// buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "gc/SystemAlloc.h"
#include "gc/tests/CollectorTestSupport.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/UnitBuffer.h"
#include "player/foundation/VantelString16.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace player {
namespace {

// An intern table keyed by the units.
class MapInterner : public StringRep16Interner {
public:
    StringRep16* intern(StringRep16* s) override {
        auto [it, added] = table.emplace(std::u16string(s->chars()), s);
        return it->second;
    }
    std::map<std::u16string, StringRep16*> table;
};

class StringRep16Test : public HXgc::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        strings = new PlayerStrings(gc, &interner);
    }
    void TearDown() override {
        delete strings;
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }
    VantelString16 u(const std::u16string& text) {
        return VantelString16::fromUtf16(*strings, text.c_str(), 9);
    }
    VantelString16 legacy(const std::u16string& text) {
        return VantelString16::fromUtf16(*strings, text.c_str(), 5);
    }
    static std::u16string text(const VantelString16& s) { return s.rep()->chars(); }

    MapInterner interner;
    PlayerStrings* strings = nullptr;
};

TEST_F(StringRep16Test, ConcatenationIsLazyUntilRead) {
    VantelString16 a = u(u"ab"), b = u(u"cde");
    VantelString16 s = a;
    s += b;
    EXPECT_EQ(s.length(), 5);
    EXPECT_FALSE(s.rep()->isFlat());
    EXPECT_EQ(text(s), u"abcde");
    EXPECT_TRUE(s.rep()->isFlat());

    VantelString16 same = a;
    same += VantelString16::empty(*strings);
    EXPECT_EQ(same.rep(), a.rep());
    VantelString16 fromEmpty = VantelString16::empty(*strings);
    fromEmpty += b;
    EXPECT_EQ(fromEmpty.rep(), b.rep());

    // A long chain: one node per piece, one copy at the first read, and the
    // intermediate nodes keep their parts.
    VantelString16 chain = u(u"0");
    VantelString16 middle = chain;
    std::u16string expected = u"0";
    for (int i = 1; i < 200; ++i) {
        char16_t digit = char16_t(u'0' + i % 10);
        chain += u(std::u16string(1, digit));
        expected += digit;
        if (i == 100) middle = chain;
    }
    EXPECT_EQ(text(chain), expected);
    EXPECT_FALSE(middle.rep()->isFlat());
    EXPECT_EQ(text(middle), expected.substr(0, 101));

    // It survives a collection while still a chain.
    VantelString16 kept = u(u"x");
    for (int i = 0; i < 50; ++i) kept += u(u"yz");
    gc->collect(true, true);
    EXPECT_EQ(
        text(kept), u"x" + [] {
            std::u16string s;
            for (int i = 0; i < 50; ++i) s += u"yz";
            return s;
        }());
}

TEST_F(StringRep16Test, LegacyFlagInIndexingAndComparison) {
    VantelString16 l = legacy(u"abc"), n = u(u"abc");
    EXPECT_EQ(l.charCodeAt(3), 0);
    EXPECT_TRUE(std::isnan(n.charCodeAt(3)));
    EXPECT_TRUE(std::isnan(l.charCodeAt(-1)));
    EXPECT_TRUE(std::isnan(n.charCodeAt(-1)));
    EXPECT_EQ(n.charCodeAt(1), 'b');

    EXPECT_TRUE(l.equals(n));
    VantelString16 le = legacy(u"\u00E9"), ne = u(u"\u00E9");
    EXPECT_EQ(le.compare(ne), 1);
    EXPECT_FALSE(le.equals(ne));
    EXPECT_LT(u(u"abc").compare(u(u"abd")), 0);

    VantelString16 empty = VantelString16::empty(*strings);
    EXPECT_EQ(n.compare(empty), -1);
    EXPECT_EQ(empty.compare(n), 1);
    EXPECT_EQ(empty.compare(empty), 0);
    EXPECT_EQ(StringRep16::compare(n.rep(), nullptr), 3);

    EXPECT_EQ(StringRep16::compareUnits(n.rep(), nullptr, false), -1);
    EXPECT_EQ(StringRep16::compareUnits(n.rep(), u"abc", true), 0);
    EXPECT_EQ(StringRep16::compareUnits(ne.rep(), u"\u00E9", true), 1);
    EXPECT_EQ(StringRep16::compareUnits(n.rep(), u"", false), -1);
    EXPECT_EQ(StringRep16::compareUnits(empty.rep(), u"a", false), 1);
}

TEST_F(StringRep16Test, SubstringsAndSearching) {
    VantelString16 five = u(u"abcde");
    EXPECT_EQ(text(five.substring(*strings, 1, -1)), u"bcde");
    EXPECT_EQ(five.substring(*strings, 2, 2).rep(), strings->empty());
    EXPECT_EQ(text(five.substring(*strings, 3, 9)), u"de");
    EXPECT_EQ(five.substring(*strings, 5, 9).rep(), strings->empty());
    EXPECT_EQ(five.substring(*strings, 3, 1).rep(), strings->empty());

    EXPECT_TRUE(five.substringEquals(1, 3, u(u"bc")));
    EXPECT_FALSE(five.substringEquals(1, 3, u(u"bd")));
    EXPECT_FALSE(five.substringEquals(1, 4, u(u"bc")));
    EXPECT_TRUE(five.substringEquals(2, 2, VantelString16::empty(*strings)));
    EXPECT_TRUE(five.substringEquals(3, -1, legacy(u"de")));
    EXPECT_FALSE(u(u"\u00E9x").substringEquals(0, 1, legacy(u"\u00E9")));

    EXPECT_EQ(u(u"a:b").indexOfUnit(':', 0), 1);
    EXPECT_EQ(u(u"ab:").indexOfUnit(':', 0), -1);
    EXPECT_EQ(u(u"abc").indexOfUnit(':', 0), -1);
    EXPECT_EQ(u(u"x:y:z").indexOfUnit(':', 2), 1); // counted from start

    EXPECT_TRUE(u(u"xmlns:x").startsWith("xmlns"));
    EXPECT_TRUE(u(u"xmlns").startsWith("xmlns"));
    EXPECT_FALSE(u(u"xml").startsWith("xmlns"));
}

TEST_F(StringRep16Test, CaseCopiesAndTheInternedLowerCase) {
    VantelString16 mixed = u(u"AbC\u00C9Z");
    EXPECT_EQ(text(mixed.toLowerCase(*strings)), u"abc\u00E9z");
    EXPECT_EQ(text(mixed.toUpperCase(*strings)), u"ABC\u00C9Z");
    VantelString16 l = legacy(u"Q");
    EXPECT_TRUE(l.toLowerCase(*strings).rep()->isLegacy());
    VantelString16 empty = VantelString16::empty(*strings);
    EXPECT_EQ(empty.toUpperCase(*strings).rep(), empty.rep());

    VantelString16 lower = u(u"plain");
    EXPECT_EQ(lower.rep()->lowerCaseInterned(*strings), lower.rep());
    StringRep16* one = u(u"Hello").rep()->lowerCaseInterned(*strings);
    StringRep16* two = u(u"HELLO").rep()->lowerCaseInterned(*strings);
    EXPECT_EQ(one, two); // one interned copy
    EXPECT_EQ(std::u16string(one->chars()), u"hello");
    EXPECT_EQ(one->lowerCaseInterned(*strings), one);
}

TEST_F(StringRep16Test, ConversionsInAndOut) {
    VantelString16 fromUtf8 = VantelString16::fromUtf8(*strings, "caf\xC3\xA9", 9);
    EXPECT_EQ(text(fromUtf8), u"caf\u00E9");
    EXPECT_FALSE(fromUtf8.rep()->isLegacy());
    char* utf8 = fromUtf8.rep()->utf8();
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    HXgc::systemFree(utf8);

    // A long text decodes through the heap; a truncated tail leaves no NUL.
    std::string longText = std::string(300, 'a') + "\xE2\x82";
    VantelString16 big = VantelString16::fromUtf8(*strings, longText.c_str(), 9);
    EXPECT_EQ(big.length(), 300);
    EXPECT_NE(big.charCodeAt(299), 0);
    VantelString16 small = VantelString16::fromUtf8(*strings, "ab\xE2\x82", 9);
    EXPECT_EQ(text(small), u"ab");

    // Code-page-era text keeps its bytes.
    VantelString16 old = VantelString16::fromUtf8(*strings, "caf\xE9", 5);
    EXPECT_TRUE(old.rep()->isLegacy());
    EXPECT_EQ(text(old), u"caf\u00E9");
    char* bytes = old.rep()->utf8();
    EXPECT_STREQ(bytes, "caf\xE9");
    HXgc::systemFree(bytes);
    char* asUtf8 = old.rep()->utf8Copy();
    EXPECT_STREQ(asUtf8, "caf\xC3\xA9");
    HXgc::systemFree(asUtf8);

    EXPECT_EQ(VantelString16::fromUtf8(*strings, "", 9).rep(), strings->empty());
    EXPECT_EQ(strings->empty()->utf8(), nullptr);

    qvmplus::StringCore core(gc);
    core.initSharedStrings();
    qvmplus::String* script = qvmplus::String::fromUTF8(&core, "\xE2\x82\xAC!", 4, -1, false, false);
    VantelString16 fromScript = VantelString16::fromScriptString(*strings, script);
    EXPECT_EQ(text(fromScript), u"\u20AC!");
    EXPECT_EQ(VantelString16::fromScriptString(*strings, nullptr).rep(), strings->empty());
}

TEST_F(StringRep16Test, UnitBufferGrowth) {
    UnitBuffer buffer;
    buffer.init(0);
    EXPECT_EQ(buffer.capacity, 1);
    buffer.push(u'a'); // 0 + 1 >= 1: doubles first
    EXPECT_EQ(buffer.capacity, 2);
    buffer.push(u'b');
    EXPECT_EQ(buffer.capacity, 4);
    buffer.append(u"cdef", 4); // 4 + 2 >= 4: 4 + 2 * 4
    EXPECT_EQ(buffer.capacity, 12);
    VantelString16 s = u(u"g");
    s += u(u"h");
    buffer.append(s.rep());
    EXPECT_EQ(buffer.count, 8);
    EXPECT_EQ(std::u16string(buffer.items, size_t(buffer.count)), u"abcdefgh");
    EXPECT_EQ(buffer.items[buffer.count], 0); // zero-filled beyond the count
    buffer.reserve(20);
    EXPECT_EQ(buffer.capacity, 20);
    EXPECT_EQ(std::u16string(buffer.items, 8), u"abcdefgh");
    buffer.destroy();
    EXPECT_EQ(buffer.items, nullptr);

    EXPECT_EQ(compare16(u"abc", u"abd"), 'c' - 'd');
    EXPECT_EQ(compare16(u"ab", u"abc"), -'c');
    EXPECT_EQ(compare16N(u"abX", u"abY", 2), 0);
    EXPECT_EQ(compareNoCase16N(u"\u00C9A", u"\u00E9a", 2), 0);
}

} // namespace
} // namespace player
