#include "player/net/peer/PeerMessages.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/media/StreamMessage.h"

namespace player {

namespace {

bool isVoiceFormat(int format) {
    return format == 4 || format == 5 || format == 6 || format == 7 || format == 8 || format == 11;
}

} // namespace

int PeerMessages::flowPriority(int mediaKind, bool connectionFlow) {
    switch (mediaKind) {
    case 0:
        return 6;
    case 1:
        return 4;
    case 3:
        return 3;
    default:
        return connectionFlow ? 7 : 5;
    }
}

uint32_t PeerMessages::flowCapacity(int mediaKind) {
    return mediaKind == 2 ? kUnlimitedCapacity : kMediaFlowCapacity;
}

PeerMessages::Lifetime PeerMessages::lifetimeFor(const StreamMessage& message, const PeerReliability* stream,
                                                 uint32_t retransmitTimeout) {
    const uint32_t length = message.payloadLength();
    const uint8_t first = length ? message.payload()[0] : 0;
    bool partial = false;
    switch (message.mediaKind()) {
    case 0:
        partial = length && isVoiceFormat(first >> 4) && !(stream && stream->audio);
        break;
    case 1: {
        const int codec = first & 0x0F;
        partial = stream && length && (codec == 2 || codec == 7) && !stream->video;
        break;
    }
    case 2:
        partial = stream && !stream->data;
        break;
    default:
        break;
    }
    Lifetime lifetime;
    if (partial) {
        lifetime.startWithin = int(std::max<uint32_t>(1000, retransmitTimeout));
        lifetime.finishWithin = -1;
    }
    return lifetime;
}

std::vector<uint8_t> PeerMessages::encode(const StreamMessage& message, uint32_t start) {
    std::vector<uint8_t> out;
    out.reserve(kPrefixBytes + message.payloadLength());
    out.push_back(message.type());
    bytes::appendBe32(out, message.timestamp() - start);
    out.insert(out.end(), message.payload(), message.payload() + message.payloadLength());
    return out;
}

StreamMessage* PeerMessages::decode(const uint8_t* bytes, uint32_t length, uint32_t streamId) {
    if (!bytes || length < kPrefixBytes) return nullptr;
    const uint32_t size = length - kPrefixBytes;
    auto* message = new StreamMessage(size);
    if (size && !message->appendPayload(bytes + kPrefixBytes, size)) {
        delete message;
        return nullptr;
    }
    message->setType(bytes[0]);
    message->setTimestamp(bytes::loadBe32(bytes + 1));
    message->setStreamId(streamId);
    return message;
}

int PeerMessages::userControlEvent(const StreamMessage& message) {
    if (message.type() != 4 || message.payloadLength() < 2) return -1;
    return bytes::loadBe16(message.payload());
}

uint32_t PeerMessages::clampKeepalive(uint32_t ms) {
    return std::clamp(ms, kMinKeepaliveMs, kMaxKeepaliveMs);
}

bool PeerMessages::keepaliveSettings(const StreamMessage& message, uint32_t* server, uint32_t* peer) {
    if (userControlEvent(message) != kKeepaliveEvent || message.payloadLength() < 10) return false;
    *server = clampKeepalive(bytes::loadBe32(message.payload() + 2));
    *peer = clampKeepalive(bytes::loadBe32(message.payload() + 6));
    return true;
}

bool PeerMessages::syncFields(const StreamMessage& message, uint32_t* syncId, uint32_t* count) {
    if (userControlEvent(message) != kSyncEvent || message.payloadLength() < 10) return false;
    *syncId = bytes::loadBe32(message.payload() + 2);
    *count = bytes::loadBe32(message.payload() + 6);
    return true;
}

std::vector<uint8_t> PeerMessages::syncMessage(uint32_t syncId, uint32_t flowCount) {
    std::vector<uint8_t> out{4};
    bytes::appendBe32(out, 0);
    out.push_back(uint8_t(kSyncEvent >> 8));
    out.push_back(uint8_t(kSyncEvent));
    bytes::appendBe32(out, syncId);
    bytes::appendBe32(out, flowCount);
    return out;
}

std::vector<sockaddr_storage> PeerMessages::chooseCandidates(const std::vector<sockaddr_storage>& resolved) {
    std::vector<sockaddr_storage> out;
    uint32_t four = 0, six = 0;
    for (const sockaddr_storage& address : resolved) {
        if (address.ss_family == AF_INET && four < kMaxCandidatesPerFamily) {
            ++four;
            out.push_back(address);
        } else if (address.ss_family == AF_INET6 && six < kMaxCandidatesPerFamily) {
            ++six;
            out.push_back(address);
        }
    }
    return out;
}

} // namespace player
