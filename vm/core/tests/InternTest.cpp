// Interning: one String per text whatever form the text arrives in, the
// table's growth and deleted markers, the purge of unmarked strings and
// namespaces before a sweep, and canonical namespaces.
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "vm/core/Namespace.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using InternTest = QvmCoreTest;

TEST_F(InternTest, EveryFormOfOneTextGivesOneString) {
    String* s = core->internFromLatin1("interned name", -1);
    EXPECT_TRUE(s->isInterned());
    EXPECT_EQ(core->internFromLatin1("interned name", 13), s);
    EXPECT_EQ(core->internFromUTF16(u"interned name", -1), s);
    EXPECT_EQ(core->internFromUTF8("interned name", -1), s);
    EXPECT_EQ(core->internStringObject(str("interned name")), s);
    EXPECT_EQ(core->internStringObject(core->stringFromUTF16(u"interned name", 13)), s); // 8-bit from UTF-16
    const char16_t wide[] = u"interned name";
    String* sixteen = String::fromUTF16(core, wide, 13, String::k16, false, false);
    EXPECT_EQ(core->internStringObject(sixteen), s);
    EXPECT_EQ(core->internStringCopy(str("interned name")), s);
    EXPECT_EQ(core->internSubstring(str("an interned names"), 3, 16), s);
    EXPECT_EQ(core->internStringAtom(s->atom()), s);
    EXPECT_EQ(core->findInternedUTF8("interned name", -1), s);

    // Digits: as text, as an int and as an unsigned value.
    String* digits = core->internFromLatin1("4000000000", -1);
    EXPECT_EQ(core->internUintText(4000000000u), digits);
    String* small = core->internIntText(12345);
    EXPECT_EQ(core->internFromUTF16(u"12345", 5), small);
    String* found = nullptr;
    EXPECT_TRUE(core->findInternedUint(12345, &found));
    EXPECT_EQ(found, small);
    EXPECT_TRUE(core->findInternedUint(4000000000u, &found));
    EXPECT_EQ(found, digits);
    EXPECT_EQ(core->internIntText(-5), core->internFromLatin1("-5", 2));
    EXPECT_EQ(core->internNumberText(0.5), core->internFromLatin1("0.5", 3));
    EXPECT_EQ(core->atomToInternedString(core->allocDouble(1e21)), core->internFromLatin1("1e+21", -1));
    EXPECT_EQ(core->atomToInternedString(qvmplus::intToAtom(77)), core->internFromLatin1("77", 2));
    EXPECT_EQ(core->atomToInternedString(undefinedAtom), core->kstr_undefined);
    EXPECT_EQ(core->atomToInternedString(nullStringAtom), core->kstr_null);

    // Non-Latin-1 text through UTF-8 and UTF-16.
    String* han = core->internFromUTF8("\xE4\xB8\xAD\xE6\x96\x87", -1);
    EXPECT_EQ(core->internFromUTF16(u"\x4E2D\x6587", 2), han);
    EXPECT_EQ(core->findInternedUTF8("\xE4\xB8\xAD\xE6\x96\x87", -1), han);
    EXPECT_EQ(core->internFromUTF8("\xE4\xB8", -1, false, true), nullptr); // malformed, strict
}

TEST_F(InternTest, LookupsThatFindNothingEnterNothing) {
    const uint32_t count = core->internedCount();
    EXPECT_EQ(core->findInternedUTF8("never interned text", -1), nullptr);
    String* out = nullptr;
    EXPECT_FALSE(core->findInternedUint(987654, &out));
    EXPECT_FALSE(core->findInternedUint(3000000001u, &out));
    EXPECT_EQ(core->internedCount(), count);
    // A long name is converted through the temporary stack.
    std::string longName(5000, 'n');
    EXPECT_EQ(core->findInternedUTF8(longName.c_str(), -1), nullptr);
    String* s = core->internFromLatin1(longName.c_str(), -1);
    EXPECT_EQ(core->findInternedUTF8(longName.c_str(), -1), s);
}

