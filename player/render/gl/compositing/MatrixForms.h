// The plain matrix forms the renderer and the stage code hand around, made
// from the display list's MATRIX: all fixed point, or all float.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

// a, b, c, d in 16.16; tx, ty in twips.
struct FixedMatrix {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t tx = 0, ty = 0;
    bool operator==(const FixedMatrix&) const = default;
};

struct FloatMatrix {
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;
    bool operator==(const FloatMatrix&) const = default;
    // In place; a singular matrix becomes the identity.
    void invert();
};

// A float-form matrix's elements times 65536, truncated toward zero; a
// fixed-form one copied.
FixedMatrix toFixedMatrix(const MATRIX& m);
// A fixed-form matrix's elements times 2^-16; tx and ty stay the integer
// twips.
FloatMatrix toFloatMatrix(const MATRIX& m);

} // namespace player
