// Script objects and class objects over classes read from a block: dynamic
// versus sealed objects and their errors, delegate reads, the index/name
// equivalence, enumeration, default values, fixed slots, construction,
// the call of a class as a coercion and the prototype rules.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "gc/GCSampler.h"
#include "gc/GCWeakRef.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/StringBuffer.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

// A callable object (of a sealed type without slots, so that its native
// part may grow) whose call runs a behaviour.
class Callable : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom call(int32_t argc, Atom* argv) override { return behaviours().at(this)(argc, argv); }
};

class ScriptObjectTest : public ObjectFixture {
protected:
    Callable* callable(std::function<Atom(int32_t, Atom*)> f) {
        VTable* vt = cls("Callable")->ivtable();
        auto* c = new (ScriptObject::allocate(vt, sizeof(Callable))) Callable(vt, nullptr);
        behaviours()[c] = std::move(f);
        return c;
    }
    uint32_t slotOf(const char* member) {
        return toplevel()->lookupBinding(itraits("Point"), publicName(member)) >> 3;
    }
    std::string str(Atom a) { return text(core->atomToString(a)); }
};

TEST_F(ScriptObjectTest, DynamicObjectsTakeNewNamesAndSealedOnesRaise) {
    ScriptObject* bag = instance("Bag");
    ScriptObject* point = instance("Point");
    ASSERT_TRUE(bag->isDynamic());
    ASSERT_FALSE(point->isDynamic());

    bag->setPropertyByName(name("color"), core->intToAtom(5));
    EXPECT_EQ(bag->getPropertyByName(name("color")), core->intToAtom(5));
    EXPECT_EQ(bag->getPropertyByName(name("missing")), undefinedAtom);
    EXPECT_TRUE(bag->hasPropertyByName(name("color")));
    EXPECT_TRUE(bag->deletePropertyByName(name("color")));
    EXPECT_TRUE(bag->deletePropertyByName(name("never")));
    EXPECT_FALSE(bag->hasPropertyByName(name("color")));

    Raised write = raised([&] { point->setPropertyByName(name("color"), core->intToAtom(1)); });
    EXPECT_EQ(write.errorClass, int32_t(ErrorClass::kReferenceError));
    EXPECT_EQ(write.id, 1056);
    EXPECT_EQ(write.message, "Error #1056: Cannot create property color on Point.");
    Raised read = raised([&] { point->getPropertyByName(name("color")); });
    EXPECT_EQ(read.id, 1069);
    EXPECT_EQ(read.message, "Error #1069: Property color not found on Point and there is no default value.");
    EXPECT_EQ(raised([&] { point->setEnumerableByName(name("color"), false); }).id, 1056);
    EXPECT_EQ(raised([&] { point->setPropertyByIndex(3, trueAtom); }).id, 1056);
    EXPECT_FALSE(point->hasPropertyByName(name("color")));
    EXPECT_FALSE(point->deletePropertyByName(name("color")));
    EXPECT_FALSE(point->hasPropertyByIndex(3));
}

TEST_F(ScriptObjectTest, OnlyPublicPlainMultinamesAreDynamicNames) {
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("p"), trueAtom);
    EXPECT_EQ(bag->getPropertyByMultiname(publicName("p")), trueAtom);

    Namespace* priv = core->newNamespace(core->internStaticLatin1("secret"), Namespace::kPrivate);
    Multiname privateName(core->internStaticLatin1("p"), priv);
    EXPECT_EQ(raised([&] { bag->getPropertyByMultiname(privateName); }).id, 1069);
    NamespaceSet* set = NamespaceSet::create(gc, 1);
    set->setNs(0, priv);
    Multiname setName(core->internStaticLatin1("p"), set);
    Raised r = raised([&] { bag->getPropertyByMultiname(setName); });
    EXPECT_EQ(r.id, 1081);
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kReferenceError));
    Multiname attribute = publicName("p");
    attribute.setFlags(Multiname::kAttribute);
    EXPECT_EQ(raised([&] { bag->getPropertyByMultiname(attribute); }).id, 1069);
    EXPECT_EQ(raised([&] { bag->setPropertyByMultiname(attribute, trueAtom); }).id, 1056);
    EXPECT_FALSE(bag->hasPropertyByMultiname(privateName));
    EXPECT_FALSE(bag->deletePropertyByMultiname(setName));
    EXPECT_TRUE(bag->hasPropertyByMultiname(publicName("p")));
}

