// Calls and construction by binding, type application, the value checks
// and the binding lookup, over the object fixture's classes.
#include <gtest/gtest.h>

#include "vm/core/CompatibilityFlags.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

// An object whose call and construct operations the test chooses.
class Callable : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom call(int32_t argc, Atom* argv) override { return behaviours().at(this)(argc, argv); }
};

class BindingHelpersTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        give(method("Point", "sum"), [](int32_t argc, Atom*) { return intToAtom(argc); });
        give(method("Point", "readOnly"), [](int32_t, Atom*) { return trueAtom; });
        give(method("Point", "writeOnly", true), [](int32_t, Atom*) { return undefinedAtom; });
        savedBits = core->defaultCompatibilityFlags()->bits;
    }
    void TearDown() override {
        core->defaultCompatibilityFlags()->bits = savedBits;
        ObjectFixture::TearDown();
    }
    Callable* callable(std::function<Atom(int32_t, Atom*)> f) {
        VTable* vt = cls("Callable")->ivtable();
        auto* c = new (ScriptObject::allocate(vt, sizeof(Callable))) Callable(vt, nullptr);
        behaviours()[c] = std::move(f);
        return c;
    }
    uint32_t bindingOf(const char* className, const char* member) {
        Multiname m = publicName(member);
        return lookupTraitsBinding(toplevel(), itraits(className), &m);
    }
    void setSlot(ScriptObject* o, const char* member, Atom v) {
        o->storeSlotCoerced(bindingOf("Point", member) >> 3, v);
    }
    Atom construct(ScriptObject* receiver, const char* member) {
        Atom argv[1] = {receiver->atom()};
        return toplevel()->constructPropertyByMultiname(publicName(member), 0, argv, receiver->vtable());
    }
    Atom callByName(Atom receiver, const char* member, VTable* vtable) {
        Multiname m = publicName(member);
        Atom argv[2] = {receiver, trueAtom};
        return callPropertyByBinding(toplevel(), receiver, &m, 1, argv, vtable,
                                     lookupTraitsBinding(toplevel(), vtable->traits(), &m));
    }
    uint32_t savedBits = 0;
};

TEST_F(BindingHelpersTest, LookupsIgnoreAttributeAndIncompleteNames) {
    EXPECT_NE(bindingOf("Point", "x"), 0u);
    Multiname attribute = publicName("x");
    attribute.setFlags(attribute.flags() | Multiname::kAttribute);
    EXPECT_EQ(lookupTraitsBinding(toplevel(), itraits("Point"), &attribute), 0u);
    Multiname m = publicName("x");
    EXPECT_EQ(lookupTraitsBinding(toplevel(), nullptr, &m), 0u);
}

TEST_F(BindingHelpersTest, ConstructionByPropertyName) {
    ScriptObject* p = instance("Point");
    // A class in a slot is constructed.
    setSlot(p, "any", cls("Bag")->atom());
    const Atom made = construct(p, "any");
    ASSERT_TRUE(atomIsObject(made));
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(made))->traits(), itraits("Bag"));

    // Another object in a slot: 1115 without the compatibility value 2; with
    // it, the object's own construct answers (a plain object's raises
    // 1007), and an empty slot raises 1007.
    setSlot(p, "any", instance("Bag")->atom());
    core->defaultCompatibilityFlags()->bits = 0;
    Raised r = raised([&] { construct(p, "any"); });
    EXPECT_EQ(r.id, 1115);
    EXPECT_EQ(r.message, "Error #1115: any is not a constructor.");
    EXPECT_EQ(raised([&] { construct(p, "obj"); }).id, 1115);
    core->defaultCompatibilityFlags()->bits = CompatibilityFlags::bitsForVersion(2);
    EXPECT_EQ(raised([&] { construct(p, "any"); }).id, 1007);
    EXPECT_EQ(raised([&] { construct(p, "obj"); }).id, 1007);

    EXPECT_EQ(raised([&] { construct(p, "sum"); }).id, 1064);
    EXPECT_EQ(raised([&] { construct(p, "writeOnly"); }).id, 1077);
    // A getter whose value is no object.
    EXPECT_EQ(raised([&] { construct(p, "readOnly"); }).id, 1007);

    // No fixed binding: the object's own property.
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("kind"), cls("Point")->atom());
    const Atom point = construct(bag, "kind");
    ASSERT_TRUE(atomIsObject(point));
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(point))->traits(), itraits("Point"));
    bag->setPropertyByName(name("n"), intToAtom(1));
    EXPECT_EQ(raised([&] { construct(bag, "n"); }).id, 1007);
}