TEST_F(InternTest, InterningAStringAlreadyInternedReturnsIt) {
    String* s = core->internFromLatin1("x1", 2);
    const uint32_t count = core->internedCount();
    EXPECT_EQ(core->internStringObject(s), s);
    EXPECT_EQ(core->internedCount(), count);
    // A short substring of a long master gets its own buffer when interned.
    String* master = str("a long master string whose middle is interned");
    String* sub = master->substringInt(2, 6);
    ASSERT_TRUE(sub->isDependent());
    String* interned = core->internStringObject(sub);
    EXPECT_EQ(interned, sub);
    EXPECT_FALSE(interned->isDependent());
    EXPECT_EQ(text(interned), "long");
}

TEST_F(InternTest, TheTableGrowsAndKeepsEveryEntry) {
    const uint32_t before = core->stringTableCapacity();
    std::vector<String*> names;
    for (int i = 0; i < 3000; ++i) names.push_back(core->internIntText(i * 7 + 1000000));
    EXPECT_GT(core->stringTableCapacity(), before);
    EXPECT_LE(core->internedCount() * 5, core->stringTableCapacity() * 4);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(core->internIntText(i * 7 + 1000000), names[size_t(i)]);
}

// Interned strings held by nothing but the table, made in a frame that is
// gone before the collection (which does not scan the stack anyway).
[[gnu::noinline]] void internUnreferenced(QvmCore* core, int count) {
    for (int i = 0; i < count; ++i) core->internFromLatin1(("transient-" + std::to_string(i)).c_str(), -1);
}

TEST_F(InternTest, ACollectionPurgesUnreferencedInternedStringsAndKeepsReferencedOnes) {
    String* kept[4] = {};
    HXgc::GCRoot root(gc, kept, sizeof kept);
    kept[0] = core->internFromLatin1("kept by a root", -1);
    kept[1] = core->internFromUTF16(u"kept too", -1);
    internUnreferenced(core, 200);
    const uint32_t live = core->internedCount();
    EXPECT_EQ(core->internedDeleted(), 0u);

    collectWithoutStack();
    EXPECT_EQ(core->internedCount(), live - 200);
    EXPECT_EQ(core->internedDeleted(), 200u);
    EXPECT_EQ(core->findInternedUTF8("transient-7", -1), nullptr);
    EXPECT_EQ(core->findInternedUTF8("kept by a root", -1), kept[0]);
    EXPECT_EQ(core->internFromLatin1("kept too", -1), kept[1]);
    // The constants and the tiny strings belong to the core: never purged.
    EXPECT_EQ(core->internStaticLatin1("toString"), core->kstr_toString);
    EXPECT_EQ(core->internFromLatin1("q", 1), core->oneCharString('q'));

    // Interning a purged text again makes a new String.
    String* again = core->internFromLatin1("transient-7", -1);
    EXPECT_TRUE(again->isInterned());
    EXPECT_EQ(text(again), "transient-7");
    EXPECT_EQ(core->internedDeleted(), 199u); // it took a deleted slot
}

TEST_F(InternTest, ManyDeletedMarkersRebuildTheTableAtTheSameCapacity) {
    internUnreferenced(core, 600);
    collectWithoutStack();
    const uint32_t capacity = core->stringTableCapacity();
    ASSERT_GT(core->internedDeleted(), 0u);
    ASSERT_LE(2 * core->internedCount(), capacity);
    // Insert until live plus deleted pass 80%: the rebuild only clears the
    // deleted markers.
    int i = 0;
    while (core->internedDeleted() > 0) {
        core->internFromLatin1(("fresh-" + std::to_string(i++)).c_str(), -1);
        ASSERT_LT(i, 2000);
    }
    EXPECT_EQ(core->stringTableCapacity(), capacity);
}