TEST_F(ScriptObjectTest, ReadsFollowTheDelegatesAndSkipTablelessOnes) {
    ScriptObject* shared = instance("Bag");
    shared->setPropertyByName(name("shared"), core->intToAtom(1));
    ScriptObject* point = instance("Point"); // sealed, no table: skipped
    point->setDelegate(shared);
    ScriptObject* bag = instance("Bag");
    bag->setDelegate(point);
    EXPECT_EQ(bag->getPropertyByName(name("shared")), core->intToAtom(1));
    EXPECT_EQ(bag->getPropertyByIndex(0), undefinedAtom);
    // A sealed object reads through its delegates, and misses raise.
    EXPECT_EQ(point->getPropertyByName(name("shared")), core->intToAtom(1));
    EXPECT_EQ(raised([&] { point->getPropertyByName(name("nothing")); }).id, 1069);
    // Writes never go to delegates; tests ask the object alone.
    bag->setPropertyByName(name("shared"), core->intToAtom(2));
    EXPECT_EQ(bag->getPropertyByName(name("shared")), core->intToAtom(2));
    EXPECT_EQ(shared->getPropertyByName(name("shared")), core->intToAtom(1));
    ScriptObject* child = instance("Bag");
    child->setDelegate(shared);
    EXPECT_FALSE(child->hasPropertyByName(name("shared")));
}

TEST_F(ScriptObjectTest, CanonicalIntegerNamesAreIndexes) {
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("12"), core->intToAtom(120));
    EXPECT_EQ(bag->getPropertyByIndex(12), core->intToAtom(120));
    bag->setPropertyByIndex(7, core->intToAtom(70));
    EXPECT_EQ(bag->getPropertyByName(name("7")), core->intToAtom(70));
    EXPECT_TRUE(bag->hasPropertyByIndex(12));
    // A name that is not interned reaches the entry of its text.
    EXPECT_EQ(bag->getPropertyByName(core->stringFromLatin1("12", 2)->atom()), core->intToAtom(120));
    bag->setPropertyByName(core->stringFromLatin1("fresh", 5)->atom(), trueAtom);
    EXPECT_EQ(bag->getPropertyByName(name("fresh")), trueAtom);
    // "012" is not canonical: another key.
    EXPECT_EQ(bag->getPropertyByName(name("012")), undefinedAtom);
    bag->setPropertyByName(name("012"), core->intToAtom(3));
    EXPECT_EQ(bag->getPropertyByIndex(12), core->intToAtom(120));
    EXPECT_TRUE(bag->deletePropertyByIndex(12));
    EXPECT_EQ(bag->getPropertyByName(name("012")), core->intToAtom(3));

    // 0x0FFFFFFF is an integer key; 0x10000000 is keyed by its text.
    bag->setPropertyByIndex(0x0FFFFFFF, trueAtom);
    bag->setPropertyByIndex(0x10000000, falseAtom);
    EXPECT_EQ(bag->getPropertyByName(name("268435455")), trueAtom);
    EXPECT_EQ(bag->getPropertyByName(name("268435456")), falseAtom);
    Atom v = 0;
    EXPECT_TRUE(bag->getOwnDynamicProperty(core->intToAtom(0x0FFFFFFF), &v));
    EXPECT_FALSE(bag->getOwnDynamicProperty(core->uintToAtom(0x10000000), &v));
    EXPECT_TRUE(bag->getOwnDynamicProperty(name("268435456"), &v));
    EXPECT_TRUE(bag->hasPropertyByIndex(0x10000000));

    // A sealed object: an index whose text was never interned reads as
    // undefined; once interned, the miss raises.
    ScriptObject* point = instance("Point");
    String* seen = nullptr;
    ASSERT_FALSE(core->findInternedUint(987654321, &seen));
    EXPECT_EQ(point->getPropertyByIndex(987654321), undefinedAtom);
    core->internUintText(987654321);
    EXPECT_EQ(raised([&] { point->getPropertyByIndex(987654321); }).id, 1069);
}

