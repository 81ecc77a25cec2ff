// What a caller draws with on the GPU (through the compositing context, and
// the meshes it draws): the transform to world space, the colour transform
// and the blend modes of the groups the drawing sits in.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

// The blend modes of the nested groups a drawing sits in: position i
// (1..count) has ids[i - 1] and modes[i - 1].
struct BlendModeList {
    static constexpr int32_t kCapacity = 24;
    uint8_t count = 0;
    uint16_t ids[kCapacity] = {};
    uint8_t modes[kCapacity] = {};
};

// A scale-9 drawing: the inner rectangle, the maps of the nine slices (row
// by row, split at the inner rectangle's edges), the map to the root and
// the composite map positions are sliced in.
struct Scale9Record {
    SRECT inner;
    MATRIX slices[9];
    MATRIX toRoot;
    MATRIX composite;
};

struct GpuRenderState {
    MATRIX matrix;
    ColorTransform colorTransform;
    BlendModeList blends;
    // Drawn through a scale-9 grid (null: none): positions go through the
    // slices, and a bitmap or gradient fill's texture map takes the
    // positions first through scale9Mapping (null: none) back to where the
    // fill lies without the grid.
    const Scale9Record* scale9 = nullptr;
    const MATRIX* scale9Mapping = nullptr;
};

} // namespace player
