// A stream's decoder on its player's decoder list: rebuilt when the player
// asks, held while the player is out of sight. The stream owns it and
// lists it for as long as the stream lives.
#pragma once

#include "player/core/StreamDecoderRefresh.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamDecoderRefresh final : public StreamDecoderRefresh, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    void refreshDecoder() override;
    void setContentVisible(bool visible) override;
};

} // namespace player
