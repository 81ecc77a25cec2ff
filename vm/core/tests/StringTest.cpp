// String representation and creation: the creators, the buffer kinds and
// their changes, and strings through the zero-count table and a collection.
#include "vm/core/tests/StringTestSupport.h"

#include <cstring>

namespace qvmplus {
namespace {

using U = std::vector<char16_t>;

TEST_F(StringTest, Utf8CreationPicksTheWidthByTheCountingScan) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t width;
        bool strict;
        bool null;
        int32_t resultWidth;
        U units;
    } cases[] = {
        {"U+00FF needs 16 bits", "\xC3\xBF", -1, false, false, 1, {0xFF}},
        {"U+00FE stays 8-bit", "\xC3\xBE", -1, false, false, 0, {0xFE}},
        {"U+0100 with width 0", "a\xC4\x80", 0, false, true, 0, {}},
        {"U+0100 with width -1", "a\xC4\x80", -1, false, false, 1, {0x61, 0x100}},
        {"stray continuation, lenient",
         "a\x80"
         "b",
         -1,
         false,
         false,
         0,
         {0x61, 0x80, 0x62}},
        {"stray continuation, strict",
         "a\x80"
         "b",
         -1,
         true,
         true,
         0,
         {}},
        {"supplementary character", "\xF0\x9F\x98\x80", -1, false, false, 1, {0xD83D, 0xDE00}},
        {"supplementary with width 0", "\xF0\x9F\x98\x80", 0, false, true, 0, {}},
        {"width 1 asked for ASCII", "ab", 1, false, false, 1, {0x61, 0x62}},
        {"Latin-1 fallback with wide text", "\xE4\xB8\xAD\xFF", -1, false, false, 1, {0x4E2D, 0xFF}},
        {"overlong NUL, lenient", "\xC0\x80", -1, false, false, 0, {0xC0, 0x80}},
        {"lead F8, strict", "\xF8\x88\x80\x80", -1, true, true, 0, {}},
        // ASCII runs around the eight-byte steps of the scan.
        {"eight ASCII, then U+00E9",
         "abcdefgh\xC3\xA9",
         -1,
         false,
         false,
         0,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE9}},
        {"seven ASCII, then U+4E2D",
         "abcdefg\xE4\xB8\xAD",
         -1,
         false,
         false,
         1,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x4E2D}},
        {"sixteen ASCII, then U+0100 with width 0", "abcdefghijklmnop\xC4\x80", 0, false, true, 0, {}},
        {"nine ASCII, a stray byte, strict", "abcdefghi\x80", -1, true, true, 0, {}},
        {"U+00E9 inside the first eight",
         "abc\xC3\xA9"
         "defghij",
         -1,
         false,
         false,
         0,
         {'a', 'b', 'c', 0xE9, 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
        {"seventeen ASCII",
         "abcdefghijklmnopq",
         -1,
         false,
         false,
         0,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String* s = utf8(c.bytes, c.width, false, c.strict);
        if (c.null) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width(), c.resultWidth);
        EXPECT_EQ(units(s), c.units);
    }
}

TEST_F(StringTest, TinyResultsAreTheCoresSharedStrings) {
    EXPECT_EQ(utf8("a"), core->charString('a'));
    EXPECT_EQ(utf8("a"), utf8("a"));
    EXPECT_EQ(utf8(""), core->emptyString());
    EXPECT_EQ(String::fromUTF8(&*core, nullptr, 0, -1, false, false), core->emptyString());
    EXPECT_EQ(latin1(""), core->emptyString());
    EXPECT_EQ(latin1("z"), core->charString('z'));
    const char16_t a[] = {0x41};
    EXPECT_EQ(String::fromUTF16(&*core, a, 1, -1, false, false), core->charString('A'));
    // Not from the tables: a non-ASCII unit, and any 16-bit result.
    String* e = latin1("\xE9");
    EXPECT_EQ(e->length(), 1);
    EXPECT_EQ(e->codeUnitAt(0), 0xE9);
    EXPECT_NE(String::fromUTF16(&*core, a, 1, 1, false, false), core->charString('A'));

    // While the core has no shared strings yet, new strings are made.
    StringCore early(gc);
    String* x = String::fromLatin1(&early, "x", 1, 0, false);
    EXPECT_NE(x, core->charString('x'));
    EXPECT_EQ(x->codeUnitAt(0), 'x');
    gc->core = &*core;
}

