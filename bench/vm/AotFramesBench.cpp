// What compiled code pays for the VM's view of running script: a call frame
// linked and unlinked around a call (every compiled method), a compiled try
// entered and left around a call that does not throw (every method with try
// blocks), and one throw caught by a compiled try three calls deeper.
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/runtime/AotFrames.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace {

using namespace qvmplus;

using benchsupport::BenchCore;

BenchCore* core() {
    return benchsupport::benchCore(8192);
}

// A method environment for the compiled code below, kept alive by a counted
// root over these words.
struct World {
    PoolObject* pool = nullptr;
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
    MethodEnv* env = nullptr;
};

MethodEnv* env() {
    static World* w = [] {
        auto* made = new World;
        BenchCore* c = core();
        HXgc::GC* gc = c->gc();
        static HXgc::GC::AutoRCRootSegment root(gc, made, uint32_t(sizeof(World)));
        made->pool = PoolObject::create(c, ScriptBuffer::inPlace(nullptr, 0), 0);
        Traits* t = Traits::make(made->pool, nullptr, sizeof(ScriptObject), sizeof(ScriptObject), 0,
                                 Traits::kInstance);
        t->resolveSelf(nullptr);
        made->toplevel = Toplevel::create(c);
        made->vtable = VTable::create(c, t, nullptr, made->toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::make(gc, made->vtable, QbcEnv::create(c, made->pool, nullptr), types,
                                             nullptr, nullptr);
        made->env = MethodEnv::create(gc, MethodInfo::makeSynthesizedInit(made->pool, t), scope);
        return made;
    }();
    return w->env;
}

// Kept out of line so the guarded call is a real call.
__attribute__((noinline)) Atom leaf(Atom x, MethodEnv* e) {
    benchmark::DoNotOptimize(e);
    return x + 8;
}

__attribute__((noinline)) Atom withFrame(Atom x, MethodEnv* e) {
    ScriptCallFrame frame;
    aotPushCallFrame(e, &frame);
    Atom r = leaf(x, e);
    aotPopCallFrame(e, &frame);
    return r;
}

void BM_CallFramePushPop(benchmark::State& state) {
    MethodEnv* e = env();
    Atom x = 0;
    for (auto _ : state) x = withFrame(x, e);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_CallFramePushPop);

void BM_CallWithoutFrame(benchmark::State& state) {
    MethodEnv* e = env();
    Atom x = 0;
    for (auto _ : state) x = leaf(x, e);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_CallWithoutFrame);

__attribute__((noinline)) Atom withTry(Atom x, MethodEnv* e) {
    ScriptCallFrame frame;
    aotPushCallFrame(e, &frame);
    Atom r = undefinedAtom;
    {
        AotTry t(e);
        try {
            r = leaf(x, e);
        } catch (const ScriptThrow&) {
            t.resumeAfterThrow();
            t.reenter();
            r = t.caughtException();
        }
        t.leave();
    }
    aotPopCallFrame(e, &frame);
    return r;
}

void BM_CompiledTryEnterLeave(benchmark::State& state) {
    MethodEnv* e = env();
    TryFrame outer(core()); // the frame list is not empty: no first-frame hook
    Atom x = 0;
    for (auto _ : state) x = withTry(x, e);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_CompiledTryEnterLeave);

__attribute__((noinline)) Atom thrower(Atom x, MethodEnv* e) {
    ScriptCallFrame frame;
    aotPushCallFrame(e, &frame);
    aotThrow(e, x);
}
__attribute__((noinline)) Atom middle(Atom x, MethodEnv* e) {
    ScriptCallFrame frame;
    aotPushCallFrame(e, &frame);
    Atom r = thrower(x, e);
    aotPopCallFrame(e, &frame);
    return r;
}

void BM_CompiledCatchThreeCallsDeeper(benchmark::State& state) {
    MethodEnv* e = env();
    TryFrame outer(core());
    Atom x = intToAtom(1);
    for (auto _ : state) {
        ScriptCallFrame frame;
        aotPushCallFrame(e, &frame);
        {
            AotTry t(e);
            try {
                middle(x, e);
            } catch (const ScriptThrow&) {
                t.resumeAfterThrow();
                t.reenter();
                x = t.caughtException();
            }
            t.leave();
        }
        aotPopCallFrame(e, &frame);
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_CompiledCatchThreeCallsDeeper);

} // namespace

BENCHMARK_MAIN();
