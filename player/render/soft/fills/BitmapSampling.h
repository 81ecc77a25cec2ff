// The kernels that read a bitmap store along a line in bitmap space: nearest
// and bilinear per format into wide pixels, the area average for
// minification, and writers that produce destination pixels directly.
// Callers keep the line inside the bitmap; only the bilinear neighbours wrap
// (the last column's right neighbour is column 0, the last row's lower one
// row 0) and the area-average footprint is clamped or wrapped by the fill's
// style.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/fills/BitmapFillData.h"

namespace player {

// u = (tx × 65536 + a × x + c × y) >> 16, v likewise, in 64 bits and
// saturated to the 32-bit range.
void mapDevicePoint(const MATRIX& matrix, const SamplePoint& in, SamplePoint& out);

// Formats without a kernel: writes transparent pixels, so that nothing
// uninitialised is ever composited.
void sampleNothing(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void samplePaletteNearest(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void sample555Nearest(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void sampleArgbNearest(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
// The current frame of the store's frame source; transparent where the
// source has nothing to convert.
void sampleFrameNearest(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void samplePaletteBilinear(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void sample555Bilinear(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void sampleArgbBilinear(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void sampleAreaAverage(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
// The bilinear values of 32-bit premultiplied pixels as wide pixels or as
// packed words (both exact per channel).
void bilinearArgbToWide(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
void bilinearArgbToArgb(BitmapSampler* state, SamplePoint& position, int32_t count, uint32_t* out);

void writeRow16FromPalette(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow16From555(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow16FromArgb(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow32FromPalette(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow32From555(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow32FromArgb(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
// Frame sources: the source converts (16-bit: to x1r5g5b5 itself); the
// 32-bit writer filters a minified row horizontally.
void writeRow16FromFrame(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRow32FromFrame(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);
void writeRowArgbBilinear(BitmapSampler* state, SamplePoint& position, int32_t count, void* destination);

// The kernels of a bitmap format (nearest or smoothing) and the direct
// writer of a destination format (0 16-bit, 1 and 2 32-bit); null when none.
SampleFunction samplerFor(int32_t bitmapFormat, bool smoothing);
RowWriterFunction rowWriterFor(int32_t destinationFormat, int32_t bitmapFormat);

// A 16-bit x1r5g5b5 pixel widened through the table; by bit replication.
WidePixel widen555(uint16_t c);
WidePixel widen555Replicated(uint16_t c);
// An ARGB word narrowed to x1r5g5b5 by truncation.
uint16_t narrowTo555(uint32_t argb);

} // namespace player
