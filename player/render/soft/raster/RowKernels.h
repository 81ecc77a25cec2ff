// The row converters of pixel copies, indexed by destination and source
// format, with the forced-alpha copy and the source-over blend in the
// portable vector forms the raster tables select, and the matrix
// concatenation of the vector kernels.
#pragma once

#include <cstdint>

namespace player {

struct MATRIX;

// One row of a copy; y and x place it in the destination (the dither phase
// of 16-bit destinations).
struct RowCopyJob {
    void* dst = nullptr;
    const void* src = nullptr;
    int32_t count = 0;
    int32_t y = 0;
    int32_t x = 0;
};

using RowConverter = void (*)(const RowCopyJob& job);

// [destination format][source format]: 0 16-bit, 1 opaque 32, 2 premultiplied 32.
extern const RowConverter copyRowTable[3][3];

// Every destination word = source | 0xFF000000.
void copyOpaqueRowScalar(const RowCopyJob& job);
// The same words, sixteen per step in vector moves.
void copyOpaqueRowVector(const RowCopyJob& job);
// Premultiplied source over destination: alpha 0 keeps, 255 stores, else
// s + ((d × (256 − a)) >> 8) per byte.
void blendRowScalar(const RowCopyJob& job);
// The same words, four pixels a step: stored when all four are opaque,
// skipped when all are transparent, else blended in vector lanes.
void blendRowVector(const RowCopyJob& job);

// out = m followed by n with the vector kernels' rounding: fixed sums of two
// products rounded once, translations saturated. Neither input changes form:
// a fixed one is converted in a copy. Returns 1 for a float result.
int concatMatrixVector(const MATRIX& m, const MATRIX& n, MATRIX& out);

} // namespace player
