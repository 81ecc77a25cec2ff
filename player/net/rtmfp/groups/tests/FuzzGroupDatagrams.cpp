// What a group's IP multicast address may carry: any bytes as the plaintext
// of a datagram that this target seals with the group's own keys, so that
// the options behind a valid MAC are what is tried (announcements, hints,
// stream keys and chunks, the joined mark, padding, malformed lengths).
// Nothing may crash, what is learned stays within the per-source limit, and
// a datagram whose last byte is changed is never taken. The member and its
// group are made afresh now and then, so that learned members do not pile
// up across runs.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../../tests/FuzzSupport.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

// Multicast, member updates and one IPv4 address (239.1.2.3:2000).
constexpr const char* kGroup = "G:0101011b070aef01020307d0";
constexpr int kRunsPerGroup = 256;

struct World {
    InMemoryNetwork net;
    rtmfp::Ref<rtmfp::RtmfpCryptoAdapter> crypto;
    std::unique_ptr<TestHost> member;
    rtmfp::Ref<rtmfp::groups::GroupManager> groups;
    rtmfp::groups::GroupListener listener;
    rtmfp::groups::GroupHandle* handle = nullptr;
    rtmfp::Ref<rtmfp::NetAddress> source;
};

World* makeWorld() {
    auto* w = new World;
    w->crypto =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    w->crypto->preferredGroup = 2;
    w->member = std::make_unique<TestHost>(w->net, "10.0.5.1:1935", w->crypto);
    // Nothing travels: the datagrams are the input.
    w->net.script = [](const rtmfp::testing::Datagram&) { return InMemoryNetwork::kDrop; };
    w->groups = rtmfp::Ref<rtmfp::groups::GroupManager>::adopt(
        new rtmfp::groups::GroupManager(w->member->instance()));
    w->handle = w->groups->joinGroup(kGroup, nullptr, &w->listener);
    if (!w->handle) std::abort();
    w->source = rtmfp::Ref<rtmfp::NetAddress>::adopt(new rtmfp::NetAddress);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(1935);
    from.sin_addr.s_addr = htonl(0x0a000502);
    w->source->setSockaddr(reinterpret_cast<const sockaddr*>(&from));
    return w;
}

void destroy(World* w) {
    w->groups->closeAllGroups();
    w->groups.reset();
    w->source.reset();
    w->member.reset();
    w->crypto.reset();
    delete w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > rtmfp::groups::Group::kDatagramLimit) return 0;
    rtmfp::fuzzing::ensureHeap();
    static World* w = nullptr;
    static int runs = 0;
    if (runs++ % kRunsPerGroup == 0) {
        if (w) destroy(w);
        w = makeWorld();
    }
    rtmfp::groups::Group* group = w->handle->group();
    const uint32_t length = group->sealDatagram(data, uint32_t(size));
    if (!length) return 0;
    std::vector<uint8_t> sealed(group->datagramBuffer(), group->datagramBuffer() + length);
    const uint32_t taken = group->datagramsTaken();
    sealed.back() ^= 0x80;
    group->receiveDatagram(sealed.data(), length, *w->source);
    if (group->datagramsTaken() != taken) std::abort();
    sealed.back() ^= 0x80;
    const uint32_t learned = group->learnedPeers(), dropped = group->droppedAnnouncements();
    group->receiveDatagram(sealed.data(), length, *w->source);
    if (group->datagramsTaken() != taken + 1) std::abort();
    // No more learned or refused than the options it holds.
    if (group->learnedPeers() + group->droppedAnnouncements() - learned - dropped > size / 2 + 1)
        std::abort();
    // The fake clock stands still: a second later the limit starts again.
    if (runs % 16 == 0) w->net.advance(1000);
    return 0;
}
