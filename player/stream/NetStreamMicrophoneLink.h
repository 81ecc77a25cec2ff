// A stream as the microphone it publishes sees it: whether it publishes,
// its id, and the audio messages the microphone hands it to send. The
// stream owns it and puts it on the microphone's list while attached.
#pragma once

#include <cstdint>

#include "player/media/StreamList.h"

namespace player {

class NetStreamCore;

class NetStreamMicrophoneLink final : public MicrophoneStream {
public:
    explicit NetStreamMicrophoneLink(NetStreamCore& stream) : stream_(stream) {}
    bool isPublishing() override;
    uint32_t streamId() override;
    void sendAudio(StreamMessage* message, int32_t time) override;
    NetStreamCore& stream() const { return stream_; }

private:
    NetStreamCore& stream_;
};

} // namespace player
