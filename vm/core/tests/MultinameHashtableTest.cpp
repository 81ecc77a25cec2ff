// The multiname table: sizing, growth, namespace matching by identity and
// by versioned public URI, the multiple-namespace mark and ambiguity
// through sets, slot-order lookups and iteration, tracing and counts, and
// random operations against std::unordered_map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/String.h"
#include "vm/core/tests/ListTestSupport.h"
#include <string>

namespace qvmplus {
namespace {

using HXgc::GCRoot;
using HXgc::RCObject;

struct Value : HXgc::GCTraceableBase {
    explicit Value(int id) : id(id) {}
    int id;
};

using ValueTable = MultinameHashtable<Value*, GCObjectType>;
using BindingTable = MultinameHashtable<Binding, BindingType>;

class MultinameHashtableTest : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        root.emplace(gc, slots, sizeof slots);
    }
    void TearDown() override {
        root.reset();
        ContainerTest::TearDown();
    }
    void keep(void* p) {
        for (void*& s : slots)
            if (!s) {
                s = p;
                return;
            }
        FAIL() << "out of root slots";
    }
    // Interned names: one String per text, held by the test as the core's
    // intern table holds its strings (a root and a count).
    String* name(int id) { return intern("n" + std::to_string(id)); }
    String* intern(const std::string& text) {
        String*& s = interned[text];
        if (!s) {
            s = String::createDynamic(gc, text.data(), int32_t(text.size()), String::k8, true, 0);
            s->setInterned();
            keep(s);
            RCObject::incrementRef(s);
        }
        return s;
    }
    Namespace* ns(String* uri, Namespace::Kind kind, int32_t api = 0) {
        Namespace* n = Namespace::create(gc, undefinedAtom, uri, kind, api);
        keep(n);
        RCObject::incrementRef(n);
        return n;
    }
    Value* value(int id) {
        auto* v = new (gc->allocate(sizeof(Value), GC::kZero)) Value(id);
        keep(v);
        return v;
    }
    ValueTable* table(int32_t capacity) {
        ValueTable* t = ValueTable::create(gc, capacity);
        keep(t);
        return t;
    }
    NamespaceSet* set(std::initializer_list<Namespace*> members) {
        NamespaceSet* s = NamespaceSet::create(gc, int32_t(members.size()));
        int32_t i = 0;
        for (Namespace* n : members) s->setNs(i++, n);
        keep(s);
        return s;
    }
    static uint32_t refs(const void* p) { return static_cast<const RCObject*>(p)->refCount(); }

    std::map<std::string, String*> interned;
    void* slots[512] = {};
    std::optional<GCRoot> root;
};

TEST_F(MultinameHashtableTest, CapacitiesAndGrowthPoints) {
    for (auto [asked, quads] :
         std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 2}, {3, 4}, {8, 8}, {9, 16}})
        EXPECT_EQ(table(asked)->numQuads(), quads) << asked;
    EXPECT_EQ(table(0)->numQuads(), 0);

    ValueTable* t = table(2);
    Namespace* p = ns(name(0), Namespace::kPrivate);
    std::vector<std::pair<int32_t, int32_t>> growths; // (size found by the add, new quads)
    for (int i = 0; i < 20; ++i) {
        const int32_t before = t->numQuads(), size = t->size();
        t->add(name(100 + i), p, value(i));
        if (t->numQuads() != before) growths.emplace_back(size, t->numQuads());
    }
    EXPECT_EQ(growths, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {3, 8}, {6, 16}, {12, 32}}));
}

TEST_F(MultinameHashtableTest, ATableWithoutStorageGetsItOnTheFirstAdd) {
    ValueTable* t = table(0);
    Namespace* p = ns(name(0), Namespace::kPrivate);
    String* n = name(1);
    EXPECT_EQ(t->find(n, p), nullptr);
    Value* v = value(1);
    t->add(n, p, v);
    EXPECT_EQ(t->numQuads(), 2);
    EXPECT_EQ(t->find(n, p), v);
}

