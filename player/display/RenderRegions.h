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
};

} // namespace player
