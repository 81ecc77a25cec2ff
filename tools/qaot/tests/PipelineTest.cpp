// QL3 blocks built by nimbra_ql3_block (qlc, qaot, the C++ compiled into a
// library): a class library with natives bound as a VM core binds its
// libraries, and an application over it loaded by its 24-byte reference;
// every translated method is bound to its code and invoker, every native to
// its thunk, and generic calls run them.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "native_lib.h"
#include "pipeline_app.h"
#include "tools/qaot/tests/TallyNatives.h"
#include "tools/qbcfile/BlockDigest.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/AotObjectHelpers.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ClassObjectSupport.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus {
namespace {

namespace app = aot::pipeline_app;
namespace lib = aot::native_lib;

class PipelineTest : public ObjectModelTest {
protected:
    void SetUp() override {
        core->settings.keepMethodNames = 1;
        core->aotBlocks.push_back(&app::blockInfo);
        toplevel = Toplevel::create(core);
        root.emplace(gc, &held, sizeof held);
        held.toplevel = toplevel;
        libraryDomain = Domain::create(core, library.builtinDomain);
        held.libraryPool = BlockNativeInfo::bindLibrary(core, lib::libraryBlock, libraryDomain);
        ASSERT_TRUE(held.libraryPool);
        held.pool = pool = load(reference());
        ASSERT_TRUE(pool);
        held.vtable = tableOf(pool, "Sums");
        held.instance = ScriptObject::create(held.vtable, nullptr);
        held.tallyTable = tableOf(held.libraryPool, "Tally");
        held.tally = TallyObject::create(held.tallyTable, nullptr);
        held.userTable = tableOf(pool, "User");
        held.user = ScriptObject::create(held.userTable, nullptr);
        mgr = static_cast<BaseExecMgr*>(ExecMgr::of(core));
        TallyObject::lastReceiver = nullptr;
        TallyObject::resets = 0;
    }
    void TearDown() override {
        root.reset();
        ObjectModelTest::TearDown();
    }

