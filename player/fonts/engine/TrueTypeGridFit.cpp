#include "player/fonts/engine/TrueTypeGridFit.h"

namespace fonts {
namespace {

Fixed magnitude(Fixed v) {
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}
Fixed larger(Fixed a, Fixed b) {
    return magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
}
Fixed roundToPixels(Fixed s) {
    return static_cast<Fixed>((static_cast<int64_t>(s) + 0x8000) & ~int64_t(0xFFFF));
}
F26Dot6 pixelRound(F26Dot6 v) {
    return static_cast<F26Dot6>((static_cast<int64_t>(v) + 32) & ~int64_t(63));
}

} // namespace

void setupUnroundedScalers(HintGlobals* g, Fixed xScale, Fixed yScale, int32_t unitsPerEm) {
    makeAxisScaler(&g->xUnrounded, xScale, unitsPerEm);
    makeAxisScaler(&g->yUnrounded, yScale, unitsPerEm);
    g->xScaleUnrounded = xScale;
    g->yScaleUnrounded = yScale;
}

uint32_t setupScaler(HintGlobals* g, bool integerPpem, const HintMatrix& t, int32_t unitsPerEm,
                     Fixed pointSize, int32_t xResolution, int32_t yResolution, uint16_t* yPpem) {
    Fixed xFactor = longMulDiv(pointSize, xResolution, 72);
    Fixed yFactor = longMulDiv(pointSize, yResolution, 72);
    // The x row images the x axis (xx, xy); the y row the y axis.
    HintMatrix m{fixedMul(t.xx, xFactor), fixedMul(t.xy, yFactor), fixedMul(t.yx, xFactor),
                 fixedMul(t.yy, yFactor)};
    Fixed xScale = larger(m.xx, m.xy);
    Fixed yScale = larger(m.yx, m.yy);
    Fixed xUnrounded = xScale, yUnrounded = yScale;
    if (integerPpem) {
        xScale = roundToPixels(xScale);
        yScale = roundToPixels(yScale);
    }
    uint8_t rotated = t.xx != 0 && t.xy != 0;
    setHintScale(g, xScale, yScale, unitsPerEm,
                 static_cast<uint16_t>((static_cast<int64_t>(pointSize) + 0x8000) >> 16));
    setupUnroundedScalers(g, xUnrounded, yUnrounded, unitsPerEm);
    g->getInfoAnswers = static_cast<uint8_t>(rotated | (g->squareScaling ? 0 : 2));
    if (yPpem) *yPpem = static_cast<uint16_t>((static_cast<int64_t>(yScale) + 0x8000) >> 16);
    return 0;
}

void setPhantomPoints(HintZone* z, uint32_t n, const GlyphBox& box, int32_t lsb, int32_t tsb, int32_t aw,
                      int32_t ah) {
    int32_t* ux = z->unscaledX + n;
    int32_t* uy = z->unscaledY + n;
    for (uint32_t i = 0; i < PhantomCount; ++i) ux[i] = uy[i] = 0;
    ux[0] = box.xMin - lsb;
    ux[1] = ux[0] + aw;
    uy[2] = box.yMax + tsb;
    uy[3] = uy[2] - ah;
    ux[4] = box.xMin - lsb;
    ux[5] = box.xMin;
    uy[6] = box.yMax + tsb;
    uy[7] = box.yMax;
}

namespace {

void scaleRange(const HintGlobals* g, HintZone* z, uint32_t from, uint32_t to, bool rounded) {
    const AxisScaler& sx = rounded ? g->xScaler : g->xUnrounded;
    const AxisScaler& sy = rounded ? g->yScaler : g->yUnrounded;
    if (to <= from) return;
    scaleAxisValues(sx, z->unscaledX + from, z->originalX + from, to - from);
    scaleAxisValues(sy, z->unscaledY + from, z->originalY + from, to - from);
}

} // namespace

void scaleOriginals(const HintGlobals* g, HintZone* z, uint32_t n) {
    scaleRange(g, z, 0, n, g->hintedScalers);
}
void scalePhantomOriginals(const HintGlobals* g, HintZone* z, uint32_t n) {
    scaleRange(g, z, n, n + PhantomCount, g->hintedScalers);
}

void restoreCurrentFromOriginal(HintZone* z, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        z->x[i] = z->originalX[i];
        z->y[i] = z->originalY[i];
    }
}
void restorePhantomCurrent(HintZone* z, uint32_t n) {
    for (uint32_t i = n; i < n + PhantomCount; ++i) {
        z->x[i] = z->originalX[i];
        z->y[i] = z->originalY[i];
    }
}
void saveCurrentAsOriginal(HintZone* z, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        z->originalX[i] = z->x[i];
        z->originalY[i] = z->y[i];
    }
}

void alignOriginToGrid(HintZone* z, uint32_t n) {
    F26Dot6 shift = pixelRound(z->originalX[n]) - z->originalX[n];
    if (shift == 0) return;
    for (uint32_t i = 0; i < n; ++i) z->originalX[i] += shift;
}
void alignPhantomsToGrid(HintZone* z, uint32_t n) {
    F26Dot6 shift = pixelRound(z->originalX[n]) - z->originalX[n];
    for (uint32_t i = n; i < n + PhantomCount; ++i) z->originalX[i] += shift;
}
void roundOriginPhantom(HintZone* z, uint32_t n) {
    F26Dot6 shift = pixelRound(z->originalX[n]) - z->originalX[n];
    z->originalX[n] += shift;
    z->originalX[n + 1] += shift;
}

