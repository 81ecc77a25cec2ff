// The integer rectangle with inclusive bounds and its float companion. An
// empty rectangle has xmin 0x7FFFFFF; operations that produce one store that
// value in all four fields.
#pragma once

#include <cstdint>

#include "player/geometry/SPOINT.h"

namespace player {

constexpr int32_t kRectEmpty = 0x7FFFFFF;
constexpr float kFRectEmpty = 134217728.0f;

struct SRECT {
    int32_t xmin = kRectEmpty;
    int32_t xmax = kRectEmpty;
    int32_t ymin = kRectEmpty;
    int32_t ymax = kRectEmpty;

    friend bool operator==(const SRECT&, const SRECT&) = default;

    static SRECT empty() { return SRECT{}; }
    static SRECT huge() { return SRECT{-0x400000, 0x3FFFFF, -0x400000, 0x3FFFFF}; }

    bool isEmpty() const { return xmin == kRectEmpty; }
    void setEmpty() { xmin = xmax = ymin = ymax = kRectEmpty; }

    // Corner 0 (xmin, ymax), 1 (xmax, ymax), 2 (xmax, ymin), 3 (xmin, ymin),
    // edge centres 4 (bottom) to 7 (left), anything else the centre.
    SPOINT corner(int i) const;
    // An empty rectangle becomes the point; otherwise the edges grow to it.
    void unionPoint(SPOINT p);
    void includePoint(SPOINT p) { unionPoint(p); }
    // Grows (deflate: shrinks) by n on every side; an inverted result empties.
    void inflate(int32_t n);
    void deflate(int32_t n);
    // Multiplies every edge (saturating); empty stays empty.
    void scaleBy(int32_t factor);
    // Divides by an anti-alias sample factor of 2, 4, 8 or 16 by an
    // arithmetic shift, whether empty or not; other factors change nothing.
    void scaleDownBySamples(int32_t factor);
    // Rounds the minimum edges down and the maximum edges up to multiples
    // of step (a power of two); empty stays empty.
    void roundOut(int32_t step);
    static bool nearlyEqual(const SRECT& r1, const SRECT& r2, int32_t tol);
    // Moves each edge of this rectangle by the displacement of the same edge
    // from ref to changed, scaled by this extent over ref's.
    void mapEdges(const SRECT& ref, const SRECT& changed);
    static void interpolate(const SRECT& r1, const SRECT& r2, int32_t ratio, SRECT& out);
    // An empty operand counts as nothing; out may be a or b.
    static void unionOf(SRECT& out, const SRECT& a, const SRECT& b);
    // The overlap (touching rectangles give zero width); out may be a or b.
    static void intersectionOf(SRECT& out, const SRECT& a, const SRECT& b);
};

// Moves each edge of target by the change of that edge from reference to
// changed, scaled by target's extent over reference's.
inline void offsetRectLike(SRECT& target, const SRECT& reference, const SRECT& changed) {
    target.mapEdges(reference, changed);
}

// Float rectangle: note the order xmin, ymin, xmax, ymax.
struct FRECT {
    float xmin = kFRectEmpty;
    float ymin = kFRectEmpty;
    float xmax = kFRectEmpty;
    float ymax = kFRectEmpty;

    bool isEmpty() const {
        return xmin == kFRectEmpty || ymin == kFRectEmpty || xmax == kFRectEmpty || ymax == kFRectEmpty;
    }
    void unionPoint(FPOINT p);
    // Each coordinate rounded to nearest, ties to even.
    void toSRECT(SRECT& out) const;
};

} // namespace player
