// The toplevel the player makes for the first content file of a new
// security domain: the builtin library's instances, the player library's
// environment with its scripts made ready, and the code context. One core
// for the run; each iteration is a file of a domain not seen before. Time
// per toplevel, and the managed memory it adds (pages the collector owns
// afterwards beyond those it owned before, over the iterations).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "api/system/PlayerToplevelMaker.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContextTable.h"

namespace {

void BM_ToplevelOfANewSecurityDomain(benchmark::State& state) {
    HXgc::GCHeapConfig config;
    config.initialPages = 16384;
    if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
    HXgc::GC* gc = nullptr;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
    }
    player::CTGlobals globals;
    player::PlayerToplevelMaker maker;
    auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(&globals, gc));
    player::HeadlessPlayer* p = platform->player();
    player::PlayerQvmCore* core = nullptr;
    std::vector<std::unique_ptr<player::ScriptPlayer>> files;
    enterPlayer(*p, [&] {
        core = new player::PlayerQvmCore(p, gc, false, &player::playerLibrary(), &maker);
        p->setVmCore(core);
        // The core's own toplevel first, as a player makes it at start.
        benchmark::DoNotOptimize(core->toplevelForPlayer(nullptr));
    });
    const double before = double(gc->pagesOwned());
    int64_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string url = "http://site" + std::to_string(made) + ".example/a.qvf";
        enterPlayer(*p, [&] {
            files.push_back(std::make_unique<player::ScriptPlayer>(&p->contentHost()));
            files.back()->setSecurityContext(p->settings().securityContexts()->contextForUrl(
                player::UrlResolution(url.c_str()), 10, false, 1, nullptr, 0, nullptr, true));
        });
        state.ResumeTiming();
        enterPlayer(*p, [&] { benchmark::DoNotOptimize(core->toplevelForPlayer(files.back().get())); });
        made++;
    }
    const double managed = (double(gc->pagesOwned()) - before) * 4096.0;
    state.counters["toplevels"] = double(core->toplevelCount());
    state.counters["managed_KB_each"] = made ? managed / 1024.0 / double(made) : 0;
    enterPlayer(*p, [&] {
        for (auto& f : files) f->setSecurityContext(nullptr);
        files.clear();
    });
    p->setVmCore(nullptr);
    enterPlayer(*p, [&] { delete core; });
    delete platform;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { delete gc; });
    }
}
BENCHMARK(BM_ToplevelOfANewSecurityDomain)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
BENCHMARK_MAIN();
