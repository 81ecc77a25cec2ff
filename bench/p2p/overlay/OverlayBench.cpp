// 64 members of one group in one process on the in-memory network, which
// delivers at once, on a fake clock: each told about the first member only.
// An iteration runs the clock in one-second steps until every member holds
// its nearest ring successor and predecessor. Counters: "wall_ms" and
// "cpu_ms" for the whole formation (handshakes and key agreement
// included), "virtual_s" (the fake clock's time until the ring was whole)
// and "links" (active links in all, both ends counted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::UInt256;
using rtmfp::overlay::GroupManager;
using rtmfp::overlay::GroupNeighbor;
using rtmfp::overlay::RtmfpGroup;
using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Member {
    rtmfp::RtmfpCryptoAdapter* crypto = nullptr;
    std::unique_ptr<TestHost> host;
    rtmfp::overlay::RtmfpGroupListener listener;
    RtmfpGroup* group = nullptr;
};

bool linked(const Member& m, const Member& other) {
    for (GroupNeighbor* link : m.group->ring())
        if (UInt256::equals(link->ringAddress(), other.group->localRingAddress())) return link->isActive();
    return false;
}

bool ringWhole(std::vector<std::unique_ptr<Member>>& members) {
    std::vector<Member*> ring;
    for (auto& m : members) ring.push_back(m.get());
    std::sort(ring.begin(), ring.end(), [](Member* a, Member* b) {
        return bool(UInt256::less(a->group->localRingAddress(), b->group->localRingAddress()));
    });
    size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
        if (!linked(*ring[i], *ring[(i + 1) % n]) || !linked(*ring[i], *ring[(i + n - 1) % n])) return false;
    return true;
}

void BM_RingFormation(benchmark::State& state) {
    benchsupport::benchHeap(8192);
    const int count = int(state.range(0));
    for (auto _ : state) {
        InMemoryNetwork net;
        net.keepLog = false;
        std::vector<std::unique_ptr<Member>> members;
        auto wallStart = std::chrono::steady_clock::now();
        double cpuStart = cpuSeconds();
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<Member>();
            m->crypto = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
            m->crypto->preferredGroup = 2;
            std::string address =
                "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) + ":1935";
            m->host = std::make_unique<TestHost>(net, address.c_str(), m->crypto);
            m->group = GroupManager::joinGroup(m->host->instance(), "bench", nullptr, &m->listener, nullptr);
            if (i > 0) {
                uint32_t length = 0;
                const uint8_t* id = members[0]->crypto->identity().peerIdBytes(&length);
                const rtmfp::NetAddress* to[1] = {&members[0]->host->address()};
                m->group->addPeer(id, length, to, 1, 0);
            }
            members.push_back(std::move(m));
        }
        uint32_t start = net.clock;
        bool whole = false;
        for (int step = 0; step < 3600 && !(whole = ringWhole(members)); ++step) net.advance(1000);
        double cpu = cpuSeconds() - cpuStart;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        if (!whole) state.SkipWithError("the ring did not form within an hour of fake time");
        int links = 0;
        for (auto& m : members) links += m->group->neighborCount();
        state.counters["wall_ms"] = wall * 1000.0;
        state.counters["cpu_ms"] = cpu * 1000.0;
        state.counters["virtual_s"] = double(net.clock - start) / 1000.0;
        state.counters["links"] = links;
        state.PauseTiming();
        for (auto& m : members) {
            m->host.reset();
            rtmfp::releaseObject(m->crypto);
        }
        members.clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_RingFormation)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
