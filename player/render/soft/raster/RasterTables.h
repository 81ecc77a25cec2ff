// The process-wide tables through which raster contexts and fills pick their
// row operations. initRasterTables fills the computed entries once, before
// the first raster context is used; the reciprocal tables and the operation
// tables are constant data. Band threads only read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "player/render/soft/raster/RowTarget.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

// A 5-bit channel widened to 8 bits: 0 stays 0, c becomes 8c + 7.
inline uint32_t widen5(uint32_t c) {
    return c ? c * 8 + 7 : 0;
}

class RenderHost;
struct SolidSpan;

using RowStoreFunction = void (*)(RowTarget& target, int32_t x0, int32_t x1, const WidePixel* px,
                                  bool forceOpaque);
using RowLoadFunction = void (*)(const RowTarget& target, int32_t x0, int32_t x1, WidePixel* px);
using SolidPainterFunction = void (*)(SolidSpan& fill, int32_t x0, int32_t x1, bool forceOpaque);

struct RasterTables {
    // By destination format 0, 1, 2.
    RowStoreFunction rowStore[3];
    RowLoadFunction rowLoad[3];
    SolidPainterFunction solidPainter[3];
};

// Entry 0 = 0, entry i = 0x1000000 / i for i = 1..512.
inline constexpr std::array<int32_t, 513> kIntegerReciprocals = [] {
    std::array<int32_t, 513> table{};
    for (int32_t i = 1; i <= 512; ++i) table[std::size_t(i)] = 0x1000000 / i;
    return table;
}();
// Entry 0 = 0, entry i = 1 / i for i = 1..512.
inline constexpr std::array<float, 513> kFloatReciprocals = [] {
    std::array<float, 513> table{};
    for (int32_t i = 1; i <= 512; ++i) table[std::size_t(i)] = float(1.0 / double(i));
    return table;
}();

const RasterTables& rasterTables();

// Fills the computed tables on the first call in the process (the band cap,
// the vector flag, geometry's unpremultiply reciprocals and its vector
// switch) and marks host as initialised. Safe to call from several threads.
void initRasterTables(RenderHost& host);

// Registers with the fill record the kinds whose painters stand above the
// rasterizer (gradients, bitmaps, projected bitmaps, glyph runs). Defined at
// the renderer's top, beside RenderHost, so that the rasterizer includes
// none of them; initRasterTables calls it.
void registerFillKinds();

// The most worker bands one paint may use: min(processors, 15); 0 before
// initRasterTables.
int32_t rasterBandCap();
// Selects the vector forms of the row kernels; true after initRasterTables.
bool rasterVectorFlag();
// Tests and benchmarks compare the scalar and vector forms with this.
void setRasterVectorFlag(bool on);

} // namespace player