TEST_F(StringTest, StaticViewsShareTheCallersTextAndOnlyUtf8MarksThemAscii) {
    static const char kAscii[] = "hello";
    String* v = String::fromUTF8(&*core, kAscii, -1, -1, true, false);
    EXPECT_TRUE(v->isStatic());
    EXPECT_TRUE(v->isPureAscii());
    EXPECT_EQ(v->text(), kAscii);
    String* l = String::fromLatin1(&*core, kAscii, -1, -1, true);
    EXPECT_TRUE(l->isStatic());
    EXPECT_FALSE(l->isPureAscii());
    EXPECT_EQ(l->text(), kAscii);
    // Non-ASCII UTF-8 text is converted into an own buffer.
    static const char kAccent[] = "caf\xC3\xA9";
    String* c = String::fromUTF8(&*core, kAccent, -1, -1, true, false);
    EXPECT_TRUE(c->isOwnBuffer());
    EXPECT_EQ(units(c), (U{'c', 'a', 'f', 0xE9}));
    // A 16-bit static view of caller-held units.
    static const char16_t kWide[] = {0x4E2D, 0x6587, 0};
    String* w = String::fromUTF16(&*core, kWide, -1, 1, true, false);
    EXPECT_TRUE(w->isStatic());
    EXPECT_EQ(w->flags() & 0x7, 0x3u);
    EXPECT_EQ(w->length(), 2);
    // Latin-1 into 16 bits widens each byte.
    String* wl = String::fromLatin1(&*core,
                                    "\xFF"
                                    "a",
                                    2, 1, false);
    EXPECT_EQ(units(wl), (U{0xFF, 0x61}));
    EXPECT_EQ(wl->width(), 1);
}

TEST_F(StringTest, Utf16CreationNarrowsWhatFitsAndTreatsUnpairedSurrogates) {
    struct Case {
        U in;
        int32_t width;
        bool strict;
        bool null;
        int32_t resultWidth;
    } cases[] = {
        {{0x41, 0xE9}, -1, false, false, 0},    {{0x41, 0x100}, -1, false, false, 1},
        {{0xD800, 0x41}, -1, false, false, 1},  {{0xD800, 0x41}, -1, true, true, 0},
        {{0x41, 0xD800}, -1, true, true, 0},    {{0xDC00}, -1, true, false, 1},
        {{0xD83D, 0xDE00}, -1, true, false, 1}, {{0x41, 0x100}, 0, false, true, 0},
        {{0x41, 0x42}, 1, false, false, 1},
    };
    for (const Case& c : cases) {
        String* s = String::fromUTF16(&*core, c.in.data(), int32_t(c.in.size()), c.width, false, c.strict);
        if (c.null) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width(), c.resultWidth);
        EXPECT_EQ(units(s), c.in);
    }
    // 0-terminated input, and the pure-ASCII bit of a narrowed copy.
    const char16_t z[] = {0x61, 0x62, 0x63, 0};
    String* s = String::fromUTF16(&*core, z, -1, -1, false, false);
    EXPECT_EQ(s->length(), 3);
    EXPECT_TRUE(s->isPureAscii());
}

TEST_F(StringTest, DynamicStringsRecordTheSpareRoomOfTheirBlock) {
    String* s = String::createDynamic(gc, nullptr, 10, 1, false, 22);
    const void* buffer = s->text();
    EXPECT_GE(s->spareRoom(), 22);
    EXPECT_EQ(s->spareRoom(), int32_t(usable(buffer) / 2) - 10);
    EXPECT_EQ(s->width(), 1);
    EXPECT_EQ(s->memorySize(), sizeof(String) + usable(buffer));
    // A large buffer comes from the large-object allocator; its usable size
    // still gives the spare room.
    String* big = String::createDynamic(gc, "x", 1, 0, true, 100000);
    EXPECT_GE(big->spareRoom(), 100000);
    EXPECT_TRUE(big->isPureAscii());
    EXPECT_EQ(big->codeUnitAt(0), 'x');
    // The pure-ASCII bit is never set on 16-bit strings.
    EXPECT_FALSE(String::createDynamic(gc, nullptr, 1, 1, true, 0)->isPureAscii());
}

TEST_F(StringTest, DetachingCopiesOnlyDependentsMuchShorterThanTheirMaster) {
    std::string forty(40, 'm'), thirtyFour(34, 'n');
    String* m40 = latin1(forty.c_str());
    String* m34 = latin1(thirtyFour.c_str());
    String* d40 = m40->substringInt(5, 15);
    String* d34 = m34->substringInt(5, 15);
    ASSERT_TRUE(d40->isDependent());
    EXPECT_EQ(refCount(m40), 1u);
    d40->detachFromMaster(); // 10 < 40 - 24
    EXPECT_TRUE(d40->isOwnBuffer());
    EXPECT_EQ(d40->dependentMaster(), nullptr);
    EXPECT_EQ(refCount(m40), 0u);
    EXPECT_EQ(text(d40), std::u16string(10, u'm'));
    EXPECT_EQ(d40->spareRoom(), 0);
    d34->detachFromMaster(); // 10 is not < 34 - 24
    EXPECT_TRUE(d34->isDependent());
    EXPECT_EQ(d34->dependentMaster(), m34);
    // 16-bit: the threshold is 12 units.
    String* w = utf16(std::u16string(30, u'\x4E2D'));
    String* dw = w->substringInt(0, 17);
    dw->detachFromMaster(); // 17 < 30 - 12
    EXPECT_TRUE(dw->isOwnBuffer());
    EXPECT_EQ(text(dw), std::u16string(17, u'\x4E2D'));
    // Not dependent: nothing happens.
    m40->detachFromMaster();
    EXPECT_TRUE(m40->isOwnBuffer());
}

