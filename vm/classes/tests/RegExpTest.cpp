// RegExp over the library: flags, exec/match/replace/search/split with UTF-16
// indexes over non-ASCII subjects, the extra white space, silent syntax
// errors, deep nesting, and the core's pattern cache. Expected values are
// those of Node.js where the behaviour follows ECMAScript.
#include <cmath>
#include <string>
#include <vector>

#include "vm/classes/RegExpCache.h"
#include "vm/classes/RegExpClass.h"
#include "vm/classes/RegExpObject.h"
#include "vm/classes/RegExpSource.h"
#include "vm/classes/StringClass.h"
#include "vm/classes/tests/ClassesFixture.h"

namespace qvmplus::classes_test {
namespace {

class RegExpTest : public ClassesTest {
protected:
    String* str(const std::u16string& s) { return core->stringFromUTF16(s.data(), int32_t(s.size())); }
    // A RegExp on a sealed instance type without slots, so that its native
    // fields are all the object has.
    RegExpObject* re(const std::u16string& pattern, const char16_t* flags = nullptr) {
        return RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, str(pattern),
                                    flags ? str(flags) : nullptr);
    }
    std::u16string u16(Atom a) {
        if (!atomIsString(a)) return u"<" + std::u16string(a == undefinedAtom ? u"undefined" : u"?") + u">";
        String* s = static_cast<String*>(atomPtr(a));
        std::u16string out;
        for (int32_t i = 0; i < s->length(); ++i) out += s->codeUnitAt(i);
        return out;
    }
    std::u16string u16(String* s) { return u16(s->atom()); }
    String* latin1(const std::string& s) { return core->internFromLatin1(s.data(), int32_t(s.size())); }
    // The elements of an Array, or {"null"} for null.
    std::vector<std::u16string> elements(Atom a) {
        if (a == nullObjectAtom) return {u"null"};
        auto* arr = static_cast<ArrayObject*>(atomPtr(a));
        std::vector<std::u16string> out;
        for (uint32_t i = 0; i < arr->getLength(); ++i) out.push_back(u16(arr->getPropertyByIndex(i)));
        return out;
    }
    int32_t indexOfMatch(Atom a) {
        return atomGetInt(static_cast<ScriptObject*>(atomPtr(a))->getPropertyByName(name("index")));
    }
};

using V = std::vector<std::u16string>;

TEST_F(RegExpTest, FlagsComeFromTheFlagsTextOrAfterTheSecondSlash) {
    RegExpObject* r = re(u"a/b/i");
    EXPECT_TRUE(r->ignoreCase());
    EXPECT_EQ(u16(r->source()), u"a/b/i");
    EXPECT_FALSE(re(u"a/b/i", u"")->ignoreCase()); // with flags, slashes mean nothing
    RegExpObject* all = re(u"x", u"gimsxqg");
    EXPECT_TRUE(all->global() && all->ignoreCase() && all->multiline() && all->dotall() && all->extended());
    EXPECT_EQ(all->options(), RegExpObject::kUtf8 | 0xF);
    EXPECT_FALSE(re(u"a\\/b/i")->ignoreCase()); // an escaped slash is not counted
}

TEST_F(RegExpTest, ExecReportsUtf16IndexesOverNonAsciiSubjects) {
    struct Case {
        std::u16string pattern, subject;
        int32_t index;
        V groups;
    };
    const Case cases[] = {
        {u"\u00e9(b)", u"xx\u00e9b", 2, {u"\u00e9b", u"b"}},
        {u"b", u"\U0001F600b", 2, {u"b"}}, // a surrogate pair is two units
        {u"(\U0001F600)+", u"a\U0001F600\U0001F600", 1, {u"\U0001F600\U0001F600", u"\U0001F600"}},
        {u"(a)|(b)", u"b", 0, {u"b", u"<undefined>", u"b"}},
        {u"(a)|(b)", u"a", 0, {u"a", u"a"}}, // groups after the last one taken are not reported
    };
    for (const Case& c : cases) {
        Atom m = re(c.pattern)->exec(str(c.subject));
        ASSERT_NE(m, nullObjectAtom);
        EXPECT_EQ(indexOfMatch(m), c.index);
        EXPECT_EQ(elements(m), c.groups);
    }
    EXPECT_EQ(re(u"q")->exec(str(u"abc")), nullObjectAtom);
}

TEST_F(RegExpTest, WhiteSpaceEscapesTakeTheFiveExtraCharacters) {
    for (char16_t c : {u'\u00a0', u'\u200b', u'\u2060', u'\u3000', u'\ufeff'}) {
        const std::u16string s = std::u16string(u"a") + c + u"b";
        EXPECT_EQ(re(u"\\s")->search(str(s)), 1) << int(c);
        EXPECT_EQ(re(u"[\\s]")->search(str(s)), 1) << int(c);
        EXPECT_EQ(re(u"^a\\Sb")->search(str(s)), -1) << int(c);
        EXPECT_EQ(re(u"^a[\\S]b")->search(str(s)), -1) << int(c);
        EXPECT_EQ(re(u"^a[^\\S]b")->search(str(s)), 0) << int(c);
        EXPECT_EQ(re(u"^a[^\\sx]b")->search(str(s)), -1) << int(c);
    }
    EXPECT_EQ(re(u"[\\S]")->search(str(u" \u3000z")), 2);
    EXPECT_EQ(re(u"[^x\\S]")->search(str(u"xy\u00a0")), 2);
    EXPECT_EQ(re(u"\\Q\\s\\E")->search(str(u"a\\s")), 1); // quoted text is literal
    EXPECT_EQ(rewriteWhiteSpaceEscapes("[a"), "[a");      // unterminated: left for the compiler
}

TEST_F(RegExpTest, GlobalExecMatchAndLastIndex) {
    RegExpObject* g = re(u"a", u"g");
    g->setLastIndex(10);
    EXPECT_EQ(g->exec(str(u"aaa")), nullObjectAtom);
    EXPECT_EQ(g->lastIndex(), 0);
    EXPECT_NE(g->exec(str(u"\U0001F600a")), nullObjectAtom);
    EXPECT_EQ(g->lastIndex(), 3);

    EXPECT_EQ(elements(re(u"a*", u"g")->match(str(u"aaa"))), V{u"aaa"});
    RegExpObject* x = re(u"x*", u"g");
    EXPECT_EQ(elements(x->match(str(u"abc"))), V{});
    EXPECT_EQ(x->lastIndex(), 1); // an empty search moves lastIndex on
    EXPECT_EQ(elements(re(u"\\d", u"g")->match(str(u"1\u00e92\U0001F6003"))), (V{u"1", u"2", u"3"}));
    EXPECT_EQ(elements(re(u"b")->match(str(u"abc"))), V{u"b"});
}

TEST_F(RegExpTest, SearchIgnoresLastIndexAndGlobal) {
    RegExpObject* g = re(u"c", u"g");
    g->setLastIndex(5);
    EXPECT_EQ(g->search(str(u"\U0001F600\U0001F600c")), 4);
    EXPECT_EQ(g->lastIndex(), 5);
}

TEST_F(RegExpTest, ReplacementTextExpandsDollarForms) {
    struct Case {
        std::u16string pattern;
        const char16_t* flags;
        std::u16string subject, replacement, result;
    };
    const Case cases[] = {
        {u"(a)(b)", u"", u"xab", u"$2$1$0$3$$", u"xba$0$3$"},
        {u"b", u"", u"abc", u"[$`|$&|$']", u"a[a|b|c]c"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"", u"abcdefghijkl", u"$12", u"l"},
        {u"(a)(b)", u"", u"ab", u"$12", u"a2"},
        {u"(a)|(b)", u"", u"a", u"[$2]", u"[$2]"},
        {u"x*", u"g", u"ab", u"-", u"-a-b-"},
        {u"\u00e9", u"g", u"a\u00e9b\u00e9", u"[$&]", u"a[\u00e9]b[\u00e9]"},
        {u"", u"g", u"\U0001F600", u"-", u"-\U0001F600-"},
        {u"q", u"g", u"abc", u"-", u"abc"},
        {u"a", u"", u"aa", u"$x", u"$xa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u16(re(c.pattern, c.flags)->replace(str(c.subject), str(c.replacement))), c.result)
            << std::string(c.replacement.begin(), c.replacement.end());
}

TEST_F(RegExpTest, ReplacementFunctionSeesGroupsAndUtf16Index) {
    FunctionObject* f = plainFunction(kPlain);
    std::vector<std::u16string> seen;
    give(method(kPlain), [&](int32_t argc, Atom* argv) {
        std::u16string call;
        for (int32_t i = 1; i <= argc; ++i)
            call += (atomIsIntptr(argv[i]) ? u16(core->atomToString(argv[i])) : u16(argv[i])) + u",";
        seen.push_back(call);
        return str(u"-")->atom();
    });
    EXPECT_EQ(u16(re(u"x*", u"g")->replace(str(u"ab"), f)), u"-a-b-");
    seen.clear();
    EXPECT_EQ(u16(re(u"(b)|(z)", u"g")->replace(str(u"\U0001F600b\u00e9b"), f)), u"\U0001F600-\u00e9-");
    EXPECT_EQ(seen, (V{u"b,b,2,\U0001F600b\u00e9b,", u"b,b,4,\U0001F600b\u00e9b,"}));
}

TEST_F(RegExpTest, Split) {
    struct Case {
        std::u16string pattern, subject;
        uint32_t limit;
        V pieces;
    };
    const Case cases[] = {
        {u"", u"abc", 100, {u"a", u"b", u"c"}},
        {u"x*", u"abc", 100, {u"abc"}},
        {u"(,)", u"a,b", 100, {u"a", u",", u"b"}},
        {u"(,)", u"a,b", 2, {u"a", u","}},
        {u",", u"a,\u00e9,\U0001F600", 100, {u"a", u"\u00e9", u"\U0001F600"}},
        {u",", u"a,b,c", 2, {u"a", u"b"}},
        {u"b", u"ab", 100, {u"a", u""}},
        {u"(", u"a(b", 100, {u"a(b"}}, // does not compile: the whole subject
    };
    for (const Case& c : cases)
        EXPECT_EQ(elements(re(c.pattern)->split(str(c.subject), c.limit)->atom()), c.pieces);
}

TEST_F(RegExpTest, NamedGroupsOnlyForThePythonForm) {
    Atom m = re(u"(?P<year>\\d+)")->exec(str(u"in 2024"));
    EXPECT_EQ(u16(static_cast<ScriptObject*>(atomPtr(m))->getPropertyByName(name("year"))), u"2024");
    Atom n = re(u"(?<year>\\d+)")->exec(str(u"in 2024"));
    EXPECT_FALSE(static_cast<ScriptObject*>(atomPtr(n))->hasPropertyByName(name("year")));
}

TEST_F(RegExpTest, SyntaxErrorsAreSilentAndDeepNestingOverflows) {
    RegExpObject* bad = re(u"a(");
    EXPECT_EQ(bad->exec(str(u"a(")), nullObjectAtom);
    EXPECT_EQ(u16(bad->replace(str(u"a("), str(u"x"))), u"a(");
    const int32_t before = core->overflows;
    std::u16string deep(5000, u'(');
    deep += u"a";
    deep += std::u16string(5000, u')');
    String* deepText = str(deep);
    RegExpObject* r = RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, deepText, nullptr);
    EXPECT_EQ(core->overflows, before + 1); // the embedder's handler raises the error
    EXPECT_EQ(r->exec(str(u"a")), nullObjectAtom);
    RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, deepText, nullptr);
    EXPECT_EQ(core->overflows, before + 2); // again: the failed pattern is not cached
    RegExpObject* ok = re(std::u16string(200, u'(') + u"a" + std::u16string(200, u')'));
    EXPECT_NE(ok->exec(str(u"a")), nullObjectAtom);
}

TEST_F(RegExpTest, CacheHitsByIdentityAndReplacesTheLeastRecent) {
    RegExpCache* cache = RegExpCache::of(core);
    String* p = core->internStaticLatin1("ab+");
    String* f = core->internStaticLatin1("g");
    RegExpObject* a = RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, p, f);
    RegExpObject* b = RegExpObject::create(cls(kStringClass)->ivtable(), nullptr, p, f);
    EXPECT_EQ(a->compiled(), b->compiled());
    EXPECT_TRUE(b->global());
    RegExpObject* c = re(u"ab+", u"g"); // equal text, other Strings: a miss
    EXPECT_NE(c->compiled(), a->compiled());

