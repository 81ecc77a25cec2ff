// A stream's decoder on its player's decoder list: rebuilt when the player
// asks, held while the player is out of sight. The stream owns it and
// lists it for as long as the stream lives.
#pragma once

#include "player/core/StreamDecoderRefresh.h"

namespace player {

class NetStreamCore;

class NetStreamDecoderRefresh final : public StreamDecoderRefresh {
public:
    explicit NetStreamDecoderRefresh(NetStreamCore& stream) : stream_(stream) {}
    void refreshDecoder() override;
    void setContentVisible(bool visible) override;
    NetStreamCore& stream() const { return stream_; }

private:
    NetStreamCore& stream_;
};

} // namespace player
