// The per-lane arithmetic every glyph painter shares, on the 0–255 lanes of
// the renderer's wide pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/render/soft/glyph/GlyphGamma.h"

namespace player {

// P + ((k × (C − ((α × P) >> 8))) >> 8): source-over of the colour C of
// alpha α at coverage k / 256 (the floor of a signed product), clamped.
inline uint16_t glyphOverLane(uint16_t lane, int32_t k, int32_t colour, int32_t alpha) {
    const int32_t p = lane & 0xFF;
    return uint16_t(std::clamp(p + ((k * (colour - ((alpha * p) >> 8))) >> 8), 0, 255));
}

// The lane moved towards the colour by k / 256 in the tables' light (the
// colour seen over the lane when it is translucent).
inline uint16_t glyphGammaLane(const GlyphGammaTables& t, uint16_t lane, int32_t k, int32_t colour,
                               int32_t alpha) {
    const int32_t p = lane & 0xFF;
    const int32_t target =
        alpha == 255 ? t.decode[colour & 0xFF] : t.decode[(colour + ((p * (256 - alpha)) >> 8)) & 0xFF];
    const int32_t from = t.decode[p];
    return t.encode[std::clamp(from + (((target - from) * k) >> 8), 0, 255)];
}

} // namespace player
