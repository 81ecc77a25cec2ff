// The stream's parts: each answers its interface by calling the stream.
#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamDecoderRefresh::refreshDecoder() {
    stream_.refreshPipeline();
}

void NetStreamDecoderRefresh::setContentVisible(bool visible) {
    stream_.setContentVisible(visible);
}

bool NetStreamMicrophoneLink::isPublishing() {
    return stream_.isPublishing();
}

uint32_t NetStreamMicrophoneLink::streamId() {
    return stream_.streamId();
}

void NetStreamMicrophoneLink::sendAudio(StreamMessage* message, int32_t time) {
    stream_.sendAudio(message, time);
}

bool NetStreamRestartGate::dropsPushes() {
    return stream_.dropsPushes();
}

bool NetStreamGroupStatus::hasScriptObject() {
    return stream_.hasScriptObject();
}

void NetStreamGroupStatus::dispatchStreamStatus(const char* code, const char* level) {
    stream_.dispatchStreamStatus(code, level);
}

void NetStreamGroupStatus::resetMulticast() {
    stream_.resetMulticast();
}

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
