// The nearest-target search of touch input. When no interactive node lies
// exactly under a finger, the hit-test walk remembers the node whose
// geometry comes closest to the touch point within the contact radius, and
// the interactive ancestor it was found under.
#pragma once

#include <cstdint>

#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class SObject;

// The nearest point of one node's geometry to the touch point.
struct TouchProbe {
    void init(SPOINT at, int32_t searchRadius) {
        point = at;
        radius = searchRadius;
        bestPoint = at;
        bestDistance = searchRadius;
    }
    // candidate (device units) becomes the best point when it is closer.
    void offer(SPOINT candidate);
    // Something closer than the radius was offered.
    bool found() const { return bestDistance < radius; }

    SPOINT point{0, 0};
    int32_t radius = 0;
    SPOINT bestPoint{0, 0};
    int32_t bestDistance = 0;
};

class TouchTargetSearch {
public:
    // Disabled: no radius, no best distance, no node, no owner.
    void reset();
    // A search around at for a contact of width × height, whose candidate
    // points must lie within area.
    void init(SPOINT at, uint32_t width, uint32_t height, const SRECT& area);
    bool enabled() const { return bestDistance != 0; }
    // Takes probe's point for node when it is closer than the best so far
    // and lies inside the bounds; the owner then belongs to the old
    // candidate and is cleared. True when taken.
    bool offer(const TouchProbe& probe, SObject* candidate);
    // A copy of the search that went into a subtree comes back.
    void merge(const TouchTargetSearch& sub);

    SPOINT point{0, 0};
    uint32_t contactWidth = 0, contactHeight = 0;
    SRECT bounds;
    int32_t radius = 0;
    SObject* owner = nullptr;
    SObject* node = nullptr;
    SPOINT bestPoint{0, 0};
    int32_t bestDistance = 0;
};

} // namespace player
