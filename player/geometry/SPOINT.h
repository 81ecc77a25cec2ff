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

// ---- Point and vector operations in integer units
// |x| + |y| - min(|x|, |y|) / 2: the length within 12 %.
int32_t approxLength(SPOINT v);
// The single-precision length of v, truncated.
int32_t vectorLength(SPOINT v);
int32_t approxDistance(SPOINT p, SPOINT q);
int32_t pointDistance(SPOINT p, SPOINT q);
// The angle of the vector from q to p, 16.16 degrees.
int32_t angleBetween(SPOINT p, SPOINT q);
// centre + radius at the 16.16 degree angle, each product rounded.
void pointOnCircle(SPOINT& out, int32_t radius, int32_t angle, SPOINT centre);
// v scaled to length (rounded to nearest); a zero vector stays.
void scaleToLength(SPOINT& v, int32_t length);

} // namespace player
