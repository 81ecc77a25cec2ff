// What the stream tells an "rtmfp:" connection: each answer is the stream's.
#include "player/stream/NetStreamPeerSettings.h"

#include <utility>

#include "player/stream/NetStreamCore.h"

namespace player {

const PeerTarget& NetStreamPeerSettings::peerTarget() {
    return stream_.peerTarget();
}

uint32_t NetStreamPeerSettings::startTimeMs() {
    return stream_.startTimeMs();
}

PeerReliability NetStreamPeerSettings::reliability() {
    return stream_.reliability();
}

void NetStreamPeerSettings::adoptPeerRecord(std::shared_ptr<PeerStreamRecord> record) {
    stream_.adoptPeerRecord(std::move(record));
}

std::shared_ptr<PeerStreamRecord> NetStreamPeerSettings::peerRecord() {
    return stream_.peerRecord();
}

} // namespace player
