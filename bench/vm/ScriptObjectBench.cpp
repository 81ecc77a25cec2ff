// Dynamic property reads and writes on a dynamic script object holding 10 or
// 1,000 properties: through the object's own operations by name, and late
// bound through the Toplevel by multiname (the fixed-binding lookup first).
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"

#include <optional>
#include <string>
#include <vector>

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace {

using namespace qvmplus;

using benchsupport::BenchCore;

// What the runs share, kept alive by a counted root over these words: a
// dynamic type, its Toplevel and VTable.
struct World {
    PoolObject* pool = nullptr;
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
};

BenchCore* core() {
    return benchsupport::benchCore(8192);
}

World& world() {
    static World* w = [] {
        auto* made = new World;
        BenchCore* c = core();
        static HXgc::GC::AutoRCRootSegment root(c->gc(), made, uint32_t(sizeof(World)));
        made->pool = PoolObject::create(c, ScriptBuffer::inPlace(nullptr, 0), 0);
        Traits* t = Traits::make(made->pool, nullptr, sizeof(ScriptObject), sizeof(ScriptObject), 0,
                                 Traits::kInstance);
        t->name = c->internStaticLatin1("Bag");
        t->flags |= Traits::kDynamic;
        t->resolveSelf(nullptr);
        made->toplevel = Toplevel::create(c);
        made->vtable = VTable::create(c, t, nullptr, made->toplevel);
        return made;
    }();
    return *w;
}

// An object with count properties p0 … p(count-1), kept by a counted root,
// and their names (also as public multinames).
struct Filled {
    explicit Filled(int count) {
        BenchCore* c = core();
        object = ScriptObject::create(world().vtable, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string n = "p" + std::to_string(i);
            names.push_back(c->internFromLatin1(n.c_str(), int32_t(n.size())));
            object->setPropertyByName(names.back()->atom(), c->intToAtom(i));
        }
        root.emplace(c->gc(), &object, uint32_t(sizeof object));
        for (String* n : names) multinames.emplace_back(n, c->publicNamespace());
    }

    ScriptObject* object = nullptr;
    std::vector<String*> names;
    std::vector<Multiname> multinames;
    std::optional<HXgc::GC::AutoRCRootSegment> root;
};

void BM_DynamicGetByName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.object->getPropertyByName(f.names[i]->atom()));
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_DynamicGetByName)->Arg(10)->Arg(1000);

void BM_DynamicSetByName(benchmark::State& state) {
    Filled f(int(state.range(0)));
    size_t i = 0;
    const Atom value = core()->intToAtom(7);
    for (auto _ : state) {
        f.object->setPropertyByName(f.names[i]->atom(), value);
        if (++i == f.names.size()) i = 0;
    }
}
BENCHMARK(BM_DynamicSetByName)->Arg(10)->Arg(1000);

void BM_LateBoundGet(benchmark::State& state) {
    Filled f(int(state.range(0)));
    const std::vector<Multiname>& names = f.multinames;
    Toplevel* t = world().toplevel;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->getPropertyByMultiname(f.object->atom(), names[i], f.object->vtable()));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_LateBoundGet)->Arg(10)->Arg(1000);

void BM_LateBoundSet(benchmark::State& state) {
    Filled f(int(state.range(0)));
    const std::vector<Multiname>& names = f.multinames;
    Toplevel* t = world().toplevel;
    const Atom value = core()->intToAtom(7);
    size_t i = 0;
    for (auto _ : state) {
        t->setPropertyByMultiname(f.object->atom(), names[i], value, f.object->vtable());
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_LateBoundSet)->Arg(10)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
