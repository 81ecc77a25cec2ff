// What a neighbour may send to a joined group, fed to one member of three:
// join requests on a new control flow, control messages, peer exchanges,
// replication messages, posting control and data messages, stream peer
// messages and fragments on an active link, and stream options. The first
// byte chooses. Nothing may crash, the member and posting tables stay
// within their caps, and the member still routes to a neighbour the input
// never touched.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../../tests/FuzzSupport.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::overlay::GroupManager;
using rtmfp::overlay::GroupNeighbor;
using rtmfp::overlay::RtmfpGroup;
using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCap = 256;

struct Listener : rtmfp::overlay::RtmfpGroupListener {
    int routed = 0;
    void onStreamOpened(RtmfpGroup*, void*, rtmfp::overlay::MulticastReceiver* stream) override {
        stream->start(this, 0);
    }
    void onRoutedMessage(RtmfpGroup*, void*, const rtmfp::UInt256&, int, const uint8_t*, uint32_t) override {
        ++routed;
    }
};

struct World {
    InMemoryNetwork net;
    rtmfp::RtmfpCryptoAdapter* crypto[3] = {};
    std::unique_ptr<TestHost> host[3];
    Listener listener[3];
    RtmfpGroup* group[3] = {};
    rtmfp::overlay::MulticastPublisher* publisher = nullptr;
};

Bytes peerIdOf(rtmfp::RtmfpCryptoAdapter* crypto) {
    uint32_t length = 0;
    const uint8_t* id = crypto->identity().peerIdBytes(&length);
    return Bytes(id, id + length);
}

World& world() {
    static World* made = [] {
        rtmfp::fuzzing::ensureHeap();
        auto* w = new World;
        const char* addresses[3] = {"10.0.2.1:1935", "10.0.2.2:1935", "10.0.2.3:1935"};
        for (int i = 0; i < 3; ++i) {
            w->crypto[i] = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
            w->crypto[i]->preferredGroup = 2;
            w->host[i] = std::make_unique<TestHost>(w->net, addresses[i], w->crypto[i]);
            w->group[i] =
                GroupManager::joinGroup(w->host[i]->instance(), "g", nullptr, &w->listener[i], nullptr);
            if (!w->group[i]) std::abort();
        }
        w->group[0]->learnedMemberCap = kCap;
        w->group[0]->postingCap = kCap;
        for (int i = 1; i < 3; ++i) {
            Bytes id = peerIdOf(w->crypto[0]);
            const rtmfp::NetAddress* to[1] = {&w->host[0]->address()};
            w->group[i]->addPeer(id.data(), uint32_t(id.size()), to, 1, 1);
        }
        w->net.keepLog = false;
        w->net.advance(30000);
        if (w->group[0]->neighborCount() != 2) std::abort();
        // A stream from the second member, heard by the first.
        w->publisher = w->group[1]->publishStream(nullptr, 0);
        for (int i = 0; i < 3 && w->publisher; ++i) {
            uint8_t bytes[2000] = {uint8_t(i)};
            w->publisher->publish(bytes, sizeof bytes);
            w->net.advance(1000);
        }
        if (!w->publisher || !w->group[0]->findStream(w->publisher->streamKey())) std::abort();
        return w;
    }();
    return *made;
}

// A's active link to the member at index, or null.
GroupNeighbor* linkTo(World& w, int index) {
    for (GroupNeighbor* link : w.group[0]->ring())
        if (rtmfp::UInt256::equals(link->ringAddress(), w.group[index]->localRingAddress())) return link;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    if (size < 1 || size > 4096) return 0;
    Bytes rest(data + 1, data + size);
    GroupNeighbor* link = linkTo(w, 1);
    rtmfp::overlay::MulticastStream* stream = w.group[0]->findStream(w.publisher->streamKey());
    rtmfp::overlay::StreamPeer* peer = stream && link ? stream->peerOf(link) : nullptr;
    switch (data[0] % 9) {
    case 0: {
        // A join request on a fresh control flow from the second member.
        GroupManager* manager = GroupManager::forInstance(w.host[1]->instance());
        Bytes id = peerIdOf(w.crypto[0]);
        const rtmfp::NetAddress* to[1] = {&w.host[0]->address()};
        rtmfp::Ref<rtmfp::RtmfpSendFlow> flow = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(
            manager->openFlow(28, nullptr, GroupManager::peerKeyOfId(id.data(), 32), to, 1, 0, 3, nullptr));
        if (!flow) break;
        w.net.settle();
        if (!rest.empty()) flow->write(rest.data(), uint32_t(rest.size()));
        w.net.settle();
        flow->close();
        break;
    }
    case 1:
        if (link) link->onControlMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 2:
        rest.insert(rest.begin(), GroupNeighbor::kPeerExchange);
        if (link) link->onControlMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 3:
        if (link && !rest.empty()) link->onReplicationMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 4:
        if (link) link->onPostingControlMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 5:
        if (link) link->onPostingDataMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 6:
        if (peer) peer->onControlMessage(rest.data(), uint32_t(rest.size()));
        break;
    case 7:
        if (peer) peer->onDataMessage(rest.data(), uint32_t(rest.size()));
        break;
    default: {
        // Options: a stream they make is closed again.
        rtmfp::overlay::MulticastStream* made =
            w.group[0]->onStreamAnnounced(rest.data(), uint32_t(rest.size()));
        if (made && made != stream) made->close();
        break;
    }
    }
    // The stream goes on, so that its receiver stays.
    uint8_t more[10] = {data[0]};
    w.publisher->publish(more, sizeof more);
    w.net.advance(500);
    stream = w.group[0]->findStream(w.publisher->streamKey());
    if (w.group[0]->isClosed() || w.group[0]->members().size() > kCap + 2 ||
        w.group[0]->postingCount() > kCap ||
        (stream && stream->fragmentCount() > 2 * rtmfp::overlay::MulticastStream::kKeptSpan + 8200))
        std::abort();
    // The member the input never touched still takes routed messages.
    GroupNeighbor* other = linkTo(w, 2);
    if (!other) std::abort();
    int before = w.listener[2].routed;
    uint8_t routed[1] = {0};
    if (w.group[0]->routeToNearest(w.group[2]->localRingAddress(), routed, 1, 0) != 0) std::abort();
    w.net.settle();
    if (w.listener[2].routed != before + 1) std::abort();
    return 0;
}
