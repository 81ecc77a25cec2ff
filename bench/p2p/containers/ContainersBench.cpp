// The peer-to-peer library's containers at the sizes its sessions and groups
// reach: 100,000 blob keys inserted, found and removed in a SortedMap ordered
// by hash, beside std::map and std::unordered_map over the same keys in the
// same run; a RangeSet taking 100,000 sequence numbers in order with 1 % of
// them missing; fireDue over 10,000 due timers; and IndexList inserts below
// the capacity it reserved ("fixedBytes" is what the fixed-size allocator
// gained per insert: 0 means no allocation).
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchHeap.h"
#include "gc/FixedHeap.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/RangeSet.h"
#include "player/net/p2p/SortedMap.h"
#include "player/net/p2p/TimerList.h"

namespace {

constexpr int kKeys = 100000;

// 16-byte keys, the size of the library's tags and cookies.
const std::vector<std::string>& keyTexts() {
    static std::vector<std::string> keys = [] {
        std::mt19937_64 random(255);
        std::vector<std::string> made;
        for (int i = 0; i < kKeys; ++i) {
            std::string key(16, '\0');
            for (char& c : key) c = char(random());
            made.push_back(key);
        }
        return made;
    }();
    return keys;
}

void BM_SortedMapBlobKeys(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    std::vector<rtmfp::Blob*> keys;
    for (const std::string& text : keyTexts()) keys.push_back(new rtmfp::Blob(text.data(), 16, 0));
    rtmfp::Blob value("v", 1, 0);
    for (auto _ : state) {
        rtmfp::SortedMap map(rtmfp::blobHashBefore, rtmfp::blobEqual);
        for (rtmfp::Blob* key : keys) map.put(&value, key);
        for (rtmfp::Blob* key : keys) benchmark::DoNotOptimize(map.get(key));
        for (rtmfp::Blob* key : keys) map.remove(key);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    for (rtmfp::Blob* key : keys) rtmfp::RefObject::release(key);
}
BENCHMARK(BM_SortedMapBlobKeys)->Unit(benchmark::kMillisecond);

void BM_StdMapStringKeys(benchmark::State& state) {
    const auto& keys = keyTexts();
    int value = 1;
    for (auto _ : state) {
        std::map<std::string, int*> map;
        for (const std::string& key : keys) map[key] = &value;
        for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key));
        for (const std::string& key : keys) map.erase(key);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdMapStringKeys)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapStringKeys(benchmark::State& state) {
    const auto& keys = keyTexts();
    int value = 1;
    for (auto _ : state) {
        std::unordered_map<std::string, int*> map;
        for (const std::string& key : keys) map[key] = &value;
        for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key));
        for (const std::string& key : keys) map.erase(key);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdUnorderedMapStringKeys)->Unit(benchmark::kMillisecond);

void BM_RangeSetIntakeWithGaps(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    std::vector<uint64_t> arriving;
    std::mt19937 random(1);
    for (uint64_t n = 0; arriving.size() < size_t(kKeys); ++n)
        if (random() % 100 != 0) arriving.push_back(n);
    int32_t ranges = 0;
    for (auto _ : state) {
        rtmfp::RangeSet received;
        for (uint64_t n : arriving) received.add(n);
        ranges = received.rangeCount();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.counters["ranges"] = ranges;
}
BENCHMARK(BM_RangeSetIntakeWithGaps)->Unit(benchmark::kMillisecond);

uint32_t benchClockNow = 0;
uint32_t readBenchClock(void*) {
    return benchClockNow;
}

void BM_FireDueTenThousandTimers(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    constexpr int kTimers = 10000;
    std::vector<rtmfp::CallbackTimer*> timers;
    int fired = 0;
    for (int i = 0; i < kTimers; ++i)
        timers.push_back(new rtmfp::CallbackTimer(
            [](rtmfp::Timer*, uint32_t, void* count) { ++*static_cast<int*>(count); }, &fired, 0));
    std::mt19937 random(2);
    auto* list = new rtmfp::SortedTimerList(readBenchClock, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        benchClockNow += 10000;
        for (rtmfp::CallbackTimer* timer : timers) list->schedule(timer, random() % 5000);
        benchClockNow += 5000;
        state.ResumeTiming();
        benchmark::DoNotOptimize(list->fireDue());
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
    rtmfp::RefObject::release(list);
    for (rtmfp::CallbackTimer* timer : timers) rtmfp::RefObject::release(timer);
}
BENCHMARK(BM_FireDueTenThousandTimers)->Unit(benchmark::kMicrosecond);

void BM_IndexListInsertBelowCapacity(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    HXgc::FixedHeap& fixed = HXgc::GCHeap::instance()->fixedHeap();
    constexpr int kInserts = 1000;
    int marker = 0;
    size_t gained = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* list = new rtmfp::IndexList(nullptr, nullptr);
        list->reserve(kInserts);
        size_t requested = 0, before = 0, after = 0;
        fixed.usage(&requested, &before);
        state.ResumeTiming();
        for (int i = 0; i < kInserts; ++i) benchmark::DoNotOptimize(list->append(&marker));
        state.PauseTiming();
        fixed.usage(&requested, &after);
        gained += after - before;
        rtmfp::RefObject::release(list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInserts);
    state.counters["fixedBytes"] = benchmark::Counter(double(gained) / double(state.iterations() * kInserts));
}
BENCHMARK(BM_IndexListInsertBelowCapacity);

} // namespace

BENCHMARK_MAIN();
