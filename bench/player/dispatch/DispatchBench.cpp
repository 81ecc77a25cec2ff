// One event through a 32-deep path of display dispatchers with a capture
// and a bubble listener on every node (built, dispatched, left to the
// collector), and the same path with nobody listening, where the pre-test
// answers before any event exists. dispatch-peer.js does the same on a DOM
// tree; run-with-peer.sh runs both and prints the ratios.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_dispatch_block.h"
#include "gc/RCObject-inline.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PropagationPath.h"
#include "player/display/SObject.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kDepth = 32;

// The run's script world and the player's Event class.
struct World {
    bench_support::BenchScriptWorld script{qvmplus::aot::bench_dispatch_block::blockInfo, 4096};
    player::HeadlessPlayer* player = script.player();
    player::PlayerQvmCore* core = script.core;
    qvmplus::ClassClosure* eventClass = core->playerClass(script.toplevel, "vantel.events:Event");
};

World& world() {
    static World w;
    return w;
}

Atom callStatic(World& w, const char* name, Atom arg) {
    return w.script.callStatic(name, 1, &arg);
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
        player::SObject* node = player::SObject::construct(w.core->gc(), &w.player->displayHost());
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
    enterPlayer(*w.player, [&] {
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
    enterPlayer(*w.player, [&] {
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
