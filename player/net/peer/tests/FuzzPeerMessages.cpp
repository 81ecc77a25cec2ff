// What a far end sends as RTMP messages on flows, from any bytes: the
// prefix read back, the user control events the connection acts on (the
// keepalive settings, the stream synchronisation), the lifetime a message
// would be sent with, and the routing of the message into a connection's
// transport (control messages to its reader, commands to its channel).
// Nothing may crash; what is read must stay within its bounds.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/net/peer/PeerMessages.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"

namespace {

using player::PeerMessages;
using player::StreamMessage;

struct Link : player::RtmpConnectionLink {
    player::MessageChannel command;
    player::PlatformCriticalSection streams;
    std::unique_ptr<player::NetConnectionIO> io;
    Link() {
        command.setOwner(this);
        io = std::make_unique<player::NetConnectionIO>(this);
    }
    player::PlatformCriticalSection* streamListLock() override { return &streams; }
    player::MessageChannel* commandChannel() override { return &command; }
    player::NetConnectionIO* transport() override { return io.get(); }
};

Link& link() {
    static Link* made = new Link;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t streamId = data[0] & 3;
    std::unique_ptr<StreamMessage> message(PeerMessages::decode(data + 1, uint32_t(size - 1), streamId));
    if (size - 1 < PeerMessages::kPrefixBytes) {
        if (message) std::abort();
        return 0;
    }
    if (!message) std::abort();
    // The prefix and payload read back whole.
    const std::vector<uint8_t> again = PeerMessages::encode(*message, 0);
    if (again.size() != size - 1 || !std::equal(again.begin(), again.end(), data + 1)) std::abort();
    uint32_t server = 0, peer = 0, syncId = 0, count = 0;
    if (PeerMessages::keepaliveSettings(*message, &server, &peer) &&
        (server < PeerMessages::kMinKeepaliveMs || server > PeerMessages::kMaxKeepaliveMs ||
         peer < PeerMessages::kMinKeepaliveMs || peer > PeerMessages::kMaxKeepaliveMs))
        std::abort();
    (void)PeerMessages::syncFields(*message, &syncId, &count);
    const player::PeerReliability defaults;
    const PeerMessages::Lifetime lifetime =
        PeerMessages::lifetimeFor(*message, streamId ? &defaults : nullptr, 0);
    if (lifetime.partial() && lifetime.startWithin < 1000) std::abort();
    // Into the transport as the connection hands it over.
    Link& l = link();
    l.io->processReceived(1, message.release(), nullptr, nullptr);
    while (StreamMessage* delivered = l.command.takeIncoming(20)) delete delivered;
    while (StreamMessage* delivered = l.command.takeIncoming(17)) delete delivered;
    while (StreamMessage* delivered = l.command.takeIncoming(19)) delete delivered;
    while (StreamMessage* delivered = l.command.takeIncoming(16)) delete delivered;
    while (StreamMessage* delivered = l.io->takePending(streamId)) delete delivered;
    return 0;
}
