// The stream's restart state as its direct queue reads it.
#include "player/stream/NetStreamRestartGate.h"

#include "player/stream/NetStreamCore.h"

namespace player {

bool NetStreamRestartGate::dropsPushes() {
    return stream_.dropsPushes();
}

} // namespace player
