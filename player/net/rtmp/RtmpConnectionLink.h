// What the RTMP layer of one connection needs of the connection that owns
// it. The connection object of the script API implements it; tests
// implement it with recorders. This floor grows it as the transport and the
// routing need more of their connection.
#pragma once

#include <cstdint>

#include "player/foundation/PlayerClock.h"

namespace player {

class RtmpConnectionLink {
public:
    virtual ~RtmpConnectionLink() = default;
    // The player clock of the connection's player, in milliseconds.
    virtual int32_t playerClockMs() { return getTimerMs(); }
};

// The clock of a link, or the process's player clock without one.
inline int32_t rtmpClockMs(RtmpConnectionLink* link) {
    return link ? link->playerClockMs() : getTimerMs();
}

} // namespace player