TEST_F(ScriptObjectTest, EnumerationVisitsOwnEnumerableEntries) {
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("a"), core->intToAtom(1));
    bag->setPropertyByName(name("b"), core->intToAtom(2));
    bag->setPropertyByName(name("c"), core->intToAtom(3));
    bag->setEnumerableByName(name("b"), false);
    EXPECT_FALSE(bag->isEnumerableByName(name("b")));
    EXPECT_TRUE(bag->isEnumerableByName(name("a")));
    std::map<std::string, Atom> seen;
    int32_t cIndex = 0;
    for (int32_t i = bag->enumNextIndex(0); i; i = bag->enumNextIndex(i)) {
        std::string key = str(bag->enumName(i));
        seen[key] = bag->enumValue(i);
        if (key == "c") cIndex = i;
    }
    EXPECT_EQ(seen, (std::map<std::string, Atom>{{"a", core->intToAtom(1)}, {"c", core->intToAtom(3)}}));
    ASSERT_NE(cIndex, 0);
    bag->deletePropertyByName(name("c"));
    EXPECT_EQ(bag->enumValue(cIndex), nullStringAtom);
    EXPECT_EQ(bag->enumName(cIndex), nullStringAtom);

    ScriptObject* point = instance("Point");
    EXPECT_EQ(point->enumNextIndex(0), 0);
    EXPECT_EQ(point->enumName(1), nullStringAtom);
    EXPECT_EQ(point->enumValue(1), undefinedAtom);
}

TEST_F(ScriptObjectTest, DefaultValuesTryBothMethodsAndClassMethodsWin) {
    ScriptObject* bag = instance("Bag");
    Callable* nullValue = callable([](int32_t, Atom*) { return nullObjectAtom; });
    Callable* text = callable([this](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 0);
        EXPECT_TRUE(atomIsObject(argv[0]));
        return pointerAtom(core->internStaticLatin1("as text"), kStringType);
    });
    bag->setPropertyByName(name("valueOf"), nullValue->atom());
    bag->setPropertyByName(name("toString"), text->atom());
    // valueOf answering null (an object atom) is not primitive.
    EXPECT_EQ(str(bag->toPrimitiveNumberHint()), "as text");
    EXPECT_EQ(core->atomToString(bag->atom()), core->internStaticLatin1("as text"));
    EXPECT_TRUE(std::isnan(core->atomToNumber(bag->atom())));

    bag->setPropertyByName(name("toString"), nullValue->atom());
    Raised r = raised([&] { bag->toPrimitiveStringHint(); });
    EXPECT_EQ(r.id, 1050);
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kTypeError));
    EXPECT_EQ(r.message, "Error #1050: Cannot convert Bag to primitive.");
    bag->setPropertyByName(name("valueOf"), core->intToAtom(3));
    EXPECT_EQ(raised([&] { bag->toPrimitiveNumberHint(); }).id, 1006);

    // Point declares valueOf: the class method is called, not a dynamic one.
    give(method("Point", "valueOf"), [](int32_t, Atom*) { return intToAtom(9); });
    ScriptObject* point = instance("Point");
    EXPECT_EQ(core->atomToNumber(point->atom()), 9);
}

