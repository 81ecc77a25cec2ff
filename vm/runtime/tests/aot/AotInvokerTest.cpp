// Values between their native and tagged forms, typed variable lists, and
// the invokers of compiled code: the defaults of missing optional
// parameters, rest and `arguments` slots, the count checks, and results in
// the form the caller expects.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vm/bytecode/MethodSignature.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {

namespace {
// What the methods below received.
struct Seen {
    int calls = 0;
    int32_t i = 0;
    double n = 0;
    String* s = nullptr;
    Atom a = 0;
    std::vector<Atom> rest;
    uint32_t restCount = 0;
    bool restCopyNull = false;
    ScriptObject* restArray = nullptr;
} seen;

void keepRest(Atom* rest, uint32_t count, ScriptObject* array) {
    seen.rest.assign(rest, rest + (rest ? count : 0));
    seen.restCount = count;
    seen.restCopyNull = rest == nullptr;
    seen.restArray = array;
}

ScriptObject* madeArray = nullptr;
std::vector<Atom> madeFrom;
ScriptObject* makeArray(Toplevel*, const Atom* atoms, uint32_t count) {
    madeFrom.assign(atoms, atoms + count);
    return madeArray;
}
} // namespace

String* aotA_mix(ScriptObject* receiver, int32_t i, double n, String* s, MethodEnv* env) {
    (void)receiver;
    (void)env;
    seen.calls++;
    seen.i = i;
    seen.n = n;
    seen.s = s;
    return s;
}

int32_t aotA_opt(ScriptObject* receiver, double x, int32_t y, MethodEnv* env) {
    (void)receiver;
    (void)env;
    seen.calls++;
    seen.n = x;
    seen.i = y;
    return int32_t(x) + y;
}

int32_t aotA_rest(ScriptObject* receiver, int32_t a, Atom* rest, uint32_t restCount, ScriptObject* restArray,
                  MethodEnv* env) {
    (void)receiver;
    (void)env;
    seen.calls++;
    seen.i = a;
    keepRest(rest, restCount, restArray);
    return int32_t(restCount);
}

Atom aotA_args(ScriptObject* receiver, Atom a, Atom* rest, uint32_t restCount, ScriptObject* restArray,
               MethodEnv* env) {
    (void)receiver;
    (void)env;
    seen.calls++;
    seen.a = a;
    keepRest(rest, restCount, restArray);
    return a;
}

// The invokers as the translator generates them: every slot is complete.
uintptr_t invokeMix(MethodEnv* env, int32_t, uint64_t* args) {
    return reinterpret_cast<uintptr_t>(aotA_mix(reinterpret_cast<ScriptObject*>(args[0]), int32_t(args[1]),
                                                std::bit_cast<double>(args[2]),
                                                reinterpret_cast<String*>(args[3]), env));
}
uintptr_t invokeOpt(MethodEnv* env, int32_t, uint64_t* args) {
    return uint32_t(aotA_opt(reinterpret_cast<ScriptObject*>(args[0]), std::bit_cast<double>(args[1]),
                             int32_t(args[2]), env));
}
uintptr_t invokeRest(MethodEnv* env, int32_t, uint64_t* args) {
    return uint32_t(aotA_rest(reinterpret_cast<ScriptObject*>(args[0]), int32_t(args[1]),
                              reinterpret_cast<Atom*>(args[2]), uint32_t(args[3]),
                              reinterpret_cast<ScriptObject*>(args[4]), env));
}
uintptr_t invokeArgs(MethodEnv* env, int32_t, uint64_t* args) {
    return aotA_args(reinterpret_cast<ScriptObject*>(args[0]), Atom(args[1]),
                     reinterpret_cast<Atom*>(args[2]), uint32_t(args[3]),
                     reinterpret_cast<ScriptObject*>(args[4]), env);
}

