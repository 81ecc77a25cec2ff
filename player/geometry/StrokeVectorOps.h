// The vector operations of the stroker: angles, polar points, scaling to a
// length, octagonal distances and the curve offset helpers.
#pragma once

#include <cstdint>

#include "player/geometry/CurveSegment.h"
#include "player/geometry/SPOINT.h"

namespace player::strokeVectorOps {

// The angle of (dx, dy) in 16.16 degrees.
int32_t vectorAngle(SPOINT v);
// centre + radius at the 16.16 degree angle, rounded.
SPOINT polarPoint(SPOINT centre, int32_t radius, int32_t angle);
// v scaled to the length (float, rounded to nearest); a zero vector stays.
SPOINT scaleToLength(SPOINT v, int32_t length);
inline int32_t octagonalDistance(SPOINT p, SPOINT q) {
    return player::octagonalDistance(p, q);
}
inline bool isTooBent(const CurveSegment& s) {
    return s.isSharp();
}
inline void offsetCurve(CurveSegment& out, const CurveSegment& s, SPOINT p1, SPOINT p2) {
    s.fitBetween(out, p1, p2);
}
inline void reverseCurve(CurveSegment& s) {
    s.reverse();
}

} // namespace player::strokeVectorOps
