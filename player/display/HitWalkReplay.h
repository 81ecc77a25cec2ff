// The hit walk's replay of a sprite's children (HitTestWalk.cpp): when no
// child of a sprite takes the pointer, the sprite's exact test uses what
// the children's own tests found instead of testing them again. It
// changes how much the walk tests, never what it answers; a test turns it
// off on its thread to compare with the walk that tests them again, and
// reads how often it served.
#pragma once

#include <cstdint>

namespace player {

struct HitWalkReplay {
    bool enabled = true;
    uint64_t replays = 0;
};

// This thread's switch and count.
HitWalkReplay& hitWalkReplay();

} // namespace player