namespace {

using D = ArgTypeDescriptor;

// Stands in for the MethodClosure class: the closure of an environment for
// a receiver is a recorded marker object.
struct ClosureToplevel : Toplevel {
    using Toplevel::Toplevel;
    MethodEnv* closedEnv = nullptr;
    Atom closedReceiver = 0;
    Atom closure = nullObjectAtom;
    Atom methodClosure(MethodEnv* env, Atom receiver) override {
        closedEnv = env;
        closedReceiver = receiver;
        return closure;
    }
};

class InvokerTest : public AotTest {
protected:
    Toplevel* makeToplevel() override {
        return new (core->gc()->allocate(sizeof(ClosureToplevel), Toplevel::kAllocFlags))
            ClosureToplevel(core, nullptr);
    }
    void SetUp() override {
        AotTest::SetUp();
        seen = {};
        mgr = static_cast<BaseExecMgr*>(ExecMgr::of(core));
        probeEnv = envOf(kProbe);
        instance = ScriptObject::create(held.vtable, nullptr);
        receiverAtom = instance->atom();
        madeArray = ScriptObject::create(held.vtable, nullptr);
        madeFrom.clear();
    }
    void TearDown() override {
        setRestArrayFactory(nullptr);
        AotTest::TearDown();
    }
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }
    Traits* builtin(BuiltinTraitsSlot slot) { return core->builtinTraits(slot); }
    Atom call(Method m, std::vector<Atom> args) {
        return mgr->callWithArgs(envOf(m), receiverAtom, int32_t(args.size()), args.data());
    }
    static uint64_t word(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
    static uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

    BaseExecMgr* mgr = nullptr;
    MethodEnv* probeEnv = nullptr;
    ScriptObject* instance = nullptr;
    Atom receiverAtom = 0;
};

TEST_F(InvokerTest, DescriptorsCountTheirLeadingCodes) {
    EXPECT_EQ(D::count(0), 0);
    EXPECT_EQ(D::count(D::make({D::kObject, D::kInt})), 2);
    // Eight codes fill the word: no terminating 0.
    EXPECT_EQ(D::count(0x11111111u), 8);
    EXPECT_EQ(D::count(D::make({D::kNumber, D::kEnd, D::kInt})), 1);
    const uint8_t bytes[] = {0x17, 0x65, 0xA9, 0x1B, 0x50};
    EXPECT_EQ(D::countString(bytes), 9);
    D::Reader r(bytes);
    const D::Code expect[] = {D::kObject, D::kInt, D::kNumber, D::kString, D::kAny, D::kBoolean};
    for (D::Code c : expect) EXPECT_EQ(r.next(), c);
}

TEST_F(InvokerTest, SingleValuesBetweenNativeFormsAndAtoms) {
    Traits* tInt = builtin(QvmCore::kTraitsInt);
    Traits* tUint = builtin(QvmCore::kTraitsUint);
    Traits* tBool = builtin(QvmCore::kTraitsBoolean);
    Traits* tNumber = builtin(QvmCore::kTraitsNumber);
    Traits* tString = builtin(QvmCore::kTraitsString);
    Traits* tObject = builtin(QvmCore::kTraitsObject);
    Traits* tNamespace = builtin(QvmCore::kTraitsNamespace);

    // Ints beyond the int-atom range travel in the record, unallocated,
    // and become real atoms before they leave.
    ConvertedValue v;
    nativeToAtom(v, core, uint32_t(1 << 28), tInt);
    EXPECT_TRUE(v.holdsOwnNumber());
    EXPECT_EQ(v.number, double(1 << 28));
    const Atom real = atomToNative(v, toplevel, nullptr);
    EXPECT_FALSE(v.holdsOwnNumber());
    EXPECT_EQ(core->atomToNumber(real), double(1 << 28));
    EXPECT_EQ(nativeToAtom(v, core, uint32_t(-5), tInt), core->intToAtom(-5));
    nativeToAtom(v, core, 0x80000000u, tUint);
    EXPECT_EQ(atomToNative(v, toplevel, tNumber), bits(2147483648.0));
    EXPECT_EQ(nativeToAtom(v, core, 2, tBool), trueAtom);
    EXPECT_EQ(nativeToAtom(v, core, 0, tString), nullStringAtom);
    EXPECT_EQ(nativeToAtom(v, core, 0, tObject), nullObjectAtom);
    EXPECT_EQ(nativeToAtom(v, core, word(instance), typeA()), receiverAtom);
    EXPECT_EQ(nativeToAtom(v, core, 0, builtin(QvmCore::kTraitsVoid)), undefinedAtom);

    struct Row {
        const char* what;
        Atom in;
        Traits* type;
        uint64_t out;
    };
    const std::vector<Row> rows = {
        {"Object: undefined is null", undefinedAtom, tObject, nullObjectAtom},
        {"Object: the null String is null", nullStringAtom, tObject, nullObjectAtom},
        {"Boolean of a String", str("a"), tBool, 1},
        {"int of a double", core->doubleToAtom(-3.5), tInt, uint32_t(-3)},
        {"uint of -1", core->intToAtom(-1), tUint, 0xFFFFFFFFu},
        {"Number of an int", core->intToAtom(7), tNumber, bits(7)},
        {"String of undefined", undefinedAtom, tString, 0},
        {"Namespace of a String is null", str("a"), tNamespace, 0},
        {"class type: an instance", receiverAtom, typeA(), word(instance)},
        {"class type: null", nullObjectAtom, typeA(), 0},
        {"class type: undefined", undefinedAtom, typeA(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // (The library of these tests may not define every builtin type.)
        if (!row.type) continue;
        ConvertedValue c;
        c.atom = row.in;
        EXPECT_EQ(atomToNative(c, toplevel, row.type), row.out);
    }
    ConvertedValue s;
    s.atom = core->intToAtom(12);
    EXPECT_TRUE(String::equals(reinterpret_cast<String*>(atomToNative(s, toplevel, tString)),
                               core->internStaticLatin1("12")));
    ConvertedValue wrong;
    wrong.atom = str("a");
    EXPECT_EQ(raisedErrorId([&] { atomToNative(wrong, toplevel, typeA()); }), 1034);

    // Slot to slot: an int into a Number slot, a Number into an int slot.
    uint64_t in[2] = {uint32_t(9), bits(2.75)};
    uint64_t out[2] = {};
    uint64_t* d = out;
    const uint64_t* src = in;
    convertNativeValue(toplevel, d, tNumber, src, tInt);
    convertNativeValue(toplevel, d, tInt, src, tNumber);
    EXPECT_EQ(d, out + 2);
    EXPECT_EQ(src, in + 2);
    EXPECT_EQ(out[0], bits(9));
    EXPECT_EQ(out[1], 2u);
}

TEST_F(InvokerTest, TypedVariableListsBecomeAtomsOrANativeArea) {
    Namespace* ns = core->publicNamespace();
    const uint64_t values[] = {receiverAtom, uint32_t(-4), bits(2.5), word(core->internStaticLatin1("x")), 1,
                               word(ns),     0x80000000u};
    const uint32_t desc =
        D::make({D::kObject, D::kInt, D::kNumber, D::kString, D::kBoolean, D::kNamespace, D::kUint});
    Atom atoms[7] = {};
    unpackArgTypeVarargs(atoms, desc, probeEnv, values);
    EXPECT_EQ(atoms[0], receiverAtom);
    EXPECT_EQ(atoms[1], core->intToAtom(-4));
    EXPECT_EQ(core->atomToNumber(atoms[2]), 2.5);
    EXPECT_EQ(atoms[3], str("x"));
    EXPECT_EQ(atoms[4], trueAtom);
    EXPECT_EQ(atoms[5], pointerAtom(ns, kNamespaceType));
    EXPECT_EQ(core->atomToNumber(atoms[6]), 2147483648.0);

    const uint8_t bytes[] = {0x17, 0x65, 0x9B, 0x80};
    Atom again[7] = {};
    unpackArgTypeStringVarargs(again, bytes, probeEnv, values);
    for (int k = 0; k < 7; k++) {
        // (The doubles are new boxes each time.)
        if (k == 2 || k == 6)
            EXPECT_EQ(core->atomToNumber(again[k]), core->atomToNumber(atoms[k]));
        else
            EXPECT_EQ(again[k], atoms[k]);
    }
    AtomList list(gc, 0);
    appendVarargsToAtomList(list, desc, probeEnv, values);
    ASSERT_EQ(list.length(), 7u);
    EXPECT_EQ(list.get(1), core->intToAtom(-4));

    // mix(i:int, n:Number, s:String) from (A, int 5, int 3, String): the
    // int for the Number parameter becomes a double; an extra value stays
    // an atom.
    MethodEnv* mix = envOf(kMix);
    const uint64_t mixValues[] = {receiverAtom, 5, 3, word(core->internStaticLatin1("y")), uint32_t(6)};
    const uint32_t mixDesc = D::make({D::kObject, D::kInt, D::kInt, D::kString, D::kInt});
    EXPECT_EQ(varargsNativeAreaSize(mixDesc, mix), 5 * MethodSignature::kSlotSize);
    uint64_t area[5] = {};
    EXPECT_EQ(unpackVarargsToNativeArea(area, mixDesc, mix, mixValues), 4);
    EXPECT_EQ(area[0], word(instance));
    EXPECT_EQ(area[1], 5u);
    EXPECT_EQ(area[2], bits(3));
    EXPECT_EQ(area[3], mixValues[3]);
    EXPECT_EQ(area[4], core->intToAtom(6));
}

TEST_F(InvokerTest, GenericCallsReachCompiledCodeWithCompleteSlots) {
    // (int, Number, String) with (5, 2.5, "x").
    const Atom r = call(kMix, {core->intToAtom(5), core->doubleToAtom(2.5), str("x")});
    EXPECT_EQ(seen.i, 5);
    EXPECT_EQ(seen.n, 2.5);
    EXPECT_TRUE(String::equals(seen.s, core->internStaticLatin1("x")));
    EXPECT_EQ(r, str("x"));
    EXPECT_EQ(envOf(kMix)->callProc(), &compiledCodeInvoker);

    // A missing optional parameter gets its default in native form.
    EXPECT_EQ(call(kOpt, {core->doubleToAtom(4.5)}), core->intToAtom(7));
    EXPECT_EQ(seen.i, 3);
    EXPECT_EQ(call(kOpt, {core->intToAtom(1), core->intToAtom(1)}), core->intToAtom(2));
    EXPECT_EQ(seen.i, 1);
}

TEST_F(InvokerTest, RestAndArgumentsSlots) {
    // Without the Array class the rest slots carry the copy and the count.
    EXPECT_EQ(call(kRest, {core->intToAtom(1), str("a"), core->intToAtom(2)}), core->intToAtom(2));
    EXPECT_EQ(seen.i, 1);
    ASSERT_EQ(seen.rest.size(), 2u);
    EXPECT_EQ(seen.rest[0], str("a"));
    EXPECT_EQ(seen.rest[1], core->intToAtom(2));
    EXPECT_EQ(seen.restArray, nullptr);

    // With it, compiled code still gets the values alone: it makes the
    // Array of its rest values itself, where it needs one.
    setRestArrayFactory(&makeArray);
    call(kRest, {core->intToAtom(1), str("a"), core->intToAtom(2)});
    EXPECT_EQ(seen.restArray, nullptr);
    EXPECT_EQ(seen.rest, (std::vector<Atom>{str("a"), core->intToAtom(2)}));
    EXPECT_TRUE(madeFrom.empty());
    // No extras: {null, 0, no Array}.
    EXPECT_EQ(call(kRest, {core->intToAtom(1)}), core->intToAtom(0));
    EXPECT_TRUE(seen.restCopyNull);
    EXPECT_EQ(seen.restCount, 0u);
    EXPECT_EQ(seen.restArray, nullptr);
    EXPECT_TRUE(madeFrom.empty());

    // `arguments` holds every argument, the declared one too, and names the
    // method closure of the call's environment and receiver as its hidden
    // callee.
    auto* closures = static_cast<ClosureToplevel*>(toplevel);
    ScriptObject* closure = ScriptObject::create(held.vtable, nullptr);
    closures->closure = closure->atom();
    call(kArgs, {str("p"), core->intToAtom(8), trueAtom});
    EXPECT_EQ(seen.a, str("p"));
    EXPECT_EQ(madeFrom, (std::vector<Atom>{str("p"), core->intToAtom(8), trueAtom}));
    EXPECT_EQ(seen.restCount, 3u);
    EXPECT_EQ(seen.restArray, madeArray);
    EXPECT_EQ(closures->closedEnv, envOf(kArgs));
    EXPECT_EQ(closures->closedReceiver, receiverAtom);
    const Atom callee = core->internStaticLatin1("callee")->atom();
    EXPECT_EQ(madeArray->getPropertyByName(callee), closure->atom());
    EXPECT_EQ(madeArray->enumNextIndex(0), 0) << "callee is not enumerable";
}

TEST_F(InvokerTest, DirectCallsFromTypedListsConvertTheResult) {
    MethodEnv* opt = envOf(kOpt);
    const uint32_t desc = D::make({D::kObject, D::kInt});
    const uint64_t values[] = {receiverAtom, uint32_t(4)};
    // An int passed for the Number parameter arrives as a double; y = 3.
    EXPECT_EQ(aotInvokeCompiledDirect(nullptr, desc, opt, values), core->intToAtom(7));
    EXPECT_EQ(seen.n, 4.0);
    EXPECT_EQ(aotInvokeCompiledDirect(builtin(QvmCore::kTraitsBoolean), desc, opt, values), 1u);
    EXPECT_EQ(aotInvokeCompiledDirect(builtin(QvmCore::kTraitsNumber), desc, opt, values), bits(7));
    EXPECT_EQ(aotInvokeCompiledDirect(builtin(QvmCore::kTraitsInt), desc, opt, values), 7u);
    EXPECT_EQ(aotInvokeCompiledDirect(builtin(QvmCore::kTraitsString), desc, opt, values),
              word(core->atomToString(core->intToAtom(7))));

    // probe returns a double: 2.5 as an atom, as an int.
    const uint64_t probeValues[] = {receiverAtom, 0, 0, 0, bits(5), nullObjectAtom, 0};
    const uint32_t probeDesc =
        D::make({D::kObject, D::kBoolean, D::kInt, D::kUint, D::kNumber, D::kObject, D::kString});
    EXPECT_EQ(core->atomToNumber(aotInvokeCompiledDirect(nullptr, probeDesc, probeEnv, probeValues)), 2.5);
    EXPECT_EQ(aotInvokeCompiledDirect(builtin(QvmCore::kTraitsInt), probeDesc, probeEnv, probeValues), 2u);

    // Count checks: too few, or too many for a signature without extras.
    const uint64_t none[] = {receiverAtom};
    EXPECT_EQ(raisedErrorId([&] { aotInvokeCompiledDirect(nullptr, D::make({D::kObject}), opt, none); }),
              1063);
    const uint64_t three[] = {receiverAtom, 1, 2, 3};
    EXPECT_EQ(
        raisedErrorId([&] {
            aotInvokeCompiledDirect(nullptr, D::make({D::kObject, D::kInt, D::kInt, D::kInt}), opt, three);
        }),
        1063);
    // An atom for a class-typed parameter is coerced: a String is refused.
    const uint64_t wrong[] = {receiverAtom, 0, 0, 0, bits(1), nullObjectAtom, 0, str("a")};
    EXPECT_EQ(raisedErrorId([&] { aotInvokeCompiledDirect(nullptr, 0x19786151u, probeEnv, wrong); }), 1034);
}

TEST_F(InvokerTest, ResultConvertersByDeclaredAndExpectedTypes) {
    Traits* tInt = builtin(QvmCore::kTraitsInt);
    Traits* tUint = builtin(QvmCore::kTraitsUint);
    Traits* tNumber = builtin(QvmCore::kTraitsNumber);
    Traits* tVoid = builtin(QvmCore::kTraitsVoid);
    EXPECT_EQ(chooseResultConverter(tInt, tInt), nullptr);
    EXPECT_EQ(chooseResultConverter(tInt, tUint), nullptr);
    EXPECT_EQ(chooseResultConverter(tNumber, tVoid), nullptr);
    EXPECT_EQ(chooseResultConverter(tNumber, tInt), &convertDoubleResult);
    EXPECT_EQ(chooseResultConverter(tInt, tNumber), &convertWordToNumber);
    EXPECT_EQ(chooseResultConverter(tInt, nullptr), &convertWordResult);
    // A compiled method's area: receiver, parameters, and the rest slots.
    MethodInfo* rest = method(kRest);
    rest->ensureResolved(toplevel);
    EXPECT_EQ(compiledArgAreaSlots(rest, rest->getMethodSignature()), 5u);
    MethodInfo* mix = method(kMix);
    mix->ensureResolved(toplevel);
    EXPECT_EQ(compiledArgAreaSlots(mix, mix->getMethodSignature()), 4u);
}

} // namespace
} // namespace qvmplus::aotfixture
