// The stream as its microphone sees it: each call is the stream's.
#include "player/stream/NetStreamMicrophoneLink.h"

#include "player/stream/NetStreamCore.h"

namespace player {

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
