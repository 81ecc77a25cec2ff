// The stream's place on its player's decoder list: each call is the stream's.
#include "player/stream/NetStreamDecoderRefresh.h"

#include "player/stream/NetStreamCore.h"

namespace player {

void NetStreamDecoderRefresh::refreshDecoder() {
    stream_.decoding().refreshPipeline();
}

void NetStreamDecoderRefresh::setContentVisible(bool visible) {
    stream_.decoding().setContentVisible(visible);
}

} // namespace player
