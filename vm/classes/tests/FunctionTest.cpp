// Function objects and method closures: a method read as a value is a
// closure with a stable identity that keeps its receiver; call and apply
// apply the receiver rules; construction results; the natives reached
// through the native table; and the Object, Boolean and Namespace natives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/classes/tests/ClassesFixture.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"

namespace qvmplus::classes_test {
namespace {

class FunctionTest : public ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        // who() answers its receiver; add(a, b) the sum of its arguments.
        give(method(kWho), [](int32_t, Atom* argv) { return argv[0]; });
        give(method(kAdd), [this](int32_t argc, Atom* argv) {
            double sum = 0;
            for (int32_t i = 1; i <= argc; i++) sum += core->atomToNumber(argv[i]);
            return num(sum);
        });
        give(method(kPlain), [this](int32_t argc, Atom* argv) {
            lastReceiver = argv[0];
            lastArgs.assign(argv + 1, argv + 1 + argc);
            return core->intToAtom(argc);
        });
        held.scratch[0] = instance(kPtClass);
        pt = held.scratch[0];
    }
    Atom lastReceiver = 0;
    std::vector<Atom> lastArgs;
    ScriptObject* pt = nullptr;
};

TEST_F(FunctionTest, ReadingAMethodGivesOneClosureThatKeepsItsReceiver) {
    const Atom a = read(pt->atom(), "who");
    const Atom b = read(pt->atom(), "who");
    ASSERT_TRUE(atomIsObject(a));
    EXPECT_EQ(a, b);
    MethodClosure* mc = static_cast<ScriptObject*>(atomPtr(a))->asMethodClosure();
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->getDelegate(), closureClass()->prototype());
    // Called with another receiver, it still runs on pt.
    Atom argv[1] = {objectClass()->newObject()->atom()};
    EXPECT_EQ(mc->call(0, argv), pt->atom());
    EXPECT_EQ(mc->callNative(nullObjectAtom, 0, nullptr), pt->atom());
    // Another receiver, another closure; another method, another closure.
    held.scratch[1] = instance(kPtClass);
    EXPECT_NE(read(held.scratch[1]->atom(), "who"), a);
    EXPECT_NE(read(pt->atom(), "add"), a);
    // Identity survives a collection while the closure is held.
    held.scratch[2] = mc;
    collectFromRoots();
    EXPECT_EQ(read(pt->atom(), "who"), a);
}

TEST_F(FunctionTest, TheClosureCacheKeepsNeitherClosureNorReceiverAlive) {
    MethodEnv* env = envOf(kPtClass, "who");
    ScriptObject* receiver = instance(kPtClass);
    HXgc::GCWeakRef* receiverRef = weakRef(0, receiver);
    HXgc::GCWeakRef* closureRef = weakRef(1, closureClass()->create(env, receiver->atom()));
    receiver = nullptr;
    collectFromRoots();
    collectFromRoots();
    EXPECT_EQ(closureRef->referent(), nullptr);
    EXPECT_EQ(receiverRef->referent(), nullptr);
}

TEST_F(FunctionTest, IntegerReceiversAreNotConfusedWithObjects) {
    MethodEnv* env = envOf(kPtClass, "who");
    // An integer atom whose key bits equal pt's address bits.
    const Atom lookalike = (pt->atom() & ~Atom(7)) | kIntptrType;
    MethodClosure* forObject = closureClass()->create(env, pt->atom());
    MethodClosure* forInt = closureClass()->create(env, lookalike);
    EXPECT_NE(forObject, forInt);
    EXPECT_EQ(forInt->receiverAtom(), lookalike);
    EXPECT_EQ(closureClass()->create(env, pt->atom())->receiverAtom(), pt->atom());
}