TEST_F(ScriptObjectTest, BaseCallsConstructionAndTypeApplicationRaise) {
    ScriptObject* bag = instance("Bag");
    Atom argv[2] = {bag->atom(), trueAtom};
    Raised call = raised([&] { bag->call(1, argv); });
    EXPECT_EQ(call.id, 1006);
    EXPECT_EQ(call.message, "Error #1006: value is not a function.");
    EXPECT_EQ(raised([&] { bag->construct(1, argv); }).id, 1007);
    EXPECT_EQ(raised([&] { bag->applyTypeArguments(1, argv); }).id, 1127);
    EXPECT_EQ(raised([&] { bag->getDescendants(publicName("x")); }).message,
              "Error #1016: Descendants operator (..) not supported on type Bag.");
    bag->setPropertyByName(name("f"), core->intToAtom(1));
    EXPECT_EQ(raised([&] { bag->callPropertyByMultiname(publicName("f"), 1, argv); }).message,
              "Error #1006: f is not a function.");
    Callable* f = callable([bag](int32_t argc, Atom* args) {
        EXPECT_EQ(args[0], bag->atom());
        return intToAtom(argc);
    });
    bag->setPropertyByName(name("f"), f->atom());
    argv[0] = undefinedAtom;
    EXPECT_EQ(bag->callPropertyByMultiname(publicName("f"), 1, argv), intToAtom(1));
}

TEST_F(ScriptObjectTest, TextAndMemory) {
    ScriptObject* bag = instance("Bag");
    EXPECT_EQ(text(bag->toString()), "[object Bag]");
    StringBuffer out(gc);
    bag->describe(out);
    EXPECT_EQ(text(out.toString(core)).rfind("Bag@", 0), 0u);
    // Measuring a dynamic object makes its empty table and counts it.
    ASSERT_EQ(bag->dynamicTableIfAny()->capacity(), 0u);
    const uint64_t size = bag->memorySize();
    EXPECT_GT(bag->dynamicTableIfAny()->capacity(), 0u);
    EXPECT_GT(size, uint64_t(bag->traits()->totalSize));
    EXPECT_EQ(instance("Point")->memorySize(), itraits("Point")->totalSize);
}

TEST_F(ScriptObjectTest, TheSamplerHearsOfEachDynamicTableOnce) {
    struct Sampler : HXgc::GCSampler {
        void takeDueSamples() override {}
        void dynamicTableCreated(const void* owner, const void* table) override {
            seen.push_back({owner, table});
        }
        std::vector<std::pair<const void*, const void*>> seen;
    } sampler;
    gc->sampler = &sampler;
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("a"), trueAtom);
    bag->setPropertyByName(name("b"), trueAtom);
    ScriptObject* sized = ScriptObject::create(bag->vtable(), nullptr, 8);
    instance("Point")->visitStorage(&sampler);
    bag->visitStorage(&sampler);
    gc->sampler = nullptr;
    using Seen = std::vector<std::pair<const void*, const void*>>;
    EXPECT_EQ(sampler.seen, (Seen{{bag, bag->dynamicTableIfAny()},
                                  {sized, sized->dynamicTableIfAny()},
                                  {bag, bag->dynamicTableIfAny()}}));
    EXPECT_GE(sized->dynamicTableIfAny()->capacity(), 16u);
}

TEST_F(ScriptObjectTest, AHeldTableLivesBehindAPointerAndSurvivesCollections) {
    TestTypes types(core);
    Traits* t = types.type("Dict", sizeof(ScriptObject), true, BUILTIN_none);
    t->flags |= ScriptObject::kHeldTableFlag;
    ScriptObject* o = ScriptObject::create(types.vtable(t), nullptr);
    HXgc::GC::AutoRCRootSegment root(gc, &o, sizeof o);
    auto* slot = reinterpret_cast<HeapHashtable**>(reinterpret_cast<char*>(o) + t->hashTableOffset);
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(o->memorySize(), t->totalSize);
    o->setPropertyByName(name("k"), core->intToAtom(1));
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(o->dynamicTableIfAny(), (*slot)->getTable());
    EXPECT_EQ(o->memorySize(), t->totalSize + (*slot)->bytesUsed());
    HXgc::GCWeakRef* held = HXgc::GC::weakRefFor(*slot);
    collectWithoutStack();
    EXPECT_NE(held->referent(), nullptr);
    EXPECT_EQ(o->getPropertyByName(name("k")), core->intToAtom(1));
}

