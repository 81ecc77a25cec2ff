// Generic calls into compiled code: the first call replaces the method's
// first-call stubs and boxes the result by the return type; the argument
// count check; each argument reaches the compiled method in its parameter's
// native form; a method without code is verified, then refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "vm/bytecode/MethodSignature.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {

namespace {
// What probe received, in its native forms.
struct Received {
    int calls = 0;
    uintptr_t receiver = 0;
    int32_t b = -1;
    int32_t i = 0;
    uint32_t u = 0;
    double n = 0;
    Atom o = 0;
    String* s = nullptr;
    ScriptObject* a = nullptr;
} received;
} // namespace

double aotA_probe(ScriptObject* receiver, int32_t b, int32_t i, uint32_t u, double n, Atom o, String* s,
                  ScriptObject* a, MethodEnv* env) {
    (void)env;
    received = {received.calls + 1, reinterpret_cast<uintptr_t>(receiver), b, i, u, n, o, s, a};
    return n / 2;
}

uintptr_t invokeProbe(MethodEnv* env, int32_t argc, uint64_t* args) {
    // The optional last parameter defaults to null.
    ScriptObject* a = argc >= 7 ? reinterpret_cast<ScriptObject*>(args[7]) : nullptr;
    const double r = aotA_probe(reinterpret_cast<ScriptObject*>(args[0]), int32_t(args[1]), int32_t(args[2]),
                                uint32_t(args[3]), std::bit_cast<double>(args[4]), Atom(args[5]),
                                reinterpret_cast<String*>(args[6]), a, env);
    return std::bit_cast<uintptr_t>(r);
}

namespace {

class CallTest : public AotTest {
protected:
    void SetUp() override {
        AotTest::SetUp();
        received = {};
        probe = envOf(kProbe);
        instance = ScriptObject::create(held.vtable, nullptr);
        receiverAtom = pointerAtom(instance, kObjectType);
        mgr = static_cast<BaseExecMgr*>(ExecMgr::of(core));
        // What resolving the signature does: the first-call stubs.
        method(kProbe)->ensureResolved(toplevel);
        BaseExecMgr::setNativeInvokers(method(kProbe));
    }
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }
    // probe's arguments: false, 0, 0, 0, null, "x", null.
    std::vector<Atom> baseline() {
        return {falseAtom,      core->intToAtom(0), core->intToAtom(0), core->intToAtom(0),
                nullObjectAtom, str("x"),           nullObjectAtom};
    }
    Atom callProbe(const std::vector<Atom>& args) {
        return mgr->callWithArgs(probe, receiverAtom, int32_t(args.size()), args.data());
    }

    BaseExecMgr* mgr = nullptr;
    MethodEnv* probe = nullptr;
    ScriptObject* instance = nullptr;
    Atom receiverAtom = 0;
};

TEST_F(CallTest, TheFirstGenericCallReplacesTheStubsAndBoxesTheResult) {
    MethodInfo* m = method(kProbe);
    EXPECT_EQ(m->invoker(), &BaseExecMgr::argvFirstCallStub);
    EXPECT_EQ(probe->callProc(), &BaseExecMgr::envFirstCallStub);

    std::vector<Atom> args = baseline();
    args[3] = core->doubleToAtom(5);
    const Atom r = callProbe(args);
    EXPECT_EQ(m->invoker(), &BaseExecMgr::nativeArgvInvoker);
    EXPECT_EQ(probe->callProc(), &compiledCodeInvokerNumber);
    // 2.5 comes back as a double atom, the receiver as its object pointer.
    ASSERT_EQ(atomKind(r), uint32_t(kDoubleType));
    EXPECT_EQ(core->atomToNumber(r), 2.5);
    EXPECT_EQ(received.receiver, reinterpret_cast<uintptr_t>(instance));

    // The second call goes straight through what was installed; an integral
    // Number result comes back as an int atom.
    args[3] = core->intToAtom(8);
    EXPECT_EQ(callProbe(args), core->intToAtom(4));
    EXPECT_EQ(received.calls, 2);
    EXPECT_EQ(m->invoker(), &BaseExecMgr::nativeArgvInvoker);
}