TEST_F(StringTest, CopyIfInRangeTakesStaticViewsOutOfTheReleasedBlock) {
    char block[64];
    std::strcpy(block, "inside the block");
    static const char kOutside[] = "outside";
    String* in = String::fromLatin1(&*core, block, -1, 0, true);
    String* out = String::fromLatin1(&*core, kOutside, -1, 0, true);
    String* dependent = out->substringInt(1, 4);
    in->copyIfInRange(block, sizeof(block));
    out->copyIfInRange(block, sizeof(block));
    dependent->copyIfInRange(block, sizeof(block)); // dependents always get their own copy
    std::memset(block, '?', sizeof(block));
    EXPECT_TRUE(in->isOwnBuffer());
    EXPECT_EQ(text(in), u"inside the block");
    EXPECT_TRUE(out->isStatic());
    EXPECT_TRUE(dependent->isOwnBuffer());
    EXPECT_EQ(text(dependent), u"uts");

    // copyToOwnBuffer: unconditional for views; an own buffer is kept.
    out->copyToOwnBuffer();
    EXPECT_TRUE(out->isOwnBuffer());
    EXPECT_NE(out->text(), kOutside);
    EXPECT_EQ(text(out), u"outside");
    const void* before = out->text();
    out->copyToOwnBuffer();
    EXPECT_EQ(out->text(), before);
}

TEST_F(StringTest, CopiesAndWidthChangesKeepTheText) {
    static const char16_t kUnits[] = {0x41, 0x4E2D, 0x142};
    String* s = String::fromUTF16(&*core, kUnits, 3, 1, true, false);
    String* copy = s->copyForCore(&*core);
    EXPECT_TRUE(copy->isOwnBuffer());
    EXPECT_TRUE(String::equals(copy, s));
    EXPECT_EQ(s->toWidth(1), s);
    EXPECT_EQ(s->toWidth(-1), nullptr);
    String* narrow = s->toWidth(0);
    EXPECT_EQ(units(narrow), (U{0x41, 0x2D, 0x42})); // low 8 bits
    String* wide = narrow->toWidth(1);
    EXPECT_EQ(wide->width(), 1);
    EXPECT_EQ(units(wide), units(narrow));
}

TEST_F(StringTest, DestroyingLeavesStaticTextAloneAndReleasesTheMaster) {
    static char kText[] = "static text";
    String* view = String::fromLatin1(&*core, kText, -1, 0, true);
    String* master = latin1("the master text");
    String* dependent = master->substringInt(4, 10);
    EXPECT_EQ(refCount(master), 1u);
    view->~String();
    gc->free(view);
    EXPECT_STREQ(kText, "static text");
    dependent->~String();
    gc->free(dependent);
    EXPECT_EQ(refCount(master), 0u);
    EXPECT_EQ(text(master), u"the master text");
}

// Keeps pointers where the conservative stack scan sees them.
template <size_t N>
struct Held {
    String* volatile slots[N];
};

TEST_F(StringTest, StringsSurviveReapsAndCollectionsThroughTheirOwnTracing) {
    Held<4> held{};
    {
        String* master = latin1("a master string long enough to share its text");
        held.slots[0] = master->substringInt(2, 8);
        held.slots[1] = String::appendString(latin1("prefix "), latin1("and suffix"));
        held.slots[2] = String::appendString(held.slots[1], latin1("!")); // in place
        held.slots[3] = utf16(u"\x4E2D\x6587 text");
    }
    for (int round = 0; round < 3; ++round) {
        gc->reapZeroCountTable(true);
        gc->collect(true, true);
        // Fresh allocations would reuse whatever was wrongly freed.
        for (int i = 0; i < 200; ++i) latin1("filler filler filler filler filler");
    }
    EXPECT_EQ(text(held.slots[0]), u"master");
    EXPECT_EQ(text(held.slots[1]), u"prefix and suffix");
    EXPECT_EQ(text(held.slots[2]), u"prefix and suffix!");
    EXPECT_EQ(text(held.slots[3]), u"\x4E2D\x6587 text");
    EXPECT_EQ(core->charString('q')->codeUnitAt(0), 'q');
    EXPECT_EQ(core->emptyString()->length(), 0);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

// Collections and reaps run as the budget demands while a long string is
// accumulated and cut.
class StringUnderCollectionTest : public StringTest {
protected:
    HXgc::GCConfig collectorConfig() override { return HXgc::GCConfig(); }
};

TEST_F(StringUnderCollectionTest, AccumulationSurvivesTheCollectorsOwnWork) {
    String* piece = latin1("piece");
    String* s = core->emptyString();
    for (int i = 0; i < 100000; ++i) {
        s = String::concatenate(s, piece);
        if (i % 1000 == 0) {
            String* cut = s->substringInt(s->length() / 2, s->length());
            ASSERT_EQ(cut->length(), s->length() - s->length() / 2);
        }
    }
    ASSERT_EQ(s->length(), 500000);
    for (int32_t i = 0; i < s->length(); i += 5) ASSERT_TRUE(s->matchesLatin1At("piece", 5, i)) << i;
    EXPECT_GT(gc->collectionWorkRequests(), 0u);
}

} // namespace
} // namespace qvmplus
