// What the platform's player of a stage video plane tells the stream that
// plays on the plane: its statuses, the end of its play and the size of its
// picture. The stream owns it; the platform's view reaches it through the
// stream its plane's object shows (stageReportsOf) and needs nothing more
// of the stream.
#pragma once

#include <cstdint>

#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamStageReports final : public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    // A status record with no description, details or further values.
    void postStatus(const char* code, const char* level);
    // The client's "onPlayStatus" for the end of a play.
    void postPlayComplete();
    // The size the platform's player reports for the picture; its play
    // delivers it as metadata on the stream's next tick.
    void setVideoSize(int32_t width, int32_t height);
};

// The reports of the stream, or null without one.
NetStreamStageReports* stageReportsOf(NetStreamCore* stream);

} // namespace player
