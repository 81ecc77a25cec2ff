// The constant tables of glyph composition: gamma 1.8 decoding and encoding
// (T1 and T2) and the seven contrast curves that lift the coverage of
// gamma-flagged masks over translucent pixels.
#pragma once

#include <cstdint>

namespace player {

struct GlyphGammaTables {
    // decode[i] = round(255 (i/255)^1.8), encode[i] = round(255 (i/255)^(1/1.8)).
    uint8_t decode[256];
    uint8_t encode[256];
    // curves[n - 1] for contrast index n (1 to 7).
    uint8_t curves[7][256];
};

// A family of seven curves through 0, 255, the given values at 128 and
// the first eight values of the gentlest and the strongest curve (the
// contrast curves are the family of their own values at 128).
void buildContrastFamily(const int32_t mids[7], uint8_t out[7][256]);

// Built once on first use.
const GlyphGammaTables& glyphGammaTables();

// The contrast curve of index (1 to 7; others clamp).
inline const uint8_t* contrastCurve(const GlyphGammaTables& t, int32_t index) {
    return t.curves[index < 1 ? 0 : index > 7 ? 6 : index - 1];
}

} // namespace player
