// The late-bound property operations and the creation and type helpers of
// compiled code, over the object fixture's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "gc/GCWeakRef.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/AotObjectHelpers.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/FunctionEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

using D = ArgTypeDescriptor;

class AotPropertyAccessTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        give(method("Point", "sum"), [this](int32_t argc, Atom*) {
            sumCalls++;
            return intToAtom(argc + 40);
        });
        env = cls("Point")->ivtable()->methodAt(
            toplevel()->lookupBinding(itraits("Point"), publicName("sum")) >> 3);
        // Calls with a native argument area (the direct method path) reach
        // the same behaviour.
        env->setCallProc([](MethodEnv* e, int32_t argc, uint64_t* area) -> uintptr_t {
            return behaviours().at(e->method())(argc, reinterpret_cast<Atom*>(area));
        });
    }
    void TearDown() override {
        setAotPropertyHooks(AotPropertyHooks{});
        ObjectFixture::TearDown();
    }
    static QbcEnv* blockEnvOf(MethodEnv* e) { return e->abcEnv(); }
    String* str(const char* s) { return core->internStaticLatin1(s); }
    // Objects show as "object": the fixture's classes have no toString.
    std::string textOf(Atom a) {
        return atomIsObject(a) && !atomIsNull(a) ? "object" : text(core->atomToString(a));
    }

    // The template of a name given at run time (o[name]).
    Multiname lateName() {
        Multiname m(nullptr, core->publicNamespace());
        m.setFlags(Multiname::kRuntimeName);
        return m;
    }

    // The first closure of a function method, capturing a new object of
    // 2,000 elements in its one extra scope; the closure, its environment
    // and the object are left to the weak references alone. registered: the
    // block environment's slot named the closure's environment.
    struct UnheldClosure {
        HXgc::GCWeakRef* captured;
        HXgc::GCWeakRef* closure;
        HXgc::GCWeakRef* env;
        bool registered;
    };
    __attribute__((noinline)) UnheldClosure makeUnheldClosure(MethodEnv* maker, uintptr_t* cache,
                                                              uint32_t index) {
        ScriptObject* big = instance("Bag");
        for (uint32_t i = 0; i < 2000; i++) big->setPropertyByIndex(i, intToAtom(int32_t(i)));
        Atom captured[1] = {big->atom()};
        AotTypeSlot* types[1] = {nullptr};
        ScriptObject* f = aotNewFunction(maker, cache, types, 1, 0, captured, index);
        MethodEnv* registered = maker->abcEnv()->methodAt(index);
        return {HXgc::GC::weakRefFor(big), HXgc::GC::weakRefFor(f), HXgc::GC::weakRefFor(registered),
                registered && static_cast<FunctionEnv*>(registered)->closure() == f};
    }

    MethodEnv* env = nullptr;
    int sumCalls = 0;
};

