// Points in integer twips (or device units) and their float companion.
#pragma once

#include <cstdint>

namespace player {

struct SPOINT {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const SPOINT&, const SPOINT&) = default;
};

struct FPOINT {
    float x = 0;
    float y = 0;
    friend bool operator==(const FPOINT&, const FPOINT&) = default;
};

// The truncated single-precision distance between two points.
int32_t pointDistance(SPOINT p, SPOINT q);
// The octagonal approximation of the distance between two points.
int32_t octagonalDistance(SPOINT p, SPOINT q);

} // namespace player
