#include <gtest/gtest.h>

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

using Entry = ScopeTypeChain::Entry;

class ScopeChainTest : public ObjectModelTest {
protected:
    std::string print(const ScopeTypeChain* c) {
        return printed([&](PrintWriter& w) { c->printOn(w); });
    }
    std::string print(const ScopeChain* c) {
        return printed([&](PrintWriter& w) { c->printOn(w); });
    }
};

TEST_F(ScopeChainTest, BuildCopiesTheOuterSizeEntriesThenAddsEntriesAppendAndExtra) {
    Traits* object = type("Object");
    Traits* function = type("Function");
    Traits* klass = type("Class");
    Traits* number = type("Number");
    Entry outerEntries[] = {{object, false}, {nullptr, true}};
    ScopeTypeChain* outer = ScopeTypeChain::build(gc, object, nullptr, outerEntries, 2, nullptr, function);
    ASSERT_EQ(outer->size(), 2);
    ASSERT_EQ(outer->fullSize(), 3);

    Entry innerEntries[] = {{number, true}};
    ScopeTypeChain* inner = ScopeTypeChain::build(gc, klass, outer, innerEntries, 1, klass, number);
    // The outer chain's extra entry (Function) is not taken over.
    EXPECT_EQ(inner->size(), 4);
    EXPECT_EQ(inner->fullSize(), 5);
    EXPECT_EQ(inner->traits(), klass);
    Traits* expectTypes[] = {object, nullptr, number, klass, number};
    bool expectWith[] = {false, true, true, false, false};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(inner->scopeTraitsAt(i), expectTypes[i]) << i;
        EXPECT_EQ(inner->isWithAt(i), expectWith[i]) << i;
    }
    EXPECT_EQ(print(inner), "STC:{traits=Class:Object,*(iswith),Number(iswith),Class,Number]");
}

TEST_F(ScopeChainTest, BuildFromTypesMarksTheLastEntriesAsWithScopes) {
    Traits* types[] = {type("Object"), type("int"), type("Number")};
    ScopeTypeChain* c = ScopeTypeChain::buildFromTypes(gc, nullptr, nullptr, types, 3, 2, nullptr, nullptr);
    EXPECT_EQ(print(c), "STC:{traits=*:Object,int(iswith),Number(iswith)]");
    // A with count beyond the entries marks them all.
    ScopeTypeChain* all = ScopeTypeChain::buildFromTypes(gc, nullptr, nullptr, types, 2, 7, nullptr, nullptr);
    EXPECT_EQ(print(all), "STC:{traits=*:Object(iswith),int(iswith)]");
}

TEST_F(ScopeChainTest, BuildFromTypesKeepsUpTo500EntriesOnTheMachineStack) {
    EXPECT_TRUE(ScopeTypeChain::entriesFitOnStack(500));
    EXPECT_FALSE(ScopeTypeChain::entriesFitOnStack(501));
    std::vector<Traits*> types(501, type("int"));
    types[0] = type("Object");

    ScopeTypeChain* small =
        ScopeTypeChain::buildFromTypes(gc, nullptr, nullptr, types.data(), 500, 1, nullptr, nullptr);
    EXPECT_EQ(small->size(), 500);
    EXPECT_TRUE(small->isWithAt(499));

    char* top = gc->tempTop;
    ScopeTypeChain* large =
        ScopeTypeChain::buildFromTypes(gc, nullptr, nullptr, types.data(), 501, 1, nullptr, nullptr);
    // The temporary area was given back.
    EXPECT_EQ(gc->tempTop, top);
    EXPECT_EQ(large->size(), 501);
    EXPECT_EQ(large->scopeTraitsAt(0), type("Object"));
    EXPECT_EQ(large->scopeTraitsAt(500), type("int"));
    EXPECT_TRUE(large->isWithAt(500));
    EXPECT_FALSE(large->isWithAt(499));
}

TEST_F(ScopeChainTest, SameAsComparesSizesTraitsAndEntryWords) {
    Traits* object = type("Object");
    Traits* number = type("Number");
    Entry e[] = {{object, false}, {number, false}};
    Entry withFlag[] = {{object, false}, {number, true}};
    ScopeTypeChain* a = ScopeTypeChain::build(gc, object, nullptr, e, 2, nullptr, nullptr);
    ScopeTypeChain* same = ScopeTypeChain::build(gc, object, nullptr, e, 2, nullptr, nullptr);
    ScopeTypeChain* otherTraits = ScopeTypeChain::build(gc, number, nullptr, e, 2, nullptr, nullptr);
    ScopeTypeChain* otherWith = ScopeTypeChain::build(gc, object, nullptr, withFlag, 2, nullptr, nullptr);
    ScopeTypeChain* withExtra = ScopeTypeChain::build(gc, object, nullptr, e, 2, nullptr, number);
    ScopeTypeChain* shorter = ScopeTypeChain::build(gc, object, nullptr, e, 1, nullptr, nullptr);

    EXPECT_TRUE(a->sameAs(a));
    EXPECT_TRUE(a->sameAs(same));
    EXPECT_FALSE(a->sameAs(nullptr));
    EXPECT_FALSE(a->sameAs(otherTraits));
    EXPECT_FALSE(a->sameAs(otherWith));
    EXPECT_FALSE(a->sameAs(withExtra));
    EXPECT_FALSE(a->sameAs(shorter));
}

