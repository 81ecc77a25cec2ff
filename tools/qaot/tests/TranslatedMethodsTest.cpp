// The methods of Methods.qasm as qaot translated them, run over the small
// class library.
#include <cmath>
#include <utility>
#include <vector>

#include "methods.h"
#include "tools/qaot/tests/TranslatedBlockTest.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/tests/ClassObjectSupport.h"

namespace qvmplus {
namespace {

namespace m = aot::methods;
using qaottest::code;

ScriptObject* asObject(Atom a) {
    return static_cast<ScriptObject*>(atomPtr(a));
}

// Method indices, in the order of the fixture's .method directives.
enum Method : uint32_t {
    kAInit,
    kACinit,
    kMain,
    kSum,
    kClassify,
    kMix,
    kCompare,
    kBump,
    kTwice,
    kGuard,
    kNarrow,
    kReadOther,
    kConv,
    kKinds,
    kJoin,
    kLabel,
    kPut,
    kAfter,
    kRethrow,
    kKeep,
    kWeigh,
    kInvoke,
    kScaled,
    kUseScaled,
    kMissing,
    kBInit,
    kLiteral,
    kElements,
    kTally,
    kMakeC,
    kCInit,
    kCCinit,
    kSumValues,
    kNames,
    kCaught,
    kBuild,
    kBuildProp,
    kDrop,
    kDescendants,
    kIsLate,
    kAsLate,
    kManyArgs,
    kQualified,
    kSuperSum,
    kSuperX,
    kFiltered,
    kNextIndex,
    kWithDxns,
    kPeek,
    kSigns,
    kViaStatic,
    kApplied,
    kMethodCount
};

class TranslatedMethodsTest : public qaottest::TranslatedBlockTest {
    static_assert(kMethodCount == 52, "every method of Methods.qasm has its entry below");

protected:
    TranslatedMethodsTest()
        : TranslatedBlockTest(QAOT_METHODS_QBC, {code(&m::m0),  code(&m::m1),  {},
                                                 code(&m::m3),  code(&m::m4),  code(&m::m5),
                                                 code(&m::m6),  code(&m::m7),  code(&m::m8),
                                                 code(&m::m9),  code(&m::m10), code(&m::m11),
                                                 code(&m::m12), code(&m::m13), code(&m::m14),
                                                 code(&m::m15), code(&m::m16), code(&m::m17),
                                                 code(&m::m18), code(&m::m19), code(&m::m20),
                                                 code(&m::m21), code(&m::m22), code(&m::m23),
                                                 code(&m::m24), code(&m::m25), code(&m::m26),
                                                 code(&m::m27), code(&m::m28), code(&m::m29),
                                                 code(&m::m30), code(&m::m31), code(&m::m32),
                                                 code(&m::m33), code(&m::m34), code(&m::m35),
                                                 code(&m::m36), code(&m::m37), code(&m::m38),
                                                 code(&m::m39), code(&m::m40), code(&m::m41),
                                                 code(&m::m42), code(&m::m43), code(&m::m44),
                                                 code(&m::m45), code(&m::m46), code(&m::m47),
                                                 code(&m::m48), code(&m::m49), code(&m::m50),
                                                 code(&m::m51)}) {}

