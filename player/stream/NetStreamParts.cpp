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

} // namespace player
