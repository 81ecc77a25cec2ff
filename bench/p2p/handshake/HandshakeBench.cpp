// Whole handshakes (IHello, RHello, IIKeying, RIKeying, with the
// signatures, key agreements and the work queue) between two instances on
// the in-memory network delivering at once, on one core, per group. Each
// iteration opens one session and aborts it again, so the responder always
// answers a fresh initiator session. Both ends share the one core, so one
// responder alone sustains at least "handshakes_per_s".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/BenchHeap.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

void BM_Handshake(benchmark::State& state) {
    benchsupport::benchHeap(4096);
    int group = int(state.range(0));
    InMemoryNetwork net;
    auto* cryptoA = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
    auto* cryptoB = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
    cryptoA->preferredGroup = cryptoB->preferredGroup = group;
    {
        TestHost a(net, "10.0.0.1:1935", cryptoA);
        TestHost b(net, "10.0.0.2:1935", cryptoB);
        int64_t opened = 0;
        for (auto _ : state) {
            a.open(b);
            net.settle();
            rtmfp::RtmfpSession* session = a.firstSession(rtmfp::RtmfpSession::kOpen);
            if (!session || !b.firstSession(rtmfp::RtmfpSession::kOpen)) {
                state.SkipWithError("handshake failed");
                break;
            }
            ++opened;
            session->close(rtmfp::RtmfpSession::kAbort);
            net.settle();
            net.sent.clear();
        }
        state.counters["handshakes_per_s"] = benchmark::Counter(double(opened), benchmark::Counter::kIsRate);
    }
    rtmfp::releaseObject(cryptoA);
    rtmfp::releaseObject(cryptoB);
    state.SetLabel("group " + std::to_string(group));
}
BENCHMARK(BM_Handshake)->Arg(2)->Arg(5)->Arg(14)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