TEST_F(MultinameHashtableTest, ReplacingKeepsOneQuadAndItsCounts) {
    ValueTable* t = table(8);
    Namespace* p = ns(name(0), Namespace::kPackageInternal);
    String* n = name(1);
    t->add(n, p, value(1));
    Value* second = value(2);
    t->add(n, p, second);
    EXPECT_EQ(t->size(), 1);
    EXPECT_EQ(t->find(n, p), second);
    EXPECT_EQ(refs(n), 2u); // the intern table's and the quad's
    EXPECT_EQ(refs(p), 2u);
}

TEST_F(MultinameHashtableTest, OneNameUnderTwoUrisIsMarkedAndAmbiguousThroughASet) {
    ValueTable* t = table(8);
    Namespace* a = ns(name(0), Namespace::kPublic);
    Namespace* b = ns(name(1), Namespace::kPublic);
    String* n = name(2);
    String* m = name(3);
    Value* va = value(1);
    t->add(n, a, va);
    t->add(n, b, value(2));
    t->add(m, a, va);
    t->add(m, b, va);
    int32_t marked = 0;
    for (int32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) marked += t->hasMultipleNamespacesAt(i);
    EXPECT_EQ(marked, 4);
    NamespaceSet* both = set({a, b});
    EXPECT_TRUE(ValueTable::isAmbiguous(t->getMulti(n, both)));
    EXPECT_EQ(t->getMultiValue(n, both), ValueTable::ambiguousValue());
    EXPECT_EQ(t->getMultiValue(m, both), va); // equal values are not ambiguous
    EXPECT_EQ(t->getMultiValue(n, set({b, a})), ValueTable::ambiguousValue());
    EXPECT_EQ(t->getMultiValue(n, set({a})), va);
    EXPECT_TRUE(ValueTable::isNone(t->getMulti(name(4), both)));
    Namespace* found = nullptr;
    EXPECT_EQ(t->getMultinameAndNamespace(Multiname(m, both), found), va);
    EXPECT_EQ(found, a);
    EXPECT_EQ(t->getMultinameAndNamespace(Multiname(n, a), found), va);
    EXPECT_EQ(found, a);
    EXPECT_EQ(t->getMultinameAndNamespace(Multiname(name(5), a), found), nullptr);
    EXPECT_EQ(found, nullptr);
}

TEST_F(MultinameHashtableTest, PublicNamespacesAreVersioned) {
    String* uri = name(0);
    String* n = name(1);
    Namespace* v2 = ns(uri, Namespace::kPublic, 2);
    Namespace* v3 = ns(uri, Namespace::kPublic, 3);
    Namespace* v4 = ns(uri, Namespace::kPublic, 4);
    Namespace* v5 = ns(uri, Namespace::kPublic, 5);

    ValueTable* older = table(8); // first version 3, then 5: one quad of version 3
    older->add(n, v3, value(1));
    Value* later = value(2);
    older->add(n, v5, later);
    EXPECT_EQ(older->size(), 1);
    EXPECT_EQ(older->apiVersionAt(older->nextIndex(0)), 3u);
    EXPECT_EQ(older->find(n, v4), later);

    ValueTable* newer = table(2); // first 5, then 3: two quads
    Value* at5 = value(5);
    Value* at3 = value(3);
    newer->add(n, v5, at5);
    newer->add(n, v3, at3);
    EXPECT_EQ(newer->size(), 2);
    std::set<uint32_t> versions;
    for (int32_t i = newer->nextIndex(0); i; i = newer->nextIndex(i)) {
        versions.insert(newer->apiVersionAt(i));
        EXPECT_FALSE(newer->hasMultipleNamespacesAt(i)); // one URI: no mark
    }
    EXPECT_EQ(versions, (std::set<uint32_t>{3, 5}));
    EXPECT_EQ(newer->find(n, v2), nullptr);
    EXPECT_EQ(newer->find(n, v4), at3);
    for (int i = 0; i < 10; ++i) newer->add(name(10 + i), v2, value(10 + i)); // grows
    EXPECT_GT(newer->numQuads(), 4);
    EXPECT_EQ(newer->find(n, v2), nullptr);
    EXPECT_EQ(newer->find(n, v4), at3);
    EXPECT_EQ(newer->find(n, v5), at5);
}