TEST_F(FunctionTest, WeakClosures) {
    MethodEnv* env = envOf(kPtClass, "who");
    MethodClosure* strong = closureClass()->create(env, pt->atom());
    MethodClosure* weak = strong->weaken();
    ASSERT_NE(weak, strong);
    EXPECT_TRUE(MethodClosure::equals(strong, weak));
    EXPECT_TRUE(MethodClosure::equals(weak, strong));
    EXPECT_EQ(strong->hashCode(), weak->hashCode());
    EXPECT_FALSE(MethodClosure::equals(strong, nullptr));
    EXPECT_EQ(weak->weaken(), weak);
    EXPECT_TRUE(weak->isAlive());
    Atom argv[1] = {undefinedAtom};
    EXPECT_EQ(weak->call(0, argv), pt->atom());
    // A closure bound to a number stays strong.
    MethodClosure* onNumber = closureClass()->create(env, num(2.5));
    EXPECT_EQ(onNumber->weaken(), onNumber);

    // The weak closure lets its receiver go.
    held.scratch[3] = weak;
    ScriptObject* doomed = instance(kPtClass);
    held.scratch[4] = closureClass()->create(env, doomed->atom())->weaken();
    doomed = nullptr;
    collectFromRoots();
    collectFromRoots();
    auto* gone = static_cast<MethodClosure*>(held.scratch[4]);
    EXPECT_FALSE(gone->isAlive());
    EXPECT_EQ(gone->receiverAtom(), nullObjectAtom);
    EXPECT_TRUE(static_cast<MethodClosure*>(held.scratch[3])->isAlive());
}

// A weak closure is an instance of the closure type like the strong one: its
// own references and the type's dynamic table must not share words, neither
// while it lives nor when the collector finalizes it.
TEST_F(FunctionTest, WeakClosuresKeepTheLayoutOfTheClosureType) {
    MethodEnv* env = envOf(kPtClass, "who");
    held.scratch[1] = instance(kPtClass);
    auto* weak = closureClass()->create(env, held.scratch[1]->atom())->weaken();
    held.scratch[2] = weak;
    ASSERT_NE(weak->dynamicTableIfAny(), nullptr);
    EXPECT_EQ(weak->dynamicTableIfAny()->capacity(), 0u);
    // Dynamic properties leave the receiver and the method as they were.
    weak->setPropertyByName(name("tag"), num(7));
    EXPECT_EQ(weak->getPropertyByName(name("tag")), num(7));
    EXPECT_TRUE(weak->isAlive());
    Atom argv[1] = {undefinedAtom};
    EXPECT_EQ(weak->call(0, argv), held.scratch[1]->atom());

    // Dead receivers, then dead closures (one with a table, one without):
    // finalized in whatever order the sweep takes them.
    HXgc::GCWeakRef* tabled = weakRef(0, weak);
    HXgc::GCWeakRef* plain = weakRef(1, closureClass()->create(env, instance(kPtClass)->atom())->weaken());
    held.scratch[1] = held.scratch[2] = nullptr;
    weak = nullptr;
    collectFromRoots();
    collectFromRoots();
    EXPECT_EQ(tabled->referent(), nullptr);
    EXPECT_EQ(plain->referent(), nullptr);
}

TEST_F(FunctionTest, ConstructingAClosureIsRefused) {
    MethodClosure* mc = closureClass()->create(envOf(kPtClass, "who"), pt->atom());
    Atom argv[1] = {undefinedAtom};
    EXPECT_EQ(raisedId([&] { mc->construct(0, argv); }), 1064);
    EXPECT_EQ(closureClass()->call(0, argv), nullObjectAtom);
    EXPECT_EQ(closureClass()->construct(0, argv), nullObjectAtom);
    const std::string d = printed([&](PrintWriter& w) { mc->describe(w); });
    EXPECT_EQ(d.rfind("MC{", 0), 0u) << d;
}