// One case per get form: each reads the dynamic property "p" (7) of a Bag,
// or its index 5 ("five"), through its own receiver, name and result forms.
TEST_F(AotPropertyAccessTest, EveryGetFormReadsTheSameProperty) {
    ScriptObject* bag = instance("Bag");
    const Multiname p = publicName("p");
    bag->setPropertyByName(name("p"), intToAtom(7));
    bag->setPropertyByIndex(5, name("five"));
    const Atom r = bag->atom();
    Namespace* pub = core->publicNamespace();
    const Atom ns = pointerAtom(pub, kNamespaceType);
    const Multiname late = lateName();
    struct Case {
        const char* form;
        std::function<std::string()> read;
    };
    auto a = [this](Atom v) { return textOf(v); };
    auto o = [this](ScriptObject* v) { return v ? textOf(v->atom()) : std::string("<null>"); };
    const Case cases[] = {
        {"OnObject", [&] { return a(aotGetPropertyOnObject(env, bag, &p)); }},
        {"OnAtom", [&] { return a(aotGetPropertyOnAtom(env, r, &p)); }},
        {"AsInt", [&] { return std::to_string(aotGetPropertyAsInt(env, r, &p)); }},
        {"AsNumber", [&] { return std::to_string(int(aotGetPropertyAsNumber(env, r, &p))); }},
        {"WithNamespace", [&] { return a(aotGetPropertyWithNamespaceChecked(env, bag, &p, ns)); }},
        {"ByName", [&] { return a(aotGetPropertyByName(env, r, str("p"))); }},
        {"ByNameOnObject", [&] { return a(aotGetPropertyByNameOnObjectChecked(env, bag, str("p"))); }},
        {"ByNameAsNumber",
         [&] { return std::to_string(int(aotGetPropertyByNameAsNumber(env, r, str("p")))); }},
        {"ByAtomName", [&] { return a(aotGetPropertyByAtomName(env, &late, r, name("p"))); }},
        {"ByAtomNameInt",
         [&] { return a(aotGetPropertyByAtomNameOnScriptObject(env, &late, bag, intToAtom(5))); }},
        {"ByIndexOnAtom", [&] { return a(aotGetPropertyByIndexOnAtom(env, r, 5)); }},
        {"ByUintIndexOnAtom", [&] { return a(aotGetPropertyByUintIndexOnAtom(env, r, 5)); }},
        {"ByIndexChecked", [&] { return a(aotGetPropertyByIndexChecked(env, bag, 5)); }},
        {"IndexedProperty", [&] { return a(aotGetIndexedPropertyChecked(env, bag, 5)); }},
        {"ByNumberIndex", [&] { return a(aotGetPropertyByNumberIndexChecked(env, bag, 5.0)); }},
        {"ByNumberOnScriptObject",
         [&] { return a(aotGetPropertyByNumberIndexOnScriptObject(env, bag, 5.0)); }},
        {"ByIndexWithVectors", [&] { return a(aotGetPropertyByIndexWithVectors(env, bag, 5)); }},
    };
    const std::map<std::string, std::string> expected = {
        {"ByAtomNameInt", "five"},          {"ByIndexOnAtom", "five"},     {"ByUintIndexOnAtom", "five"},
        {"ByIndexChecked", "five"},         {"IndexedProperty", "five"},   {"ByNumberIndex", "five"},
        {"ByNumberOnScriptObject", "five"}, {"ByIndexWithVectors", "five"}};
    for (const Case& c : cases) {
        auto it = expected.find(c.form);
        EXPECT_EQ(c.read(), it == expected.end() ? "7" : it->second) << c.form;
    }
    // Object results: the object, or null for a primitive value.
    bag->setPropertyByName(name("q"), bag->atom());
    const Multiname q = publicName("q");
    EXPECT_EQ(aotGetProperty(env, bag, &q), bag);
    EXPECT_EQ(aotGetPropertyOnObjectAsPointer(env, bag, &p), nullptr);
    EXPECT_EQ(o(aotGetPropertyByIndexAsObjectChecked(env, bag, 5)), "<null>");
}

// One case per set and init form: each writes its own value under "p" (or
// index 9), read back as text.
TEST_F(AotPropertyAccessTest, EverySetAndInitFormWritesItsValueForm) {
    ScriptObject* bag = instance("Bag");
    const Atom r = bag->atom();
    const Multiname p = publicName("p");
    const Multiname late = lateName();
    ScriptObject* other = instance("Bag");
    struct Case {
        const char* form;
        std::function<void()> write;
        const char* expected;
        bool byIndex = false;
    };
    const Case cases[] = {
        {"Atom", [&] { aotSetPropertyAtom(env, r, &p, intToAtom(1)); }, "1"},
        {"Int", [&] { aotSetPropertyInt(env, r, &p, 4000000000u); }, "4000000000"},
        {"IntValue", [&] { aotSetPropertyIntValueOnAtom(env, r, &p, -300000000); }, "-300000000"},
        {"Object", [&] { aotSetPropertyObjectOnAtom(env, r, &p, other); }, "object"},
        {"String", [&] { aotSetPropertyStringOnAtom(env, r, &p, str("s")); }, "s"},
        {"NullString", [&] { aotSetPropertyStringOnObject(env, bag, &p, nullptr); }, "null"},
        {"Boolean", [&] { aotSetPropertyBooleanOnAtom(env, r, &p, 1); }, "true"},
        {"OnObject", [&] { aotSetPropertyOnObjectNoCheck(env, bag, &p, intToAtom(2)); }, "2"},
        {"ByName", [&] { aotSetPropertyByName(env, r, str("p"), intToAtom(3)); }, "3"},
        {"NumberByName", [&] { aotSetPropertyNumberByName(env, r, str("p"), 2.5); }, "2.5"},
        {"BooleanByName", [&] { aotSetPropertyBooleanByNameOnObject(env, bag, str("p"), 0); }, "false"},
        {"StringByName", [&] { aotSetPropertyStringByName(env, r, str("p"), str("t")); }, "t"},
        {"ByAtomName", [&] { aotSetPropertyByAtomName(env, &late, r, name("p"), intToAtom(4)); }, "4"},
        {"InitAtom", [&] { aotInitPropertyAtom(env, bag, &p, intToAtom(5)); }, "5"},
        {"InitNumber", [&] { aotInitPropertyNumber(env, bag, &p, 0.5); }, "0.5"},
        {"InitUint", [&] { aotInitPropertyUint(env, bag, &p, 6); }, "6"},
        {"ByIndex", [&] { aotSetPropertyByUintIndexChecked(env, bag, 9, intToAtom(8)); }, "8", true},
        {"ByIndexOnAtom", [&] { aotSetPropertyByUintIndexOnAtom(env, r, 9, intToAtom(9)); }, "9", true},
        {"InitByIndex", [&] { aotInitPropertyByUintIndex(env, bag, 9, intToAtom(10)); }, "10", true},
    };
    for (const Case& c : cases) {
        c.write();
        const Atom v = c.byIndex ? bag->getPropertyByIndex(9) : bag->getPropertyByName(name("p"));
        EXPECT_EQ(textOf(v), c.expected) << c.form;
    }
}

