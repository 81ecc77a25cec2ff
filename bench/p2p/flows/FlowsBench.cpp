// One reliable flow between two instances on the in-memory network, on one
// core: 1 MB an iteration (sixteen 64 KB messages), delivered at once, then
// with 1 % of the datagrams lost. Counters: "MB_per_cpu_s" (goodput for the
// processor time both ends take), "cpu_ms_per_MB", "virtual_MB_per_s"
// (goodput on the fake clock, with its retransmission waits), and
// "allocs_per_fragment": operator new calls made inside the library (the
// network's own bookkeeping left out), per data packet sent (one fragment
// each here), after a warm-up transfer. Without loss it is 0; with loss the
// receiver's gap ranges and the retransmission timers take a few.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

thread_local bool counting = false;
thread_local int depth = 0;
uint64_t allocations = 0;

void meter(bool inLibrary) {
    depth += inLibrary ? 1 : -1;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

void* operator new(size_t size) {
    if (counting && depth > 0) ++allocations;
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

void BM_ReliableFlow(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    int loss = int(state.range(0));
    InMemoryNetwork net;
    net.keepLog = false;
    auto* cryptoA = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
    auto* cryptoB = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
    cryptoA->preferredGroup = cryptoB->preferredGroup = 2;
    {
        TestHost a(net, "10.0.0.1:1935", cryptoA);
        TestHost b(net, "10.0.0.2:1935", cryptoB);
        b.keepMessages = false;
        rtmfp::RtmfpSendFlow* flow = a.openFlow(b, 1u << 30, 0);
        net.settle();
        if (!flow || !flow->isWritable()) {
            state.SkipWithError("no flow");
            rtmfp::releaseObject(flow);
            return;
        }
        std::mt19937 random(7);
        if (loss)
            net.script = [&random, loss](const rtmfp::testing::Datagram&) {
                return int(random() % 100) < loss ? InMemoryNetwork::kDrop : InMemoryNetwork::kDeliver;
            };
        std::vector<uint8_t> message(64 * 1024, 0x5a);
        auto transfer = [&](int megabytes) {
            uint64_t target = b.messageBytes + uint64_t(megabytes) * 16 * message.size();
            for (int m = 0; m < megabytes * 16; ++m) flow->write(message.data(), uint32_t(message.size()));
            net.settle();
            while (b.messageBytes < target) net.advance(10);
        };
        net.libraryMeter = meter;
        transfer(4);
        uint64_t fragmentsBefore = flow->session()->nextTransmissionNumber();
        uint32_t clockBefore = net.clock;
        double cpuBefore = cpuSeconds();
        allocations = 0;
        counting = true;
        int64_t megabytes = 0;
        for (auto _ : state) {
            transfer(1);
            ++megabytes;
        }
        counting = false;
        double cpu = cpuSeconds() - cpuBefore;
        double virtualSeconds = double(net.clock - clockBefore) / 1000.0;
        uint64_t packets = flow->session()->nextTransmissionNumber() - fragmentsBefore;
        net.libraryMeter = nullptr;
        state.counters["MB_per_cpu_s"] = double(megabytes) / cpu;
        state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / double(megabytes);
        // Delivered at once, the fake clock never moves.
        if (virtualSeconds > 0) state.counters["virtual_MB_per_s"] = double(megabytes) / virtualSeconds;
        state.counters["allocs_per_fragment"] = packets ? double(allocations) / double(packets) : 0;
        state.counters["data_packets"] = double(packets);
        net.script = nullptr;
        rtmfp::releaseObject(flow);
    }
    rtmfp::releaseObject(cryptoA);
    rtmfp::releaseObject(cryptoB);
    state.SetLabel(loss ? "1% loss" : "no loss");
}
BENCHMARK(BM_ReliableFlow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
