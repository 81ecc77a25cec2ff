// What a server may send on a stream data flow that feeds a stream of a
// group: any bytes, as one message of a flow that already named its stream
// (a started stream known by its key). Nothing may crash, and a message
// counts as taken only when it is a fragment (type 32). The member, its
// server and the group are made afresh now and then, and when a message
// ended the stream (its feeder goes with it).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../../tests/FuzzSupport.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

// Multicast and the server channel.
constexpr const char* kGroup = "G:0101010c";
constexpr int kRunsPerGroup = 256;

struct World {
    InMemoryNetwork net;
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> memberCrypto;
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> serverCrypto;
    std::unique_ptr<TestHost> member, server;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> flow;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> feed;
    rtmfp::Ref<rtmfp::groups::GroupManager> groups;
    rtmfp::groups::GroupListener listener;
    rtmfp::groups::GroupHandle* handle = nullptr;
    rtmfp::Ref<rtmfp::groups::StreamFeeder> feeder;
    rtmfp::overlay::MulticastStream* stream = nullptr;
};

World* makeWorld() {
    auto* w = new World;
    w->memberCrypto =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    w->serverCrypto =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    w->memberCrypto->preferredGroup = w->serverCrypto->preferredGroup = 2;
    w->member = std::make_unique<TestHost>(w->net, "10.0.6.1:1935", w->memberCrypto);
    w->server = std::make_unique<TestHost>(w->net, "10.0.6.2:1935", w->serverCrypto);
    w->flow = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(w->member->openFlow(*w->server));
    const uint8_t hello = 0;
    if (w->flow) w->flow->write(&hello, 1);
    w->net.settle();
    if (!w->flow || !w->flow->session()) std::abort();
    w->groups = rtmfp::Ref<rtmfp::groups::GroupManager>::adopt(
        new rtmfp::groups::GroupManager(w->member->instance()));
    w->groups->setServerFlow(w->flow, nullptr);
    w->handle = w->groups->joinGroup(kGroup, nullptr, &w->listener);
    if (!w->handle || !w->handle->group()->serverChannel()) std::abort();
    w->net.settle();
    // A started stream the member knows by its key.
    const std::string key(32, '\x42');
    auto* stream =
        static_cast<rtmfp::overlay::MulticastReceiver*>(w->handle->group()->core()->lookupStreamByKey(
            reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size())));
    if (!stream || !stream->start(nullptr, 0)) std::abort();
    // The server's data flow for it, answering the group's channel.
    rtmfp::RtmfpRecvFlow* channel = nullptr;
    for (rtmfp::RtmfpRecvFlow* f : w->server->incoming)
        if (f->metadata() && f->metadata()->kind() == rtmfp::FlowMetadata::kGroupControl) channel = f;
    if (!channel) std::abort();
    rtmfp::Ref<rtmfp::FlowMetadata> metadata =
        rtmfp::Ref<rtmfp::FlowMetadata>::adopt(rtmfp::FlowMetadataCodec::makeEmptyMetadata());
    rtmfp::FlowMetadataCodec::setKind(metadata, rtmfp::FlowMetadata::kFeedData);
    w->feed = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(
        w->server->instance()->openFlowOnSession(channel->session(), metadata, 65536, 1, nullptr));
    metadata.reset();
    if (!w->feed) std::abort();
    w->feed->setReturnFlow(channel);
    w->feed->write(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()));
    w->net.settle();
    w->feeder.reset(w->handle->group()->feederOf(stream));
    if (!w->feeder) std::abort();
    w->stream = stream;
    // The fuzzer's input stands for the server: nothing more travels.
    w->net.script = [](const rtmfp::testing::Datagram&) { return InMemoryNetwork::kDrop; };
    return w;
}

void destroy(World* w) {
    w->feeder.reset();
    w->groups->closeAllGroups();
    w->groups->setServerFlow(nullptr, nullptr);
    w->groups.reset();
    w->feed.reset();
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
    if (runs++ % kRunsPerGroup == 0 || !w->handle->group()->feederOf(w->stream)) {
        if (w) destroy(w);
        w = makeWorld();
    }
    uint64_t type = 0;
    const uint32_t used = size ? rtmfp::decodeVlu(data, &type, data + size) : 0;
    rtmfp::Ref<rtmfp::groups::StreamFeeder> feeder = w->feeder;
    const uint64_t before = feeder->messages;
    w->handle->group()->onFlowMessage(feeder->dataFlow, feeder, data, uint32_t(size), 0, 0);
    if (feeder->messages > before + (used && type == rtmfp::groups::StreamFeeder::kFragment ? 1 : 0))
        std::abort();
    return 0;
}