TEST_F(MultinameHashtableTest, OtherKindsMatchOnlyTheSameObject) {
    ValueTable* t = table(8);
    String* uri = name(0);
    String* n = name(1);
    Namespace* p1 = ns(uri, Namespace::kProtected);
    Namespace* p2 = ns(uri, Namespace::kProtected);
    Value* v = value(1);
    t->add(n, p1, v);
    EXPECT_EQ(t->find(n, p1), v);
    EXPECT_EQ(t->find(n, p2), nullptr);
    EXPECT_EQ(t->getMultiname(Multiname(n, p1)), v);
    EXPECT_EQ(t->getMultiname(Multiname(n, set({p2}))), nullptr);
}

TEST_F(MultinameHashtableTest, GetNameAndIterationFollowSlotOrder) {
    ValueTable* t = table(16);
    Namespace* a = ns(name(0), Namespace::kPrivate);
    Namespace* b = ns(name(1), Namespace::kPrivate);
    std::vector<String*> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back(name(10 + i));
        t->add(names.back(), a, value(i));
        t->add(names.back(), b, value(100 + i));
    }
    std::vector<int32_t> order;
    for (int32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) order.push_back(i);
    ASSERT_EQ(order.size(), 16u);
    for (size_t k = 1; k < order.size(); ++k) EXPECT_LT(order[k - 1], order[k]);
    EXPECT_EQ(t->nextIndex(order.back()), 0);
    for (String* n : names) {
        int32_t first = 0;
        for (int32_t i : order)
            if (t->keyAt(i) == n) {
                first = i;
                break;
            }
        Namespace* found = nullptr;
        EXPECT_EQ(t->getName(n, &found), t->valueAt(first));
        EXPECT_EQ(found, t->nsAt(first));
    }
    EXPECT_EQ(t->getName(name(99), nullptr), nullptr);
    EXPECT_EQ(t->quadBytes(), uint64_t(t->numQuads()) * sizeof(ValueTable::Quad));
}

TEST_F(MultinameHashtableTest, BindingsAndTracing) {
    auto* t = BindingTable::create(gc, 2);
    keep(t);
    // Names and a namespace held by nothing but the table.
    Namespace* p = Namespace::create(gc, undefinedAtom, name(0), Namespace::kPrivate, 0);
    std::vector<HXgc::GCWeakRef*> weak;
    String* last = nullptr;
    for (int i = 0; i < 50; ++i) {
        std::string text = "free" + std::to_string(i);
        last = String::createDynamic(gc, text.data(), int32_t(text.size()), String::k8, true, 0);
        weak.push_back(GC::weakRefFor(last));
        t->add(last, p, reinterpret_cast<Binding>(uintptr_t(i) << 3 | 1));
    }
    for (HXgc::GCWeakRef* r : weak) keep(r); // the weak references themselves stay
    EXPECT_EQ(refs(last), 1u);
    EXPECT_EQ(refs(p), 50u);
    last = nullptr;
    p = nullptr;
    scrubStack();
    gc->collect(false, true);
    scope.reset();
    scope.emplace(gc);
    int32_t i = 0;
    for (HXgc::GCWeakRef* r : weak) {
        auto* n = static_cast<String*>(r->referent());
        ASSERT_NE(n, nullptr);
        Namespace* found = nullptr;
        EXPECT_EQ(t->getName(n, &found), reinterpret_cast<Binding>(uintptr_t(i++) << 3 | 1));
        EXPECT_EQ(found->kind(), Namespace::kPrivate);
    }
    EXPECT_EQ(t->find(name(2), t->nsAt(t->nextIndex(0))), kBindNone);
}

