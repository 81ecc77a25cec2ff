// How RTMP messages travel on flows: the 5-byte prefix (type, then the
// timestamp relative to the stream's or the connection's start), the flow
// parameters and message lifetimes by media kind and codec, the keepalive
// settings a server sends and the stream synchronisation message, and the
// server candidates taken from a resolver's answer.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <vector>

namespace player {

class StreamMessage;

// What a stream asks of its messages on flows (the stream core answers).
struct PeerReliability {
    bool audio = false;
    bool video = false;
    bool data = false;
};

struct PeerMessages {
    static constexpr uint32_t kPrefixBytes = 5;
    static constexpr uint32_t kMediaFlowCapacity = 0x20000;
    static constexpr uint32_t kUnlimitedCapacity = 0xFFFFFFFFu;
    static constexpr uint32_t kMinKeepaliveMs = 5000;
    static constexpr uint32_t kMaxKeepaliveMs = 300000;
    static constexpr uint32_t kSyncMessageBytes = 15;
    static constexpr uint16_t kSyncEvent = 0x22;
    static constexpr uint16_t kKeepaliveEvent = 0x29;
    static constexpr uint32_t kMaxCandidatesPerFamily = 6;
    static constexpr int kNoLimit = -2;

    // Priority and buffer capacity of a flow for a media kind (0 audio, 1
    // video, 2 data, 3 type 23); the connection's own flow is data at 7.
    static int flowPriority(int mediaKind, bool connectionFlow);
    static uint32_t flowCapacity(int mediaKind);

    // {start within, finish within} of a message: {-2, -2} fully reliable,
    // {max(1,000, rto), -1} sent once. stream null: a connection message,
    // or a stream whose settings are unknown.
    struct Lifetime {
        int startWithin = kNoLimit;
        int finishWithin = kNoLimit;
        bool partial() const { return startWithin != kNoLimit; }
    };
    static Lifetime lifetimeFor(const StreamMessage& message, const PeerReliability* stream,
                                uint32_t retransmitTimeout);

    // The prefix and payload of a message as one flow message, its
    // timestamp made relative to start (unsigned 32-bit arithmetic).
    static std::vector<uint8_t> encode(const StreamMessage& message, uint32_t start);
    // A new message of the stream from a flow message; null when shorter
    // than the prefix.
    static StreamMessage* decode(const uint8_t* bytes, uint32_t length, uint32_t streamId);

    // User control: the event of a type-4 message (-1 for others).
    static int userControlEvent(const StreamMessage& message);
    // 0x29's server and peer keepalives, each clamped to 5,000..300,000;
    // false when the message is not one with both values.
    static bool keepaliveSettings(const StreamMessage& message, uint32_t* server, uint32_t* peer);
    static uint32_t clampKeepalive(uint32_t ms);
    // 0x22 with its sync id and flow count; false otherwise.
    static bool syncFields(const StreamMessage& message, uint32_t* syncId, uint32_t* count);
    // The 15 bytes of a synchronisation message on a flow.
    static std::vector<uint8_t> syncMessage(uint32_t syncId, uint32_t flowCount);

    // At most six IPv4 and six IPv6 addresses, in the resolver's order.
    static std::vector<sockaddr_storage> chooseCandidates(const std::vector<sockaddr_storage>& resolved);
};

} // namespace player
