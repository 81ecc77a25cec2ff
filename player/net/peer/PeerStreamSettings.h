// What a stream tells its "rtmfp:" connection about itself: the peer it is
// played from or the group it belongs to (a PeerTarget), where its
// timestamps start, and which of its messages must arrive whole. A
// stream's sink hands it over (RtmpStreamSink::peerSettings); a stream
// without one is sent with the defaults (nothing asked reliable, times from
// the connection's start).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/net/peer/PeerMessages.h"

namespace player {

// The peer target of a stream or a group: a peer id, or a group specifier
// (text starting "G:", the letter in either case).
struct PeerTarget {
    uint16_t flags = 0;
    bool isPeerId = false;
    std::string text;

    static bool isGroupSpecifierName(const std::string& name) {
        return name.size() >= 2 && (name[0] == 'G' || name[0] == 'g') && name[1] == ':';
    }
    // Text keeps the target; anything else leaves it as it was.
    void set(const std::string* value) {
        if (!value) return;
        text = *value;
        isPeerId = !isGroupSpecifierName(text);
    }
};

class PeerStreamRecord;

class PeerStreamSettings {
public:
    virtual ~PeerStreamSettings() = default;
    virtual const PeerTarget& peerTarget() = 0;
    // The stream's start on the player's clock (ms): its messages' times
    // on flows count from it.
    virtual uint32_t startTimeMs() = 0;
    virtual PeerReliability reliability() = 0;
    // The connection's record of the stream (any thread): the stream keeps
    // it as its data channel's flow link for as long as the stream lives.
    virtual void adoptPeerRecord(std::shared_ptr<PeerStreamRecord> record) = 0;
    virtual std::shared_ptr<PeerStreamRecord> peerRecord() = 0;
};

} // namespace player