TEST_F(AotPropertyAccessTest, RunTimeNames) {
    ScriptObject* bag = instance("Bag");
    const Atom r = bag->atom();
    // A null String name is the name "null".
    bag->setPropertyByName(name("null"), intToAtom(11));
    EXPECT_EQ(aotGetPropertyByName(env, r, nullptr), intToAtom(11));
    // A Number index above 2^31 writes by index and reads by its text.
    aotSetPropertyByNumberIndexOnAtom(env, r, 3000000000.0, intToAtom(12));
    EXPECT_EQ(aotGetPropertyByName(env, r, str("3000000000")), intToAtom(12));
    EXPECT_EQ(aotGetPropertyByNumberIndexChecked(env, bag, 3000000000.0), intToAtom(12));
    EXPECT_EQ(aotGetPropertyByIndexChecked(env, bag, 3000000000u), intToAtom(12));
    // A negative index names its text.
    bag->setPropertyByName(name("-1"), intToAtom(13));
    EXPECT_EQ(aotGetPropertyByIndexOnAtom(env, r, -1), intToAtom(13));
    EXPECT_EQ(aotGetIndexedProperty(env, bag, -1), intToAtom(13));
    // A fractional Number names its text.
    aotSetPropertyByNumberIndexOnAtom(env, r, 1.5, intToAtom(14));
    EXPECT_EQ(aotGetPropertyByName(env, r, str("1.5")), intToAtom(14));
}

// Objects that stand for a QName and a Dictionary, through the hooks their
// classes install.
ScriptObject* gQName = nullptr;
ScriptObject* gDictionary = nullptr;
String* gQNameLocal = nullptr;
Namespace* gQNameNs = nullptr;

TEST_F(AotPropertyAccessTest, QNameAndDictionaryNamesThroughTheirHooks) {
    ScriptObject* bag = instance("Bag");
    ScriptObject* key = instance("Bag");
    gQName = instance("Bag");
    gDictionary = instance("Bag");
    gQNameLocal = str("local");
    gQNameNs = core->publicNamespace();
    AotPropertyHooks hooks;
    hooks.qnameToMultiname = [](ScriptObject* o, Multiname* m) {
        if (o != gQName) return false;
        *m = Multiname(gQNameLocal, gQNameNs, true);
        return true;
    };
    hooks.isDictionary = [](ScriptObject* o) { return o == gDictionary; };
    setAotPropertyHooks(hooks);

    const Multiname late = lateName();
    bag->setPropertyByName(name("local"), intToAtom(21));
    EXPECT_EQ(aotGetPropertyByAtomName(env, &late, bag->atom(), gQName->atom()), intToAtom(21));
    aotSetPropertyByAtomName(env, &late, bag->atom(), gQName->atom(), intToAtom(22));
    EXPECT_EQ(bag->getPropertyByName(name("local")), intToAtom(22));

    // The dictionary keys by the object itself.
    aotSetPropertyByAtomName(env, &late, gDictionary->atom(), key->atom(), intToAtom(23));
    EXPECT_EQ(gDictionary->getPropertyByName(key->atom()), intToAtom(23));
    EXPECT_EQ(aotGetPropertyByAtomName(env, &late, gDictionary->atom(), key->atom()), intToAtom(23));
    aotSetPropertyByObjectName(env, gDictionary->atom(), key, bag);
    EXPECT_EQ(gDictionary->getPropertyByName(key->atom()), bag->atom());
    EXPECT_EQ(aotDeletePropertyByAtomName(env, &late, gDictionary, key->atom()), 1);
    EXPECT_EQ(textOf(gDictionary->getPropertyByName(key->atom())), "undefined");
}

