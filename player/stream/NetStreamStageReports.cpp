#include "player/stream/NetStreamStageReports.h"

#include "player/stream/NetStreamCore.h"
#include "player/stream/StreamController.h"

namespace player {

void NetStreamStageReports::postStatus(const char* code, const char* level) {
    stream_.postStatus(code, level, nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

void NetStreamStageReports::postPlayComplete() {
    stream_.postPlayStatusComplete();
}

void NetStreamStageReports::setVideoSize(int32_t width, int32_t height) {
    stream_.videoOutput().setPlatformVideoSize(width, height);
    // A stage view's play delivers the size as metadata on the next tick.
    if (StreamController* c = stream_.controller())
        if (ProgressiveStreamController* progressive = c->asProgressive();
            progressive && progressive->divorEviviActive)
            progressive->metadataPending = true;
}

NetStreamStageReports* stageReportsOf(NetStreamCore* stream) {
    return stream ? &stream->stageReports() : nullptr;
}

} // namespace player