// call and apply on a plain function and on a closure, for each receiver.
TEST_F(FunctionTest, CallAndApplyReceiverRules) {
    FunctionObject* plain = plainFunction(kPlain);
    held.scratch[1] = plain;
    held.scratch[2] = objectClass()->newObject();
    MethodClosure* closure = closureClass()->create(envOf(kPtClass, "who"), pt->atom());
    held.scratch[3] = closure;
    const Atom global = held.global->atom();
    const Atom object = held.scratch[2]->atom();
    struct Row {
        const char* what;
        Atom thisArg;
        Atom plainReceiver; // what the plain function sees
    };
    const Row rows[] = {
        {"null", nullObjectAtom, global},
        {"undefined", undefinedAtom, global},
        {"null string", nullStringAtom, global},
        {"int", core->intToAtom(7), core->intToAtom(7)},
        {"double", num(1.5), 0},
        {"string", name("s"), name("s")},
        {"boolean", trueAtom, trueAtom},
        {"object", object, object},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Atom args[2] = {core->intToAtom(1), core->intToAtom(2)};
        EXPECT_EQ(plain->callNative(r.thisArg, 2, args), core->intToAtom(2));
        if (r.plainReceiver)
            EXPECT_EQ(lastReceiver, r.plainReceiver);
        else
            EXPECT_EQ(core->atomToNumber(lastReceiver), 1.5);
        EXPECT_EQ(lastArgs, std::vector<Atom>(args, args + 2));
        // A closure ignores the receiver it is given.
        EXPECT_EQ(closure->callNative(r.thisArg, 0, nullptr), pt->atom());
        EXPECT_EQ(closure->applyNative(r.thisArg, nullObjectAtom), pt->atom());
        // apply with null, undefined or an array of arguments.
        EXPECT_EQ(plain->applyNative(r.thisArg, undefinedAtom), core->intToAtom(0));
        ArrayObject* a = arrayClass()->newArray();
        held.scratch[4] = a;
        a->setElement(0, name("x"));
        a->setElement(2, name("z")); // a hole at 1 reads as undefined
        EXPECT_EQ(plain->applyNative(r.thisArg, a->atom()), core->intToAtom(3));
        EXPECT_EQ(lastArgs, (std::vector<Atom>{name("x"), undefinedAtom, name("z")}));
    }
    // apply's second argument must be an Array.
    EXPECT_EQ(raisedId([&] { plain->applyNative(nullObjectAtom, object); }), 1116);
    EXPECT_EQ(raisedId([&] { plain->applyNative(nullObjectAtom, core->intToAtom(3)); }), 1116);
}

TEST_F(FunctionTest, DeclaredReceiverTypeIsEnforced) {
    give(method(kTypedPt), [](int32_t, Atom* argv) { return argv[0]; });
    FunctionObject* f =
        FunctionObject::create(toplevel()->functionClass()->ivtable(), envOf(kPtClass, "typedPt"));
    EXPECT_EQ(f->callNative(pt->atom(), 0, nullptr), pt->atom());
    EXPECT_EQ(raisedId([&] { f->callNative(objectClass()->newObject()->atom(), 0, nullptr); }), 1034);
    EXPECT_EQ(raisedId([&] { f->callNative(core->intToAtom(1), 0, nullptr); }), 1034);
}

TEST_F(FunctionTest, ConstructionResults) {
    FunctionObject* ctor = plainFunction(kPlain);
    held.scratch[1] = ctor;
    ScriptObject* proto = objectClass()->newObject();
    ctor->setPrototype(proto);
    ScriptObject* other = objectClass()->newObject();
    held.scratch[2] = other;
    struct Row {
        const char* what;
        Atom returned;
        int expect; // 0 the new object, 1 the returned value
    };
    const Row rows[] = {
        {"nothing", undefinedAtom, 0},   {"a number", core->intToAtom(3), 0}, {"a string", name("s"), 0},
        {"an object", other->atom(), 1}, {"null", nullObjectAtom, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Atom made = 0;
        give(method(kPlain), [&](int32_t, Atom* argv) {
            made = argv[0];
            return r.returned;
        });
        Atom argv[1] = {undefinedAtom};
        const Atom result = ctor->construct(0, argv);
        ASSERT_TRUE(atomIsObject(made));
        EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(made))->getDelegate(), proto);
        EXPECT_EQ(result, r.expect ? r.returned : made);
    }
}

