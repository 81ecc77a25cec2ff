// What a stream tells its "rtmfp:" connection about itself: the peer or
// group it plays from, where its timestamps start, which of its messages
// must arrive whole, and the connection's record of it. The stream owns it
// and its sink hands it to the connection.
#pragma once

#include <cstdint>
#include <memory>

#include "player/net/peer/PeerStreamSettings.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamPeerSettings final : public PeerStreamSettings, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    const PeerTarget& peerTarget() override;
    uint32_t startTimeMs() override;
    PeerReliability reliability() override;
    void adoptPeerRecord(std::shared_ptr<PeerStreamRecord> record) override;
    std::shared_ptr<PeerStreamRecord> peerRecord() override;
};

} // namespace player
