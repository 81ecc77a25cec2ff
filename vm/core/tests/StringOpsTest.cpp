// Operations on strings: equality, comparison, hashing, search, numeric
// names, substrings, concatenation in place and by copy, case mapping.
#include <cstring>
#include <string>

#include "vm/core/tests/StringTestSupport.h"

namespace qvmplus {

namespace {

TEST_F(StringTest, HashIsTheSameOverBothWidthsAndRawBuffers) {
    EXPECT_EQ(latin1("a")->hashCode(), 0x61);
    EXPECT_EQ(core->emptyString()->hashCode(), 0);
    const char* samples[] = {"abc", "hello world", "a much longer text that wraps the hash", "\xE9t\xE9"};
    for (const char* t : samples) {
        String* narrow = latin1(t);
        String* wide = String::fromLatin1(&*core, t, -1, 1, false);
        std::u16string u(text(narrow));
        EXPECT_EQ(narrow->hashCode(), wide->hashCode()) << t;
        EXPECT_EQ(String::hashLatin1(t, -1), narrow->hashCode()) << t;
        EXPECT_EQ(String::hashUTF16(u.data(), int32_t(u.size())), narrow->hashCode()) << t;
    }
    // h = (h >> 28) ^ (h << 4) ^ unit, arithmetic shift, 32-bit wrap.
    int32_t h = 0;
    for (char c : std::string("a much longer text that wraps the hash"))
        h = int32_t((h >> 28) ^ int32_t(uint32_t(h) << 4) ^ uint8_t(c));
    EXPECT_EQ(String::hashLatin1("a much longer text that wraps the hash", -1), h);
    for (uint32_t v : {0u, 7u, 10u, 99u, 12345u, 1000000000u, 4294967295u})
        EXPECT_EQ(String::hashOfUint(v), String::hashLatin1(std::to_string(v).c_str(), -1)) << v;
    EXPECT_EQ(String::hashOfUint(0), 48);
}

TEST_F(StringTest, CompareGivesTheOrderOfOtherRelativeToSelf) {
    struct Case {
        const char *a, *b;
        int32_t result; // compare(b, a, 0, 0): a relative to b
    } cases[] = {
        {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {"b", "a", 1},
        {"", "a", -1},
        {"a", "", 1},
    };
    for (const Case& c : cases) {
        String* a = latin1(c.a);
        String* b = utf16(std::u16string(c.b, c.b + std::strlen(c.b)));
        EXPECT_EQ(b->compare(a, 0, 0), c.result) << c.a << " vs " << c.b;
    }
    String* e1 = String::createDynamic(gc, nullptr, 0, 0, false, 0);
    String* e2 = String::createDynamic(gc, nullptr, 0, 1, false, 0);
    EXPECT_EQ(e1->compare(e2, 0, 0), 0);
    // A stretch of other: start and limit.
    String* other = latin1("xxabcxx");
    EXPECT_EQ(latin1("abc")->compare(other, 2, 3), 0);
    EXPECT_EQ(latin1("abd")->compare(other, 2, 3), 'c' - 'd');
    EXPECT_EQ(latin1("abc")->compare(other, 7, 0), -1); // nothing of other left
    EXPECT_EQ(core->emptyString()->compare(other, 9, 0), 0);
}

TEST_F(StringTest, EqualityAndMatchingCompareUnitsByValueAcrossWidths) {
    String* n = latin1("caf\xE9");
    String* w = utf16(u"caf\xE9");
    EXPECT_TRUE(String::equals(n, w));
    EXPECT_TRUE(String::equals(w, n));
    EXPECT_FALSE(String::equals(n, latin1("cafe")));
    EXPECT_FALSE(String::equals(n, latin1("caf")));
    EXPECT_TRUE(w->equalsUTF16(u"caf\xE9", 4));
    EXPECT_FALSE(w->equalsUTF16(u"caf", 3));
    EXPECT_TRUE(w->matchesLatin1("caf\xE9", -1));
    EXPECT_TRUE(n->matchesLatin1("caf\xE9", 4));
    EXPECT_FALSE(n->matchesLatin1("caf", -1));
    String* s = latin1("Hello World");
    EXPECT_TRUE(s->matchesLatin1At("World", -1, 6));
    EXPECT_FALSE(s->matchesLatin1At("world", -1, 6));
    EXPECT_TRUE(s->matchesLatin1NoCaseAt("wORLD", -1, 6));
    EXPECT_TRUE(s->matchesLatin1At("Hello", 5, -3));   // a negative position counts as 0
    EXPECT_FALSE(s->matchesLatin1At("World!", -1, 6)); // past the end never matches
    EXPECT_FALSE(s->matchesLatin1At("", 0, 11));       // position at the length
    EXPECT_FALSE(s->matchesLatin1At(nullptr, 0, 0));
    EXPECT_TRUE(utf16(u"\xE9T\xC9")->matchesLatin1NoCaseAt("\xC9t\xE9", 3, 0));
}

TEST_F(StringTest, SearchesFollowTheirClampingRules) {
    String* s = latin1("abcabcab");
    String* w = utf16(u"abc\x4E2D"
                      u"abc");
    String* abc = latin1("abc");
    String* empty = core->emptyString();
    EXPECT_EQ(s->indexOfString(abc, 0), 0);
    EXPECT_EQ(s->indexOfString(abc, 1), 3);
    EXPECT_EQ(s->indexOfString(abc, 4), -1);
    EXPECT_EQ(s->indexOfString(abc, -5), 0);
    EXPECT_EQ(s->indexOfString(empty, 99), 8);
    EXPECT_EQ(s->indexOfString(nullptr, 0), -1);
    EXPECT_EQ(abc->indexOfString(s, 0), -1);
    EXPECT_EQ(w->indexOfString(abc, 1), 4);
    EXPECT_EQ(w->indexOfString(utf16(u"\x4E2D"
                                     u"a"),
                               0),
              3);
    EXPECT_EQ(s->indexOfString(utf16(u"\x4E2D"), 0), -1);
    EXPECT_EQ(s->indexOfString(latin1("b"), 2), 4);

    EXPECT_EQ(s->lastIndexOfString(abc, 100), 3); // from length - sub length
    EXPECT_EQ(s->lastIndexOfString(abc, 2), 0);
    EXPECT_EQ(s->lastIndexOfString(abc, -1), -1);
    EXPECT_EQ(s->lastIndexOfString(empty, 5), 5);
    EXPECT_EQ(s->lastIndexOfString(empty, 50), 8);
    EXPECT_EQ(w->lastIndexOfString(abc, 7), 4);

    EXPECT_EQ(s->indexOfCharCode('c', 0, 100), 2);
    EXPECT_EQ(s->indexOfCharCode('c', 3, 5), -1);
    EXPECT_EQ(s->indexOfCharCode('c', 3, 6), 5);
    EXPECT_EQ(s->indexOfCharCode(0x163, 0, 8), -1); // 8-bit text holds no unit above 0xFF
    EXPECT_EQ(w->indexOfCharCode(0x4E2D, -4, 8), 3);

    EXPECT_EQ(s->findLatin1("cab", -1, 0, 8), 2);
    EXPECT_EQ(s->findLatin1("cab", -1, 3, 8), 5);
    EXPECT_EQ(s->findLatin1("cab", -1, 3, 7), -1); // window too short
    EXPECT_EQ(s->findLatin1("", 0, 4, 8), 4);
    EXPECT_EQ(s->findLatin1("a", 1, 8, 8), -1);
    EXPECT_EQ(w->findLatin1("ca", 2, 0, 7), -1);
    EXPECT_EQ(w->findLatin1("bc", 2, 2, 7), 5);

    EXPECT_TRUE(latin1(" \t\r\n")->isWhitespace());
    EXPECT_TRUE(empty->isWhitespace());
    EXPECT_FALSE(latin1(" x ")->isWhitespace());
}

TEST_F(StringTest, NumericNamesAreRecognisedAndCachedInTheString) {
    struct Case {
        const char* text;
        bool index;
        uint32_t value;
        uint32_t flagsAfter; // of 0x60
    } cases[] = {
        {"0", true, 0, 0},
        {"01", false, 0, 0x60},
        {"4294967294", true, 4294967294u, 0x20},
        {"4294967295", false, 0, 0x60},
        {"12345678901", false, 0, 0x60},
        {"268435456", true, 268435456u, 0x20},
        {"-1", false, 0, 0x60},
        {"1e3", false, 0, 0x60},
        {"", false, 0, 0x60},
    };
    for (const Case& c : cases) {
        String* s = String::fromLatin1(&*core, c.text, -1, 0, false);
        if (s->length() <= 1)
            s = String::createDynamic(gc, c.text, s->length(), 0, false, 0); // not a shared one
        uint32_t v = 0xDEAD;
        EXPECT_EQ(s->toArrayIndex(v), c.index) << c.text;
        EXPECT_EQ(s->flags() & 0x60, c.flagsAfter) << c.text;
        if (c.index) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_TRUE(s->flags() & String::kCachesIndex) << c.text;
            uint32_t again = 0;
            EXPECT_TRUE(s->toArrayIndex(again));
            EXPECT_EQ(again, c.value);
        }
    }
    String* maxAtom = latin1("268435455");
    EXPECT_EQ(maxAtom->toIntegerAtom(), (uintptr_t(268435455) << 3) | 6);
    EXPECT_TRUE(maxAtom->flags() & String::kCachesInteger);
    EXPECT_EQ(maxAtom->toIntegerAtom(), (uintptr_t(268435455) << 3) | 6);
    String* tooBig = latin1("268435456");
    EXPECT_EQ(tooBig->toIntegerAtom(), 0u);
    EXPECT_TRUE(tooBig->flags() & String::kNotIntegerAtom);
    EXPECT_EQ(latin1("007")->toIntegerAtom(), 0u);
    // A dependent string answers without caching the value in its master field.
    String* dependent = latin1("x42x")->substringInt(1, 3);
    ASSERT_TRUE(dependent->isDependent());
    EXPECT_EQ(dependent->toIntegerAtom(), (uintptr_t(42) << 3) | 6);
    uint32_t v = 0;
    EXPECT_TRUE(dependent->toArrayIndex(v));
    EXPECT_EQ(v, 42u);
    EXPECT_FALSE(dependent->flags() & (String::kCachesIndex | String::kCachesInteger));
    EXPECT_EQ(text(dependent), u"42");
}

TEST_F(StringTest, SubstringsShareTextAndDependOnTheRootMaster) {
    String* master = latin1("the quick brown fox");
    EXPECT_EQ(master->substringInt(0, 19), master);
    EXPECT_EQ(master->substringInt(-5, 100), master);
    EXPECT_EQ(master->substringInt(7, 3), core->emptyString());
    EXPECT_EQ(master->substringInt(4, 5), core->charString('q'));
    String* quickBrown = master->substringInt(4, 15);
    ASSERT_TRUE(quickBrown->isDependent());
    EXPECT_EQ(quickBrown->dependentMaster(), master);
    EXPECT_EQ(quickBrown->text(), master->text8() + 4);
    String* brown = quickBrown->substringInt(6, 11);
    EXPECT_EQ(text(brown), u"brown");
    EXPECT_EQ(brown->dependentMaster(), master); // never the dependent one
    EXPECT_EQ(brown->text(), master->text8() + 10);
    EXPECT_EQ(refCount(master), 2u);
    EXPECT_EQ(brown->spareRoom(), 0);
    // The master's width and pure-ASCII bit carry over; caches do not.
    String* ascii = String::fromUTF8(&*core, "plain ascii", -1, -1, false, false);
    EXPECT_TRUE(ascii->substringInt(1, 5)->isPureAscii());
    String* wide = utf16(u"\x4E2D\x6587\x5B57\x7B26");
    String* part = wide->substringInt(1, 3);
    EXPECT_EQ(part->width(), 1);
    EXPECT_EQ(text(part), u"\x6587\x5B57");
    // substrInt: negative start and length count from the end.
    String* abcdef = latin1("abcdef");
    EXPECT_EQ(text(abcdef->substrInt(1, 3)), u"bcd");
    EXPECT_EQ(text(abcdef->substrInt(-2, 2)), u"ef");
    EXPECT_EQ(text(abcdef->substrInt(2, -2)), u"cdef"); // length -2 counts as 4, cut at the end
    EXPECT_EQ(abcdef->substrInt(4, 0), core->emptyString());
    EXPECT_EQ(text(abcdef->substrInt(3, 100)), u"def");
}

TEST_F(StringTest, AppendsGoInPlaceOnlyAtTheUsedEndOfTheRootsBuffer) {
    static const char kForty[] = "0123456789012345678901234567890123456789";
    String* s = String::fromLatin1(&*core, kForty, 40, 0, true);
    ASSERT_TRUE(s->isStatic());

    String* r1 = String::appendBuffer(s, nullptr, "x", 1, 0);
    EXPECT_TRUE(r1->isOwnBuffer()); // a static view has no spare room
    EXPECT_GE(r1->spareRoom(), 41);
    const int32_t spare = r1->spareRoom();

    String* r2 = String::appendBuffer(r1, nullptr, "y", 1, 0);
    EXPECT_TRUE(r2->isDependent());
    EXPECT_EQ(r2->dependentMaster(), r1);
    EXPECT_EQ(r2->text(), r1->text());
    EXPECT_EQ(r1->spareRoom(), spare - 1);
    EXPECT_EQ(r1->length(), 41);

    String* r3 = String::appendBuffer(r1, nullptr, "z", 1, 0);
    EXPECT_TRUE(r3->isOwnBuffer()); // r1 no longer ends at the used end
    EXPECT_NE(r3->text(), r1->text());

    String* r4 = String::appendBuffer(r2, nullptr, "w", 1, 0);
    EXPECT_TRUE(r4->isDependent());
    EXPECT_EQ(r4->dependentMaster(), r1);
    EXPECT_EQ(r1->spareRoom(), spare - 2);

    std::u16string forty(kForty, kForty + 40);
    EXPECT_EQ(text(r1), forty + u"x");
    EXPECT_EQ(text(r2), forty + u"xy");
    EXPECT_EQ(text(r3), forty + u"xz");
    EXPECT_EQ(text(r4), forty + u"xyw");
    EXPECT_FALSE(r4->isPureAscii());
}

TEST_F(StringTest, AppendsWidenAndFillSpareRoomUntilItRunsOut) {
    // 16 bits onto 8 always copies into a new 16-bit string.
    String* narrow = String::appendString(core->emptyString(), latin1("abcd"));
    ASSERT_GT(narrow->spareRoom(), 0);
    String* mixed = String::appendString(narrow, utf16(u"\x4E2D"));
    EXPECT_TRUE(mixed->isOwnBuffer());
    EXPECT_EQ(mixed->width(), 1);
    EXPECT_EQ(text(mixed), u"abcd\x4E2D");
    // 8 bits onto 16 goes in place, widened.
    String* more = String::appendString(mixed, latin1("\xE9"
                                                      "f"));
    EXPECT_TRUE(more->isDependent());
    EXPECT_EQ(text(more), u"abcd\x4E2D\xE9"
                          u"f");

    // Appending onto the empty string builds a new string with room; one
    // ASCII unit gives the shared string.
    EXPECT_EQ(String::appendBuffer(core->emptyString(), nullptr, "k", 1, 0), core->charString('k'));
    String* fresh = String::appendString(core->emptyString(), latin1("hello"));
    EXPECT_TRUE(fresh->isOwnBuffer());
    EXPECT_EQ(fresh->spareRoom() + fresh->length(), int32_t(usable(fresh->text())));
    EXPECT_GE(fresh->spareRoom(), 27);
    EXPECT_EQ(String::appendString(fresh, nullptr), fresh);
    EXPECT_EQ(String::appendString(fresh, core->emptyString()), fresh);
    EXPECT_EQ(String::concatenate(nullptr, fresh), fresh);
    EXPECT_EQ(String::concatenate(core->emptyString(), fresh), fresh);

    // Run the spare room out: every append until then is in place, the next
    // one copies, and the text is right throughout.
    String* acc = String::appendString(latin1("start"), latin1(":"));
    String* root = acc;
    std::u16string expect = u"start:";
    int inPlace = 0;
    for (int i = 0; i < 200; ++i) {
        char piece[2] = {char('a' + i % 26), 0};
        acc = String::appendBuffer(acc, nullptr, piece, 1, 0);
        expect.push_back(char16_t(piece[0]));
        if (acc->dependentMaster() == root) ++inPlace;
        if (acc->isOwnBuffer()) root = acc;
        ASSERT_EQ(text(acc), expect) << i;
    }
    EXPECT_GT(inPlace, 20);
    // A substring that ends at the used end of its root appends in place too.
    String* tail = acc->substringInt(acc->length() - 3, acc->length());
    String* tailPlus = String::appendBuffer(tail, nullptr, "!", 1, 0);
    EXPECT_EQ(text(tailPlus), expect.substr(expect.size() - 3) + u"!");
    EXPECT_EQ(text(acc), expect);
}

TEST_F(StringTest, CaseMappingUsesTheTablesAndKeepsAnUnchangedReceiver) {
    String* y = latin1("\xFF");
    String* upper = y->toUpperCase();
    EXPECT_EQ(upper->width(), 1);
    EXPECT_EQ(units(upper), std::vector<char16_t>{0x178});
    String* lowerAscii = String::fromUTF8(&*core, "already lower", -1, -1, false, false);
    EXPECT_EQ(lowerAscii->toLowerCase(), lowerAscii);
    EXPECT_EQ(core->emptyString()->toUpperCase(), core->emptyString());
    String* mixed = latin1("Hello \xC9t\xE9 \xDF\xB5");
    EXPECT_EQ(text(mixed->toUpperCase()), u"HELLO \xC9T\xC9 \xDF\xB5");
    EXPECT_EQ(text(mixed->toLowerCase()), u"hello \xE9t\xE9 \xDF\xB5");
    EXPECT_EQ(mixed->toLowerCase()->width(), 0);
    // 0xFF forces 16 bits for lower case too, though nothing maps wider.
    EXPECT_EQ(latin1("A\xFF")->toLowerCase()->width(), 1);
    String* greek = utf16(u"\x3C2\x3C3\x10A0 \xD83D\xDE00");
    EXPECT_EQ(text(greek->toUpperCase()), u"\x3A2\x3A3\x10A0 \xD83D\xDE00");
    EXPECT_EQ(text(greek->toLowerCase()), u"\x3C2\x3C3\x10D0 \xD83D\xDE00");
    String* dependent = latin1("xxABCxx")->substringInt(2, 5);
    EXPECT_EQ(text(dependent->toLowerCase()), u"abc");
    EXPECT_FALSE(mixed->toUpperCase()->isPureAscii());
}

} // namespace
} // namespace qvmplus
