// Starting the player's VM core with both of its blocks (the builtin block
// and a player library, here the tests' one) and the first toplevel: time
// per start, and the managed memory the started core holds (pages the
// collector owns afterwards beyond those it owned before).
#include <benchmark/benchmark.h>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "tests/player/lib/PlayerTestLibrary.h"
#include "vm/runtime/Toplevel.h"

namespace {

class BenchToplevels : public player::PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(player::PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(player::PlayerQvmCore*, qvmplus::Toplevel*) override {
        return nullptr;
    }
};

void BM_StartPlayerCoreWithBothBlocks(benchmark::State& state) {
    HXgc::GCHeapConfig config;
    config.initialPages = 8192;
    if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
    BenchToplevels factory;
    double managedBytes = 0;
    for (auto _ : state) {
        // A fresh collector and player per start, so that every start pays
        // for all of its managed memory.
        state.PauseTiming();
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
        }
        player::CTGlobals globals;
        auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(&globals, gc));
        player::HeadlessPlayer* p = platform->player();
        player::PlayerQvmCore* core = nullptr;
        const double before = double(gc->pagesOwned());
        state.ResumeTiming();
        enterPlayer(*p, [&] {
            core = new player::PlayerQvmCore(p, gc, false, &player::testing::playerTestLibrary(), &factory);
            p->setVmCore(core);
            benchmark::DoNotOptimize(core->toplevelForPlayer(nullptr));
        });
        state.PauseTiming();
        managedBytes = (double(gc->pagesOwned()) - before) * 4096.0;
        p->setVmCore(nullptr);
        enterPlayer(*p, [&] { delete core; });
        delete platform;
        {
            HXgc::HeapEnterFrame frame;
            frame.run([&] { delete gc; });
        }
        state.ResumeTiming();
    }
    state.counters["managed_MB"] = managedBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_StartPlayerCoreWithBothBlocks)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
BENCHMARK_MAIN();