TEST_F(AotPropertyAccessTest, NullReceiversAndNamespaces) {
    const Multiname p = publicName("p");
    EXPECT_EQ(raised([&] { aotGetPropertyOnObject(env, nullptr, &p); }).id, 1009);
    EXPECT_EQ(raised([&] { aotGetPropertyOnAtom(env, nullObjectAtom, &p); }).id, 1009);
    EXPECT_EQ(raised([&] { aotGetPropertyOnAtom(env, undefinedAtom, &p); }).id, 1010);
    EXPECT_EQ(raised([&] { aotSetPropertyOnObject(env, nullptr, &p, intToAtom(1)); }).id, 1009);
    EXPECT_EQ(raised([&] { aotDeletePropertyByName(env, undefinedAtom, str("p")); }).id, 1010);
    EXPECT_EQ(raised([&] { aotGetPropertyByIndexChecked(env, nullptr, 0); }).id, 1009);
    ScriptObject* bag = instance("Bag");
    EXPECT_EQ(raised([&] { aotGetPropertyWithNamespace(env, bag, &p, nullNamespaceAtom); }).id, 1080);
    EXPECT_EQ(raised([&] { aotGetPropertyWithNamespace(env, bag, &p, intToAtom(1)); }).id, 1080);
}

TEST_F(AotPropertyAccessTest, DeleteInAndDescendants) {
    ScriptObject* point = instance("Point");
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("d"), intToAtom(1));
    // A fixed property stays.
    EXPECT_EQ(aotDeletePropertyByName(env, point->atom(), str("x")), 0);
    EXPECT_EQ(aotIn(env, str("x"), point->atom()), 1);
    EXPECT_EQ(aotIn(env, str("d"), bag->atom()), 1);
    EXPECT_EQ(aotDeletePropertyByName(env, bag->atom(), str("d")), 1);
    EXPECT_EQ(aotIn(env, str("d"), bag->atom()), 0);
    bag->setPropertyByIndex(3, intToAtom(1));
    EXPECT_EQ(aotInUint(env, 3, bag->atom()), 1);
    EXPECT_EQ(aotDeletePropertyByUintIndex(env, bag->atom(), 3), 1);
    EXPECT_EQ(aotInAtom(env, intToAtom(3), bag->atom()), 0);
    bag->setPropertyByIndex(4, intToAtom(1));
    EXPECT_EQ(aotDeletePropertyByNumberIndex(env, bag, 4.0), 1);
    EXPECT_EQ(aotInUint(env, 4, bag->atom()), 0);
    // Plain objects have no descendants (TypeError 1016).
    const Multiname p = publicName("p");
    EXPECT_EQ(raised([&] { aotGetDescendants(env, bag, &p); }).id, 1016);
}