TEST_F(InternTest, CanonicalNamespacesCompareByIdentity) {
    String* uri = core->internStaticLatin1("urn:canon");
    Namespace* a = Namespace::create(gc, core->internStaticLatin1("a")->atom(), uri, Namespace::kPublic, 3);
    Namespace* b = Namespace::create(gc, core->internStaticLatin1("b")->atom(), uri, Namespace::kPublic, 3);
    const uint32_t count = core->namespaceCount();
    EXPECT_EQ(core->canonicalNamespace(a), a);
    EXPECT_EQ(core->canonicalNamespace(b), a); // the prefix takes no part
    EXPECT_EQ(core->namespaceCount(), count + 1);
    Namespace* other = Namespace::create(gc, undefinedAtom, uri, Namespace::kPublic, 4);
    EXPECT_EQ(core->canonicalNamespace(other), other);
    Namespace* internal = Namespace::create(gc, undefinedAtom, uri, Namespace::kPackageInternal, 3);
    EXPECT_EQ(core->canonicalNamespace(internal), internal);

    Namespace* priv = Namespace::create(gc, nullStringAtom, uri, Namespace::kPrivate, 0);
    const uint32_t before = core->namespaceCount();
    EXPECT_EQ(core->canonicalNamespace(priv), priv);
    EXPECT_EQ(core->namespaceCount(), before);
    EXPECT_FALSE(Namespace::equals(priv, Namespace::create(gc, nullStringAtom, uri, Namespace::kPrivate, 0)));

    // A URI that is a different String object with the same text is a
    // different key.
    Namespace* copy = Namespace::create(gc, undefinedAtom, str("urn:canon"), Namespace::kPublic, 3);
    EXPECT_EQ(core->canonicalNamespace(copy), copy);

    // Namespaces made from values differ until made canonical.
    Namespace* x = core->namespaceFromAtom(strAtom("urn:value"), Namespace::kPublic);
    Namespace* y = core->namespaceFromAtom(strAtom("urn:value"), Namespace::kPublic);
    EXPECT_EQ(core->strictEquals(x->atom(), y->atom()), falseAtom);
    EXPECT_EQ(core->strictEquals(core->canonicalNamespace(x)->atom(), core->canonicalNamespace(y)->atom()),
              trueAtom);
}

TEST_F(InternTest, NamespaceTableGrowsAndPurgesUnmarkedNamespaces) {
    Namespace* kept[2] = {};
    HXgc::GCRoot root(gc, kept, sizeof kept);
    const uint32_t base = core->namespaceCount();
    std::vector<uintptr_t> words;
    for (int i = 0; i < 1500; ++i) {
        String* uri = core->internIntText(i + 500000);
        Namespace* ns = core->canonicalNamespace(core->newNamespace(uri, Namespace::kPublic));
        if (i == 700) kept[0] = ns;
        if (i == 1400) kept[1] = ns;
    }
    EXPECT_EQ(core->namespaceCount(), base + 1500);
    EXPECT_GT(core->namespaceTableCapacity(), 1024u);
    collectWithoutStack();
    EXPECT_EQ(core->namespaceCount(), base + 2);
    EXPECT_EQ(core->findCanonicalNamespace(kept[0]->uriWord(), kept[0]->apiVersion()), kept[0]);
    EXPECT_EQ(core->findCanonicalNamespace(kept[1]->uriWord(), kept[1]->apiVersion()), kept[1]);
    // The URI Strings of kept namespaces stay interned through them.
    EXPECT_EQ(core->internIntText(500700), kept[0]->uri());
    EXPECT_EQ(core->canonicalNamespace(core->newNamespace(kept[1]->uri(), Namespace::kPublic)), kept[1]);
    // The public namespaces survive: the core holds their set.
    EXPECT_EQ(core->findCanonicalNamespace(core->publicNamespace()->uriWord(), 0), core->publicNamespace());
}

} // namespace
} // namespace qvmplus
