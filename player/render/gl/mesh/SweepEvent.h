// The events of a region's fill sweep (an edge's start or end, two edges
// crossing), their order, and the crossings of two edges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/render/gl/mesh/MeshArray.h"
#include "player/render/gl/mesh/MeshEdge.h"

namespace player {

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

// The events of one sweep in order: the starts and ends of its edges,
// sorted once (equal events in the order the edges come), and the
// crossings found on the way, a min-heap; copies of a crossing that come
// right after it are dropped.
// An edge event's position packed into one number in the events' order
// (x, then y), and its kind and index among the events as made: what the
// queue sorts.
struct SweepSortKey {
    uint64_t position;
    uint32_t tag;
};

// The arrays the edge events are sorted in, kept by a builder from one
// sweep to the next: the events as made, their keys, the keys' second
// array and the radix sort's counts.
struct SweepSortScratch {
    MeshArray<SweepEvent> made;
    MeshArray<SweepSortKey> keys, spare;
    MeshArray<uint32_t> counts;

    void trim(size_t bytes) { made.trim(bytes), keys.trim(bytes), spare.trim(bytes), counts.trim(bytes); }
};

class SweepQueue {
public:
    // Works in the arrays given (a builder's scratch keeps them).
    SweepQueue(MeshArray<SweepEvent>& edgeEvents, MeshArray<SweepEvent>& crossings, SweepSortScratch& sort)
        : edgeEvents_(edgeEvents), crossings_(crossings), sort_(sort) {}

    // Starts over with the starts and ends of the edges named by indices.
    void addEdges(const MeshArray<MeshEdge>& edges, const MeshArray<uint32_t>& indices);
    void pushCrossing(const SweepEvent& e);
    // The next event; false when none is left.
    bool next(SweepEvent* e);
    // The x of the first event (there is one after addEdges of any edge).
    float firstX() const { return edgeEvents_[0].x; }
    // The events still to come.
    uint32_t pending() const { return crossings_.length + (edgeEvents_.length - nextEdgeEvent_); }

private:
    SweepEvent popCrossing();

    MeshArray<SweepEvent>& edgeEvents_;
    MeshArray<SweepEvent>& crossings_;
    uint32_t nextEdgeEvent_ = 0;
    SweepSortScratch& sort_;
};

} // namespace player
