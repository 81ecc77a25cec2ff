// What a rendezvous server may send on a group's channel: any bytes, as one
// message of the server's answering flow, to a group joined with a server.
// Nothing may crash, and a hint is taken only from a message of type 11 or
// 27 followed by exactly 32 bytes (the peer id). The member and its group
// are made afresh now and then, so that the hints' members do not pile up
// across runs.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "../../tests/FuzzSupport.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

// Server channel only.
constexpr const char* kGroup = "G:010c";
constexpr int kRunsPerGroup = 256;

struct World {
    InMemoryNetwork net;
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> memberCrypto;
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> serverCrypto;
    std::unique_ptr<TestHost> member, server;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> flow;
    rtmfp::Ref<rtmfp::groups::GroupManager> groups;
    rtmfp::groups::GroupListener listener;
    rtmfp::groups::GroupHandle* handle = nullptr;
};

// A member with a session to its server and the group joined.
World* makeWorld() {
    auto* w = new World;
    w->memberCrypto =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    w->serverCrypto =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    w->memberCrypto->preferredGroup = w->serverCrypto->preferredGroup = 2;
    w->member = std::make_unique<TestHost>(w->net, "10.0.4.1:1935", w->memberCrypto);
    w->server = std::make_unique<TestHost>(w->net, "10.0.4.2:1935", w->serverCrypto);
    w->flow = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(w->member->openFlow(*w->server));
    const uint8_t hello = 0;
    if (w->flow) w->flow->write(&hello, 1);
    w->net.settle();
    if (!w->flow || !w->flow->session()) std::abort();
    w->groups = rtmfp::Ref<rtmfp::groups::GroupManager>::adopt(
        new rtmfp::groups::GroupManager(w->member->instance()));
    w->groups->setServerFlow(w->flow, nullptr);
    // The fuzzer's input stands for the server: nothing more travels.
    w->net.script = [](const rtmfp::testing::Datagram&) { return InMemoryNetwork::kDrop; };
    w->handle = w->groups->joinGroup(kGroup, nullptr, &w->listener);
    if (!w->handle || !w->handle->group()->serverChannel()) std::abort();
    return w;
}

void destroy(World* w) {
    w->groups->closeAllGroups();
    w->groups.reset();
    w->flow.reset();
    w->member.reset();
    w->server.reset();
    w->memberCrypto.reset();
    w->serverCrypto.reset();
    delete w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    rtmfp::fuzzing::ensureHeap();
    static World* w = nullptr;
    static int runs = 0;
    if (runs++ % kRunsPerGroup == 0) {
        if (w) destroy(w);
        w = makeWorld();
    }
    rtmfp::groups::Group* group = w->handle->group();
    uint64_t type = 0;
    const uint32_t used = size ? rtmfp::decodeVlu(data, &type, data + size) : 0;
    const bool hint = used && (type == 11 || type == 27) && size - used == 32;
    const uint32_t before = group->serverHints;
    group->onFlowMessage(nullptr, nullptr, data, uint32_t(size), 0, 0);
    if (group->serverHints > before + (hint ? 1 : 0)) std::abort();
    return 0;
}
