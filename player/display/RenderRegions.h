// Where the render update reports what it paints, for a profiling tool:
// each report is a span from `start` (regionTime, taken before the paint)
// over the node's rectangle. The player's telemetry answers this while its
// session records (DisplayHost::renderRegions), so the walk pays nothing
// without one.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

class SObject;

class RenderRegions {
public:
    virtual ~RenderRegions() = default;
    // The session's clock, for the start of a span.
    virtual uint64_t regionTime() = 0;
    // rect is in the device units of the raster context that painted node,
    // already offset by the surfaces it lies in; divisor is that context's
    // anti-alias factor; modified: the node itself changed since it was
    // last shown.
    virtual void sendRegion(const char* name, SObject* node, const SRECT& rect, int32_t divisor,
                            uint64_t start, bool modified) = 0;
    // The dirty walk met node with its own change flag set (it clears the
    // flag before the paint); whether a paint's node was met so before the
    // frame's paint passes; a paint pass ended; the frame's dirty walk
    // starts (what the last frame's passes read is forgotten).
    virtual void nodeChanged(SObject* node) = 0;
    virtual bool changedSinceRender(SObject* node) const = 0;
    virtual void renderPassDone() = 0;
    virtual void dirtyWalkStarting() = 0;
};

} // namespace player