void roundAdvances(HintZone* z, uint32_t n, const HintGlobals* g, int32_t unitsPerEm,
                   const HintModeSettings* mode) {
    bool fine = mode && mode->mode == 7;
    int32_t xf = fine && mode->xFactor ? mode->xFactor : 1;
    int32_t yf = fine && mode->yFactor ? mode->yFactor : 1;
    int32_t upem = unitsPerEm > 0 ? unitsPerEm : 1;
    F26Dot6 linear = static_cast<F26Dot6>(
        (int64_t(longMulDiv(g->xScale, z->unscaledX[n + 1] - z->unscaledX[n], upem)) + 512) >> 10);
    F26Dot6 hinted = fine ? pixelRound(linear * xf) / xf : pixelRound(linear);
    z->x[n + 1] = z->x[n] + hinted;
    F26Dot6 vertical = static_cast<F26Dot6>(
        (int64_t(longMulDiv(g->yScale, z->unscaledY[n + 3] - z->unscaledY[n + 2], upem)) + 512) >> 10);
    F26Dot6 top = z->y[n + 2];
    if (fine) {
        top *= yf;
        vertical *= yf;
    }
    top = pixelRound(top);
    vertical = pixelRound(vertical);
    if (fine) {
        top /= yf;
        vertical /= yf;
    }
    z->y[n + 2] = top;
    z->y[n + 3] = top + vertical;
}

void translateOutline(HintZone* z, uint32_t n, F26Dot6 dx, F26Dot6 dy) {
    if (dx != 0)
        for (uint32_t i = 0; i < n; ++i) z->x[i] += dx;
    if (dy != 0)
        for (uint32_t i = 0; i < n; ++i) z->y[i] += dy;
}

void transformZone(HintZone* z, uint32_t n, const HintMatrix& m) {
    uint32_t total = n + PhantomCount;
    bool zero = m.xx == 0 && m.xy == 0 && m.yx == 0 && m.yy == 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (zero) {
            z->x[i] = z->y[i] = 0;
            continue;
        }
        F26Dot6 x = z->x[i], y = z->y[i];
        z->x[i] = fixedMul(m.xx, x) + fixedMul(m.yx, y);
        z->y[i] = fixedMul(m.xy, x) + fixedMul(m.yy, y);
    }
}

void componentOffset(const HintGlobals* g, int32_t dx, int32_t dy, bool roundToGrid, bool hinted,
                     bool scaledOffset, const HintMatrix& t, F26Dot6* x, F26Dot6* y) {
    const AxisScaler& sx = hinted ? g->xScaler : g->xUnrounded;
    const AxisScaler& sy = hinted ? g->yScaler : g->yUnrounded;
    F26Dot6 ox = scaleAxisValue(sx, dx), oy = scaleAxisValue(sy, dy);
    if (scaledOffset) {
        Fixed cx = larger(t.xx, t.xy), cy = larger(t.yx, t.yy);
        if (!(cx == kFixedOne && cy == kFixedOne)) {
            ox = fixedMul(ox, cx);
            oy = fixedMul(oy, cy);
        }
    }
    if (roundToGrid) {
        ox = pixelRound(ox);
        oy = pixelRound(oy);
    }
    if (!hinted) {
        // Back to font units x 64.
        ox = g->xUnrounded.ratio ? fixedDiv(ox, g->xUnrounded.ratio / 64 ? g->xUnrounded.ratio / 64 : 1) : 0;
        oy = g->yUnrounded.ratio ? fixedDiv(oy, g->yUnrounded.ratio / 64 ? g->yUnrounded.ratio / 64 : 1) : 0;
    }
    *x = ox;
    *y = oy;
}

void pointMatchOffset(const HintZone* parent, uint32_t parentPoint, const HintZone* child,
                      uint32_t childPoint, F26Dot6* dx, F26Dot6* dy) {
    if (parentPoint >= parent->pointCount) parentPoint = 0;
    if (childPoint >= child->pointCount) childPoint = 0;
    *dx = parent->x[parentPoint] - child->x[childPoint];
    *dy = parent->y[parentPoint] - child->y[childPoint];
}

void setAdvancePoints(HintZone* z, uint32_t n, const F26Dot6 origin[2], const F26Dot6 advance[2]) {
    z->x[n] = origin[0];
    z->y[n] = origin[1];
    z->x[n + 1] = advance[0];
    z->y[n + 1] = advance[1];
}
void getAdvancePoints(const HintZone* z, uint32_t n, F26Dot6 origin[2], F26Dot6 advance[2]) {
    origin[0] = z->x[n];
    origin[1] = z->y[n];
    advance[0] = z->x[n + 1];
    advance[1] = z->y[n + 1];
}
void horizontalAdvanceVector(const HintZone* z, uint32_t n, F26Dot6 out[2]) {
    out[0] = z->x[n + 1] - z->x[n];
    out[1] = z->y[n] - z->y[n + 1];
}
void verticalAdvanceVector(const HintZone* z, uint32_t n, F26Dot6 out[2]) {
    out[0] = z->x[n + 2] - z->x[n + 3];
    out[1] = z->y[n + 2] - z->y[n + 3];
}

} // namespace fonts
