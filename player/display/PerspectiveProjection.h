// A display node's perspective projection.
#pragma once

#include "player/geometry/PerspectiveRecord.h"

namespace player {

// A node's perspective projection, owned by the node's record.
class PerspectiveProjection {
public:
    virtual ~PerspectiveProjection() = default;
    PerspectiveRecord record;
    // The default of a content root: its centre follows the stage's.
    bool stageDefault = false;
};

} // namespace player