TEST_F(ScopeChainTest, WithTraitsReturnsThisChainOrARetargetedCopy) {
    Traits* object = type("Object");
    Traits* number = type("Number");
    Entry e[] = {{object, true}};
    ScopeTypeChain* c = ScopeTypeChain::build(gc, object, nullptr, e, 1, nullptr, number);
    EXPECT_EQ(c->withTraits(object, gc), c);
    ScopeTypeChain* copy = c->withTraits(number, gc);
    ASSERT_NE(copy, c);
    EXPECT_EQ(copy->traits(), number);
    EXPECT_EQ(copy->size(), 1);
    EXPECT_EQ(copy->fullSize(), 2);
    EXPECT_EQ(copy->entryWordAt(0), c->entryWordAt(0));
    EXPECT_EQ(copy->entryWordAt(1), c->entryWordAt(1));
}

TEST_F(ScopeChainTest, MakeCopiesTheOuterValuesAndLeavesTheNewOnesEmpty) {
    Traits* object = type("Object");
    Entry e[] = {{object, false}, {object, false}};
    ScopeTypeChain* outerTypes = ScopeTypeChain::build(gc, object, nullptr, e, 2, nullptr, object);
    ScopeChain* outer = ScopeChain::make(gc, nullptr, nullptr, outerTypes, nullptr, core->publicNamespace());
    String* s = core->internStaticLatin1("global");
    outer->storeScope(0, s->atom());
    outer->storeScope(1, core->intToAtom(7));

    ScopeTypeChain* innerTypes = ScopeTypeChain::build(gc, object, outerTypes, e, 1, nullptr, nullptr);
    ScopeChain* inner = ScopeChain::make(gc, nullptr, nullptr, innerTypes, outer, nullptr);
    ASSERT_EQ(inner->size(), 3);
    EXPECT_EQ(inner->scopeAt(0), s->atom());
    EXPECT_EQ(inner->scopeAt(1), core->intToAtom(7));
    EXPECT_EQ(inner->scopeAt(2), Atom(0));
    inner->storeScope(2, trueAtom);
    EXPECT_EQ(print(inner),
              "SC:{dxns=(null),STC:{traits=Object:Object,Object,Object],V:[\"global\",7,true]}");
    EXPECT_EQ(print(outer), "SC:{dxns=(),STC:{traits=Object:Object,Object,Object],V:[\"global\",7]}");
}

TEST_F(ScopeChainTest, AChainOfSizeZeroHasRoomForOneAndPrintsNoValues) {
    ScopeTypeChain* none = ScopeTypeChain::build(gc, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(none->size(), 0);
    ScopeChain* c = ScopeChain::make(gc, nullptr, nullptr, none, nullptr, nullptr);
    EXPECT_EQ(print(c), "SC:{dxns=(null),STC:{traits=*:],V:[]}");
}

TEST_F(ScopeChainTest, TheDefaultXmlNamespaceIsACountedReference) {
    Namespace* ns = core->newNamespace(core->internStaticLatin1("urn:x"), Namespace::kPublic);
    uint32_t before = ns->refCount();
    ScopeTypeChain* none = ScopeTypeChain::build(gc, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* c = ScopeChain::make(gc, nullptr, nullptr, none, nullptr, ns);
    EXPECT_EQ(c->defaultXmlNamespace(), ns);
    EXPECT_EQ(ns->refCount(), before + 1);
    EXPECT_EQ(print(c), "SC:{dxns=(urn:x),STC:{traits=*:],V:[]}");
}

TEST_F(ScopeChainTest, ACollectionKeepsWhatTheChainReachesAndFreesItWithTheChain) {
    // The chain, and the weak references themselves (managed objects too).
    void* slots[5] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<HXgc::GCWeakRef**>(slots + 1);
    [&] {
        ScopeTypeChain* types =
            ScopeTypeChain::build(gc, nullptr, nullptr, nullptr, 0, type("Object"), nullptr);
        Namespace* ns = core->newNamespace(core->stringFromCString("urn:scope"), Namespace::kPublic);
        ScopeChain* c = ScopeChain::make(gc, nullptr, nullptr, types, nullptr, ns);
        String* value = core->stringFromCString("a scope value, not interned");
        c->storeScope(0, value->atom());
        slots[0] = c;
        refs[0] = HXgc::GC::weakRefFor(c);
        refs[1] = HXgc::GC::weakRefFor(types);
        refs[2] = HXgc::GC::weakRefFor(value);
        refs[3] = HXgc::GC::weakRefFor(ns);
    }();
    collectAll();
    for (int i = 0; i < 4; i++) EXPECT_NE(refs[i]->referent(), nullptr) << i;
    slots[0] = nullptr;
    collectAll();
    EXPECT_EQ(refs[0]->referent(), nullptr);
    EXPECT_EQ(refs[1]->referent(), nullptr);
    EXPECT_EQ(refs[2]->referent(), nullptr);
}

} // namespace
} // namespace qvmplus
