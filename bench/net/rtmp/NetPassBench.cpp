// The network pass of a headless player over 100 idle connections (null
// connections with their script objects, nothing received), with the
// allocations of the process counted: wanted none per pass.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/tests/ProcessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionList.h"

extern std::atomic<uint64_t> rtmpBenchMallocCalls;

namespace player {
namespace {

void networkPassOverIdleConnections(benchmark::State& state) {
    CTGlobals globals;
    HXgc::GC* gc = testing::newRunCollector();
    auto platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(&globals, gc));
    HeadlessPlayer* player = platform->player();
    std::vector<ScriptObject*> objects;
    size_t connections = 0;
    uint64_t allocations = 0;
    enterPlayer(*player, [&] {
        for (int i = 0; i < 100; ++i) {
            ScriptObject* object = player->legacy().createScriptObject(4);
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
            objects.push_back(object);
            ScriptAtom function;
            makeLegacyNative(player->legacy(), NetConnection::kClassId, NetConnection::kConstructor, false,
                             &function);
            ScriptAtom arguments[1] = {ScriptAtom::fromObjectPointer(object)};
            LegacyNativeCall construct;
            construct.arguments = arguments;
            construct.argumentCount = 1;
            player->legacy().callNative(function.asObject(), construct);
            ScriptAtom::release(&function);
            makeLegacyNative(player->legacy(), NetConnection::kClassId, NetConnection::kConnect, false,
                             &function);
            ScriptAtom none[1] = {ScriptAtom::null()};
            LegacyNativeCall connect;
            connect.thisAtom = ScriptAtom::fromObjectPointer(object);
            connect.arguments = none;
            connect.argumentCount = 1;
            player->legacy().callNative(function.asObject(), connect);
            ScriptAtom::release(&function);
        }
        NetConnectionList* list = NetConnectionList::of(player);
        connections = list ? list->size() : 0;
        bool anyMedia = false, worked = false;
        NetConnection::networkPass(player, *list, &anyMedia, &worked); // the first pass settles
        const uint64_t before = rtmpBenchMallocCalls.load(std::memory_order_relaxed);
        for (auto _ : state) {
            NetConnection::networkPass(player, *list, &anyMedia, &worked);
            benchmark::DoNotOptimize(worked);
        }
        allocations = rtmpBenchMallocCalls.load(std::memory_order_relaxed) - before;
        for (ScriptObject* object : objects) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    });
    state.counters["connections"] = double(connections);
    state.counters["allocs_per_pass"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    platform.reset();
    {
        HXgc::HeapEnterFrame frame;
        delete gc;
    }
}
BENCHMARK(networkPassOverIdleConnections);

} // namespace
} // namespace player