TEST_F(AotPropertyAccessTest, CallsByStaticName) {
    ScriptObject* point = instance("Point");
    const Multiname sum = publicName("sum");
    const uint64_t values[2] = {point->atom(), intToAtom(1)};
    // The method binding is invoked directly with the count checked.
    EXPECT_EQ(aotCallProperty(env, &sum, D::make({D::kAny}), values), intToAtom(40));
    EXPECT_EQ(aotCallPropertyBoolean(env, &sum, D::make({D::kAny}), values), 1);
    const uint64_t objectValues[1] = {reinterpret_cast<uintptr_t>(point)};
    EXPECT_EQ(aotCallPropertyOnObject(env, &sum, D::make({D::kClass}), objectValues), intToAtom(40));
    // The call-and-discard forms call and drop the result.
    sumCalls = 0;
    aotCallPropertyVoid(env, &sum, D::make({D::kAny}), values);
    aotCallPropertyVoidOnObject(env, &sum, D::make({D::kClass}), objectValues);
    EXPECT_EQ(sumCalls, 2);
    EXPECT_EQ(raised([&] { aotCallProperty(env, &sum, D::make({D::kAny, D::kAny}), values); }).id, 1063);
    const uint64_t nullReceiver[1] = {0};
    EXPECT_EQ(raised([&] { aotCallPropertyOnObject(env, &sum, D::make({D::kClass}), nullReceiver); }).id,
              1009);
    // A Number receiver looks the name up in the Number class, which has no
    // "sum": its prototype gives undefined, which cannot be called.
    double n = 2.5;
    uint64_t numberValues[1];
    std::memcpy(numberValues, &n, sizeof n);
    EXPECT_EQ(raised([&] { aotCallPropertyOnNumber(env, &sum, D::make({D::kNumber}), numberValues); }).id,
              1006);
    // A slot holding no function.
    const Multiname any = publicName("any");
    EXPECT_EQ(raised([&] { aotCallProperty(env, &any, D::make({D::kAny}), values); }).id, 1006);
    // Construction of a method, and of a value that is no object.
    EXPECT_EQ(raised([&] { aotConstructProperty(env, &sum, D::make({D::kAny}), values); }).id, 1064);
    EXPECT_EQ(raised([&] { aotConstructValue(env, nullptr, 0, nullptr); }).id, 1007);
    // A class in a slot is constructed.
    const Multiname other = publicName("any");
    aotSetPropertyAtom(env, point->atom(), &other, cls("Bag")->atom());
    ScriptObject* made = aotConstructProperty(env, &other, D::make({D::kAny}), values);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->traits(), itraits("Bag"));
    EXPECT_EQ(aotConstructValue(env, cls("Bag"), 0, nullptr) & 7, uintptr_t(kObjectType));
}

TEST_F(AotPropertyAccessTest, ObjectLiteralsKeepTheFirstOfARepeatedName) {
    const uint64_t pairs[4] = {name("a"), intToAtom(1), name("a"), intToAtom(2)};
    ScriptObject* o = aotNewObject(env, D::make({D::kAny, D::kAny, D::kAny, D::kAny}), pairs);
    EXPECT_EQ(o->getPropertyByName(name("a")), intToAtom(1));
    EXPECT_EQ(o->getDelegate(), cls("Object")->prototype());
    const uint64_t bad[2] = {intToAtom(1), intToAtom(2)};
    EXPECT_EQ(raised([&] { aotNewObject(env, D::make({D::kAny, D::kAny}), bad); }).id, 1009);
}

TEST_F(AotPropertyAccessTest, TypeTestsAndCoercions) {
    ScriptObject* bag = instance("Bag");
    ScriptObject* point = instance("Point");
    AotTypeSlot empty = nullptr;
    AotTypeSlot bagType = itraits("Bag");
    EXPECT_EQ(aotIsType(env, nullptr, bag->atom()), 1);
    EXPECT_EQ(aotIsType(env, &empty, bag->atom()), 0);
    EXPECT_EQ(aotIsType(env, &bagType, bag->atom()), 1);
    EXPECT_EQ(aotIsTypeObject(env, &bagType, point), 0);
    EXPECT_EQ(aotIsTypeLate(env, bag->atom(), cls("Bag")->atom()), 1);
    EXPECT_EQ(aotIsTypeLate(env, point->atom(), cls("Bag")->atom()), 0);
    EXPECT_EQ(raised([&] { aotIsTypeLate(env, bag->atom(), nullObjectAtom); }).id, 1009);
    EXPECT_EQ(raised([&] { aotIsTypeLate(env, bag->atom(), intToAtom(1)); }).id, 1041);
    EXPECT_EQ(aotAsType(env, bag->atom(), cls("Bag")->atom()), bag);
    EXPECT_EQ(aotAsType(env, point->atom(), cls("Bag")->atom()), nullptr);
    EXPECT_EQ(aotAsTypeToAtom(env, point->atom(), cls("String")->atom()), nullStringAtom);
    EXPECT_EQ(aotAsTypeToAtom(env, point->atom(), cls("Bag")->atom()), nullObjectAtom);

    EXPECT_EQ(aotCoerceToClass(env, &bagType, undefinedAtom), nullptr);
    EXPECT_EQ(aotCoerceToClass(env, &bagType, bag->atom()), bag);
    EXPECT_EQ(raised([&] { aotCoerceToClass(env, &bagType, point->atom()); }).id, 1034);
    EXPECT_EQ(raised([&] { aotCoerceToClass(env, &empty, point->atom()); }).id, 1034);
}

