// One event through a 32-deep path of display dispatchers with a capture
// and a bubble listener on every node (built, dispatched, left to the
// collector), and the same path with nobody listening, where the pre-test
// answers before any event exists. dispatch-peer.js does the same on a DOM
// tree; run-with-peer.sh runs both and prints the ratios.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_dispatch_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "gc/RCObject-inline.h"
#include "lib/PlayerLibrary.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PropagationPath.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kDepth = 32;

using bench_support::PlainToplevels;

// The run's player, its core and the bench block's class.
struct World {
    player::HeadlessPlayer* player = nullptr;
    player::PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::ClassClosure* benchClass = nullptr;
    qvmplus::ClassClosure* eventClass = nullptr;
};

World& world() {
    static World w = [] {
        World made;
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(new player::CTGlobals, gc));
        made.player = platform->player();
        static PlainToplevels factory;
        made.player->enterPlayer([&] {
            auto* core =
                new player::PlayerQvmCore(made.player, gc, false, &player::playerLibrary(), &factory);
            made.player->adoptVmCore(core);
            made.core = core;
            qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
            made.toplevel = toplevel;
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            qvmplus::CodeContext* context =
                qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
            qvmplus::TryFrame frame(core);
            const qvmplus::AotBlockInfo& info = qvmplus::aot::bench_dispatch_block::blockInfo;
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
            qvmplus::CoreStartup::runEntryScript(core, entry);
            for (qvmplus::Traits* t : pool->classes) {
                if (!t || !t->itraits) continue;
                qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
                qvmplus::ScriptObject* global = entry->findDefinition(&m);
                const Atom value = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
                made.benchClass = qvmplus::QvmCore::atomToScriptObject(value)->asClassClosure();
                HXgc::RCObject::incrementRef(made.benchClass);
            }
            made.eventClass = core->playerClass(toplevel, "vantel.events:Event");
        });
        return made;
    }();
    return w;
}

Atom callStatic(World& w, const char* name, Atom arg) {
    const Atom f = w.toplevel->getPublicProperty(w.benchClass->atom(), w.core->internStaticLatin1(name));
    Atom argv[2] = {w.benchClass->atom(), arg};
    return qvmplus::QvmCore::atomToScriptObject(f)->call(1, argv);
}

// A chain of kDepth display dispatchers (root first), held for the run.
std::vector<qvmplus::EventDispatcherObject*> makeChain(World& w, bool listening) {
    std::vector<qvmplus::EventDispatcherObject*> out;
    qvmplus::ScriptObject* array =
        qvmplus::QvmCore::atomToScriptObject(callStatic(w, "chain", w.core->intToAtom(kDepth)));
    HXgc::RCObject::incrementRef(array);
    if (listening) callStatic(w, "listen", array->atom());
    player::SObject* parent = nullptr;
    for (int32_t i = 0; i < kDepth; i++) {
        auto* d = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(array->getPropertyByIndex(uint32_t(i))));
        player::SObject* node = player::SObject::construct(w.core->gc(), w.player);
        node->parent = parent;
        node->setScriptObject(d);
        d->bindDisplayNode(node, nullptr);
        parent = node;
        out.push_back(d);
    }
    return out;
}

void BM_DispatchThroughListeningPath(benchmark::State& state) {
    World& w = world();
    w.player->enterPlayer([&] {
        // Script entry holds an exception frame, as the player's does.
        qvmplus::TryFrame frame(w.core);
        std::vector<qvmplus::EventDispatcherObject*> chain = makeChain(w, true);
        qvmplus::EventDispatcherObject* leaf = chain.back();
        qvmplus::String* type = w.core->internStaticLatin1("ping");
        for (auto _ : state) {
            Atom argv[4] = {qvmplus::nullObjectAtom, type->atom(), qvmplus::trueAtom, qvmplus::falseAtom};
            auto* event = static_cast<qvmplus::EventObject*>(
                qvmplus::QvmCore::atomToScriptObject(w.eventClass->construct(3, argv)));
            benchmark::DoNotOptimize(leaf->dispatchEventFunction(event));
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DispatchThroughListeningPath);

void BM_DispatchWithNobodyListening(benchmark::State& state) {
    World& w = world();
    w.player->enterPlayer([&] {
        qvmplus::TryFrame frame(w.core);
        std::vector<qvmplus::EventDispatcherObject*> chain = makeChain(w, false);
        qvmplus::EventDispatcherObject* leaf = chain.back();
        qvmplus::String* type = w.core->internStaticLatin1("ping");
        int64_t built = 0;
        for (auto _ : state) {
            // What native code does: no event unless somebody listens.
            if (leaf->anyListenerOnPath(type, true)) built++;
        }
        if (built) state.SkipWithError("a listener was found on a quiet path");
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DispatchWithNobodyListening);

} // namespace

BENCHMARK_MAIN();