TEST_F(FunctionTest, FunctionClassAndItsNativesThroughTheTable) {
    ClassClosure* function = toplevel()->functionClass();
    // The prototype is an empty function delegating to Object's prototype.
    ScriptObject* proto = function->prototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_NE(proto->functionCallEnv(), nullptr);
    EXPECT_EQ(proto->getDelegate(), objectClass()->prototype());
    EXPECT_EQ(objectClass()->getDelegate(), cls(kClassClass)->prototype());
    Atom argv[2] = {undefinedAtom, name("return 1")};
    EXPECT_EQ(raisedId([&] { function->construct(1, argv); }), 1066);
    const Atom empty = function->construct(0, argv);
    ASSERT_TRUE(atomIsObject(empty));
    Atom call[1] = {undefinedAtom};
    EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(empty))->call(0, call), undefinedAtom);

    // get length and apply as native methods of Function, called generically.
    FunctionObject* plain = plainFunction(kPlain);
    held.scratch[1] = plain;
    EXPECT_EQ(read(plain->atom(), "length"), core->intToAtom(2));
    MethodEnv* apply = envOf(kFunctionClass, "apply");
    const Atom applyArgs[2] = {name("r"), nullObjectAtom};
    EXPECT_EQ(execMgr()->callWithArgs(apply, plain->atom(), 2, applyArgs), core->intToAtom(0));
    EXPECT_EQ(lastReceiver, name("r"));
    const std::string s = text(plain->toString());
    EXPECT_EQ(s, "[object Function-" + std::to_string(method(kPlain)->index()) + "]");
}

TEST_F(FunctionTest, ObjectConstructionAndNatives) {
    ObjectClass* object = objectClass();
    Atom argv[2] = {undefinedAtom, core->intToAtom(5)};
    EXPECT_EQ(object->construct(1, argv), core->intToAtom(5));
    EXPECT_EQ(object->call(1, argv), core->intToAtom(5));
    for (Atom nothing : {nullObjectAtom, undefinedAtom}) {
        argv[1] = nothing;
        const Atom made = object->construct(1, argv);
        ASSERT_TRUE(atomIsObject(made));
        EXPECT_EQ(static_cast<ScriptObject*>(atomPtr(made))->getDelegate(), object->prototype());
    }
    EXPECT_TRUE(atomIsObject(object->construct(0, argv)));

    ScriptObject* o = object->newObject();
    held.scratch[1] = o;
    o->setPropertyByName(name("k"), trueAtom);
    String* k = core->internStaticLatin1("k");
    EXPECT_TRUE(object->hasOwnProperty(o->atom(), k));
    EXPECT_FALSE(object->hasOwnProperty(o->atom(), core->internStaticLatin1("nope")));
    // A declared method counts as own; a String value asks its type.
    EXPECT_TRUE(object->hasOwnProperty(pt->atom(), core->internStaticLatin1("who")));
    EXPECT_FALSE(object->hasOwnProperty(name("text"), core->internStaticLatin1("who")));
    EXPECT_TRUE(object->hasOwnProperty(name("text"), core->kstr_length));
    // The same native through the class's native table, called generically.
    MethodEnv* hop = classEnvOf(kObjectClass, "_hasOwnProperty");
    const Atom hopArgs[2] = {o->atom(), name("k")};
    EXPECT_EQ(execMgr()->callWithArgs(hop, object->atom(), 2, hopArgs), trueAtom);
    const Atom missing[2] = {o->atom(), name("nope")};
    EXPECT_EQ(execMgr()->callWithArgs(hop, object->atom(), 2, missing), falseAtom);
    EXPECT_FALSE(object->hasOwnProperty(undefinedAtom, k));

    EXPECT_TRUE(object->propertyIsEnumerable(o->atom(), k));
    object->setPropertyIsEnumerable(o->atom(), k, false);
    EXPECT_FALSE(object->propertyIsEnumerable(o->atom(), k));
    EXPECT_EQ(raisedId([&] { object->setPropertyIsEnumerable(core->intToAtom(1), k, true); }), 1056);
    EXPECT_EQ(raisedId([&] { object->setPropertyIsEnumerable(pt->atom(), k, true); }), 1056);
    Namespace* ns = core->namespaceFromAtom(name("urn:x"), Namespace::kPublic);
    const Atom nsAtom = pointerAtom(ns, kNamespaceType);
    EXPECT_TRUE(object->propertyIsEnumerable(nsAtom, core->internStaticLatin1("uri")));
    EXPECT_TRUE(object->propertyIsEnumerable(nsAtom, core->internStaticLatin1("prefix")));
    EXPECT_FALSE(object->propertyIsEnumerable(nsAtom, k));

    EXPECT_TRUE(object->isPrototypeOf(object->prototype()->atom(), o->atom()));
    EXPECT_FALSE(object->isPrototypeOf(o->atom(), object->prototype()->atom()));
    EXPECT_FALSE(object->isPrototypeOf(object->prototype()->atom(), undefinedAtom));
    EXPECT_TRUE(object->isPrototypeOf(cls(kStringClass)->prototype()->atom(), name("s")));

    EXPECT_EQ(text(object->objectToString(o->atom())), "[object Object]");
    // Integer values have the Number type.
    EXPECT_EQ(text(object->objectToString(core->intToAtom(3))), "[object Number]");
    EXPECT_EQ(text(object->objectToString(trueAtom)), "[object Boolean]");
    EXPECT_EQ(raisedId([&] { object->objectToString(nullObjectAtom); }), 1009);
    EXPECT_EQ(raisedId([&] { object->objectToString(undefinedAtom); }), 1010);
}