TEST_F(CallTest, TheArgumentCountMustFitTheSignature) {
    const std::vector<Atom> all = baseline();
    const std::vector<Atom> six(all.begin(), all.begin() + 6);
    std::vector<Atom> eight = baseline();
    eight.push_back(nullObjectAtom);
    // With no arguments the call goes through the argument-vector stub,
    // which prepares the method before the count is checked.
    EXPECT_EQ(raisedErrorId([&] { mgr->callWithArgs(probe, receiverAtom, 0, nullptr); }), 1063);
    EXPECT_EQ(method(kProbe)->invoker(), &BaseExecMgr::nativeArgvInvoker);

    EXPECT_EQ(raisedErrorId([&] { callProbe({falseAtom, core->intToAtom(1)}); }), 1063);
    EXPECT_EQ(raisedErrorId([&] { callProbe(eight); }), 1063);
    // The same check on the atom-vector path.
    std::vector<Atom> argv = eight;
    argv.insert(argv.begin(), receiverAtom);
    EXPECT_EQ(raisedErrorId([&] { BaseExecMgr::nativeArgvInvoker(probe, 8, argv.data()); }), 1063);
    EXPECT_EQ(received.calls, 0);

    // The optional parameter may be left out.
    received.a = instance;
    callProbe(six);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.a, nullptr);
    EXPECT_EQ(raisedErrorId([&] { callProbe(baseline()); }), 0);
}

