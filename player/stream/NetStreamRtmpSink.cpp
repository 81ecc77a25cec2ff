// The stream as its connection's routing and channels see it: each call is
// the stream's, or a constant answer of every stream.
#include "player/stream/NetStreamRtmpSink.h"

#include "player/stream/NetStreamCore.h"

namespace player {

NetStreamCore* NetStreamRtmpSink::streamOf(RtmpStreamSink* sink) {
    auto* own = dynamic_cast<NetStreamRtmpSink*>(sink);
    return own ? &own->stream_ : nullptr;
}

uint32_t NetStreamRtmpSink::streamId() {
    return stream_.streamId();
}

bool NetStreamRtmpSink::isClosed() {
    return stream_.isClosed();
}

bool NetStreamRtmpSink::peerStreamFlag() {
    return stream_.peerStreamFlag();
}

MessageChannel* NetStreamRtmpSink::channel(int mediaKind) {
    return stream_.channel(mediaKind);
}

void NetStreamRtmpSink::countMessage(uint32_t length, uint8_t type) {
    stream_.countMessage(length, type);
}

void NetStreamRtmpSink::pushToQueue(StreamMessage* message) {
    stream_.pushToQueue(message);
}

void NetStreamRtmpSink::receiveAudio(StreamMessage* message) {
    stream_.receiveAudio(message);
}

void NetStreamRtmpSink::receiveVideo(StreamMessage* message) {
    stream_.receiveVideo(message);
}

void NetStreamRtmpSink::receiveData(StreamMessage* message) {
    stream_.receiveData(message);
}

void NetStreamRtmpSink::onStreamBegin(bool begin) {
    stream_.onStreamBegin(begin);
}

void NetStreamRtmpSink::markQueueEnded() {
    stream_.markQueueEnded();
}

void NetStreamRtmpSink::setRecorded(bool recorded) {
    stream_.setRecorded(recorded);
}

int32_t NetStreamRtmpSink::bufferValue() {
    return int32_t(stream_.bufferTimeRequestedMs());
}

void NetStreamRtmpSink::applyStoredBufferSetting() {
    stream_.applyStoredBufferSetting();
}

void NetStreamRtmpSink::onBufferEvent(int32_t type) {
    stream_.markReceivePause(type);
}

void NetStreamRtmpSink::onValueNotice(uint32_t timeMs, int32_t withEnd) {
    stream_.dropBufferedFrom(timeMs, withEnd != 0);
}

void NetStreamRtmpSink::clearNoticeByte() {
    stream_.setAwaitingRestart(false);
}

void NetStreamRtmpSink::storeQueueValue(uint32_t timeMs) {
    stream_.storeQueueValue(timeMs);
}

void NetStreamRtmpSink::handleCommandMessage(StreamMessage* message) {
    stream_.handleCommandMessage(message);
}

void NetStreamRtmpSink::connectionGone() {
    stream_.connectionGone();
}

void NetStreamRtmpSink::connectionClosed() {
    stream_.holdScriptObject(false);
}

void NetStreamRtmpSink::tick() {
    stream_.tick();
}

void NetStreamRtmpSink::setPlayerPaused(bool paused) {
    stream_.setPlayerPaused(paused);
}

ScriptObject* NetStreamRtmpSink::takePeerEndReport() {
    return stream_.takePeerEndReport();
}

void NetStreamRtmpSink::peerEndReported() {
    stream_.peerEndReported();
}

ScriptObject* NetStreamRtmpSink::takePeerReadyReport() {
    return stream_.takePeerReadyReport();
}

PeerStreamSettings* NetStreamRtmpSink::peerSettings() {
    return &stream_.peerSettings();
}

} // namespace player