    // The library's Object class, as the toplevel's; a class of this block
    // over it.
    ClassClosure* objectClass() {
        if (!toplevel->objectClass()) {
            Traits* ct = type("Object")->pool()->classes[0];
            // The library's constructor has no code: it does nothing here.
            if (MethodInfo* init = ct->itraits->init)
                init->setInvoker([](MethodEnv*, int32_t, uintptr_t*) { return undefinedAtom; });
            toplevel->setObjectClass(testing::makeClassObject(core, ct, nullptr, toplevel,
                                                              QbcEnv::create(core, ct->pool(), nullptr)));
        }
        return toplevel->objectClass();
    }
    ClassClosure* classA() {
        return testing::makeClassObject(core, pool->classes[0], objectClass()->ivtable(), toplevel,
                                        QbcEnv::create(core, pool, nullptr));
    }
    // B's table over A's, and the environment of one of B's methods.
    VTable* tableOfB() {
        Traits* b = pool->classes[1]->itraits;
        VTable* bt = VTable::create(core, b, held.vtable, toplevel);
        bt->resolveWithScope(ScopeChain::make(
            gc, bt, QbcEnv::create(core, pool, nullptr),
            ScopeTypeChain::build(gc, b, nullptr, nullptr, 0, nullptr, nullptr), nullptr, nullptr));
        return bt;
    }
    static MethodEnv* envIn(VTable* vt, MethodInfo* method) {
        for (uint32_t i = 0; i < vt->methodCount(); i++)
            if (MethodEnv* e = vt->methodAt(i); e && e->method() == method) return e;
        ADD_FAILURE() << "no environment for the method";
        return nullptr;
    }
    Atom property(Atom object, const char* name) { return asObject(object)->getPropertyByName(str(name)); }
};

TEST_F(TranslatedMethodsTest, LoopsCarryTheirValuesAcrossJoins) {
    for (auto [n, sum] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {5, 10}, {100, 4950}, {-3, 0}})
        EXPECT_EQ(m::m3(held.instance, n, env(kSum)), sum) << n;
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, LookupswitchTakesItsCasesAndDefault) {
    EXPECT_EQ(text(m::m4(held.instance, 0, env(kClassify))), "zero");
    EXPECT_EQ(text(m::m4(held.instance, 1, env(kClassify))), "one");
    EXPECT_EQ(text(m::m4(held.instance, 2, env(kClassify))), "many");
    EXPECT_EQ(text(m::m4(held.instance, -1, env(kClassify))), "many");
}

TEST_F(TranslatedMethodsTest, NumbersFollowTheLanguage) {
    EXPECT_DOUBLE_EQ(m::m5(held.instance, 2.5, 4, 3u, env(kMix)), 2.5 * 4 + 1.5 - std::fmod(2.5, 3));
    // uint parameters are unsigned; int multiplication goes through Number.
    EXPECT_DOUBLE_EQ(m::m5(held.instance, 1e10, 1 << 30, 0xFFFFFFFFu, env(kMix)),
                     1e10 * double(1 << 30) + 4294967295.0 / 2 - std::fmod(1e10, 3));
    EXPECT_TRUE(std::isnan(m::m5(held.instance, NAN, 1, 1u, env(kMix))));
    // int(v) + Number(v)
    EXPECT_DOUBLE_EQ(m::m12(held.instance, str("2.5"), env(kConv)), 4.5);
    EXPECT_DOUBLE_EQ(m::m12(held.instance, core->doubleToAtom(-7.75), env(kConv)), -14.75);
    EXPECT_TRUE(std::isnan(m::m12(held.instance, undefinedAtom, env(kConv))));
}

TEST_F(TranslatedMethodsTest, PlusAddsNumbersAndJoinsStrings) {
    EXPECT_EQ(m::m14(held.instance, core->intToAtom(1), core->intToAtom(2), env(kJoin)), core->intToAtom(3));
    EXPECT_EQ(text(core->atomToString(m::m14(held.instance, str("a"), core->intToAtom(1), env(kJoin)))),
              "a1");
    EXPECT_EQ(text(m::m15(held.instance, core->internStaticLatin1("n="), -5, env(kLabel))), "n=-5");
    // A null String is no String to +: null and 7 add as numbers.
    EXPECT_EQ(text(m::m15(held.instance, nullptr, 7, env(kLabel))), "7");
}

TEST_F(TranslatedMethodsTest, GenericComparisonsOfUntypedValues) {
    struct Case {
        Atom a, b;
        int32_t expected; // 1 ==, 2 <, 4 ===
    };
    const Case cases[] = {
        {core->intToAtom(1), core->doubleToAtom(1.0), 1 | 4},
        {str("1"), core->intToAtom(1), 1},
        {core->intToAtom(1), core->intToAtom(2), 2},
        {core->doubleToAtom(NAN), core->doubleToAtom(NAN), 0},
        {undefinedAtom, nullObjectAtom, 1},
        {str("a"), str("b"), 2},
        {str("b"), str("b"), 1 | 4},
    };
    for (const Case& c : cases) EXPECT_EQ(m::m6(held.instance, c.a, c.b, env(kCompare)), c.expected);
}

TEST_F(TranslatedMethodsTest, SlotsAreReadAndWrittenThroughTheReceiver) {
    EXPECT_EQ(m::m7(held.instance, 5, env(kBump)), 5);
    EXPECT_EQ(m::m7(held.instance, -2, env(kBump)), 3);
    EXPECT_EQ(m::m11(held.instance, held.instance, env(kReadOther)), 3);
}

TEST_F(TranslatedMethodsTest, SlotsOfEveryStorageKeepWhatIsStored) {
    String* s = core->internStaticLatin1("named");
    EXPECT_EQ(m::m19(held.instance, s, str("any"), 2.25, env(kKeep)), s);
    EXPECT_EQ(held.instance->readSlotAtom(1), pointerAtom(s, kStringType));
    EXPECT_EQ(held.instance->readSlotAtom(2), str("any"));
    EXPECT_DOUBLE_EQ(m::m20(held.instance, env(kWeigh)), 4.5);
    // Stored again: null and undefined replace them.
    EXPECT_EQ(m::m19(held.instance, nullptr, undefinedAtom, -1.0, env(kKeep)), nullptr);
    EXPECT_EQ(held.instance->readSlotAtom(2), undefinedAtom);
    EXPECT_DOUBLE_EQ(m::m20(held.instance, env(kWeigh)), -2.0);
}

TEST_F(TranslatedMethodsTest, KnownMethodsAreCalledThroughTheReceiversTable) {
    EXPECT_EQ(m::m8(held.instance, 5, env(kTwice)), 20);
    EXPECT_EQ(core->callFrames, nullptr);
}

// The entry's one compare stands for the stack check and the interrupt
// poll: a pending request is taken at the next entry and the bound goes back
// to the stack limit; a bound left raised by a request taken back since costs
// one slow entry and nothing else.
TEST_F(TranslatedMethodsTest, EntriesTakeAPendingInterruptWithTheirStackCheck) {
    core->requestInterrupt(QvmCore::kInterruptTimeout);
    EXPECT_EQ(core->entryStackLimit.load(), ~uintptr_t(0));
    EXPECT_EQ(m::m8(held.instance, 5, env(kTwice)), 20);
    EXPECT_FALSE(core->interruptPending());
    EXPECT_EQ(core->entryStackLimit.load(), core->codeStackLimit);
    core->entryStackLimit.store(~uintptr_t(0));
    EXPECT_EQ(m::m8(held.instance, 6, env(kTwice)), 30);
    EXPECT_EQ(core->entryStackLimit.load(), core->codeStackLimit);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, OmittedOptionalArgumentsTakeTheirDefaults) {
    // scaled(4) + scaled(4, 10)
    EXPECT_EQ(m::m23(held.instance, 4, env(kUseScaled)), 4 * 3 + 4 * 10);
}

TEST_F(TranslatedMethodsTest, HandlersMatchInTheOrderOfTheExceptionTable) {
    TryFrame* tryFrames = core->tryFrames;
    EXPECT_EQ(m::m9(held.instance, str("s"), env(kGuard)), 1);
    EXPECT_EQ(m::m9(held.instance, core->intToAtom(5), env(kGuard)), 2);
    EXPECT_EQ(m::m10(held.instance, str("s"), env(kNarrow)), 1);
    EXPECT_EQ(core->callFrames, nullptr);
    EXPECT_EQ(core->tryFrames, tryFrames);
}

TEST_F(TranslatedMethodsTest, AnUncaughtValueLeavesForTheNextFrame) {
    TryFrame frame(core);
    Atom caught = 0;
    try {
        m::m10(held.instance, core->intToAtom(5), env(kNarrow));
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        caught = core->currentException->atom();
    }
    EXPECT_EQ(caught, core->intToAtom(5));
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, TypeTestsOfObjectsAndOtherValues) {
    EXPECT_EQ(m::m13(held.instance, str("s"), env(kKinds)), 1);
    EXPECT_EQ(m::m13(held.instance, pointerAtom(held.instance, kObjectType), env(kKinds)), 2 | 4);
    EXPECT_EQ(m::m13(held.instance, core->intToAtom(3), env(kKinds)), 0);
    EXPECT_EQ(m::m13(held.instance, nullObjectAtom, env(kKinds)), 0);
}

TEST_F(TranslatedMethodsTest, PropertiesWithRuntimeNames) {
    const Atom o = pointerAtom(held.instance, kObjectType);
    EXPECT_EQ(m::m16(held.instance, o, str("tag"), core->intToAtom(9), env(kPut)), core->intToAtom(9));
    EXPECT_EQ(m::m16(held.instance, o, core->intToAtom(3), str("three"), env(kPut)), str("three"));
    EXPECT_EQ(
        raisedErrorId([&] { m::m16(held.instance, nullObjectAtom, str("k"), undefinedAtom, env(kPut)); }),
        1009);
}

TEST_F(TranslatedMethodsTest, ConstructorsRunTheBaseClassConstructor) {
    // B's table over A's: B's constructor calls A's, which sets x.
    Traits* b = pool->classes[1]->itraits;
    VTable* bt = VTable::create(core, b, held.vtable, toplevel);
    bt->resolveWithScope(ScopeChain::make(gc, bt, QbcEnv::create(core, pool, nullptr),
                                          ScopeTypeChain::build(gc, b, nullptr, nullptr, 0, nullptr, nullptr),
                                          nullptr, nullptr));
    ASSERT_TRUE(bt->init());
    ScriptObject* o = ScriptObject::create(bt, nullptr);
    m::m25(o, bt->init());
    EXPECT_EQ(o->readSlotAtom(0), core->intToAtom(42));
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, ThrowsOutsideTheRegionsAndFromHandlersPassOn) {
    auto thrownBy = [&](auto&& call) {
        TryFrame frame(core);
        try {
            call();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            return core->currentException->atom();
        }
        return Atom(0);
    };
    EXPECT_EQ(thrownBy([&] { m::m17(held.instance, core->intToAtom(5), env(kAfter)); }), core->intToAtom(5));
    // Caught by the String clause, whose body throws it again.
    EXPECT_EQ(thrownBy([&] { m::m18(held.instance, str("s"), env(kRethrow)); }), str("s"));
    EXPECT_EQ(thrownBy([&] { m::m18(held.instance, core->intToAtom(1), env(kRethrow)); }),
              core->intToAtom(1));
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, CallingAValueThatIsNoFunction) {
    // Plain objects and non-objects are not callable: TypeError 1006.
    const Atom o = pointerAtom(held.instance, kObjectType);
    EXPECT_EQ(raisedErrorId([&] { m::m21(held.instance, o, core->intToAtom(1), env(kInvoke)); }), 1006);
    EXPECT_EQ(raisedErrorId([&] { m::m21(held.instance, nullObjectAtom, core->intToAtom(1), env(kInvoke)); }),
              1006);
    EXPECT_EQ(raisedErrorId([&] { m::m21(held.instance, str("f"), core->intToAtom(1), env(kInvoke)); }),
              1006);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, ANameNoScopeHasIsAReferenceError) {
    EXPECT_EQ(raisedErrorId([&] { m::m24(held.instance, env(kMissing)); }), 1065);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, NullObjectsRaiseTheNullReferenceError) {
    EXPECT_EQ(raisedErrorId([&] { m::m11(held.instance, nullptr, env(kReadOther)); }), 1009);
    EXPECT_EQ(raisedErrorId([&] { m::m3(nullptr, 1, env(kSum)); }), 1009);
}

TEST_F(TranslatedMethodsTest, ObjectLiteralsKeepTheFirstValueOfARepeatedName) {
    ClassClosure* object = objectClass();
    const Atom o = m::m26(held.instance, str("bee"), env(kLiteral));
    ASSERT_TRUE(atomIsObject(o) && !atomIsNull(o));
    EXPECT_EQ(asObject(o)->getDelegate(), object->prototype());
    EXPECT_EQ(property(o, "a"), core->intToAtom(1));
    EXPECT_EQ(property(o, "b"), str("bee"));
}

// The Array class's factory stands in: it records the elements it is given.
std::vector<Atom> madeElements;
ScriptObject* recordElements(Toplevel* toplevel, const Atom* atoms, uint32_t count) {
    madeElements.assign(atoms, atoms + count);
    return toplevel->objectClass()->chosenCreationFunction()(toplevel->objectClass());
}

TEST_F(TranslatedMethodsTest, ArrayLiteralsPassTheirElementsInOrder) {
    objectClass();
    const RestArrayFactory before = installedRestArrayFactory();
    setRestArrayFactory(recordElements);
    const Atom a = m::m27(held.instance, str("first"), env(kElements));
    setRestArrayFactory(before);
    EXPECT_TRUE(atomIsObject(a) && !atomIsNull(a));
    ASSERT_EQ(madeElements.size(), 9u);
    EXPECT_EQ(madeElements[0], str("first"));
    for (int32_t i = 1; i < 9; i++) EXPECT_EQ(madeElements[size_t(i)], core->intToAtom(i));
}

TEST_F(TranslatedMethodsTest, ActivationsHoldTheirSlots) {
    EXPECT_EQ(m::m28(held.instance, 41, env(kTally)), 42);
    EXPECT_EQ(m::m28(held.instance, -1, env(kTally)), 0);
    EXPECT_EQ(core->callFrames, nullptr);
}

// Generic calls of translated code go through generated invokers; the
// fixture's stand-ins run C's initializers (counting the class's runs).
int classInits = 0;
Atom runClassInit(MethodEnv* env, int32_t, uintptr_t* argv) {
    classInits++;
    return m::m31(asObject(Atom(argv[0])), env);
}
Atom runInstanceInit(MethodEnv* env, int32_t, uintptr_t* argv) {
    return m::m30(asObject(Atom(argv[0])), env);
}

TEST_F(TranslatedMethodsTest, NewClassMakesAClassObjectOverTheGivenBase) {
    ClassClosure* object = objectClass();
    pool->methods[kCCinit]->setInvoker(runClassInit);
    classInits = 0;
    const Atom first = m::m29(held.instance, object->atom(), env(kMakeC));
    const Atom second = m::m29(held.instance, object->atom(), env(kMakeC));
    ASSERT_TRUE(atomIsObject(first) && atomIsObject(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(classInits, 2);
    ClassClosure* c = asObject(second)->asClassClosure();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->itraits(), pool->classes[2]->itraits.get());
    EXPECT_EQ(c->prototype()->getDelegate(), object->prototype());
    // Its instances are made by the translated constructor, which runs Object's.
    const Atom instance = c->chosenCreationFunction()(c)->atom();
    EXPECT_EQ(asObject(instance)->traits(), pool->classes[2]->itraits.get());
    // A base other than the declared one, or none.
    EXPECT_EQ(raisedErrorId([&] { m::m29(held.instance, classA()->atom(), env(kMakeC)); }), 1108);
    EXPECT_EQ(raisedErrorId([&] { m::m29(held.instance, nullObjectAtom, env(kMakeC)); }), 1009);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, ForInVisitsTheEnumerableProperties) {
    objectClass();
    const Atom o = m::m26(held.instance, core->intToAtom(5), env(kLiteral)); // {a: 1, b: 5}
    EXPECT_EQ(core->atomToNumber(m::m32(held.instance, o, env(kSumValues))), 6.0);
    const std::string names = text(core->atomToString(m::m33(held.instance, o, env(kNames))));
    EXPECT_TRUE(names == "ab" || names == "ba") << names;
    // null, undefined and primitives enumerate nothing.
    EXPECT_EQ(core->atomToNumber(m::m32(held.instance, nullObjectAtom, env(kSumValues))), 0.0);
    EXPECT_EQ(core->atomToNumber(m::m32(held.instance, undefinedAtom, env(kSumValues))), 0.0);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, DeleteRemovesDynamicPropertiesOnly) {
    objectClass();
    const Atom o = m::m26(held.instance, core->intToAtom(5), env(kLiteral));
    EXPECT_EQ(m::m37(held.instance, o, str("a"), env(kDrop)), 1);
    EXPECT_EQ(text(core->atomToString(m::m33(held.instance, o, env(kNames)))), "b");
    // A fixed slot stays.
    EXPECT_EQ(m::m37(held.instance, pointerAtom(held.instance, kObjectType), str("x"), env(kDrop)), 0);
    EXPECT_EQ(raisedErrorId([&] { m::m37(held.instance, nullObjectAtom, str("a"), env(kDrop)); }), 1009);
}

TEST_F(TranslatedMethodsTest, CatchVariablesLiveInTheCatchScope) {
    objectClass();
    EXPECT_EQ(m::m34(held.instance, core->intToAtom(7), env(kCaught)), core->intToAtom(7));
    EXPECT_EQ(m::m34(held.instance, str("thrown"), env(kCaught)), str("thrown"));
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, ConstructionOfValuesAndProperties) {
    ClassClosure* object = objectClass();
    pool->methods[kCCinit]->setInvoker(runClassInit);
    pool->methods[kCInit]->setInvoker(runInstanceInit);
    const Atom c = m::m29(held.instance, object->atom(), env(kMakeC));
    Traits* ct = pool->classes[2]->itraits;
    const Atom made = m::m35(held.instance, c, env(kBuild));
    ASSERT_TRUE(atomIsObject(made) && !atomIsNull(made));
    EXPECT_EQ(asObject(made)->traits(), ct);
    // By a property of a plain object.
    const Atom holder = m::m26(held.instance, c, env(kLiteral));
    asObject(holder)->setPropertyByName(str("C"), c);
    const Atom byName = m::m36(held.instance, holder, env(kBuildProp));
    ASSERT_TRUE(atomIsObject(byName) && !atomIsNull(byName));
    EXPECT_EQ(asObject(byName)->traits(), ct);
    // Values that construct nothing.
    EXPECT_EQ(raisedErrorId([&] { m::m35(held.instance, core->intToAtom(1), env(kBuild)); }), 1007);
    EXPECT_NE(raisedErrorId([&] { m::m36(held.instance, nullObjectAtom, env(kBuildProp)); }), 0);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, DescendantsAndFiltersOfOtherValuesAreTypeErrors) {
    EXPECT_EQ(raisedErrorId([&] { m::m38(held.instance, core->intToAtom(1), env(kDescendants)); }), 1016);
    EXPECT_EQ(raisedErrorId([&] { m::m38(held.instance, nullObjectAtom, env(kDescendants)); }), 1009);
    // Only XML values take a filter.
    EXPECT_EQ(raisedErrorId([&] { m::m45(held.instance, core->intToAtom(1), env(kFiltered)); }), 1123);
    EXPECT_EQ(raisedErrorId(
                  [&] { m::m45(held.instance, pointerAtom(held.instance, kObjectType), env(kFiltered)); }),
              1123);
    EXPECT_EQ(raisedErrorId([&] { m::m45(held.instance, nullObjectAtom, env(kFiltered)); }), 1009);
}

TEST_F(TranslatedMethodsTest, LateTypeTestsTakeTheClassAsAValue) {
    ClassClosure* object = objectClass();
    pool->methods[kCCinit]->setInvoker(runClassInit);
    const Atom c = m::m29(held.instance, object->atom(), env(kMakeC));
    const Atom instance =
        asObject(c)->asClassClosure()->chosenCreationFunction()(asObject(c)->asClassClosure())->atom();
    EXPECT_EQ(m::m39(held.instance, instance, c, env(kIsLate)), 1);
    EXPECT_EQ(m::m39(held.instance, pointerAtom(held.instance, kObjectType), c, env(kIsLate)), 0);
    EXPECT_EQ(m::m40(held.instance, instance, c, env(kAsLate)), instance);
    EXPECT_EQ(m::m40(held.instance, core->intToAtom(3), c, env(kAsLate)), nullObjectAtom);
    // The class operand must be a class.
    EXPECT_EQ(raisedErrorId([&] { m::m39(held.instance, instance, core->intToAtom(1), env(kIsLate)); }),
              1041);
    EXPECT_EQ(raisedErrorId([&] { m::m40(held.instance, instance, nullObjectAtom, env(kAsLate)); }), 1009);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, CallsPastTheDescriptorWordCheckTheCallee) {
    EXPECT_EQ(raisedErrorId([&] { m::m41(held.instance, core->intToAtom(1), env(kManyArgs)); }), 1006);
    EXPECT_EQ(raisedErrorId([&] { m::m41(held.instance, nullObjectAtom, env(kManyArgs)); }), 1006);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, RuntimeNamespacesQualifyTheName) {
    objectClass();
    const Atom o = m::m26(held.instance, core->intToAtom(5), env(kLiteral));
    asObject(o)->setPropertyByName(str("x"), str("public x"));
    const Atom pub = pointerAtom(core->publicNamespace(), kNamespaceType);
    EXPECT_EQ(m::m42(held.instance, o, pub, env(kQualified)), str("public x"));
    EXPECT_EQ(raisedErrorId([&] { m::m42(held.instance, o, str("ns"), env(kQualified)); }), 1034);
    EXPECT_EQ(raisedErrorId([&] { m::m42(held.instance, o, nullObjectAtom, env(kQualified)); }), 1034);
}

// Calls that reach A's sum through a table record it here.
MethodEnv* reachedSum = nullptr;
int32_t reachedArgc = -1;
Atom recordSum(MethodEnv* env, int32_t argc, uintptr_t*) {
    reachedSum = env;
    reachedArgc = argc;
    return intToAtom(77);
}

TEST_F(TranslatedMethodsTest, SuperAccessGoesThroughTheBaseClassTable) {
    VTable* bt = tableOfB();
    ScriptObject* o = ScriptObject::create(bt, nullptr);
    // A's slot x, read through the base table.
    o->storeSlotCoerced(0, core->intToAtom(42));
    EXPECT_EQ(m::m44(o, envIn(bt, pool->methods[kSuperX])), core->intToAtom(42));
    // A's sum, called through the base table with the one argument.
    pool->methods[kSum]->setInvoker(recordSum);
    reachedSum = nullptr;
    reachedArgc = -1;
    const Atom r = m::m43(o, 4, envIn(bt, pool->methods[kSuperSum]));
    EXPECT_EQ(r, core->intToAtom(77));
    ASSERT_NE(reachedSum, nullptr);
    EXPECT_EQ(reachedSum->method(), pool->methods[kSum]);
    EXPECT_EQ(reachedArgc, 1);
    EXPECT_EQ(core->callFrames, nullptr);
}

// The stand-in for sum's code records the default XML namespace it runs
// under.
std::string dxnsSeen;
int32_t recordDxns(ScriptObject*, int32_t, MethodEnv* env) {
    Namespace* ns = env->core()->currentDefaultXmlNamespace();
    dxnsSeen = ns ? testing::text(ns->uri()) : "(none)";
    return 5;
}

TEST_F(TranslatedMethodsTest, DefaultXmlNamespaceHoldsForTheMethodsFrame) {
    MethodInfo* sum = pool->methods[kSum];
    sum->markCompiled(reinterpret_cast<const void*>(&recordDxns), sum->thunk());
    dxnsSeen.clear();
    EXPECT_EQ(m::m47(held.instance, core->intToAtom(2), env(kWithDxns)), core->intToAtom(5));
    EXPECT_EQ(dxnsSeen, "urn:x");
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, HasNextStepsThroughDynamicProperties) {
    ClassClosure* object = objectClass();
    ScriptObject* o = object->chosenCreationFunction()(object);
    o->setPropertyByName(str("a"), core->intToAtom(1));
    const int32_t first = m::m46(held.instance, o->atom(), 0, env(kNextIndex));
    EXPECT_GT(first, 0);
    EXPECT_EQ(m::m46(held.instance, o->atom(), first, env(kNextIndex)), 0);
    // null, undefined and primitives have nothing to enumerate.
    for (Atom v : {nullObjectAtom, undefinedAtom, core->intToAtom(3)})
        EXPECT_EQ(m::m46(held.instance, v, 0, env(kNextIndex)), 0);
}

TEST_F(TranslatedMethodsTest, DomainMemoryAndSignExtensions) {
    // No memory in this domain: every access is out of range.
    EXPECT_EQ(raisedErrorId([&] { m::m48(held.instance, 0, env(kPeek)); }), 1506);
    struct Case {
        int32_t v, expected;
    };
    for (const Case& c : {Case{0x7F, 127 + 127 * 1000 - 100000000}, Case{0x80, -128 + 128 * 1000},
                          Case{0x8000, -32768000}, Case{0x1FF, -1 + 511 * 1000 - 100000000}})
        EXPECT_EQ(m::m49(held.instance, c.v, env(kSigns)), c.expected) << c.v;
}

TEST_F(TranslatedMethodsTest, CallStaticReachesTheBlocksMethodSlot) {
    // The block environment's slot is empty until the method's environment
    // is registered: TypeError 2007, the callee not entered.
    MethodEnv* e = env(kViaStatic);
    QbcEnv* blockEnv = e->abcEnv();
    ASSERT_NE(blockEnv, nullptr);
    blockEnv->setMethodAt(kSum, nullptr);
    EXPECT_EQ(raisedErrorId([&] { m::m50(held.instance, 4, e); }), 2007);
    blockEnv->setMethodAt(kSum, env(kSum));
    EXPECT_EQ(m::m50(held.instance, 4, e), core->intToAtom(m::m3(held.instance, 4, env(kSum))));
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(TranslatedMethodsTest, ApplyingTypeArgumentsToAValueThatTakesNone) {
    // Only a parameterised type (Vector) takes type arguments: TypeError 1127
    // for a plain object or a primitive.
    ClassClosure* object = objectClass();
    EXPECT_EQ(raisedErrorId([&] { m::m51(held.instance, object->atom(), object->atom(), env(kApplied)); }),
              1127);
    EXPECT_EQ(
        raisedErrorId([&] { m::m51(held.instance, core->intToAtom(1), object->atom(), env(kApplied)); }),
        1127);
    EXPECT_EQ(core->callFrames, nullptr);
}

} // namespace
} // namespace qvmplus