TEST_F(CallTest, EachArgumentArrivesInItsParametersNativeForm) {
    const Atom objectAtom = receiverAtom;
    String* five = core->atomToString(core->intToAtom(5));
    struct Row {
        const char* what;
        size_t position;
        Atom value;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"Boolean true", 0, trueAtom, [] { EXPECT_EQ(received.b, 1); }},
        {"Boolean of a non-empty String", 0, str("a"), [] { EXPECT_EQ(received.b, 1); }},
        {"Boolean of 0", 0, core->intToAtom(0), [] { EXPECT_EQ(received.b, 0); }},
        {"Boolean of undefined", 0, undefinedAtom, [] { EXPECT_EQ(received.b, 0); }},
        {"int of an int", 1, core->intToAtom(-7), [] { EXPECT_EQ(received.i, -7); }},
        {"int of a double truncates", 1, core->doubleToAtom(3.9), [] { EXPECT_EQ(received.i, 3); }},
        {"int wraps modulo 2^32", 1, core->doubleToAtom(4294967297.0), [] { EXPECT_EQ(received.i, 1); }},
        {"int of a String", 1, str("12"), [] { EXPECT_EQ(received.i, 12); }},
        {"uint of -1", 2, core->intToAtom(-1), [] { EXPECT_EQ(received.u, 4294967295u); }},
        {"Number of an int", 3, core->intToAtom(3), [] { EXPECT_EQ(received.n, 3.0); }},
        {"Number of a String", 3, str("2.5"), [] { EXPECT_EQ(received.n, 2.5); }},
        {"Number of undefined", 3, undefinedAtom, [] { EXPECT_TRUE(std::isnan(received.n)); }},
        {"Object: undefined becomes null", 4, undefinedAtom, [] { EXPECT_EQ(received.o, nullObjectAtom); }},
        {"Object keeps an int", 4, core->intToAtom(5), [&] { EXPECT_EQ(received.o, core->intToAtom(5)); }},
        {"Object keeps an object", 4, objectAtom, [&] { EXPECT_EQ(received.o, objectAtom); }},
        {"String of null", 5, nullObjectAtom, [] { EXPECT_EQ(received.s, nullptr); }},
        {"String of the null String", 5, nullStringAtom, [] { EXPECT_EQ(received.s, nullptr); }},
        {"String of undefined", 5, undefinedAtom, [] { EXPECT_EQ(received.s, nullptr); }},
        {"String of an int", 5, core->intToAtom(5), [&] { EXPECT_TRUE(String::equals(received.s, five)); }},
        {"class type: an instance", 6, objectAtom, [&] { EXPECT_EQ(received.a, instance); }},
        {"class type: null", 6, nullObjectAtom, [] { EXPECT_EQ(received.a, nullptr); }},
        {"class type: undefined", 6, undefinedAtom, [] { EXPECT_EQ(received.a, nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Atom> args = baseline();
        args[row.position] = row.value;
        received.calls = 0;
        ASSERT_EQ(raisedErrorId([&] { callProbe(args); }), 0);
        ASSERT_EQ(received.calls, 1);
        row.check();
    }
}

TEST_F(CallTest, AClassTypedParameterRefusesAValueOfAnotherType) {
    std::vector<Atom> args = baseline();
    args[6] = str("a");
    EXPECT_EQ(raisedErrorId([&] { callProbe(args); }), 1034);
    args[6] = core->intToAtom(1);
    EXPECT_EQ(raisedErrorId([&] { callProbe(args); }), 1034);
    EXPECT_EQ(received.calls, 0);
}

TEST_F(CallTest, TheRemainingRowsOfTheArgumentTable) {
    auto t = [&](BuiltinTraitsSlot slot) { return core->builtinTraits(slot); };
    // null and void parameters take nothing.
    for (Traits* type : {t(QvmCore::kTraitsNull), t(QvmCore::kTraitsVoid)}) {
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(BaseExecMgr::coerceArgument(probe, receiverAtom, type), 0u);
        EXPECT_EQ(BaseExecMgr::coerceArgument(probe, core->intToAtom(3), type), 0u);
    }
    // A final builtin type takes only its own instances; a class type its
    // instances and those of subtypes, so an instance of A is refused by
    // both, and null passes as a null pointer.
    for (Traits* type : {t(QvmCore::kTraitsVectorInt), t(QvmCore::kTraitsFunction)}) {
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(raisedErrorId([&] { BaseExecMgr::coerceArgument(probe, receiverAtom, type); }), 1034);
        EXPECT_EQ(BaseExecMgr::coerceArgument(probe, nullObjectAtom, type), 0u);
        EXPECT_EQ(BaseExecMgr::coerceArgument(probe, undefinedAtom, type), 0u);
    }
    // A's own type and Object's subtypes.
    EXPECT_EQ(BaseExecMgr::coerceArgument(probe, receiverAtom, typeA()),
              uint64_t(reinterpret_cast<uintptr_t>(instance)));
    // The receiver by its type: a Boolean receiver is 1 above the false atom.
    EXPECT_EQ(BaseExecMgr::coerceReceiver(core, trueAtom, t(QvmCore::kTraitsBoolean)), 1u);
    EXPECT_EQ(BaseExecMgr::coerceReceiver(core, falseAtom, t(QvmCore::kTraitsBoolean)), 0u);
    EXPECT_EQ(int32_t(BaseExecMgr::coerceReceiver(core, core->doubleToAtom(-2.5), t(QvmCore::kTraitsInt))),
              -2);
}

TEST_F(CallTest, ResultsAreBoxedByTheReturnType) {
    auto t = [&](BuiltinTraitsSlot slot) { return core->builtinTraits(slot); };
    String* s = core->internStaticLatin1("s");
    EXPECT_EQ(BaseExecMgr::boxResult(core, 0, t(QvmCore::kTraitsBoolean)), falseAtom);
    EXPECT_EQ(BaseExecMgr::boxResult(core, 1, t(QvmCore::kTraitsBoolean)), trueAtom);
    EXPECT_EQ(BaseExecMgr::boxResult(core, uint32_t(-3), t(QvmCore::kTraitsInt)), core->intToAtom(-3));
    EXPECT_EQ(core->atomToNumber(BaseExecMgr::boxResult(core, 0xFFFFFFFFu, t(QvmCore::kTraitsUint))),
              4294967295.0);
    EXPECT_EQ(BaseExecMgr::boxResult(core, reinterpret_cast<uintptr_t>(s), t(QvmCore::kTraitsString)),
              pointerAtom(s, kStringType));
    EXPECT_EQ(BaseExecMgr::boxResult(core, 0, t(QvmCore::kTraitsString)), nullStringAtom);
    EXPECT_EQ(BaseExecMgr::boxResult(core, reinterpret_cast<uintptr_t>(instance), typeA()), receiverAtom);
    EXPECT_EQ(BaseExecMgr::boxResult(core, undefinedAtom, t(QvmCore::kTraitsVoid)), undefinedAtom);
    EXPECT_EQ(BaseExecMgr::boxResult(core, str("x"), nullptr), str("x"));
}

TEST_F(CallTest, AMethodWithoutCodeIsVerifiedThenRaises1107) {
    MethodEnv* nc = envOf(kNoCode);
    MethodInfo* m = method(kNoCode);
    m->ensureResolved(toplevel);
    BaseExecMgr::setNativeInvokers(m);
    const Atom one[1] = {core->intToAtom(1)};
    EXPECT_EQ(raisedErrorId([&] { mgr->callWithArgs(nc, receiverAtom, 1, one); }), 1107);
    EXPECT_EQ(m->invoker(), &BaseExecMgr::noCodeInvokerTyped);
    // The count is checked first.
    EXPECT_EQ(raisedErrorId([&] { mgr->callWithArgs(nc, receiverAtom, 0, nullptr); }), 1063);

    // A method whose verification fails keeps its stub and raises the
    // verifier's error: the interface method has no body at all.
    MethodInfo* im = method(kInterfaceM);
    im->ensureResolved(toplevel);
    BaseExecMgr::setNativeInvokers(im);
    const int32_t id = raisedErrorId([&] { mgr->prepareMethod(im, toplevel, nc->abcEnv()); });
    EXPECT_NE(id, 0);
    EXPECT_NE(id, 1107);
    EXPECT_EQ(im->invoker(), &BaseExecMgr::argvFirstCallStub);
}

TEST_F(CallTest, ApplyReadsTheArgumentsFromAnArray) {
    std::vector<Atom> args = baseline();
    args[3] = core->intToAtom(6);
    // An array-like object: A is dynamic, so elements and length are its
    // dynamic properties.
    auto arrayOf = [&](const std::vector<Atom>& atoms) {
        ScriptObject* o = ScriptObject::create(held.vtable, nullptr);
        for (uint32_t i = 0; i < atoms.size(); i++) o->setPropertyByIndex(i, atoms[i]);
        o->setLength(uint32_t(atoms.size()));
        return o;
    };
    ScriptObject* array = arrayOf(args);
    EXPECT_EQ(mgr->applyWithArray(probe, receiverAtom, array), core->intToAtom(3));
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.n, 6.0);
    // An empty array is a call with no arguments: probe requires six.
    ScriptObject* empty = arrayOf({});
    EXPECT_EQ(raisedErrorId([&] { mgr->applyWithArray(probe, receiverAtom, empty); }), 1063);
    EXPECT_EQ(received.calls, 1);
}

TEST_F(CallTest, ResolvingTheSignatureInstallsTheFirstCallStub) {
    MethodInfo* opt = method(kOpt);
    EXPECT_EQ(opt->invoker(), nullptr);
    opt->ensureResolved(toplevel);
    EXPECT_EQ(opt->invoker(), &BaseExecMgr::argvFirstCallStub);
    // Verify-all mode prepares methods itself.
    core->settings.verifyAll = 1;
    MethodInfo* mix = method(kMix);
    mix->ensureResolved(toplevel);
    EXPECT_EQ(mix->invoker(), nullptr);
    core->settings.verifyAll = 0;
}

TEST_F(CallTest, ANoCodeConstructorInitialisesTheSlotsBeforeRaising) {
    Traits* b = pool->classes[2]->itraits;
    VTable* vt = VTable::create(core, b, nullptr, toplevel);
    ScopeTypeChain* types = ScopeTypeChain::build(gc, b, nullptr, nullptr, 0, nullptr, nullptr);
    vt->resolveWithScope(
        ScopeChain::make(gc, vt, QbcEnv::create(core, pool, nullptr), types, nullptr, nullptr));
    ScriptObject* o = ScriptObject::create(vt, nullptr);
    EXPECT_EQ(o->readSlotAtom(0), core->intToAtom(0));
    const Atom one[1] = {core->intToAtom(1)};
    EXPECT_EQ(raisedErrorId([&] { mgr->callWithArgs(vt->init(), o->atom(), 1, one); }), 1107);
    EXPECT_EQ(method(kBInit)->invoker(), &BaseExecMgr::noCodeConstructorTyped);
    EXPECT_EQ(o->readSlotAtom(0), core->intToAtom(5));
    // The untyped methods without code get the plain invoker.
    EXPECT_EQ(method(kNoCode)->isTraitsInit(), false);
}

} // namespace
} // namespace qvmplus::aotfixture