TEST_F(AotPropertyAccessTest, NewClassSetsUpOnceAndRunsTheInitializerEachTime) {
    PoolObject* pool = env->method()->pool();
    uint32_t bagIndex = 0;
    while (pool->classes[bagIndex]->itraits != itraits("Bag")) bagIndex++;
    Traits* ct = pool->classes[bagIndex];
    int inits = 0;
    ct->init->setInvoker(invokeByMethod);
    behaviours()[ct->init] = [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 0);
        EXPECT_TRUE(atomIsObject(argv[0]));
        inits++;
        return undefinedAtom;
    };

    AotTypeSlot classSlot = nullptr, instanceSlot = nullptr;
    ClassClosure* object = cls("Object");
    ScriptObject* first =
        aotNewClass(env, &classSlot, &instanceSlot, nullptr, 0, 0, nullptr, object, bagIndex);
    EXPECT_EQ(classSlot, ct);
    EXPECT_EQ(instanceSlot, itraits("Bag"));
    const ScopeTypeChain* chain = ct->itraits->declaringScope;
    const ScopeTypeChain* classChain = ct->declaringScope;
    ASSERT_NE(chain, nullptr);
    ScriptObject* second =
        aotNewClass(env, &classSlot, &instanceSlot, nullptr, 0, 0, nullptr, object, bagIndex);
    EXPECT_NE(first, second);
    EXPECT_EQ(ct->itraits->declaringScope, chain);
    EXPECT_EQ(ct->declaringScope, classChain);
    EXPECT_EQ(inits, 2);
    // Its instances see the class object as their innermost scope.
    ClassClosure* made = second->asClassClosure();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->itraits(), itraits("Bag"));
    ScopeChain* instanceScope = made->ivtable()->init()->scope();
    EXPECT_EQ(instanceScope->scopeAt(instanceScope->size() - 1), second->atom());

    EXPECT_EQ(raised([&] {
                  aotNewClass(env, &classSlot, &instanceSlot, nullptr, 0, 0, nullptr, cls("Point"), bagIndex);
              }).id,
              1108);
    EXPECT_EQ(raised([&] {
                  aotNewClass(env, &classSlot, &instanceSlot, nullptr, 0, 0, nullptr, nullptr, bagIndex);
              }).id,
              1009);
}

TEST_F(AotPropertyAccessTest, NewFunctionSetsUpOnceAndRegistersTheFirstEnvironment) {
    readChildBlock(R"(
.method @closure
  .body
    returnvoid
.end
.method @make
  .body
    returnvoid
.end
.class @maker "Maker"
  extends "Object"
  method "make" @make
.end
.script
  class "Maker" id 1 @maker
.end
)");
    MethodEnv* maker = cls("Maker")->ivtable()->methodAt(
        toplevel()->lookupBinding(itraits("Maker"), publicName("make")) >> 3);
    // The method no type declares.
    PoolObject* pool = maker->method()->pool();
    uint32_t index = 0;
    while (index < pool->methods.size() && pool->methods[index]->declaringTraits()) index++;
    ASSERT_LT(index, pool->methods.size());
    uintptr_t cache = 0;
    EXPECT_EQ(raised([&] { aotNewFunction(maker, &cache, nullptr, 0, 0, nullptr, index); }).id, 1001);
    setFunctionObjectFactory(
        [](Toplevel*, VTable* vt, FunctionEnv*) { return ScriptObject::create(vt, nullptr); });
    ScriptObject* f1 = aotNewFunction(maker, &cache, nullptr, 0, 0, nullptr, index);
    ASSERT_NE(cache, 0u);
    MethodInfo* closure = pool->methods[index];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(closure->declaringScope.get()), cache);
    // A closure runs in the Function type's scope but has no bound declarer:
    // its receiver type is Object, in the first signature and in one built
    // again once the first is collected, so it can be called on any value.
    EXPECT_EQ(closure->declaringTraits(), nullptr);
    EXPECT_EQ(closure->declaringScope->traits(), cls("Function")->itraits());
    EXPECT_EQ(closure->getMethodSignature()->receiverType(), cls("Object")->itraits());
    EXPECT_EQ(closure->buildSignature(nullptr)->receiverType(), cls("Object")->itraits());
    const uintptr_t firstCache = cache;
    ScriptObject* f2 = aotNewFunction(maker, &cache, nullptr, 0, 0, nullptr, index);
    setFunctionObjectFactory(nullptr);
    EXPECT_NE(f1, f2);
    EXPECT_EQ(cache, firstCache);
    EXPECT_EQ(f1->vtable(), cls("Function")->ivtable());
    // Function objects construct plain Objects.
    EXPECT_EQ(cls("Function")->ivtable()->ivtable(), cls("Object")->ivtable());
    MethodEnv* registered = blockEnvOf(maker)->methodAt(index);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(static_cast<FunctionEnv*>(registered)->closure(), f1);

    // The arguments of a function closure name its function object, not
    // enumerably.
    ScriptObject* arguments = instance("Bag");
    aotSetArgumentsCallee(registered, arguments, undefinedAtom);
    EXPECT_EQ(arguments->getPropertyByName(name("callee")), f1->atom());
    EXPECT_FALSE(arguments->isEnumerableByName(name("callee")));
}

