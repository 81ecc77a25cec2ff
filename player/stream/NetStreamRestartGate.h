// A stream's restart state as its direct queue reads it: while the server's
// restart is awaited and play has not started, pushes are dropped. The
// stream owns it and gives it to its queue.
#pragma once

#include "player/stream/DirectTagQueue.h"

namespace player {

class NetStreamCore;

class NetStreamRestartGate final : public DirectTagQueue::Gate {
public:
    explicit NetStreamRestartGate(NetStreamCore& stream) : stream_(stream) {}
    bool dropsPushes() override;
    NetStreamCore& stream() const { return stream_; }

private:
    NetStreamCore& stream_;
};

} // namespace player
