// A flattened point of a mesh, or the offset direction beside it.
#pragma once

namespace player {

struct MeshPoint {
    float x, y;
};

} // namespace player
