// A generic call (callWithArgs: atoms converted to the parameters' native
// forms, the compiled method entered through compiledCodeInvoker and its
// invoker, the result boxed) against a direct call of the same compiled
// method with native arguments, and the typed entry alone (a native
// argument area already built).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tools/qasm/Assembler.h"
#include "tools/qbcfile/BlockDigest.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace {

using namespace qvmplus;

const char* kSource = R"(
.method @init
.end
.method @cinit
.end
.method @f
  returns "int"
  param "int"
  param "Number"
.end
.class @A "A"
  extends "Object"
  iinit @init
  cinit @cinit
  method "f" disp 1 @f
.end
.script
  class "A" id 1 @A
.end
)";

// The compiled method and the invoker the translator generates for its
// shape.
__attribute__((noinline)) int32_t aotF(ScriptObject* receiver, int32_t a, double b, MethodEnv* env) {
    benchmark::DoNotOptimize(receiver);
    benchmark::DoNotOptimize(env);
    return a + int32_t(b);
}
void aotVoid(Atom, MethodEnv*) {}
uintptr_t invokeF(MethodEnv* env, int32_t, uint64_t* args) {
    return uint32_t(aotF(reinterpret_cast<ScriptObject*>(args[0]), int32_t(args[1]),
                         std::bit_cast<double>(args[2]), env));
}
uintptr_t invokeVoid(MethodEnv* env, int32_t, uint64_t* args) {
    aotVoid(Atom(args[0]), env);
    return undefinedAtom;
}

struct World {
    testing::LoadedLibrary library;
    std::vector<uint8_t> bytes = qasm::Assembler::assemble(kSource, "bench");
    AotMethodCode code[3] = {
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoid},
        {reinterpret_cast<const void*>(&aotVoid), &invokeVoid},
        {reinterpret_cast<const void*>(&aotF), &invokeF},
    };
    AotBlockInfo info;
    struct Held {
        Toplevel* toplevel = nullptr;
        PoolObject* pool = nullptr;
        VTable* vtable = nullptr;
        ScriptObject* receiver = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
    MethodEnv* env = nullptr;
    BaseExecMgr* mgr = nullptr;

    World() {
        QvmCore* core = &library.core;
        HXgc::GC* gc = core->gc();
        info.digest = qbc::blockDigest(bytes.data(), bytes.size());
        info.bytecode = bytes.data();
        info.bytecodeLength = bytes.size();
        info.methodCode = code;
        root.emplace(gc, &held, sizeof held);
        held.toplevel = Toplevel::create(core);
        BlockNativeInfo binding(core, nullptr, &info, 3, 1);
        held.pool = binding.parseBlock(Domain::create(core, library.builtinDomain));
        Traits* a = held.pool->classes[0]->itraits;
        held.vtable = VTable::create(core, a, nullptr, held.toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
        held.vtable->resolveWithScope(ScopeChain::make(
            gc, held.vtable, QbcEnv::create(core, held.pool, nullptr), types, nullptr, nullptr));
        for (uint32_t i = 0; i < held.vtable->methodCount(); i++)
            if (MethodEnv* e = held.vtable->methodAt(i); e && e->method() == held.pool->methods[2]) env = e;
        held.receiver = ScriptObject::create(held.vtable, nullptr);
        mgr = static_cast<BaseExecMgr*>(ExecMgr::of(core));
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_DirectCall(benchmark::State& state) {
    World& w = world();
    int32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(aotF(w.held.receiver, i++ & 1023, 2.0, w.env));
}
BENCHMARK(BM_DirectCall);

void BM_TypedEntry(benchmark::State& state) {
    World& w = world();
    uint64_t area[3] = {uint64_t(reinterpret_cast<uintptr_t>(w.held.receiver)), 0,
                        std::bit_cast<uint64_t>(2.0)};
    // The first call replaces the environment's stub.
    w.env->callProc()(w.env, 2, area);
    int32_t i = 0;
    for (auto _ : state) {
        area[1] = uint32_t(i++ & 1023);
        benchmark::DoNotOptimize(w.env->callProc()(w.env, 2, area));
    }
}
BENCHMARK(BM_TypedEntry);

void BM_GenericCall(benchmark::State& state) {
    World& w = world();
    QvmCore* core = &w.library.core;
    Atom args[2] = {core->intToAtom(0), core->intToAtom(2)};
    const Atom receiver = w.held.receiver->atom();
    int32_t i = 0;
    for (auto _ : state) {
        args[0] = qvmplus::intToAtom(i++ & 1023);
        benchmark::DoNotOptimize(w.mgr->callWithArgs(w.env, receiver, 2, args));
    }
}
BENCHMARK(BM_GenericCall);

} // namespace

BENCHMARK_MAIN();
