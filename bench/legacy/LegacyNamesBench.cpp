// The player's name table: interning texts it holds (hits) and new texts
// (misses, into a fresh table) beside a std::unordered_map of the same
// texts; and a read through a 10-level prototype chain beside the same
// read in Node.js (its time per read, measured by node itself).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace {

using player::ScriptAtom;

// A player whose names come from its own name table (version 10).
class NamesPlayer : public player::LegacyPlayer {
public:
    explicit NamesPlayer(HXgc::GC* gc) : LegacyPlayer(gc) { internCommonNames(); }
    int32_t rootContentVersion() const override { return 10; }
};

std::vector<std::u16string> texts(int32_t count, const char* prefix) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = prefix + std::to_string(i);
        out.emplace_back(text.begin(), text.end());
    }
    return out;
}

void BM_InternHits(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    player::LegacyNameTable table(gc);
    auto* strings = new player::PlayerStrings(gc, &table);
    table.setStrings(strings);
    const std::vector<std::u16string> names = texts(int32_t(state.range(0)), "name");
    for (const auto& n : names) table.internUnits(n.data(), int32_t(n.size()), false);
    int64_t lookups = 0;
    for (auto _ : state) {
        for (const auto& n : names)
            benchmark::DoNotOptimize(table.internUnits(n.data(), int32_t(n.size()), false));
        lookups += int64_t(names.size());
    }
    state.SetItemsProcessed(lookups);
    delete strings;
}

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

void BM_InternMisses(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    const std::vector<std::u16string> names = texts(int32_t(state.range(0)), "fresh");
    int64_t lookups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* table = new player::LegacyNameTable(gc);
        auto* strings = new player::PlayerStrings(gc, table);
        table->setStrings(strings);
        state.ResumeTiming();
        for (const auto& n : names)
            benchmark::DoNotOptimize(table->internUnits(n.data(), int32_t(n.size()), false));
        lookups += int64_t(names.size());
        state.PauseTiming();
        delete strings;
        delete table;
        gc->collect(false, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(lookups);
}

void BM_UnorderedMapMisses(benchmark::State& state) {
    const std::vector<std::u16string> names = texts(int32_t(state.range(0)), "fresh");
    int64_t lookups = 0;
    for (auto _ : state) {
        std::unordered_map<std::u16string, int32_t> map;
        for (size_t i = 0; i < names.size(); ++i) benchmark::DoNotOptimize(map.emplace(names[i], int32_t(i)));
        lookups += int64_t(names.size());
    }
    state.SetItemsProcessed(lookups);
}

void BM_PrototypeRead(benchmark::State& state) {
    HXgc::GC* gc = benchsupport::benchCollector(4096);
    NamesPlayer legacy(gc);
    const int32_t depth = int32_t(state.range(0));
    std::vector<player::ScriptObject*> chain;
    for (int32_t i = 0; i <= depth; ++i) {
        chain.push_back(legacy.createScriptObject(4));
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(chain.back()));
    }
    for (int32_t i = 0; i < depth; ++i)
        chain[i]->setProtoVariable(ScriptAtom::fromObjectPointer(chain[i + 1]));
    const ScriptAtom x = legacy.nameToAtom("x");
    chain.back()->setVariable(x, ScriptAtom::fromInt(1, gc));
    int64_t reads = 0, sum = 0;
    for (auto _ : state) {
        ScriptAtom value;
        sum += legacy.getScopedVariable7(chain.front(), x, &value, 0, nullptr);
        ++reads;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(reads);
    for (player::ScriptObject* object : chain) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
}

void BM_NodePrototypeRead(benchmark::State& state) {
    const std::string command = "node " NIMBRA_LEGACY_BENCH_SCRIPT " proto " +
                                std::to_string(state.range(0)) + " 1000000 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double nsPerRead = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &nsPerRead) != 1) nsPerRead = -1;
        pclose(pipe);
    }
    if (nsPerRead < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    int64_t reads = 0;
    for (auto _ : state) {
        state.SetIterationTime(nsPerRead * 1e-9);
        ++reads;
    }
    state.SetItemsProcessed(reads);
}

} // namespace

BENCHMARK(BM_InternHits)->Arg(10000);
BENCHMARK(BM_UnorderedMapHits)->Arg(10000);
BENCHMARK(BM_InternMisses)->Arg(10000);
BENCHMARK(BM_UnorderedMapMisses)->Arg(10000);
BENCHMARK(BM_PrototypeRead)->Arg(10);
BENCHMARK(BM_NodePrototypeRead)->Arg(10)->UseManualTime()->Iterations(10);