TEST_F(FunctionTest, BooleanAndNamespaceGivePrimitives) {
    ClassClosure* boolean = cls(kBooleanClass);
    Atom argv[3] = {undefinedAtom, name("false"), undefinedAtom};
    EXPECT_EQ(boolean->construct(1, argv), trueAtom);
    EXPECT_EQ(boolean->call(1, argv), trueAtom);
    EXPECT_EQ(boolean->construct(0, argv), falseAtom);
    argv[1] = core->intToAtom(0);
    EXPECT_EQ(boolean->construct(1, argv), falseAtom);

    ClassClosure* nsClass = cls(kNamespaceClass);
    const Atom none = nsClass->construct(0, argv);
    ASSERT_TRUE(atomIsNamespace(none));
    EXPECT_EQ(text(static_cast<Namespace*>(atomPtr(none))->uri()), "");
    argv[1] = name("urn:a");
    const Atom a = nsClass->construct(1, argv);
    ASSERT_TRUE(atomIsNamespace(a));
    EXPECT_EQ(text(static_cast<Namespace*>(atomPtr(a))->uri()), "urn:a");
    argv[1] = a;
    EXPECT_EQ(nsClass->call(1, argv), a);
    argv[1] = name("p");
    argv[2] = name("");
    EXPECT_EQ(raisedMessage([&] { nsClass->construct(2, argv); }),
              "Error #1098: Illegal prefix p for no namespace.");
    argv[1] = name("");
    EXPECT_TRUE(atomIsNamespace(nsClass->construct(2, argv)));
    argv[1] = name("p");
    argv[2] = name("urn:b");
    const Atom pb = nsClass->construct(2, argv);
    ASSERT_TRUE(atomIsNamespace(pb));
    EXPECT_EQ(text(static_cast<Namespace*>(atomPtr(pb))->uri()), "urn:b");
}

TEST_F(FunctionTest, BuiltinTypesOfTheFirstBlock) {
    // Instance types by code; the class object types of the classes the
    // block declares, by slot (Math and Vector it lacks).
    EXPECT_EQ(core->builtinTraits(QvmCore::kTraitsArray), cls(kArrayClass)->itraits());
    EXPECT_EQ(cls(kArrayClass)->itraits()->builtinType, BUILTIN_array);
    EXPECT_EQ(core->builtinTraits(QvmCore::kTraitsMethodClosure)->builtinType, BUILTIN_methodClosure);
    ASSERT_NE(core->builtinTraits(QvmCore::kTraitsNull), nullptr);
    EXPECT_EQ(core->builtinTraits(QvmCore::kTraitsVoid)->builtinType, BUILTIN_void);
    const std::pair<QvmCore::BuiltinTraitsSlot, ClassIndex> classTypes[] = {
        {QvmCore::kTraitsObjectClass, kObjectClass},   {QvmCore::kTraitsClassClass, kClassClass},
        {QvmCore::kTraitsIntClass, kIntClass},         {QvmCore::kTraitsUintClass, kUintClass},
        {QvmCore::kTraitsNumberClass, kNumberClass},   {QvmCore::kTraitsStringClass, kStringClass},
        {QvmCore::kTraitsBooleanClass, kBooleanClass},
    };
    for (auto [slot, index] : classTypes) EXPECT_EQ(core->builtinTraits(slot), cls(index)->traits()) << slot;
    EXPECT_EQ(core->builtinTraits(QvmCore::kTraitsMathClass), nullptr);
    EXPECT_EQ(core->builtinTraits(QvmCore::kTraitsVectorClass), nullptr);
}

} // namespace
} // namespace qvmplus::classes_test
