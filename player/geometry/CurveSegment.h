// The quadratic Bézier segment of every outline, stroke and glyph, in
// integer units, with its exact integer arithmetic. A straight segment
// (isLine 1) keeps the anchors' midpoint, rounded down, as its control.
#pragma once

#include <cstdint>

#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

struct CurveSegment {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    uint8_t isLine = 0;

    // The deepest level at which crossings still subdivides.
    static constexpr int kMaxCrossingDepth = 11;

    void set(SPOINT a1, SPOINT c, SPOINT a2);
    void setFromFloat(FPOINT a1, FPOINT c, FPOINT a2);
    void setLine(SPOINT a1, SPOINT a2);
    void setLineFromFloat(FPOINT a1, FPOINT a2);
    void setReversed(const CurveSegment& s);
    void reverse();

    // The anchors' rectangle, widened by the control unless a line.
    SRECT& controlBounds(SRECT& out) const;
    // The tight rectangle, with the curve's extremes on each axis.
    SRECT& bounds(SRECT& out) const;
    int32_t flatness() const;
    // Too bent to offset: control farther than 6 from the chord midpoint and
    // the chord shorter than twice that.
    bool isSharp() const;
    void splitHalf(CurveSegment& out1, CurveSegment& out2) const;
    // t in 16.16.
    void splitAt(int32_t t, CurveSegment& out1, CurveSegment& out2) const;
    // A curve from p1 to p2 shaped like this one.
    void fitBetween(CurveSegment& out, SPOINT p1, SPOINT p2) const;
    // Crossings of the horizontal ray from p towards +x; start with depth 0.
    uint16_t crossings(SPOINT p, int depth = 0) const;
};

// The rasterizer's name for the segment.
using SCURVE = CurveSegment;

} // namespace player
