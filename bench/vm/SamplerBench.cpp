// The VM sampler's records: an allocation record, a new object's type
// record (its allocation's record rewritten in place) and a stack sample,
// each with a call stack of four pseudo frames, the buffer cleared when it
// runs low.
#include <benchmark/benchmark.h>

#include "bench/BenchCore.h"

#include <cstdint>
#include <cstdlib>

#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"

namespace {

using namespace qvmplus;
using benchsupport::BenchCore;

BenchCore* core() {
    return benchsupport::benchCore(8192);
}

// A recording sampler over the bench core, four frames on its stack.
struct Recording {
    // The heap exists before the sampler is allocated in it.
    Recording() : c(core()), sampler(new Sampler(c)) {
        sampler->setFlagTimerEnabled(false);
        sampler->setLargestBuffer(16u << 20);
        core()->setSampler(sampler);
        for (CallStackEntry& f : frames) f.enterPseudo(core(), core()->internStaticLatin1("[render]"));
        sampler->startSampling();
    }
    ~Recording() {
        if (!sampler->recording()) std::abort(); // the buffer ran full: the figures would be of nothing
        for (int i = 3; i >= 0; --i) frames[i].exit();
        core()->setSampler(nullptr);
    }
    void roomFor(uint32_t records) {
        if (sampler->recordCount() >= records) sampler->clearSamples();
    }
    BenchCore* c;
    Sampler* sampler;
    CallStackEntry frames[4];
};

alignas(8) uint64_t items[4096];

void BM_SamplerAllocationRecord(benchmark::State& state) {
    Recording r;
    r.sampler->sampleInternalAllocs(true);
    uint32_t i = 0;
    for (auto _ : state) {
        r.roomFor(20000);
        // 4,096 items over and over: the id table keeps its size.
        benchmark::DoNotOptimize(r.sampler->writeAllocationRecord(&items[i++ & 4095], 32, true, false));
    }
}
BENCHMARK(BM_SamplerAllocationRecord);

// The type of a new object, its allocation record written first (the
// sampler writes one when it records typed objects only), then its free.
void BM_SamplerObjectTypeRecord(benchmark::State& state) {
    Recording r;
    uint32_t i = 0;
    for (auto _ : state) {
        r.roomFor(20000);
        benchmark::DoNotOptimize(r.sampler->writeObjectType(&items[i & 4095], 0x1000));
        r.sampler->writeFreeRecord(&items[i++ & 4095], 32);
    }
}
BENCHMARK(BM_SamplerObjectTypeRecord);

void BM_SamplerStackSample(benchmark::State& state) {
    Recording r;
    for (auto _ : state) {
        r.roomFor(20000);
        r.sampler->samplePending = 1;
        r.sampler->takeDueSamples();
    }
}
BENCHMARK(BM_SamplerStackSample);

} // namespace

BENCHMARK_MAIN();
