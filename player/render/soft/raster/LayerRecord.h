// The nested blend-mode groups a fill belongs to: per level the group's
// identity, its blend kind, its colour transform (with a lookup table made
// on first use) and its shader.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"

namespace player {

struct ColorTransformTable;
class RasterContext;

// A level's colour transform and its table, built on first use.
struct LevelTransform {
    ColorTransform transform;
    ColorTransformTable* table = nullptr;
};

struct LayerRecord {
    static constexpr int32_t kMaxLevels = 24;
    static constexpr uint8_t kPlain = 1;
    // Set in current while a fill paints itself directly inside a group.
    static constexpr uint8_t kPaintingDirect = 0x80;

    uint8_t depth = 0;
    uint8_t current = 0;
    uint16_t ids[kMaxLevels] = {};
    uint8_t kinds[kMaxLevels] = {};
    LevelTransform* transforms[kMaxLevels] = {};
    void* shaders[kMaxLevels] = {};

    // The innermost level's identity and kind; 0 and plain without levels.
    uint16_t innermostId() const { return depth ? ids[depth - 1] : 0; }
    uint8_t innermostKind() const { return depth ? kinds[depth - 1] : kPlain; }
};

// Copies levels, identities, kinds and the transform and shader pointers
// (the transforms stay the display list's) for a raster context.
void copyLayerRecord(LayerRecord& destination, const LayerRecord& source, RasterContext* context);

} // namespace player