    static std::vector<uint8_t> reference() {
        return std::vector<uint8_t>(app::blockReference, app::blockReference + AotBlockReference::kSize);
    }
    PoolObject* load(const std::vector<uint8_t>& bytes) {
        return QbcReader::readBlock(core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                    Domain::create(core, libraryDomain), nullptr, 10);
    }
    // The resolved method table of a class of the pool.
    VTable* tableOf(PoolObject* p, const char* name) {
        Traits* t = testing::classNamed(p, name)->itraits;
        VTable* v = VTable::create(core, t, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        v->resolveWithScope(
            ScopeChain::make(gc, v, QbcEnv::create(core, p, nullptr), types, nullptr, nullptr));
        return v;
    }
    // The environment of the method of that name in a table.
    MethodEnv* env(const std::string& name, VTable* table = nullptr) {
        table = table ? table : held.vtable;
        std::string seen;
        for (uint32_t i = 0; i < table->methodCount(); i++) {
            MethodEnv* e = table->methodAt(i);
            if (!e) continue;
            const std::string n = e->method()->displayName();
            if (n.ends_with("/" + name + "()")) return e;
            seen += " " + n;
        }
        ADD_FAILURE() << "no method " << name << " among" << seen;
        return nullptr;
    }
    Atom callOn(ScriptObject* receiver, const std::string& name, std::vector<Atom> args) {
        return mgr->callWithArgs(env(name, receiver->vtable()), receiver->atom(), int32_t(args.size()),
                                 args.data());
    }
    Atom call(const std::string& name, std::vector<Atom> args) { return callOn(held.instance, name, args); }
    Atom str(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }

    struct Held {
        Toplevel* toplevel = nullptr;
        PoolObject* pool = nullptr;
        VTable* vtable = nullptr;
        ScriptObject* instance = nullptr;
        PoolObject* libraryPool = nullptr;
        VTable* tallyTable = nullptr;
        ScriptObject* tally = nullptr;
        VTable* userTable = nullptr;
        ScriptObject* user = nullptr;
        ClassClosure* restClass = nullptr;
    } held;
    Domain* libraryDomain = nullptr;
    std::optional<HXgc::GCRoot> root;
    Toplevel* toplevel = nullptr;
    PoolObject* pool = nullptr;
    BaseExecMgr* mgr = nullptr;
};

TEST_F(PipelineTest, TheReferenceLoadsTheCompiledBlockWithItsCode) {
    const AotBlockInfo& info = app::blockInfo;
    EXPECT_EQ(pool->aotInfo, &info);
    EXPECT_EQ(pool->buffer().data, info.bytecode);
    EXPECT_EQ(info.digest, qbc::blockDigest(info.bytecode, info.bytecodeLength));
    AotBlockDigest named{};
    ASSERT_TRUE(AotBlockReference::parse(app::blockReference, AotBlockReference::kSize, named));
    EXPECT_EQ(named, info.digest);
    // The block's methods, then the activation initializers appended.
    ASSERT_GT(info.methodCount(), pool->methods.size());
    int compiled = 0;
    for (uint32_t i = 0; i < pool->methods.size(); i++) {
        SCOPED_TRACE(pool->methods[i]->displayName());
        const void* code = info.code(i);
        EXPECT_EQ(code == nullptr, info.invoker(i) == nullptr);
        if (!code) continue;
        compiled++;
        EXPECT_TRUE(pool->methods[i]->has(MethodInfo::kHasCompiledCode));
        EXPECT_EQ(pool->methods[i]->entry(), code);
        EXPECT_EQ(pool->methods[i]->thunk(), info.invoker(i));
    }
    EXPECT_GE(compiled, 4); // the four methods of Sums at least
    // The names compiled code uses have the core's records, each the name
    // of its pool index.
    ASSERT_FALSE(info.staticMultinameIndices.empty());
    for (uint32_t k = 0; k < info.staticMultinameIndices.size(); k++) {
        const Multiname* record = aotStaticMultiname(env("add"), &info, k);
        ASSERT_NE(record, nullptr) << k;
        Multiname decoded;
        pool->decodeMultiname(pool->multinameOffsets[info.staticMultinameIndices[k]], decoded);
        EXPECT_EQ(record->getName(), decoded.getName()) << k;
    }
    // add and scaled have different shapes; half has its own.
    EXPECT_NE(env("add")->method()->thunk(), env("half")->method()->thunk());
}

TEST_F(PipelineTest, AStaleReferenceIsRefused) {
    for (size_t at : {size_t(4), size_t(23)}) {
        std::vector<uint8_t> stale = reference();
        stale[at] ^= 1;
        EXPECT_EQ(testing::errorOf([&] { load(stale); }), 1107) << at;
    }
}

TEST_F(PipelineTest, GenericCallsRunTheTranslatedMethodsThroughTheirInvokers) {
    EXPECT_EQ(core->atomToInt32(call("add", {core->intToAtom(2), core->intToAtom(40)})), 42);
    // Arguments converted to the parameters' forms on the way in.
    EXPECT_EQ(core->atomToInt32(call("add", {core->doubleToAtom(7.9), str("5")})), 12);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call("half", {core->intToAtom(5)})), 2.5);
    EXPECT_EQ(testing::text(core->atomToString(call("greet", {str("you")}))), "hi you");
    // The optional parameter's default filled in, or the given value; the
    // compiled method calls another compiled one directly.
    EXPECT_EQ(core->atomToInt32(call("scaled", {core->intToAtom(5)})), 15);
    EXPECT_EQ(core->atomToInt32(call("scaled", {core->intToAtom(5), core->intToAtom(-2)})), -10);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, TheLibrarysNativesBindToTheirThunks) {
    PoolObject* lp = held.libraryPool;
    EXPECT_TRUE(lp->isBuiltin);
    EXPECT_EQ(lp->aotInfo, &lib::blockInfo);
    int natives = 0;
    for (const AotNativeMethod* e = lib::nativeMethods; e->methodId >= 0; e++, natives++) {
        MethodInfo* m = lp->methods[uint32_t(e->methodId)];
        SCOPED_TRACE(m->displayName());
        EXPECT_NE(e->thunk, 0);
        EXPECT_EQ(reinterpret_cast<const void*>(m->thunk()),
                  aotCodeAt(lib::libraryBlock.nativeBase, e->thunk));
        EXPECT_FALSE(m->has(MethodInfo::kHasCompiledCode));
        EXPECT_EQ(lib::blockInfo.code(uint32_t(e->methodId)), nullptr);
    }
    EXPECT_EQ(natives, 6);
    // The class entry: its flags from the metadata, its sizes from the C++.
    Traits* tallyClass = testing::classNamed(lp, "Tally");
    EXPECT_EQ(tallyClass->nativeClass, &lib::nativeClasses[0]);
    EXPECT_TRUE(tallyClass->flags & Traits::kCustomConstruct);
    EXPECT_EQ(lib::nativeClasses[0].instanceSize, sizeof(TallyObject));
    EXPECT_EQ(lib::nativeClasses[1].classId, -1);
    // The application has no natives of its own.
    EXPECT_EQ(app::nativeMethods[0].methodId, -1);
    EXPECT_FALSE(pool->isBuiltin);
}

