// The curve helpers of the stroker: bend test, offset curves and reversal.
// Its point and vector operations are those of SPOINT.h.
#pragma once

#include <cstdint>

#include "player/geometry/CurveSegment.h"
#include "player/geometry/SPOINT.h"

namespace player::strokeVectorOps {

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