TEST_F(BindingHelpersTest, CallsFollowTheBindingKind) {
    ScriptObject* p = instance("Point");
    EXPECT_EQ(callByName(p->atom(), "sum", p->vtable()), intToAtom(1));
    // A slot's object is called with the receiver in element 0.
    Atom seenReceiver = 0;
    setSlot(p, "any", callable([&](int32_t argc, Atom* argv) {
                          seenReceiver = argv[0];
                          return intToAtom(argc * 10);
                      })->atom());
    EXPECT_EQ(callByName(p->atom(), "any", p->vtable()), intToAtom(10));
    EXPECT_EQ(seenReceiver, p->atom());
    // A slot without an object, a getter's primitive value.
    Raised r = raised([&] { callByName(p->atom(), "x", p->vtable()); });
    EXPECT_EQ(r.message, "Error #1006: value is not a function.");
    EXPECT_EQ(raised([&] { callByName(p->atom(), "readOnly", p->vtable()); }).id, 1006);
    EXPECT_EQ(raised([&] { callByName(p->atom(), "writeOnly", p->vtable()); }).id, 1077);

    // A String receiver without a binding: the String prototype's property,
    // called with the String as element 0.
    const Atom s = name("text");
    cls("String")->prototype()->setPropertyByName(name("shout"), callable([&](int32_t, Atom* argv) {
                                                                     seenReceiver = argv[0];
                                                                     return trueAtom;
                                                                 })->atom());
    EXPECT_EQ(callByName(s, "shout", vtableOfEnv(cls("Point")->ivtable()->methodAt(0), s)), trueAtom);
    EXPECT_EQ(seenReceiver, s);
}

TEST_F(BindingHelpersTest, TypeApplicationAndValueChecks) {
    Atom argv[1] = {cls("int")->atom()};
    EXPECT_EQ(raised([&] { toplevel()->applyTypeArgs(intToAtom(1), 1, argv); }).id, 1127);
    // A plain object has no type parameters either.
    EXPECT_EQ(raised([&] { toplevel()->applyTypeArgs(instance("Bag")->atom(), 1, argv); }).id, 1127);

    MethodEnv* env = cls("Point")->ivtable()->methodAt(0);
    Namespace* ns = core->publicNamespace();
    checkNamespaceOrNull(env, pointerAtom(ns, kNamespaceType));
    checkNamespaceOrNull(env, undefinedAtom);
    EXPECT_EQ(raised([&] { checkNamespaceOrNull(env, name("a")); }).id, 1034);
    ScriptObject* sealed = instance("SealedBag");
    checkAtomOfType(env, sealed->atom(), itraits("Bag"));
    checkAtomOfType(env, nullObjectAtom, itraits("Bag"));
    Raised r = raised([&] { checkAtomOfType(env, instance("Bag")->atom(), itraits("SealedBag")); });
    EXPECT_EQ(r.id, 1034);
    EXPECT_EQ(raised([&] { checkAtomOfType(env, intToAtom(3), itraits("Bag")); }).id, 1034);
    checkObjectOfType(env, nullptr, itraits("Bag"));
    EXPECT_EQ(raised([&] { checkObjectOfType(env, instance("Point"), itraits("Bag")); }).id, 1034);

    // The late as: the value, or null.
    EXPECT_EQ(asLateEnv(env, sealed->atom(), cls("Bag")->atom()), sealed->atom());
    EXPECT_EQ(asLateEnv(env, instance("Point")->atom(), cls("Bag")->atom()), nullObjectAtom);
}

} // namespace
} // namespace qvmplus
