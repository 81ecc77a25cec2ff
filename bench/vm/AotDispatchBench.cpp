// What a call costs compiled code by each reach (virtual dispatch by id,
// interface dispatch through a class's run table), and what int and Number
// arithmetic cost through the value functions, beside the same arithmetic
// written inline (the functions that need only their operands are inline
// themselves, so the two should run alike).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/BenchCore.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotValueHelpers.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SparseRunTable.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace {

using namespace qvmplus;

using benchsupport::BenchCore;

constexpr uint32_t kMethods = 4;

Atom leaf(Atom x, MethodEnv* e);

// Interface-method ids 39..43 map to method-table words 2..6 of the class,
// after two runs of other interfaces, as a class of the player block has them.
const uint16_t kRuns[] = {3, 0, 0, 0, 0, 4, 20, 0, 0, 0, 0, 5, 19, 1, 2, 3, 4, 4, 0};
uint32_t lookup(uint32_t id) {
    return sparseRunLookup(int32_t(id), kRuns);
}

// A class of four methods, all bound to one compiled function, and one of
// its instances; kept alive by a counted root over these words.
struct World {
    PoolObject* pool = nullptr;
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
    MethodEnv* env = nullptr;
    ScriptObject* object = nullptr;
};

World* world() {
    static World* w = [] {
        auto* made = new World;
        BenchCore* c = benchsupport::benchCore(8192);
        HXgc::GC* gc = c->gc();
        static HXgc::GC::AutoRCRootSegment root(gc, made, uint32_t(sizeof(World)));
        made->pool = PoolObject::create(c, ScriptBuffer::inPlace(nullptr, 0), 0);
        Traits* t = Traits::make(made->pool, nullptr, sizeof(ScriptObject), sizeof(ScriptObject), 0,
                                 Traits::kInstance);
        t->resolveSelf(nullptr);
        t->getBindings()->methodCount = kMethods;
        t->interfaceLookup = &lookup;
        made->toplevel = Toplevel::create(c);
        made->vtable = VTable::create(c, t, nullptr, made->toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::make(gc, made->vtable, QbcEnv::create(c, made->pool, nullptr), types,
                                             nullptr, nullptr);
        MethodInfo* mi = MethodInfo::makeSynthesizedInit(made->pool, t);
        mi->markCompiled(reinterpret_cast<const void*>(&leaf));
        made->env = MethodEnv::create(gc, mi, scope);
        for (uint32_t i = 0; i < kMethods; i++) made->vtable->setMethodAt(i, made->env);
        made->object = ScriptObject::create(made->vtable, nullptr);
        return made;
    }();
    return w;
}

// Kept out of line so that every call is a real call.
__attribute__((noinline)) Atom leaf(Atom x, MethodEnv* e) {
    benchmark::DoNotOptimize(e);
    return x + 8;
}

using Entry = Atom (*)(Atom, MethodEnv*);

void BM_VirtualCall(benchmark::State& state) {
    World* w = world();
    Atom x = 0;
    for (auto _ : state) {
        MethodEnv* callee = aotVirtualMethodEnv(w->env, w->object, 2);
        x = reinterpret_cast<Entry>(const_cast<void*>(aotMethodEntry(callee, w->object)))(x, callee);
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_VirtualCall);

void BM_InterfaceCall(benchmark::State& state) {
    World* w = world();
    Atom x = 0;
    for (auto _ : state) {
        MethodEnv* callee = aotInterfaceMethodEnv(w->env, 41, w->object);
        x = reinterpret_cast<Entry>(const_cast<void*>(aotMethodEntry(callee, w->object)))(x, callee);
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_InterfaceCall);

// The same call with the callee known: the floor of both.
void BM_KnownCall(benchmark::State& state) {
    World* w = world();
    Atom x = 0;
    for (auto _ : state) x = leaf(x, w->env);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_KnownCall);

// An int kernel: s = (s * 31 + i) ^ (i << 3), a compare per step.
void BM_IntArithmeticHelpers(benchmark::State& state) {
    MethodEnv* e = world()->env;
    for (auto _ : state) {
        int32_t s = 1;
        for (int32_t i = 0; i < 1024; i = aotIncrementInt(e, i)) {
            s = aotAddInt(e, aotMultiplyInt(e, s, 31), i);
            s = aotBitOr(e, s, aotShiftLeft(e, i, 3));
            if (aotLessIntInt(e, s, 0)) s = aotShiftRight(e, s, 1);
            benchmark::DoNotOptimize(s);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_IntArithmeticHelpers);

void BM_IntArithmeticInline(benchmark::State& state) {
    for (auto _ : state) {
        int32_t s = 1;
        for (int32_t i = 0; i < 1024; i++) {
            s = int32_t(uint32_t(s) * 31u + uint32_t(i));
            s = s | int32_t(uint32_t(i) << 3);
            if (s < 0) s >>= 1;
            benchmark::DoNotOptimize(s);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_IntArithmeticInline);

// A Number kernel: x = x * 1.0001 + i / 3, an int converted per step.
void BM_NumberArithmeticHelpers(benchmark::State& state) {
    MethodEnv* e = world()->env;
    for (auto _ : state) {
        double x = 1;
        for (int32_t i = 0; i < 1024; i = aotIncrementInt(e, i)) {
            x = aotAddNumber(e, aotMultiplyNumber(e, x, 1.0001), aotDivideIntNumber(e, i, 3.0));
            if (aotGreaterNumberInt(e, x, 1000000)) x = aotSqrt(e, x);
            benchmark::DoNotOptimize(x);
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_NumberArithmeticHelpers);

void BM_NumberArithmeticInline(benchmark::State& state) {
    for (auto _ : state) {
        double x = 1;
        for (int32_t i = 0; i < 1024; i++) {
            x = x * 1.0001 + double(i) / 3.0;
            if (x > 1000000) x = std::sqrt(x);
            benchmark::DoNotOptimize(x);
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_NumberArithmeticInline);

// Boxing the results of a Number kernel: small integers become int atoms,
// others allocate.
void BM_NumberBoxing(benchmark::State& state) {
    MethodEnv* e = world()->env;
    const bool integral = state.range(0) != 0;
    for (auto _ : state) {
        Atom a = 0;
        for (int32_t i = 0; i < 1024; i++) a = aotNumberToAtom(e, integral ? double(i) : double(i) + 0.5);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_NumberBoxing)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
