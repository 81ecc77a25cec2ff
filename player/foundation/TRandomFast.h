// The player's random-number generator: a Galois shift register seeded from
// the player clock on first use, its states mixed by the noise hash.
#pragma once

#include <cstdint>

namespace player {

struct TRandomFast {
    uint32_t seed = 0; // 0: not yet seeded
    uint32_t taps = 0;
    uint32_t limit = 0;

    // The next value in [0, 2^31).
    int32_t next();
};

} // namespace player