TEST_F(AotPropertyAccessTest, TheMethodSlotDoesNotKeepAClosuresCapturedScope) {
    readChildBlock(R"(
.method @closure
  .body
    returnvoid
.end
.method @make
  .body
    returnvoid
.end
.class @maker "Maker"
  extends "Object"
  method "make" @make
.end
.script
  class "Maker" id 1 @maker
.end
)");
    MethodEnv* maker = cls("Maker")->ivtable()->methodAt(
        toplevel()->lookupBinding(itraits("Maker"), publicName("make")) >> 3);
    PoolObject* pool = maker->method()->pool();
    uint32_t index = 0;
    while (index < pool->methods.size() && pool->methods[index]->declaringTraits()) index++;
    ASSERT_LT(index, pool->methods.size());
    QbcEnv* blockEnv = blockEnvOf(maker);
    setFunctionObjectFactory(
        [](Toplevel*, VTable* vt, FunctionEnv*) { return ScriptObject::create(vt, nullptr); });
    uintptr_t cache = 0;

    // The first closure captures a large object; once nothing else holds
    // the closure, a collection takes the object, the closure's environment
    // and the registration with them.
    const UnheldClosure first = makeUnheldClosure(maker, &cache, index);
    EXPECT_TRUE(first.registered);
    testing::scrubStack();
    testing::collectScrubbed(gc);
    EXPECT_EQ(first.captured->get<ScriptObject>(), nullptr);
    EXPECT_EQ(first.closure->get<ScriptObject>(), nullptr);
    EXPECT_EQ(first.env->get<MethodEnv>(), nullptr);
    EXPECT_EQ(blockEnv->methodAt(index), nullptr);

    // The next closure made fills the slot again, and a closure still held
    // (its environment, as a function object holds it) keeps its
    // registration and what it captured through collections; a later
    // closure does not take the slot.
    struct Kept {
        MethodEnv* env;
    } kept{};
    HXgc::GC::AutoRCRootSegment root(gc, &kept, uint32_t(sizeof kept));
    ScriptObject* second = instance("Bag");
    Atom captured[1] = {second->atom()};
    AotTypeSlot* types[1] = {nullptr};
    ScriptObject* closure = aotNewFunction(maker, &cache, types, 1, 0, captured, index);
    kept.env = blockEnv->methodAt(index);
    ASSERT_NE(kept.env, nullptr);
    EXPECT_EQ(static_cast<FunctionEnv*>(kept.env)->closure(), closure);
    aotNewFunction(maker, &cache, types, 1, 0, captured, index);
    testing::scrubStack();
    testing::collectScrubbed(gc);
    setFunctionObjectFactory(nullptr);
    MethodEnv* registered = blockEnv->methodAt(index);
    EXPECT_EQ(registered, kept.env);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->scope()->scopeAt(registered->scope()->size() - 1), second->atom());
}

