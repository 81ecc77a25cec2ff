// Object replication and posting among 4, 8 and 16 members of one group,
// each an instance on its own loopback socket, all run by one loop in this
// process. The members are told about the first one and form their ring;
// then the first holds the objects (1 KB each) and the others want them.
// Counters: "wall_ms" from the first want until every member holds every
// object, "objects_per_s" (objects delivered to all members over that
// time), and "post_ms", the time a 100-byte post then takes to reach every
// member. Wanted: 8 members and 10,000 objects in under 20 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"
#include "player/net/rtmfp/testing/SocketHost.h"

namespace {

using rtmfp::overlay::GroupManager;
using rtmfp::overlay::RtmfpGroup;
using rtmfp::testing::SocketHost;

struct Member : rtmfp::overlay::RtmfpGroupListener {
    rtmfp::RtmfpCryptoAdapter* crypto = nullptr;
    std::unique_ptr<SocketHost> host;
    RtmfpGroup* group = nullptr;
    uint64_t received = 0;
    int posts = 0;
    std::vector<uint8_t> object = std::vector<uint8_t>(1024, 0x5A);

    void onObjectRequest(RtmfpGroup* g, void*, uint64_t index, uint32_t id) override {
        object[0] = uint8_t(index);
        g->writeRequestedObject(id, object.data(), uint32_t(object.size()));
    }
    bool onObjectReceived(RtmfpGroup*, void*, uint64_t, const uint8_t*, uint32_t length) override {
        received += length == 1024;
        return length == 1024;
    }
    bool onPosting(RtmfpGroup* g, void* c, const uint8_t* bytes, uint32_t length) override {
        ++posts;
        return RtmfpGroupListener::onPosting(g, c, bytes, length);
    }
};

void BM_Replication(benchmark::State& state) {
    benchsupport::benchHeap(8192);
    const int count = int(state.range(0));
    const uint64_t objects = uint64_t(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Member>> members;
        std::vector<SocketHost*> hosts;
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<Member>();
            m->crypto = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
            m->crypto->preferredGroup = 2;
            m->host = std::make_unique<SocketHost>("127.0.0.1", m->crypto);
            m->group = m->host->ready()
                           ? GroupManager::joinGroup(m->host->instance(), "bench", nullptr, m.get(), nullptr)
                           : nullptr;
            if (!m->group) {
                state.SkipWithError("no socket or group");
                return;
            }
            if (i > 0) {
                uint32_t length = 0;
                const uint8_t* id = members[0]->crypto->identity().peerIdBytes(&length);
                const rtmfp::NetAddress* to[1] = {&members[0]->host->address()};
                m->group->addPeer(id, length, to, 1, 0);
            }
            hosts.push_back(m->host.get());
            members.push_back(std::move(m));
        }
        // Formed once every member has a link to all others or to six.
        int wanted = std::min(count - 1, 6);
        bool formed = SocketHost::runTogether(
            hosts,
            [&] {
                for (auto& m : members)
                    if (m->group->neighborCount() < wanted) return false;
                return true;
            },
            60000);
        state.ResumeTiming();
        if (!formed) {
            state.SkipWithError("the group did not form within 60 s");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        members[0]->group->addHaveRange(0, objects - 1);
        for (size_t i = 1; i < members.size(); ++i) members[i]->group->addWantRange(0, objects - 1);
        bool all = SocketHost::runTogether(
            hosts,
            [&] {
                for (size_t i = 1; i < members.size(); ++i)
                    if (members[i]->received < objects) return false;
                return true;
            },
            120000);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        uint8_t post[100] = {1, 2, 3};
        auto postStart = std::chrono::steady_clock::now();
        members[0]->group->post(post, sizeof post, false);
        bool posted = SocketHost::runTogether(
            hosts,
            [&] {
                for (size_t i = 1; i < members.size(); ++i)
                    if (members[i]->posts < 1) return false;
                return true;
            },
            30000);
        double postWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - postStart).count();
        if (!all) state.SkipWithError("not every member held every object within 120 s");
        if (!posted) state.SkipWithError("the post did not reach every member within 30 s");
        state.counters["wall_ms"] = wall * 1000.0;
        state.counters["objects_per_s"] = double(objects) / wall;
        state.counters["post_ms"] = postWall * 1000.0;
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

BENCHMARK(BM_Replication)
    ->ArgsProduct({{4, 8, 16}, {1000, 10000}})
    ->ArgNames({"members", "objects"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
