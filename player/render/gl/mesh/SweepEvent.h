// The events of a region's fill sweep (an edge's start or end, two edges
// crossing), their order, and the crossings of two edges.
#pragma once

#include <cstdint>

namespace player {

struct MeshEdge;

struct SweepEvent {
    static constexpr int32_t kEnd = 1;
    static constexpr int32_t kCrossing = 2;
    static constexpr int32_t kStart = 3;

    float x;
    int32_t y;
    int32_t dx, dy;
    int32_t kind;
    const MeshEdge* edge;
    // The lower edge of a crossing.
    const MeshEdge* second;

    static SweepEvent start(const MeshEdge& e);
    static SweepEvent end(const MeshEdge& e);
};

// Answers 1 when P comes after Q, -1 when before, 0 when neither: by x, y,
// kind (ends, crossings, starts), slope, then curvature.
int32_t compareSweepEvents(const SweepEvent& p, const SweepEvent& q);

// The crossings of two edges (at most 4 points, float x, y pairs); lines
// intersect in float, curves through walks of 8 chords each in 24.8 with
// exact orientations. The points are in increasing x.
int32_t edgeCrossings(const MeshEdge& a, const MeshEdge& b, float points[4][2]);

} // namespace player