TEST_F(ScriptObjectTest, SlotsStoreCoercedValuesOfTheirDeclaredTypes) {
    ScriptObject* p = instance("Point");
    struct Case {
        const char* slot;
        Atom value;
        std::string read;
    };
    const Case cases[] = {
        {"x", pointerAtom(core->internStaticLatin1("12"), kStringType), "12"},
        {"x", core->doubleToAtom(-7.9), "-7"},
        {"label", core->intToAtom(5), "5"},
        {"label", undefinedAtom, "null"},
        {"num", pointerAtom(core->internStaticLatin1("1.5"), kStringType), "1.5"},
        {"flag", core->intToAtom(2), "true"},
        {"flag", nullObjectAtom, "false"},
        {"any", undefinedAtom, "undefined"},
        {"obj", undefinedAtom, "null"},
    };
    for (const Case& c : cases) {
        p->storeSlotCoerced(slotOf(c.slot), c.value);
        EXPECT_EQ(str(p->readSlotAtom(slotOf(c.slot))), c.read) << c.slot;
    }
    EXPECT_EQ(p->readSlotAtom(slotOf("x")), core->intToAtom(-7));
    // Object slots take objects of the declared type only.
    ScriptObject* other = instance("Point");
    p->storeSlotCoerced(slotOf("other"), other->atom());
    EXPECT_EQ(p->slotObject(slotOf("other")), other);
    EXPECT_EQ(p->readSlotAtom(slotOf("other")), other->atom());
    Raised r = raised([&] { p->storeSlotCoerced(slotOf("other"), instance("Bag")->atom()); });
    EXPECT_EQ(r.id, 1034);
    EXPECT_EQ(r.message.rfind("Error #1034: Type Coercion failed: cannot convert Bag@", 0), 0u);
    EXPECT_EQ(r.message.substr(r.message.size() - 10), " to Point.");
    EXPECT_EQ(p->slotObject(slotOf("other")), other);
    p->storeSlotCoerced(slotOf("obj"), other->atom());
    EXPECT_EQ(p->slotObject(slotOf("obj")), other);
    EXPECT_EQ(p->slotObject(slotOf("x")), nullptr);
    // The counted slot holds a reference.
    EXPECT_EQ(other->refCount(), 2u);
    p->storeSlotCoerced(slotOf("other"), nullObjectAtom);
    EXPECT_EQ(other->refCount(), 1u);
}

// ---- Class objects

TEST_F(ScriptObjectTest, ConstructRunsTheInitializerOnANewInstance) {
    ClassClosure* point = cls("Point");
    std::vector<Atom> seen;
    give(itraits("Point")->init, [&](int32_t argc, Atom* argv) {
        seen.assign(argv, argv + argc + 1);
        return undefinedAtom;
    });
    Atom argv[3] = {nullObjectAtom, core->intToAtom(1), core->intToAtom(2)};
    const Atom made = point->construct(2, argv);
    ScriptObject* o = QvmCore::atomToScriptObject(made);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->traits(), itraits("Point"));
    EXPECT_EQ(o->getDelegate(), point->prototype());
    EXPECT_EQ(seen, (std::vector<Atom>{made, core->intToAtom(1), core->intToAtom(2)}));
    // After the first instance the chosen function is called directly.
    EXPECT_EQ(point->ivtable()->createInstanceProc(), &ClassClosure::createPlainInstance);
    EXPECT_EQ(point->constructNoArgs()->traits(), itraits("Point"));
    // An initializer without code refuses the construction: its first call
    // resolves it, and its invoker checks the argument count (it declares
    // none) before it refuses.
    itraits("Point")->init->setInvoker(nullptr);
    itraits("Point")->init->clear(MethodInfo::kResolved);
    EXPECT_EQ(raised([&] { point->construct(0, argv); }).id, 1107);
    EXPECT_EQ(raised([&] { point->construct(2, argv); }).id, 1063);
}

