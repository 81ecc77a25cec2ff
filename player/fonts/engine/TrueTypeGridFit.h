// The scaler set-up of a TrueType font instance per size and transform, the
// eight phantom points, the grid alignment of the origin, the rounding of
// hinted advances, and the helpers that scale, copy, translate and
// transform the points of a glyph zone (outline points 0 .. n - 1, phantom
// points n .. n + 7).
#pragma once

#include <cstdint>

#include "player/fonts/engine/TrueTypeGlyphData.h"
#include "player/fonts/engine/TrueTypeHinting.h"

namespace fonts {

// Phantom points after the n outline points.
enum PhantomPoint : uint32_t {
    PhantomOrigin,  // horizontal origin
    PhantomAdvance, // horizontal advance
    PhantomVerticalOrigin,
    PhantomVerticalAdvance,
    PhantomCount = 8,
};

// A 2 x 2 transform in 16.16: x' = xx * x + yx * y, y' = xy * x + yy * y.
struct HintMatrix {
    Fixed xx, xy, yx, yy;
};

// Scales the transform by point size x resolution / 72 per axis and sets
// every scaler field of the globals (scales, axis scalers, ratios, ppem,
// point size, square scaling, GETINFO answers). `yPpem` out.
uint32_t setupScaler(HintGlobals* globals, bool integerPpem, const HintMatrix& transform, int32_t unitsPerEm,
                     Fixed pointSize, int32_t xResolution, int32_t yResolution, uint16_t* yPpem);
void setupUnroundedScalers(HintGlobals* globals, Fixed xScale, Fixed yScale, int32_t unitsPerEm);

void setPhantomPoints(HintZone* zone, uint32_t n, const GlyphBox& box, int32_t leftSideBearing,
                      int32_t topSideBearing, int32_t advanceWidth, int32_t advanceHeight);
void scaleOriginals(const HintGlobals* globals, HintZone* zone, uint32_t n);
void scalePhantomOriginals(const HintGlobals* globals, HintZone* zone, uint32_t n);
void restoreCurrentFromOriginal(HintZone* zone, uint32_t n);
void restorePhantomCurrent(HintZone* zone, uint32_t n);
void saveCurrentAsOriginal(HintZone* zone, uint32_t n);
void alignOriginToGrid(HintZone* zone, uint32_t n);
void alignPhantomsToGrid(HintZone* zone, uint32_t n);
void roundOriginPhantom(HintZone* zone, uint32_t n);
void roundAdvances(HintZone* zone, uint32_t n, const HintGlobals* globals, int32_t unitsPerEm,
                   const HintModeSettings* mode);
void translateOutline(HintZone* zone, uint32_t n, F26Dot6 dx, F26Dot6 dy);
void transformZone(HintZone* zone, uint32_t n, const HintMatrix& matrix);
void componentOffset(const HintGlobals* globals, int32_t dx, int32_t dy, bool roundToGrid, bool hinted,
                     bool scaledOffset, const HintMatrix& transform, F26Dot6* x, F26Dot6* y);
void pointMatchOffset(const HintZone* parent, uint32_t parentPoint, const HintZone* child,
                      uint32_t childPoint, F26Dot6* dx, F26Dot6* dy);
void setAdvancePoints(HintZone* zone, uint32_t n, const F26Dot6 origin[2], const F26Dot6 advance[2]);
void getAdvancePoints(const HintZone* zone, uint32_t n, F26Dot6 origin[2], F26Dot6 advance[2]);
void horizontalAdvanceVector(const HintZone* zone, uint32_t n, F26Dot6 out[2]);
void verticalAdvanceVector(const HintZone* zone, uint32_t n, F26Dot6 out[2]);

} // namespace fonts
