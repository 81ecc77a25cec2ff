// A stream's restart state as its direct queue reads it: while the server's
// restart is awaited and play has not started, pushes are dropped. The
// stream owns it and gives it to its queue.
#pragma once

#include "player/stream/DirectTagQueue.h"
#include "player/stream/NetStreamPart.h"

namespace player {

class NetStreamRestartGate final : public DirectTagQueue::Gate, public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    bool dropsPushes() override;
};

} // namespace player
