// The blend kinds and their names, from BlendKinds.def.
#pragma once

#include <cstdint>

namespace player {

enum BlendKind : uint8_t {
#define X(code, name, text) kBlend##name = code,
#include "player/render/soft/raster/BlendKinds.def"
#undef X
};

// The kinds' names by code ("opaque" for 0).
inline constexpr const char* kBlendKindNames[] = {
#define X(code, name, text) text,
#include "player/render/soft/raster/BlendKinds.def"
#undef X
};
constexpr int32_t kBlendKindCount = int32_t(sizeof(kBlendKindNames) / sizeof(kBlendKindNames[0]));

// Kinds 0 and 1 compose a fill plainly, source-over.
constexpr bool isPlainBlend(uint8_t kind) {
    return kind <= kBlendNormal;
}

} // namespace player