    cache->clear();
    String* keys[5];
    for (int i = 0; i < 5; ++i) keys[i] = latin1("k" + std::to_string(i));
    bool found;
    for (int i = 0; i < 4; ++i) {
        RegExpCache::Entry* e = cache->lookup(keys[i], nullptr, &found);
        e->source = keys[i];
        e->compiled = a->compiled();
    }
    cache->lookup(keys[0], nullptr, &found); // k1 is now the least recent
    EXPECT_TRUE(found);
    RegExpCache::Entry* e = cache->lookup(keys[4], nullptr, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(e, &cache->entry(1));
    EXPECT_EQ(cache->evictedOnce(), 1u);
}

TEST_F(RegExpTest, CacheSwitchesOffOnSingleUsePatternsUntilPurged) {
    RegExpCache* cache = RegExpCache::of(core);
    cache->clear();
    bool found;
    for (int i = 0; i < 1100 && !cache->disabled(); ++i) {
        String* k = latin1("p" + std::to_string(i));
        if (RegExpCache::Entry* e = cache->lookup(k, nullptr, &found)) e->source = k;
    }
    EXPECT_TRUE(cache->disabled());
    EXPECT_GT(cache->clock(), 1000u);
    EXPECT_EQ(cache->lookup(core->internStaticLatin1("p0"), nullptr, &found), nullptr);
    collectFromRoots(); // the purge before the sweep empties and enables it
    EXPECT_FALSE(cache->disabled());
    EXPECT_EQ(cache->clock(), 0u);
}

TEST_F(RegExpTest, StringNativesTakeRegExpsAndTexts) {
    Toplevel* t = toplevel();
    RegExpObject* comma = re(u",");
    EXPECT_EQ(elements(StringClass::split(t, str(u"a,,b"), comma->atom(), 0xFFFFFFFF)->atom()),
              (V{u"a", u"", u"b"}));
    EXPECT_EQ(elements(StringClass::split(t, str(u"a,,b"), str(u",")->atom(), 0xFFFFFFFF)->atom()),
              (V{u"a", u"", u"b"}));
    EXPECT_EQ(elements(StringClass::split(t, str(u"abc"), str(u",")->atom(), 0xFFFFFFFF)->atom()), V{u"abc"});
    EXPECT_EQ(elements(StringClass::split(t, str(u"a,"), str(u",")->atom(), 0xFFFFFFFF)->atom()),
              (V{u"a", u""}));
    EXPECT_EQ(elements(StringClass::split(t, str(u""), str(u",")->atom(), 0xFFFFFFFF)->atom()), V{u""});
    EXPECT_EQ(elements(StringClass::split(t, str(u"a,b"), str(u",")->atom(), 0)->atom()), V{});
    EXPECT_EQ(elements(StringClass::split(t, str(u"abc"), str(u"")->atom(), 2)->atom()), (V{u"a", u"b"}));
    EXPECT_EQ(elements(StringClass::split(t, str(u"a,b"), str(u",")->atom(), 3000000000u)->atom()),
              (V{u"a", u"b"}));
    EXPECT_EQ(u16(StringClass::replace(t, str(u"aXbX"), str(u"X")->atom(), str(u"Y")->atom())), u"aYbX");
    EXPECT_EQ(u16(StringClass::replace(t, str(u"aXb"), str(u"X")->atom(), str(u"$&")->atom())), u"a$&b");
    EXPECT_EQ(u16(StringClass::replace(t, str(u"aXbX"), re(u"X", u"g")->atom(), str(u"Y")->atom())), u"aYbY");
}

TEST_F(RegExpTest, ClassCallsAndConstructs) {
    // A RegExp class over the tables of a sealed type without slots, as in
    // re() above.
    auto* regexps = ClassClosure::make<RegExpClass>(cls(kStringClass)->vtable());
    held.scratch[0] = regexps;
    auto* proto = static_cast<RegExpObject*>(regexps->prototype());
    EXPECT_EQ(u16(proto->source()), u"(?:)");
    Atom args[3] = {undefinedAtom, str(u"a/b/i")->atom(), undefinedAtom};
    Atom made = regexps->construct(1, args);
    auto* r = static_cast<RegExpObject*>(atomPtr(made));
    EXPECT_TRUE(r->ignoreCase());
    r->setLastIndex(3);
    // Calling with a RegExp gives it back; constructing copies it.
    Atom again[3] = {undefinedAtom, made, undefinedAtom};
    EXPECT_EQ(regexps->call(1, again), made);
    EXPECT_EQ(regexps->call(2, again), made);
    auto* copy = static_cast<RegExpObject*>(atomPtr(regexps->construct(2, again)));
    EXPECT_NE(copy, r);
    EXPECT_EQ(copy->compiled(), r->compiled());
    EXPECT_EQ(copy->lastIndex(), 0);
    EXPECT_TRUE(copy->ignoreCase());
    Atom withFlags[3] = {undefinedAtom, made, str(u"g")->atom()};
    EXPECT_EQ(raisedMessage([&] { regexps->construct(2, withFlags); }),
              "Error #1100: Cannot supply flags when constructing one RegExp from another.");
    EXPECT_EQ(raisedId([&] { regexps->call(2, withFlags); }), 1100);
    // No arguments: the empty pattern, which matches everywhere.
    auto* empty = static_cast<RegExpObject*>(atomPtr(regexps->construct(0, args)));
    EXPECT_EQ(empty->search(str(u"abc")), 0);
    // null is the text "null".
    Atom nul[2] = {undefinedAtom, nullObjectAtom};
    EXPECT_EQ(u16(static_cast<RegExpObject*>(atomPtr(regexps->construct(1, nul)))->source()), u"null");
    // Calling a RegExp object runs exec.
    Atom subject[2] = {undefinedAtom, str(u"xA/B/I")->atom()};
    EXPECT_EQ(elements(r->call(1, subject)), V{u"A/B/I"}); // the slashes stay in the pattern

    // The String natives turn a text pattern into a RegExp of this class,
    // taking the text as a regular-expression source.
    Toplevel* t = toplevel();
    EXPECT_EQ(StringClass::search(t, str(u"a.b"), str(u"\\.")->atom()), 1);
    EXPECT_EQ(StringClass::search(t, str(u"axb"), str(u".b")->atom()), 1);
    EXPECT_EQ(elements(StringClass::match(t, str(u"a1b22"), str(u"\\d+")->atom())), V{u"1"});
    EXPECT_EQ(StringClass::match(t, str(u"ab"), str(u"z")->atom()), nullObjectAtom);
}

TEST_F(RegExpTest, StringPositionNatives) {
    String* s = str(u"abcdef");
    const double nan = NAN;
    struct Case {
        String* got;
        std::u16string want;
    };
    const Case cases[] = {
        {StringClass::substr(s, 1, -3), u"bcd"},
        {StringClass::substr(s, 4, -1), u""},
        {StringClass::substr(s, -3, nan), u""},
        {StringClass::substr(s, 2, 2147483647.0), u"cdef"},
        {StringClass::_substr(s, 2, 0x7FFFFFFF), u"cdef"},
        {StringClass::_substr(s, 0x7FFFFFF0, 0x7FFFFFF0), u""},
        {StringClass::slice(s, -2, 2147483647.0), u"ef"},
        {StringClass::slice(s, nan, -1), u"abcde"},
        {StringClass::_slice(s, 4, 1), u""},
        {StringClass::substring(s, 4, 1), u"bcd"},
        {StringClass::substring(s, nan, 2), u"ab"},
        {StringClass::_substring(s, -5, 0x7FFFFFFF), u"abcdef"},
        {StringClass::charAt(s, -0.5), u"a"},
        {StringClass::charAt(s, nan), u"a"},
        {StringClass::charAt(s, 6), u""},
        {StringClass::charAt(str(u"\u00e9\u4e2d"), 1), u"\u4e2d"},
        {StringClass::toLowerCaseNative(str(u"\u00c9t\u00c9")), u"\u00e9t\u00e9"},
        {StringClass::toUpperCaseNative(str(u"abc\u00e9")), u"ABC\u00c9"},
    };
    for (const Case& c : cases) EXPECT_EQ(u16(c.got), c.want) << std::string(c.want.begin(), c.want.end());
    EXPECT_TRUE(std::isnan(StringClass::charCodeAt(s, 6)));
    EXPECT_TRUE(std::isnan(StringClass::charCodeAt(s, -1)));
    EXPECT_EQ(StringClass::charCodeAt(s, nan), 97);
    String* abc = str(u"abcabc");
    String* b = str(u"b");
    EXPECT_EQ(StringClass::lastIndexOf(abc, b, nan), 4);
    EXPECT_EQ(StringClass::lastIndexOf(abc, b, -3), -1);
    EXPECT_EQ(StringClass::indexOf(abc, str(u"c"), -5), 2);
    EXPECT_EQ(StringClass::indexOf(abc, str(u"c"), 99), -1);
    EXPECT_EQ(StringClass::indexOf(str(u"xundefined"), core->internStaticLatin1("undefined"), 0), 1);
    Atom codes[] = {core->intToAtom(65601), core->intToAtom(0x4e2d), core->intToAtom(98)};
    EXPECT_EQ(u16(StringClass::fromCharCode(toplevel(), codes, 3)), u"A\u4e2db");
    EXPECT_EQ(u16(StringClass::fromCharCode(toplevel(), codes, 0)), u"");
    EXPECT_LT(StringClass::localeCompare(str(u"a"), str(u"b")->atom()), 0);
    EXPECT_EQ(StringClass::localeCompare(str(u"a"), str(u"a")->atom()), 0);
}

} // namespace
} // namespace qvmplus::classes_test
