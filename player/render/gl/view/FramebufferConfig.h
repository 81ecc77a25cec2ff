// The choice of a window's framebuffer configuration: which record of the
// window's configuration list an anti-aliasing level draws with, by the
// filters, preferences and tie-breaks below, and the level a render quality
// asks for.
#pragma once

#include <cstdint>

#include "player/render/gl/device/EAGLGpuDevice.h"

namespace player {

// A configuration of the window's list: colour, alpha, buffer, depth and
// stencil bits, samples, the second sample count, the retained-backing
// flag (its low byte) and the index.
using GLConfig = EAGLPixelFormat;

// What a choice must respect and aims for.
struct ConfigRules {
    // The drawable's colour and alpha bits.
    int32_t red = 8, green = 8, blue = 8, alpha = 8;
    // The depth and stencil wanted; stencil above 0 means buffers are wanted.
    int32_t depth = 0, stencil = 0;
    bool exactColor = false, exactAlpha = false;
    bool allowMultisample = true, allowSecondKind = false;
    bool allowRetainedBacking = true;
};

// The index (into list) of the best configuration for level, or -1.
int32_t chooseConfig(const GLConfig* list, int32_t count, int32_t level, const ConfigRules& rules);

// The anti-aliasing level of a render quality, clamped to highest.
int32_t antialiasLevelForQuality(int32_t quality, int32_t highest);

} // namespace player