TEST_F(PipelineTest, GenericCallsOfNativesReachTheCppHalf) {
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "bump", {core->intToAtom(42)})), 142);
    EXPECT_EQ(TallyObject::lastReceiver, held.tally);
    EXPECT_EQ(
        testing::text(core->atomToString(callOn(held.tally, "label", {str("n="), core->doubleToAtom(2.5)}))),
        "n=2.5");
    EXPECT_EQ(callOn(held.tally, "reset", {}), undefinedAtom);
    EXPECT_EQ(TallyObject::resets, 1);
    EXPECT_EQ(raisedErrorId([&] { callOn(held.tally, "bump", {}); }), 1063);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, TheApplicationCallsTheLibrarysCompiledMethod) {
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "useTally", {held.tally->atom(), core->intToAtom(20)})),
              42);
    // A null receiver for the library's method is refused inside the
    // application's code.
    EXPECT_NE(raisedErrorId([&] { callOn(held.user, "useTally", {nullObjectAtom, core->intToAtom(1)}); }), 0);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, WrongArgumentCountsRaiseArgumentErrors) {
    EXPECT_EQ(raisedErrorId([&] { call("add", {core->intToAtom(1)}); }), 1063);
    EXPECT_EQ(raisedErrorId([&] { call("half", {core->intToAtom(1), core->intToAtom(2)}); }), 1063);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, CompiledCodeCallsNativesInTheCompiledForm) {
    // Each native's entry is the compiled-form function of its table entry.
    for (const AotNativeMethod* e = lib::nativeMethods; e->methodId >= 0; e++) {
        EXPECT_NE(e->handler, 0);
        EXPECT_EQ(held.libraryPool->methods[uint32_t(e->methodId)]->entry(),
                  aotCodeAt(lib::libraryBlock.nativeBase, e->handler));
    }
    // bump(bump(by)) from compiled code: 1 + 100 + 100.
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "bumpTwice", {core->intToAtom(1)})), 201);
    EXPECT_EQ(TallyObject::lastReceiver, held.tally);
    EXPECT_EQ(core->callFrames, nullptr);
}

// The Array class's factory stands in: a plain dynamic object with the
// values at their indexes and a length, the values recorded.
std::vector<Atom> restElements;
ClassClosure* restClass = nullptr;
ScriptObject* makeRest(Toplevel* toplevel, const Atom* atoms, uint32_t count) {
    restElements.assign(atoms, atoms + count);
    ScriptObject* a = restClass->chosenCreationFunction()(restClass);
    for (uint32_t i = 0; i < count; i++) a->setPropertyByIndex(i, atoms[i]);
    QvmCore* core = toplevel->core();
    a->setPropertyByName(core->internStaticLatin1("length")->atom(), core->intToAtom(int32_t(count)));
    return a;
}

class RestPipelineTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        Traits* ct = type("Object")->pool()->classes[0];
        if (MethodInfo* init = ct->itraits->init)
            init->setInvoker([](MethodEnv*, int32_t, uintptr_t*) { return undefinedAtom; });
        restClass =
            testing::makeClassObject(core, ct, nullptr, toplevel, QbcEnv::create(core, ct->pool(), nullptr));
        held.restClass = restClass;
        // The arguments object's callee: a method closure stand-in.
        toplevel->setMethodClosureClass(restClass, [](ClassClosure* c, MethodEnv*, Atom) {
            return c->chosenCreationFunction()(c)->atom();
        });
        before = installedRestArrayFactory();
        setRestArrayFactory(makeRest);
        restElements.clear();
    }
    void TearDown() override {
        setRestArrayFactory(before);
        restClass = nullptr;
        PipelineTest::TearDown();
    }
    RestArrayFactory before = nullptr;
};

TEST_F(RestPipelineTest, CallersBuildTheRestArrayOfTheExtraArguments) {
    // To a native: the Array holds the values past the declared parameter.
    TallyObject::lastRest = nullptr;
    const int32_t three = core->atomToInt32(
        callOn(held.tally, "gatherThree", {core->intToAtom(1), core->intToAtom(2), core->intToAtom(3)}));
    EXPECT_EQ(restElements, (std::vector<Atom>{core->intToAtom(2), core->intToAtom(3)}));
    EXPECT_NE(TallyObject::lastRest, nullptr);
    // The values reach the native themselves; its thunk made the Array its
    // C++ half takes.
    EXPECT_EQ(three, 1205);
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "gatherOne", {core->intToAtom(4)})), 4000);
    EXPECT_TRUE(restElements.empty());
    // So does a generic call.
    TallyObject::lastRest = nullptr;
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "gather", {core->intToAtom(5), core->intToAtom(6)})),
              5106);
    EXPECT_EQ(restElements, (std::vector<Atom>{core->intToAtom(6)}));
    EXPECT_NE(TallyObject::lastRest, nullptr);
    // A native that reads the values alone gets no Array, called from
    // compiled code or generically.
    const std::vector<Atom> marker{core->intToAtom(-7)};
    restElements = marker;
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "countThree",
                                       {core->intToAtom(1), core->intToAtom(2), core->intToAtom(3)})),
              306);
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "count", {core->intToAtom(8), core->intToAtom(9)})), 217);
    EXPECT_EQ(core->atomToInt32(callOn(held.tally, "count", {})), 0);
    EXPECT_EQ(restElements, marker);
    // To compiled methods: restCount(1, 2, 3, 4) sees three extras; the
    // arguments object of argCount holds what was given (one, then two),
    // the default filled in for the parameter.
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "callsRest", {})), 4 * 100 + (10 + 5) + (20 + 2) * 1000);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(RestPipelineTest, GenericCallsFillTheArgumentsObject) {
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "argCount", {core->intToAtom(9)})), 15);
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "argCount", {core->intToAtom(9), core->intToAtom(3)})), 23);
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "restCount", {core->intToAtom(5), str("a"), str("b")})), 7);
}

