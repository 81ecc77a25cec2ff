// Namespaces made by the core, their prefix rules, API version marks and
// versioned namespaces, and the display forms of multinames.
#include "vm/core/Namespace.h"
#include "vm/core/Multiname.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace qvmplus {
namespace {

using NamespaceTest = QvmCoreTest;

TEST_F(NamespaceTest, NamespacesFromValues) {
    Namespace* u = core->namespaceFromAtom(undefinedAtom, Namespace::kPublic);
    EXPECT_EQ(text(u->uri()), "undefined");
    EXPECT_EQ(u->prefix(), undefinedAtom);
    Namespace* e = core->namespaceFromAtom(core->kstr_empty->atom(), Namespace::kPublic);
    EXPECT_EQ(e->uri(), core->kstr_empty);
    EXPECT_EQ(e->prefix(), core->kstr_empty->atom());
    EXPECT_TRUE(e->isPublicNamespace());
    Namespace* n = core->namespaceFromAtom(nullObjectAtom, Namespace::kProtected);
    EXPECT_EQ(text(n->uri()), "null");
    EXPECT_EQ(n->kind(), Namespace::kProtected);
    EXPECT_TRUE(n->uri()->isInterned());
    // From a namespace: its prefix and URI as they are, with the new kind.
    Namespace* from = core->namespaceFromAtom(n->atom(), Namespace::kPackageInternal);
    EXPECT_EQ(from->uri(), n->uri());
    EXPECT_EQ(from->kind(), Namespace::kPackageInternal);
    core->version = 9;
    EXPECT_EQ(core->namespaceFromAtom(strAtom("v"), 0)->apiVersion(), 9);
}

TEST_F(NamespaceTest, PrefixAndUriRules) {
    EXPECT_EQ(core->namespaceFromPrefixAndUri(strAtom("x"), core->kstr_empty->atom(), 0), nullptr);
    Namespace* a = core->namespaceFromPrefixAndUri(undefinedAtom, core->kstr_empty->atom(), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->prefix(), core->kstr_empty->atom());
    Namespace* b = core->namespaceFromPrefixAndUri(core->kstr_empty->atom(), core->kstr_empty->atom(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->prefix(), core->kstr_empty->atom());
    EXPECT_EQ(core->namespaceFromPrefixAndUri(strAtom("1a"), strAtom("u"), 0)->prefix(), undefinedAtom);
    EXPECT_EQ(core->namespaceFromPrefixAndUri(undefinedAtom, strAtom("u"), 0)->prefix(), undefinedAtom);
    Namespace* named = core->namespaceFromPrefixAndUri(strAtom("ns1"), strAtom("u"), 0);
    EXPECT_EQ(named->prefix(), core->internStaticLatin1("ns1")->atom());
    EXPECT_TRUE(named->hasNamedPrefix());
    EXPECT_EQ(named->uri(), core->internStaticLatin1("u"));
    EXPECT_EQ(core->namespaceFromPrefixAndUri(core->kstr_empty->atom(), strAtom("u"), 0)->prefix(),
              core->kstr_empty->atom());

    Namespace* copy = core->copyNamespace(named);
    EXPECT_EQ(copy->uri(), named->uri()); // interned: the same String
    EXPECT_EQ(copy->prefix(), named->prefix());
    EXPECT_EQ(core->copyNamespace(a)->prefix(), undefinedAtom);
}

TEST_F(NamespaceTest, NewNamespacesAndVisibility) {
    String* uri = core->internStaticLatin1("vantel.display");
    Namespace* pub = core->newNamespace(uri, Namespace::kPublic);
    EXPECT_EQ(pub->apiVersion(), QvmCore::kApiVmInternal);
    EXPECT_EQ(pub->prefix(), undefinedAtom);
    EXPECT_FALSE(core->isNamespaceVisible(pub));
    EXPECT_EQ(core->newNamespace(uri, Namespace::kPackageInternal)->apiVersion(), 0);
    EXPECT_EQ(core->newNamespace(core->kstr_empty, Namespace::kPublic)->prefix(), core->kstr_empty->atom());
    EXPECT_EQ(core->newNamespaceForApi(uri, Namespace::kPublic, 2)->apiVersion(), 3);
    core->version = 20;
    EXPECT_TRUE(core->isNamespaceVisible(core->newNamespaceForApi(uri, 0, 19)));
    EXPECT_FALSE(core->isNamespaceVisible(core->newNamespaceForApi(uri, 0, 22)));
    EXPECT_EQ(core->currentPublicNamespace(), core->publicNamespaces()->nsAt(20));
}

TEST_F(NamespaceTest, VersionMarksAreStripped) {
    String* uri = core->internFromUTF16(u"vantel.utils\xE29F", -1);
    int32_t version = -1;
    EXPECT_TRUE(core->stripApiVersionMark(&uri, &version));
    EXPECT_EQ(version, 0xE29F - 0xE294);
    EXPECT_EQ(uri, core->internStaticLatin1("vantel.utils"));

    String* onlyMark = core->internFromUTF16(u"\xE294", 1);
    EXPECT_TRUE(core->stripApiVersionMark(&onlyMark, &version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(onlyMark, core->kstr_empty);

    String* last = core->internFromUTF16(u"x\xE2B6", 2);
    EXPECT_TRUE(core->stripApiVersionMark(&last, &version));
    EXPECT_EQ(version, QvmCore::kApiVmInternal);

    String* beyond = core->internFromUTF16(u"x\xE2B7", 2);
    String* unchanged = beyond;
    version = -1;
    EXPECT_FALSE(core->stripApiVersionMark(&beyond, &version));
    EXPECT_EQ(beyond, unchanged);
    EXPECT_EQ(version, -1);
    String* empty = core->kstr_empty;
    EXPECT_FALSE(core->stripApiVersionMark(&empty, &version));
}

TEST_F(NamespaceTest, VersionedNamespacesOnlyForVersionedUris) {
    String* uri = core->internStaticLatin1("vantel.events");
    Namespace* ns = core->canonicalNamespace(core->newNamespace(uri, Namespace::kPublic));
    EXPECT_EQ(core->versionedNamespace(ns, 5), ns);
    static const char* const kUris[] = {"vantel.events", nullptr};
    core->addVersionedUris(kUris);
    EXPECT_TRUE(core->isVersionedUri(uri));
    Namespace* v5 = core->versionedNamespace(ns, 5);
    EXPECT_NE(v5, ns);
    EXPECT_EQ(v5->apiVersion(), 6);
    EXPECT_EQ(v5->uri(), uri);
    EXPECT_EQ(core->versionedNamespace(ns, 6), v5); // canonical
    Namespace* internal = core->newNamespace(uri, Namespace::kPackageInternal);
    EXPECT_EQ(core->versionedNamespace(internal, 5), internal);
}

class MultinameTest : public QvmCoreTest {
protected:
    std::string display(const Multiname& m, int32_t mode) {
        StringBuffer buffer(gc);
        writeMultinameDisplay(&m, buffer, mode);
        return text(buffer.toString(core));
    }
    Namespace* ns(const char* uri) {
        return core->canonicalNamespace(core->newNamespaceForApi(core->internStaticLatin1(uri), 0, 0));
    }
    String* name(const char* n) { return core->internStaticLatin1(n); }
};

TEST_F(MultinameTest, DisplayForms) {
    Namespace* pub = core->publicNamespace();
    Multiname x(name("x"), pub, true);
    EXPECT_EQ(display(x, 0), "x");
    EXPECT_EQ(display(Multiname(name("x"), ns("a.b"), true), 0), "a.b::x");
    Multiname attr(name("id"), ns("u"), true);
    attr.setFlags(attr.flags() | Multiname::kAttribute);
    EXPECT_EQ(display(attr, 0), "u::@id");
    Multiname anyNs(name("id"), static_cast<Namespace*>(nullptr));
    anyNs.setFlags(Multiname::kAttribute);
    EXPECT_EQ(display(anyNs, 0), "@*::id");

    NamespaceSet* two = NamespaceSet::create(gc, 2);
    two->setNs(0, pub);
    two->setNs(1, ns("p"));
    Multiname m(name("m"), two);
    EXPECT_EQ(display(m, 0), "{public,p}::m");
    EXPECT_EQ(display(m, 1), "m");
    Multiname late(nullptr, static_cast<Namespace*>(nullptr));
    late.setFlags(Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName);
    EXPECT_EQ(display(late, 0), "[]::[]");
    Multiname lateName(nullptr, two);
    lateName.setFlags(lateName.flags() | Multiname::kRuntimeName | Multiname::kAttribute);
    EXPECT_EQ(display(lateName, 0), "@{public,p}::[]");

    // A qualified name over a set of one prints like one namespace.
    NamespaceSet* one = NamespaceSet::create(gc, 1);
    one->setNs(0, ns("solo"));
    Multiname q(name("q"), one);
    q.setFlags(q.flags() | Multiname::kQualified);
    EXPECT_EQ(display(q, 0), "solo::q");
    NamespaceSet* onePublic = NamespaceSet::create(gc, 1);
    onePublic->setNs(0, pub);
    Multiname qp(name("q"), onePublic);
    qp.setFlags(qp.flags() | Multiname::kQualified);
    EXPECT_EQ(display(qp, 0), "q");

    EXPECT_EQ(display(Multiname(name("e"), NamespaceSet::create(gc, 0)), 0), "{}::e");
    EXPECT_EQ(display(Multiname(nullptr, two), 0), "{public,p}::*");
    // An unqualified single namespace prints as a set of one.
    EXPECT_EQ(display(Multiname(name("u"), ns("single")), 0), "{single}::u");
}

TEST_F(MultinameTest, QualifiedNamesAndPairs) {
    auto write = [&](auto&& f) {
        StringBuffer buffer(gc);
        f(buffer);
        return text(buffer.toString(core));
    };
    Namespace* priv =
        Namespace::create(gc, nullStringAtom, core->internStaticLatin1("C"), Namespace::kPrivate, 0);
    Namespace* pkg = ns("a.b");
    String* n = name("name");
    EXPECT_EQ(write([&](PrintWriter& w) { writeNamespaceQualifiedName(w, priv, n, false, true); }), "name");
    EXPECT_EQ(write([&](PrintWriter& w) { writeNamespaceQualifiedName(w, pkg, n, false, true); }),
              "a.b::name");
    EXPECT_EQ(write([&](PrintWriter& w) { writeNamespaceQualifiedName(w, priv, n, true, false); }),
              "@C::name");
    EXPECT_EQ(write([&](PrintWriter& w) {
                  writeNamespaceQualifiedName(w, core->publicNamespace(), n, true, false);
              }),
              "name");
    EXPECT_EQ(write([&](PrintWriter& w) { writeNamespaceNamePair(w, pkg, n); }), "a.b::name");
    EXPECT_EQ(write([&](PrintWriter& w) { writeNamespaceNamePair(w, priv, n); }), "name");
    EXPECT_EQ(write([&](PrintWriter& w) { w.writeNamespace(nullptr); }), "null");
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNs(0, pkg);
    set->setNs(1, priv);
    EXPECT_EQ(write([&](PrintWriter& w) { w.writeNamespaceSet(set); }), "{a.b,C}");
    Multiname m(n, pkg, true);
    EXPECT_EQ(write([&](PrintWriter& w) { w.writeMultiname(&m); }), "a.b::name");
    EXPECT_TRUE(m.containsNamespace(pkg));
    EXPECT_EQ(m.namespaceCount(), 1);
}

} // namespace
} // namespace qvmplus
