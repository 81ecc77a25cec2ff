// One headless player for the run, entered as a platform enters it (no
// heap frame of the benchmark's own).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/ScriptObject.h"

namespace {

using player::ScriptAtom;

player::HeadlessPlayer* benchPlayer() {
    static player::HeadlessPlatform* platform = [] {
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        auto* globals = new player::CTGlobals;
        return new player::HeadlessPlatform(new player::HeadlessPlayer(globals, gc));
    }();
    return platform->player();
}

std::vector<std::u16string> texts(int32_t count, const std::string& prefix) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = prefix + std::to_string(i);
        out.emplace_back(text.begin(), text.end());
    }
    return out;
}

void BM_EmptyEntryRound(benchmark::State& state) {
    player::HeadlessPlayer* p = benchPlayer();
    int64_t rounds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(enterPlayer(*p, [&] { ++rounds; }));
    }
    state.SetItemsProcessed(rounds);
}
BENCHMARK(BM_EmptyEntryRound);

void BM_PlayerNameHits(benchmark::State& state) {
    player::HeadlessPlayer* p = benchPlayer();
    const std::vector<std::u16string> names = texts(int32_t(state.range(0)), "name");
    int64_t lookups = 0;
    enterPlayer(*p, [&] {
        // Held by the player while the benchmark runs (the table is weak).
        player::ScriptObject* holder = p->legacy().createScriptObject(uint32_t(names.size()));
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(holder));
        HXgc::GCRoot root(p->legacy().collector(), &holder, sizeof holder);
        for (const auto& n : names)
            holder->setVariable(p->legacy().internName16(n.data(), int32_t(n.size())),
                                ScriptAtom::fromInt(1, nullptr));
        for (auto _ : state) {
            for (const auto& n : names)
                benchmark::DoNotOptimize(p->legacy().internName16(n.data(), int32_t(n.size())));
            lookups += int64_t(names.size());
        }
        ScriptAtom::release(ScriptAtom::fromObjectPointer(holder));
    });
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_PlayerNameHits)->Arg(64)->Arg(4096);

void BM_UnorderedMapHits(benchmark::State& state) {
    const std::vector<std::u16string> names = texts(int32_t(state.range(0)), "name");
    std::unordered_map<std::u16string, int32_t> map;
    for (size_t i = 0; i < names.size(); ++i) map.emplace(names[i], int32_t(i));
    int64_t lookups = 0;
    for (auto _ : state) {
        for (const auto& n : names) benchmark::DoNotOptimize(map.find(n));
        lookups += int64_t(names.size());
    }
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_UnorderedMapHits)->Arg(64)->Arg(4096);

// New texts each round; between rounds a collection sweeps them out of the
// weak table again, so every round starts from the same table.
void BM_PlayerNameMisses(benchmark::State& state) {
    player::HeadlessPlayer* p = benchPlayer();
    int64_t lookups = 0;
    int round = 0;
    enterPlayer(*p, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            const std::vector<std::u16string> names =
                texts(int32_t(state.range(0)), "fresh" + std::to_string(round++) + "_");
            state.ResumeTiming();
            for (const auto& n : names)
                benchmark::DoNotOptimize(p->legacy().internName16(n.data(), int32_t(n.size())));
            lookups += int64_t(names.size());
            state.PauseTiming();
            p->legacy().collector()->collect(false, true);
            state.ResumeTiming();
        }
    });
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_PlayerNameMisses)->Arg(64)->Arg(4096);

void BM_UnorderedMapMisses(benchmark::State& state) {
    int64_t lookups = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::u16string> names =
            texts(int32_t(state.range(0)), "fresh" + std::to_string(round++) + "_");
        std::unordered_map<std::u16string, int32_t> map;
        state.ResumeTiming();
        for (size_t i = 0; i < names.size(); ++i) benchmark::DoNotOptimize(map.emplace(names[i], int32_t(i)));
        lookups += int64_t(names.size());
    }
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_UnorderedMapMisses)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