TEST_F(PipelineTest, InterfaceCallsGoThroughTheClassLookup) {
    // Square implements IShape: its lookup maps the two interface methods
    // to its own (after its extra method), and nothing else.
    Traits* square = testing::classNamed(held.libraryPool, "Square")->itraits;
    ASSERT_NE(square->interfaceLookup, nullptr);
    EXPECT_EQ(testing::classNamed(held.libraryPool, "Tally")->itraits->interfaceLookup, nullptr);
    VTable* table = tableOf(held.libraryPool, "Square");
    EXPECT_EQ(table->interfaceLookup(), square->interfaceLookup);
    const uint32_t area = square->interfaceLookup(0), scale = square->interfaceLookup(1);
    ASSERT_GT(area, 0u);
    ASSERT_GT(scale, 0u);
    EXPECT_EQ(table->methodAt(area - 1), env("area", table));
    EXPECT_EQ(table->methodAt(scale - 1), env("scale", table));
    EXPECT_EQ(square->interfaceLookup(2), 0u);
    EXPECT_EQ(square->interfaceLookup(1000), 0u);

    ScriptObject* s = ScriptObject::create(table, nullptr);
    s->storeSlotCoerced(0, core->intToAtom(3));
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "measure", {s->atom()})), 9 * 100 + 6);
    // A subclass implements the interface through its base: its own lookup
    // reaches its override (the same layout shares one function).
    Traits* big = testing::classNamed(held.libraryPool, "BigSquare")->itraits;
    ASSERT_NE(big->interfaceLookup, nullptr);
    EXPECT_EQ(big->interfaceLookup, square->interfaceLookup);
    VTable* bigTable = VTable::create(core, big, table, toplevel);
    bigTable->resolveWithScope(ScopeChain::make(
        gc, bigTable, QbcEnv::create(core, held.libraryPool, nullptr),
        ScopeTypeChain::build(gc, big, nullptr, nullptr, 0, nullptr, nullptr), nullptr, nullptr));
    ScriptObject* b = ScriptObject::create(bigTable, nullptr);
    b->storeSlotCoerced(0, core->intToAtom(3));
    EXPECT_EQ(core->atomToInt32(callOn(held.user, "measure", {b->atom()})), 1000 * 100 + 6);
    // A null receiver, and an id the class does not map.
    EXPECT_EQ(raisedErrorId([&] { callOn(held.user, "measure", {nullObjectAtom}); }), 1009);
    EXPECT_EQ(raisedErrorId([&] { aotInterfaceMethodEnv(env("measure", held.userTable), 7, s); }), 1006);
    EXPECT_EQ(core->callFrames, nullptr);
}

TEST_F(PipelineTest, ActivationsWithUntypedSlotsGetAGeneratedInitializer) {
    MethodEnv* e = env("captured", held.userTable);
    const AotBlockInfo& info = app::blockInfo;
    const AotActivationInit& record = info.activationInits[uint32_t(e->method()->index())];
    ASSERT_GE(record.methodIndex, int32_t(pool->methods.size())); // appended to the block's methods
    ASSERT_LT(uint32_t(record.methodIndex), info.methodCount());
    EXPECT_NE(record.code, 0);
    EXPECT_EQ(aotCodeAt(info.codeBase, record.code), info.code(uint32_t(record.methodIndex)));
    // A method without an activation has no record.
    EXPECT_EQ(info.activationInits[uint32_t(env("add")->method()->index())].methodIndex, -1);
    // The activation's untyped slot reads undefined, not the zero atom.
    ScriptObject* activation = aotNewActivation(e);
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->readSlotAtom(0), undefinedAtom);
    EXPECT_EQ(core->callFrames, nullptr);
}

} // namespace
} // namespace qvmplus
