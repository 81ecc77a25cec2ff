#include "player/stream/NetStreamDecoderEvents.h"

#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamDecoderEvents::feedStateChanged() {
    stream_.decoding().wakeFeeder();
}

void NetStreamDecoderEvents::clear() {
    pendingDecodeKind = 0;
    decodeFinished = false;
    pendingWidth = pendingHeight = 0;
    resyncRequested = false;
    reinitRequested = false;
    frameReleaseRequested = false;
    backBufferSeekRequested = false;
    firstFrameDecoded = false;
    audioReady = false;
}

} // namespace player
