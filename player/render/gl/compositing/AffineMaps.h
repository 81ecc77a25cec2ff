// The 2D affine maps the compositing hands to its programs as column-major
// 4 × 4 matrices, their products, and the identity. A map is inverted by
// FMATRIX::invert, the one inverse the software paths use too.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

// A map x' = a x + c y + tx, y' = b x + d y + ty.
using AffineMap = FMATRIX;

// 1.0 at 0, 5, 10 and 15.
void setIdentity4x4(float m[16]);
// a, b, c, d at 0, 1, 4, 5 and tx, ty at 12, 13.
void affineToMatrix4(const AffineMap& map, float m[16]);
// first · second: second applied first.
AffineMap concatAffine(const AffineMap& first, const AffineMap& second);
// The mip level a texture may skip for a fill whose texels map to device
// samples by A, B, C, D, at anti-alias shift: floor(shift - log2 of the
// larger axis' scale), from the IEEE bits of the sum of squares.
int32_t mipLevelBias(float A, float B, float C, float D, int32_t shift);
// The two-plane conversion of a colour space (format flags 0x80 BT.709,
// 0x100 SMPTE 240M, 0x200 the third set, else BT.601) in full range (flag
// 0x400) or video range: the column-major matrix and the offset.
void yuvToRgb(uint32_t formatFlags, float matrix[9], float offset[3]);

} // namespace player
