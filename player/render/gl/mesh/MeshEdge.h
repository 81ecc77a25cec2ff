// One edge of a shape mesh: a line or a quadratic curve in the shape's
// integer units, stored left to right (x0 < x1, or x0 = x1 and y0 <= y1)
// and monotone in x and y, with its flags and its flattened points.
#pragma once

#include <cstdint>

namespace player {

struct MeshEdge {
    static constexpr uint16_t kStraight = 0x0001;
    static constexpr uint16_t kStroked = 0x0002;
    // Start and end were exchanged by normalisation.
    static constexpr uint16_t kReversed = 0x0004;
    // Begins (ends) an open sub-path of a stroke, in path order.
    static constexpr uint16_t kStartCap = 0x0008;
    static constexpr uint16_t kEndCap = 0x0010;
    // Counts -1 under the non-zero rule; toggled together with kReversed.
    static constexpr uint16_t kWinding = 0x0020;
    // Bounds only regions drawn by stencil: flattened by their fans, not
    // into the mesh's points.
    static constexpr uint16_t kFanOnly = 0x0040;

    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    // The curve's control point; a line repeats its start point here.
    int32_t cx = 0, cy = 0;
    uint16_t flags = 0;
    // Flattened points (per side for a stroked edge); 0 until flattened.
    uint16_t pointCount = 0;
    int32_t firstPoint = 0;

    bool straight() const { return (flags & kStraight) != 0; }

    // Exchanges start and end and toggles the direction flags.
    void reverse();
    // Sets or clears kStraight from the control point: on the midpoint, on
    // an end point, or on the segment between them.
    void classify();

    // y at the integer x, curves by integer halving (left of the edge y0,
    // right of it y1); with the tangent there.
    int32_t yAt(int32_t x) const;
    int32_t yAndTangentAt(int32_t x, int32_t* dx, int32_t* dy) const;
    // A line's y at the integer x (what yAndTangentAt answers for a line).
    int32_t lineYAt(int32_t x) const {
        if (x <= x0) return y0;
        if (x >= x1) return y1;
        return int32_t(y0 + (int64_t(y1) - y0) * (int64_t(x) - x0) / (int64_t(x1) - x0));
    }
    // The same evaluation with y kept in float.
    float yAtFloat(int32_t x) const;

    // Splits at t (16.16, 0 < t < 1) into (P0, A, S) and (S, B, P1), the
    // points truncated toward minus infinity. Outside wide mode the
    // coordinate differences wrap in 32 bits. The cap flags stay at the
    // outer ends; each half's straightness is recomputed.
    void splitAt(int32_t t, bool wide, MeshEdge* first, MeshEdge* second) const;

    // Appends the flattened points at squared tolerance T (float x, y
    // pairs) and, with normals, the left-turned tangents (-dy, dx) beside
    // them. Writes at most 256 points; answers how many.
    uint32_t flattenPoints(float tolerance, float* points) const;
    uint32_t flattenWithNormals(float tolerance, float* points, float* normals) const;
};

static_assert(sizeof(MeshEdge) == 32, "mesh edges are 32-byte records");

// The pieces a curve's evaluation by halving passed through, kept between
// evaluations of one curve: an x strictly inside a kept piece follows the
// same halvings down to it, so the next evaluation starts from the deepest
// such piece instead of from the whole curve. Answers what
// MeshEdge::yAndTangentAt answers, at any x in any order; a sweep that
// evaluates its curves at increasing x mostly resumes a level or two above
// where it stopped.
class CurveHalvings {
public:
    // Forgets the kept pieces; the next evaluation starts from the edge.
    void reset() { depth_ = 0; }
    int32_t yAndTangentAt(const MeshEdge& e, int32_t x, int32_t* dx, int32_t* dy);
    // The range of y that yAndTangentAt answers at x lies in, without
    // halving: the box of the deepest kept piece that x is strictly inside
    // (every point halving makes lies in its piece's box).
    void boundsAt(const MeshEdge& e, int32_t x, int32_t* low, int32_t* high);

private:
    static constexpr int32_t kLevels = 16;
    struct Piece {
        int32_t x0, y0, cx, cy, x1, y1;
    };
    // Halves on from the deepest kept piece to x, in T's arithmetic.
    template <typename T>
    int32_t descend(int32_t x, int32_t* dx, int32_t* dy);

    Piece pieces_[kLevels];
    int32_t depth_ = 0;
    bool narrow_ = false;
};

} // namespace player
