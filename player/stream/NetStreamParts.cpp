// The stream's parts: each answers its interface by calling the stream.
#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamDecoderRefresh::refreshDecoder() {
    stream_.refreshPipeline();
}

void NetStreamDecoderRefresh::setContentVisible(bool visible) {
    stream_.setContentVisible(visible);
}

} // namespace player
