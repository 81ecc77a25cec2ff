#include "player/stream/NetStreamStageReports.h"

#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamStageReports::postStatus(const char* code, const char* level) {
    stream_.postStatus(code, level, nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

void NetStreamStageReports::postPlayComplete() {
    stream_.postPlayStatusComplete();
}

void NetStreamStageReports::setVideoSize(int32_t width, int32_t height) {
    stream_.setPlatformVideoSize(width, height);
}

NetStreamStageReports* stageReportsOf(NetStreamCore* stream) {
    return stream ? &stream->stageReports() : nullptr;
}

} // namespace player
