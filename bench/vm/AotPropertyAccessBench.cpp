// Late-bound get, set and call by static name from compiled code on a dynamic
// object of 10 or 1,000 properties, beside the Toplevel's multiname
// operations they rest on (the difference is what the runtime functions
// add: the receiver's VTable, value forms, the atom vector of a call).
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"

#include <optional>
#include <string>
#include <vector>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace {

using namespace qvmplus;

using benchsupport::BenchCore;

// A value that can be called: answers its argument count.
class Callee : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom call(int32_t argc, Atom*) override { return intToAtom(argc); }
};

// A dynamic type, its Toplevel and VTable, and a method environment of it;
// kept alive by a counted root over these words.
struct World {
    PoolObject* pool = nullptr;
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
    MethodEnv* env = nullptr;
    ScriptObject* callee = nullptr;
};

BenchCore* core() {
    return benchsupport::benchCore(8192);
}

World& world() {
    static World* w = [] {
        auto* made = new World;
        BenchCore* c = core();
        HXgc::GC* gc = c->gc();
        static HXgc::GC::AutoRCRootSegment root(gc, made, uint32_t(sizeof(World)));
        made->pool = PoolObject::create(c, ScriptBuffer::inPlace(nullptr, 0), 0);
        Traits* t = Traits::make(made->pool, nullptr, sizeof(ScriptObject), sizeof(ScriptObject), 0,
                                 Traits::kInstance);
        t->name = c->internStaticLatin1("Bag");
        t->flags |= Traits::kDynamic;
        t->resolveSelf(nullptr);
        made->toplevel = Toplevel::create(c);
        made->vtable = VTable::create(c, t, nullptr, made->toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::make(gc, made->vtable, QbcEnv::create(c, made->pool, nullptr), types,
                                             nullptr, nullptr);
        made->env = MethodEnv::create(gc, MethodInfo::makeSynthesizedInit(made->pool, t), scope);
        made->callee =
            new (ScriptObject::allocate(made->vtable, sizeof(Callee))) Callee(made->vtable, nullptr);
        return made;
    }();
    return *w;
}

// An object with count properties p0 … p(count-1) holding the callee, and
// their public multinames (the static name records compiled code passes).
struct Filled {
    explicit Filled(int count) {
        BenchCore* c = core();
        object = ScriptObject::create(world().vtable, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string n = "p" + std::to_string(i);
            String* s = c->internFromLatin1(n.c_str(), int32_t(n.size()));
            object->setPropertyByName(s->atom(), world().callee->atom());
            names.emplace_back(s, c->publicNamespace());
        }
        root.emplace(c->gc(), &object, uint32_t(sizeof object));
    }

    ScriptObject* object = nullptr;
    std::vector<Multiname> names;
    std::optional<HXgc::GC::AutoRCRootSegment> root;
};

void BM_AotGetByStaticName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Atom r = f.object->atom();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aotGetPropertyOnAtom(env, r, &f.names[i]));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_AotGetByStaticName)->Arg(10)->Arg(1000);

void BM_ToplevelGetByMultiname(benchmark::State& state) {
    Filled f(int(state.range(0)));
    Toplevel* t = world().toplevel;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->getPropertyByMultiname(f.object->atom(), f.names[i], f.object->vtable()));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_ToplevelGetByMultiname)->Arg(10)->Arg(1000);

void BM_AotSetByStaticName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Atom callee = world().callee->atom();
    size_t i = 0;
    for (auto _ : state) {
        aotSetPropertyOnObject(env, f.object, &f.names[i], callee);
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_AotSetByStaticName)->Arg(10)->Arg(1000);

void BM_ToplevelSetByMultiname(benchmark::State& state) {
    Filled f(int(state.range(0)));
    Toplevel* t = world().toplevel;
    const Atom callee = world().callee->atom();
    size_t i = 0;
    for (auto _ : state) {
        t->setPropertyByMultiname(f.object->atom(), f.names[i], callee, f.object->vtable());
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_ToplevelSetByMultiname)->Arg(10)->Arg(1000);

// A call of the function a property holds, with one int argument.
void BM_AotCallByStaticName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    using D = ArgTypeDescriptor;
    const uint32_t descriptor = D::make({D::kObject, D::kInt});
    const uint64_t values[2] = {f.object->atom(), 5};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aotCallProperty(env, &f.names[i], descriptor, values));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_AotCallByStaticName)->Arg(10)->Arg(1000);

// The same call as a read of the property and a call of its value.
void BM_ToplevelGetThenCall(benchmark::State& state) {
    Filled f(int(state.range(0)));
    Toplevel* t = world().toplevel;
    size_t i = 0;
    for (auto _ : state) {
        const Atom fn = t->getPropertyByMultiname(f.object->atom(), f.names[i], f.object->vtable());
        Atom argv[2] = {f.object->atom(), intToAtom(5)};
        benchmark::DoNotOptimize(static_cast<ScriptObject*>(atomPtr(fn))->call(1, argv));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_ToplevelGetThenCall)->Arg(10)->Arg(1000);

// o[name] with a String name value, as compiled code does it: the by-value
// entry point with the name's template, beside the sequence compiled code
// ran before (the template filled by the Toplevel, then a read or write by
// multiname, each reaching the Toplevel through the environment), which
// took no dictionary or integer name first.
Multiname runtimeNameTemplate() {
    Multiname m(nullptr, core()->publicNamespace());
    m.setFlags(Multiname::kRuntimeName);
    return m;
}

void BM_AotGetByValueName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Multiname late = runtimeNameTemplate();
    const Atom r = f.object->atom();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(aotGetPropertyByAtomName(env, &late, r, f.names[i].getName()->atom()));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_AotGetByValueName)->Arg(10)->Arg(1000);

void BM_BindNameThenGetByMultiname(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Multiname late = runtimeNameTemplate();
    const Atom r = f.object->atom();
    size_t i = 0;
    for (auto _ : state) {
        Multiname m = late;
        env->toplevel()->bindRuntimeName(f.names[i].getName()->atom(), &m);
        benchmark::DoNotOptimize(env->toplevel()->getPropertyByMultiname(r, m, env->toplevel()->vtableOf(r)));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_BindNameThenGetByMultiname)->Arg(10)->Arg(1000);

void BM_AotSetByValueName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Multiname late = runtimeNameTemplate();
    const Atom r = f.object->atom();
    const Atom callee = world().callee->atom();
    size_t i = 0;
    for (auto _ : state) {
        aotSetPropertyByAtomName(env, &late, r, f.names[i].getName()->atom(), callee);
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_AotSetByValueName)->Arg(10)->Arg(1000);

void BM_BindNameThenSetByMultiname(benchmark::State& state) {
    Filled f(int(state.range(0)));
    MethodEnv* env = world().env;
    const Multiname late = runtimeNameTemplate();
    const Atom r = f.object->atom();
    const Atom callee = world().callee->atom();
    size_t i = 0;
    for (auto _ : state) {
        Multiname m = late;
        env->toplevel()->bindRuntimeName(f.names[i].getName()->atom(), &m);
        env->toplevel()->setPropertyByMultiname(r, m, callee, env->toplevel()->vtableOf(r));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_BindNameThenSetByMultiname)->Arg(10)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