TEST_F(ScriptObjectTest, CallingAClassCoercesOneArgument) {
    ClassClosure* point = cls("Point");
    Atom argv[3] = {nullObjectAtom, core->intToAtom(1), core->intToAtom(2)};
    Raised none = raised([&] { point->call(0, argv); });
    EXPECT_EQ(none.errorClass, int32_t(ErrorClass::kArgumentError));
    EXPECT_EQ(none.message, "Error #1112: Argument count mismatch on class coercion.  Expected 1, got 0.");
    const std::string two = raised([&] { point->call(2, argv); }).message;
    EXPECT_EQ(two.substr(two.size() - 6), "got 2.");

    ScriptObject* p = instance("Point");
    argv[1] = p->atom();
    EXPECT_EQ(point->call(1, argv), p->atom());
    argv[1] = instance("Bag")->atom();
    EXPECT_EQ(raised([&] { point->call(1, argv); }).id, 1034);
    argv[1] = undefinedAtom;
    EXPECT_EQ(point->call(1, argv), nullObjectAtom);

    struct Case {
        const char* cls;
        Atom value;
        Atom result;
    };
    const Atom twelve = pointerAtom(core->internStaticLatin1("12"), kStringType);
    const Atom half = core->doubleToAtom(2.5);
    const Case cases[] = {
        {"int", twelve, core->intToAtom(12)},
        {"int", core->intToAtom(3), core->intToAtom(3)},
        {"int", half, core->intToAtom(2)},
        {"Number", half, half},
        {"uint", core->intToAtom(-1), core->uintToAtom(0xFFFFFFFF)},
        {"Boolean", twelve, trueAtom},
        {"String", core->intToAtom(3), pointerAtom(core->internStaticLatin1("3"), kStringType)},
        {"String", twelve, twelve},
        {"Object", undefinedAtom, nullObjectAtom},
    };
    for (const Case& c : cases) {
        argv[1] = c.value;
        const Atom r = cls(c.cls)->call(1, argv);
        EXPECT_TRUE(r == c.result || QvmCore::atomToBool(core->strictEquals(r, c.result))) << c.cls;
    }
    EXPECT_TRUE(point->isInstance(p->atom()));
    EXPECT_EQ(point->asInstance(instance("Bag")->atom()), nullObjectAtom);
}

TEST_F(ScriptObjectTest, PrototypesMustBeObjectsAndNullMeansObjectsPrototype) {
    ClassClosure* bag = cls("Bag");
    ScriptObject* proto = bag->prototype();
    ASSERT_TRUE(proto);
    EXPECT_EQ(proto->getDelegate(), cls("Object")->prototype());
    for (Atom bad : {core->intToAtom(1), pointerAtom(core->internStaticLatin1("p"), kStringType), trueAtom}) {
        Raised r = raised([&] { bag->setPrototypeFromAtom(bad); });
        EXPECT_EQ(r.id, 1049);
        EXPECT_EQ(r.message, "Error #1049: Prototype objects must be vanilla Objects.");
        EXPECT_EQ(bag->prototype(), proto);
    }
    ScriptObject* mine = instance("Bag");
    bag->setPrototypeFromAtom(mine->atom());
    EXPECT_EQ(instance("Bag")->getDelegate(), mine);
    for (Atom none : {nullObjectAtom, undefinedAtom}) {
        bag->setPrototypeFromAtom(none);
        EXPECT_EQ(bag->prototypeAtom(), undefinedAtom);
        Atom argv[1] = {nullObjectAtom};
        ScriptObject* o = QvmCore::atomToScriptObject(bag->construct(0, argv));
        EXPECT_EQ(o->getDelegate(), cls("Object")->prototype());
        bag->setPrototype(nullptr);
    }
}

