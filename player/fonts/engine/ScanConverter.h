// The scan converter: an outline sink that turns a glyph's outline into the
// exact fraction of every pixel it covers under the nonzero winding rule,
// one byte a pixel. Curves are flattened on the way in; every line is cut
// at the pixel grid into pieces that each lie in one pixel cell. At the end
// the pieces are sorted by row once. A row whose winding number stays 0 or
// one sign throughout (checked by a sweep over its pieces' ends) is summed
// exactly in integers, cell by cell; any other row (overlapping contours,
// crossing edges) is cut into horizontal bands and each band's edges ordered.
// In LCD mode the outline arrives with x scaled by 3 and two horizontal
// filters spread the subpixels; a monochrome mode packs the bytes to bits.
//
// When its owner asks for accumulated coverage, the converter keeps the
// outline's lines as they come instead, and a target of glyph size is
// drawn by adding each line's signed area and cover into a cell per pixel
// and summing each row once: the nonzero coverage is the clamped absolute
// sum, which is the covered area wherever contours do not overlap inside a
// pixel (as the common rasterizers take it). Larger targets, and boxes that
// do not hold the whole outline, have the kept lines cut and summed exactly.
#pragma once

#include <cstdint>

#include "player/fonts/engine/OutlineSink.h"

namespace fonts {

// A caller-owned coverage image. Pixels are one byte each (three per pixel
// in LCD mode, packed bits in monochrome mode), rows `rowBytes` apart.
struct GlyphBitmap {
    int32_t width, height;
    int32_t left, top;
    Fixed penX, penY;
    int32_t rowBytes;
    uint32_t bufferSize;
    uint8_t* buffer;
};

// A piece of an edge inside one pixel cell, y0 != y1.
struct ScanPiece {
    Fixed x0, y0, x1, y1;
};

// A piece as it is cut: its top end (xt, yt) and bottom end (xb, yb),
// yt < yb, `dir` +1 when the outline goes down, and the column of its
// middle.
struct CutPiece {
    Fixed xt, yt, xb, yb;
    int32_t dir, column;
};

// An outline line as it arrived, kept for accumulated coverage.
struct ScanLine {
    Fixed x0, y0, x1, y1;
};

struct ScanConverter {
    OutlineSink sink; // handlers, bounds, allocator and error word
    // Set by the owner before an outline arrives: keep its lines and
    // accumulate the coverage where the target allows (see above).
    bool accumulate;
    FontArray lines; // the kept lines (ScanLine)
    // The kept lines' starts, which the bounds leave out (they hold each
    // line's end): the same points but for a contour left open.
    OutlineBounds starts;
    // The accumulation cells, accumulationCapacity of them, all zero
    // between glyphs.
    float* accumulation;
    uint32_t accumulationCapacity;
    FontArray points; // the pieces (CutPiece), in the order they were cut
    // The pieces sorted by row (stable), and where each row's pieces start:
    // rowStarts[r - firstRow] to rowStarts[r - firstRow + 1], rowCount rows.
    // `sorted` holds them as ScanPiece, or only a banded row's of them when
    // every piece lies in its cell and the box: then `sweep` holds them all,
    // relative to their rows and the box.
    FontArray sorted, rowStarts;
    uint32_t rowCount;
    int32_t firstRow, lastRow; // the rows the pieces touch, while cutting
    // The coverage pass's work arrays, kept from glyph to glyph.
    FontArray sweep, order, chains;    // the exact rows' check
    FontArray rowPieces, cuts, active; // the banded rows
    double* columns;                   // columnCapacity of them, and as many cells
    int64_t* cells;
    uint32_t columnCapacity;
    int32_t left, top, right, bottom;
    Fixed x, y; // the current point
};

void initScanConverter(ScanConverter* c, FontAllocator* allocator, int32_t* err);
void releaseScanConverter(ScanConverter* c);
void resetScanConverter(ScanConverter* c);
void finishScanConverter(ScanConverter* c);
// Cuts the line from (ax, ay) to (bx, by) at every pixel grid line it crosses
// and appends the pieces.
void appendGridCrossings(ScanConverter* c, Fixed ax, Fixed ay, Fixed bx, Fixed by);
// Whether the box (after finishScanConverter or set by the caller) takes
// the accumulated coverage: lines kept, every one (both ends) inside the
// box, and the
// box within kAccumulatedSide pixels a side (where a float holds every
// 16.16 coordinate relative to its corner exactly).
constexpr int32_t kAccumulatedSide = 256;
bool coverageIsAccumulated(const ScanConverter* c);
// The pixel box (left, top, right, bottom); in LCD mode (2) widened for the
// filter and aligned to whole pixels.
void coverageBox(ScanConverter* c, int32_t renderMode, int32_t flags, int32_t box[4]);
uint32_t coverageArea(const ScanConverter* c);
// Fills the buffer with one byte of coverage per pixel of the box, row by
// row, rows right - left bytes apart.
void renderCoverage(ScanConverter* c, GlyphBitmap* bitmap);
void lcdFilterWide(ScanConverter* c, GlyphBitmap* bitmap);
void lcdFilterLight(ScanConverter* c, GlyphBitmap* bitmap);
// Bytes at or above `threshold` become set bits, most significant first.
void packToBits(int32_t threshold, GlyphBitmap* bitmap);
// The byte of a coverage area in 1/65536 of a pixel already within 0 to
// 65536 (without branches, so that loops of it vectorise).
inline uint8_t clampedCoverageByte(uint32_t area) {
    return static_cast<uint8_t>((area - area / 256 + 128) / 256);
}
// The byte of any coverage area in 1/65536 of a pixel.
inline uint8_t coverageByte(uint32_t area) {
    return clampedCoverageByte(area > 65536 ? 65536 : area);
}

} // namespace fonts