TEST_F(AotPropertyAccessTest, StringShortcutsWithoutTheStringNativesRaise1001) {
    EXPECT_EQ(raised([&] { aotStringCharAt(env, str("abc"), 0); }).id, 1001);
    EXPECT_EQ(raised([&] { aotStringSplit(env, str("a,b"), intToAtom(0), intToAtom(1)); }).id, 1001);
}

TEST_F(AotPropertyAccessTest, CatchScopeOfAnUnnamedHandlerIsAPlainObject) {
    ScriptObject* scope = aotNewCatchScope(env, 0, 0);
    EXPECT_EQ(scope->vtable(), cls("Object")->ivtable());
    EXPECT_EQ(scope->getDelegate(), cls("Object")->prototype());
    EXPECT_EQ(aotNewCatchScopeAtom(env, 0, 0) & 7, uintptr_t(kObjectType));
}

TEST_F(AotPropertyAccessTest, ANamedHandlersScopesShareOneTableAndNotTheirObjects) {
    // A plain name of the block to call the catch variable.
    PoolObject* pool = env->method()->pool();
    uint32_t name = 1;
    for (Multiname m; name < pool->multinameCount(); name++) {
        pool->multinameAt(name, m, toplevel());
        if (m.getName() && !m.isRuntimeName() && !m.isRuntimeNamespace() && !m.isAttribute()) break;
    }
    ASSERT_LT(name, pool->multinameCount());
    ScriptObject* first = aotNewCatchScope(env, name, 100);
    ScriptObject* again = aotNewCatchScope(env, name, 100);
    ScriptObject* other = aotNewCatchScope(env, name, 200);
    EXPECT_NE(first, again);
    EXPECT_EQ(first->vtable(), again->vtable());
    EXPECT_NE(first->vtable(), other->vtable());
    EXPECT_EQ(first->vtable()->traits()->position(), 100u);
    EXPECT_EQ(other->vtable()->traits()->position(), 200u);
    EXPECT_EQ(first->getDelegate(), nullptr);
    // The tables outlive a collection with nothing else holding them.
    VTable* const kept = first->vtable();
    first = again = other = nullptr;
    testing::scrubStack();
    testing::collectScrubbed(gc);
    ScriptObject* later = aotNewCatchScope(env, name, 100);
    EXPECT_EQ(later->vtable(), kept);
    EXPECT_EQ(later->vtable()->traits()->position(), 100u);
    EXPECT_EQ(aotNewCatchScope(env, name, 200)->vtable()->traits()->position(), 200u);
}

TEST_F(AotPropertyAccessTest, ArrayLiteralsThroughTheArrayFactoryAndForIn) {
    // Without a factory there is no Array.
    const uint64_t values[2] = {intToAtom(1), reinterpret_cast<uintptr_t>(str("b"))};
    const uint32_t descriptor = D::make({D::kAny, D::kString});
    EXPECT_EQ(aotNewArray(env, descriptor, values), nullptr);
    // A stand-in Array: a Bag with the values at their indexes.
    static ClassClosure* bagClass;
    bagClass = cls("Bag");
    setRestArrayFactory([](Toplevel*, const Atom* atoms, uint32_t count) {
        ScriptObject* a = ScriptObject::create(bagClass->ivtable(), nullptr);
        for (uint32_t i = 0; i < count; i++) a->setPropertyByIndex(i, atoms[i]);
        return a;
    });
    ScriptObject* array = aotNewArray(env, descriptor, values);
    setRestArrayFactory(nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getPropertyByIndex(0), intToAtom(1));
    EXPECT_EQ(textOf(array->getPropertyByIndex(1)), "b");

    // for-in over it: the out-parameters carry the cursor along.
    Atom object = array->atom();
    int32_t index = 0;
    std::vector<std::string> seen;
    while (aotHasNext2(env, object, index, &index, &object))
        seen.push_back(textOf(aotNextName(env, object, index)) + "=" +
                       textOf(aotNextValue(env, object, index)));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"0=1", "1=b"}));
}

TEST_F(AotPropertyAccessTest, ScopesAndPoolConstants) {
    EXPECT_EQ(aotGlobalScope(env), aotScopeObject(env, 0));
    String* s = aotPoolString(env, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(aotPoolString(env, 1), s);
}

} // namespace
} // namespace qvmplus
