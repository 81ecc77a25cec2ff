// A stream as the microphone it publishes sees it: whether it publishes,
// its id, and the audio messages the microphone hands it to send. The
// stream owns it and puts it on the microphone's list while attached.
#pragma once

#include <cstdint>

#include "player/media/StreamList.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamMicrophoneLink final : public MicrophoneStream, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    bool isPublishing() override;
    uint32_t streamId() override;
    void sendAudio(StreamMessage* message, int32_t time) override;
};

} // namespace player