TEST_F(MultinameHashtableTest, NamespaceValues) {
    Namespace* a = ns(name(0), Namespace::kPublic, 3);
    EXPECT_EQ(Namespace::nextPropertyIndex(0), 1);
    EXPECT_EQ(Namespace::nextPropertyIndex(2), 0);
    EXPECT_EQ(a->propertyValueAt(1), pointerAtom(a->uri(), kStringType));
    EXPECT_EQ(a->propertyValueAt(2), undefinedAtom);
    EXPECT_EQ(a->propertyValueAt(3), undefinedAtom);
    // With prefixes, URI words and versions decide.
    Namespace* b = ns(a->uri(), Namespace::kPublic, 3);
    EXPECT_TRUE(Namespace::equals(a, b));
    EXPECT_FALSE(Namespace::equals(a, ns(a->uri(), Namespace::kPublic, 4)));
    EXPECT_FALSE(Namespace::equals(a, ns(a->uri(), Namespace::kPrivate, 3)));
    // Without a prefix (an atom below 4) only the same object is equal.
    Namespace* bare = Namespace::create(gc, nullStringAtom, a->uri(), Namespace::kPublic, 3);
    keep(bare);
    EXPECT_FALSE(Namespace::equals(a, bare));
    EXPECT_TRUE(Namespace::equals(bare, bare));
    // Prefixes and the public namespace.
    Namespace* named =
        Namespace::create(gc, pointerAtom(intern("p"), kStringType), name(0), Namespace::kPublic, 0);
    keep(named);
    EXPECT_TRUE(named->hasNamedPrefix());
    EXPECT_FALSE(a->hasNamedPrefix());
    Namespace* emptyPrefix =
        Namespace::create(gc, pointerAtom(intern(""), kStringType), intern(""), Namespace::kPublic, 0);
    keep(emptyPrefix);
    EXPECT_FALSE(emptyPrefix->hasNamedPrefix());
    EXPECT_TRUE(emptyPrefix->isPublicNamespace());
    EXPECT_FALSE(a->isPublicNamespace());
    EXPECT_FALSE(ns(intern(""), Namespace::kPrivate)->isPublicNamespace());
}

// Random adds and lookups against std::unordered_map, with namespaces of
// kinds that match by identity.
TEST_F(MultinameHashtableTest, RandomOperationsMatchAnUnorderedMap) {
    std::mt19937 rng(5);
    std::vector<String*> names;
    std::vector<Namespace*> spaces;
    for (int i = 0; i < 60; ++i) names.push_back(name(i));
    for (int i = 0; i < 6; ++i) spaces.push_back(ns(name(1000 + i), Namespace::Kind(1 + i % 5)));
    std::vector<Value*> values;
    for (int i = 0; i < 40; ++i) values.push_back(value(i));
    ValueTable* t = table(2);
    std::map<std::pair<String*, Namespace*>, Value*> model;
    for (int step = 0; step < 3000; ++step) {
        String* n = names[rng() % names.size()];
        Namespace* s = spaces[rng() % spaces.size()];
        if (rng() % 2) {
            Value* v = values[rng() % values.size()];
            t->add(n, s, v);
            model[{n, s}] = v;
        } else {
            auto it = model.find({n, s});
            ASSERT_EQ(t->find(n, s), it == model.end() ? nullptr : it->second) << step;
        }
        ASSERT_EQ(t->size(), int32_t(model.size()));
        ASSERT_LT(5 * t->size(), 4 * t->numQuads() + 1);
    }
    size_t seen = 0;
    for (int32_t i = t->nextIndex(0); i; i = t->nextIndex(i), ++seen)
        EXPECT_EQ((model[{t->keyAt(i), t->nsAt(i)}]), t->valueAt(i));
    EXPECT_EQ(seen, model.size());
    std::map<const void*, uint32_t> uses;
    for (auto& [key, v] : model) {
        uses[key.first] += 1;
        uses[key.second] += 1;
    }
    for (String* n : names) EXPECT_EQ(refs(n), 1 + uses[n]);
    for (Namespace* s : spaces) EXPECT_EQ(refs(s), 1 + uses[s]);
}

} // namespace
} // namespace qvmplus