TEST_F(ScriptObjectTest, CreationFunctionsAreInheritedFromTheBaseOnTheScope) {
    // The class is made with its base class object as the last scope entry
    // of its initializer.
    ClassClosure* bag = cls("Bag");
    ClassClosure* sealed = cls("SealedBag");
    VTable* cvt = sealed->vtable();
    auto withScopeEntry = [&](Atom last) {
        ScopeTypeChain* stc =
            ScopeTypeChain::buildFromTypes(gc, cvt->traits(), nullptr, nullptr, 0, 0, bag->traits(), nullptr);
        ScopeChain* scope = ScopeChain::make(gc, cvt, blockEnv(), stc, nullptr, nullptr);
        scope->storeScope(0, last);
        cvt->setInit(MethodEnv::create(gc, cvt->traits()->init, scope));
    };
    ClassClosure* refusing =
        ClassClosure::make<ClassClosure>(bag->vtable(), &ClassClosure::refuseInstantiation);
    withScopeEntry(refusing->atom());
    EXPECT_EQ(ClassClosure::inheritedCreationFunction(cvt), &ClassClosure::refuseInstantiation);
    // An abstract base creates plain objects for its subclasses.
    itraits("Bag")->flags |= Traits::kAbstractBase;
    EXPECT_EQ(ClassClosure::inheritedCreationFunction(cvt), &ClassClosure::createPlainInstance);
    itraits("Bag")->flags &= ~Traits::kAbstractBase;
    withScopeEntry(core->intToAtom(1));
    Raised r = raised([&] { ClassClosure::inheritedCreationFunction(cvt); });
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kVerifyError));
    EXPECT_EQ(r.id, 1107);
    // A class whose instance table has no base makes plain objects.
    EXPECT_EQ(ClassClosure::inheritedCreationFunction(cls("Object")->vtable()),
              &ClassClosure::createPlainInstance);
}

TEST_F(ScriptObjectTest, RestrictedInheritanceRefusesSubclassesOfOtherBlocks) {
    itraits("Bag")->flags |= Traits::kRestrictedInheritance;
    readChildBlock(R"(
.class @sub "Sub"
  extends "Bag"
.end
.script
  class "Sub" id 1 @sub
.end
)");
    Atom argv[1] = {nullObjectAtom};
    EXPECT_EQ(raised([&] { cls("Sub")->construct(0, argv); }).id, 2012);
    // Inside the block of the base the subclass constructs normally.
    ClassClosure* same =
        ClassClosure::make<ClassClosure>(cls("SealedBag")->vtable(), &ClassClosure::createPlainInstance);
    EXPECT_EQ(QvmCore::atomToScriptObject(same->construct(0, argv))->traits(), itraits("SealedBag"));
}

TEST_F(ScriptObjectTest, ClassTextsClassClassAndRefusedInstantiation) {
    EXPECT_EQ(text(cls("Point")->toString()), "[class Point]");
    EXPECT_EQ(text(cls("Point")->asClassClosure()->toString()), "[class Point]");
    EXPECT_EQ(instance("Point")->asClassClosure(), nullptr);

    ClassClosure* point = cls("Point");
    point->linkPrototypeConstructor();
    EXPECT_EQ(point->prototype()->getPropertyByName(name("constructor")), point->atom());
    EXPECT_FALSE(point->prototype()->isEnumerableByName(name("constructor")));

    ClassClass* klass = ClassClosure::make<ClassClass>(cls("Class")->vtable());
    EXPECT_EQ(toplevel()->classClass(), klass);
    EXPECT_TRUE(klass->prototype());
    Atom argv[1] = {nullObjectAtom};
    EXPECT_EQ(raised([&] { klass->construct(0, argv); }).message,
              "Error #1115: Class$ is not a constructor.");

    ClassClosure* refusing =
        ClassClosure::make<ClassClosure>(cls("Bag")->vtable(), &ClassClosure::refuseInstantiation);
    Raised r = raised([&] { refusing->construct(0, argv); });
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kArgumentError));
    EXPECT_EQ(r.message, "Error #2012: Bag$ class cannot be instantiated.");
    ClassClosure* generic =
        ClassClosure::make<ClassClosure>(cls("Bag")->vtable(), &ClassClosure::refuseGenericCreation);
    EXPECT_EQ(raised([&] { generic->construct(0, argv); }).id, 1107);
}

} // namespace
} // namespace qvmplus
