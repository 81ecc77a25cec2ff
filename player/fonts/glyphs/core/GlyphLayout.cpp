#include "player/fonts/glyphs/core/GlyphLayout.h"

#include <cstring>

#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {
namespace {

constexpr Fixed kMaxPixelsPerEm = 2048 * kFixedOne;
constexpr Fixed kMaxCutoff = 20 * kFixedOne;
constexpr Fixed kSixthUp = 0x2AAB;
constexpr Fixed kSixthDown = 0x2AAA;
constexpr Fixed kHeightRounding = 52428; // 0.8: heights round up from a fraction of 0.2
constexpr Fixed kLcdExtent = 0x1AAAA;    // 1 2/3

enum GridFlags : uint32_t {
    kGridFitted = 1,
    kGridAcross = 2,
    kGridDown = 4,
    kGridThirds = 8,
    kGridEdgeZone = 16,
    kGridBaseZone = 32,
};

Fixed floorFixed(Fixed v) {
    return Fixed(uint32_t(v) & 0xFFFF0000u);
}

Fixed clampFixed(Fixed v, Fixed lo, Fixed hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

uint32_t floatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

float wordFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// The shift that puts an edge at e on the boundary between two pixels; with
// thirds, on the nearest boundary between thirds of a pixel, and the phase
// telling which.
Fixed snapShift(Fixed e, bool thirds, int32_t* phase) {
    Fixed s = fixedSub(fixedAdd(floorFixed(e), kFixedHalf), e);
    if (thirds) {
        if (s <= -kSixthUp) {
            s += kFixedThird;
            *phase = 2;
        } else if (s >= kSixthDown) {
            s -= kFixedThird;
            *phase = 0;
        }
    }
    return s;
}

struct Rotation {
    Fixed sin, cos;
};

// The translation of a rotated glyph: its normalised origin turned about the
// centre (cx, cy).
void rotatedTranslation(Fixed px0, Fixed py0, Fixed cx, Fixed cy, Fixed t, Fixed u, Fixed ox, Fixed oy,
                        Rotation r, Fixed* x, Fixed* y) {
    Fixed tx = 0, ty = 0;
    if (t != 0 && u != 0) {
        Fixed mx = fixedSub(fixedSub(px0, cx), fixedMul(t, ox)),
              my = fixedSub(fixedSub(py0, cy), fixedMul(u, oy));
        tx = fixedSub(fixedSub(fixedAdd(cx, fixedMul(mx, r.cos)), fixedMul(my, r.sin)), px0);
        ty = fixedSub(fixedAdd(fixedAdd(cy, fixedMul(mx, r.sin)), fixedMul(my, r.cos)), py0);
    }
    *x = fixedAdd(px0, tx);
    *y = fixedAdd(py0, ty);
}

Fixed min4(Fixed a, Fixed b, Fixed c, Fixed d) {
    Fixed m = a < b ? a : b;
    m = m < c ? m : c;
    return m < d ? m : d;
}

Fixed max4(Fixed a, Fixed b, Fixed c, Fixed d) {
    Fixed m = a > b ? a : b;
    m = m > c ? m : c;
    return m > d ? m : d;
}

int32_t pixelOf(Fixed v) {
    return v >> 16;
}

bool acrossMode(int32_t mode, int32_t fit) {
    return mode == kRenderLcd || mode == kRenderLcdAcross || (mode == kRenderGray && fit == kFitThirds);
}

bool downMode(int32_t mode) {
    return mode == kRenderLcdDown || mode == kRenderLcdDownAlt;
}

} // namespace

int32_t layoutPixelsPerEm(const CinnabarLayoutParams* params) {
    Fixed ppem = fixedMul(floatToFixed(params->size), 910);
    if (params->resolution != 1) ppem = Fixed(uint32_t(ppem) * uint32_t(params->resolution));
    return ppem;
}

void cinnabarLayoutGlyph(CinnabarCore*, const ImpOutline* outline, const CinnabarLayoutParams* params,
                         CinnabarRenderSettings* settings, CinnabarPlacement* placement,
                         CinnabarGlyphScales* scales, CinnabarGridInfo* grid, int32_t halfPixel) {
    if (!placement) return;
    if (!outline || !params || !settings || !scales) {
        placement->width = placement->height = 0;
        return;
    }
    Fixed ppem = layoutPixelsPerEm(params);
    Fixed sx = floatToFixed(params->scaleX), sy = floatToFixed(params->scaleY);
    Fixed px = clampFixed(fixedMul(ppem, sx), 0, kMaxPixelsPerEm);
    Fixed py = clampFixed(fixedMul(ppem, sy), 0, kMaxPixelsPerEm);
    Fixed emN = floatToFixed(outline->emSize);
    Fixed perEm = fixedDivStatus(kFixedOne, emN, nullptr);
    Fixed t = fixedMul(px, perEm), u = fixedMul(py, perEm);
    Fixed unfittedT = t;
    Fixed px0 = floatToFixed(params->penX), py0 = floatToFixed(params->penY);
    Fixed cx = floatToFixed(params->centreX), cy = floatToFixed(params->centreY);
    Fixed angle = floatToFixed(params->angle);
    Fixed ox = floatToFixed(outline->offsetX), oy = floatToFixed(outline->offsetY);
    Fixed scale = floatToFixed(outline->scale);
    int32_t mode = params->renderMode, fit = params->fitType;
    bool across = acrossMode(mode, fit), down = downMode(mode);
    bool thirds = fit == kFitThirds;
    uint32_t zones = outline->zoneFlags;
    bool edgeZone = zones & kZoneEdgesValid, baseZone = zones & kZoneBaseValid;
    Fixed emZones[4];
    for (int k = 0; k < 4; ++k) emZones[k] = fixedMul(floatToFixed(outline->zones[k]), emN);
    Fixed xe = edgeZone ? fixedAdd(emZones[0], ox) : 0, es = edgeZone ? emZones[2] : 0;
    Fixed yb = baseZone ? fixedAdd(emZones[1], oy) : 0, zh = baseZone ? emZones[3] : 0;

    Fixed a, b, c, d, x, y, l = u;
    Fixed snapX = 0, snapY = 0;
    bool rotated = angle != 0, fitted = false;
    if (rotated) {
        Rotation r{fixedSin(angle), fixedCos(angle)};
        a = fixedMul(t, r.cos), b = fixedSub(0, fixedMul(u, r.sin)), c = fixedMul(t, r.sin),
        d = fixedMul(u, r.cos);
        rotatedTranslation(px0, py0, cx, cy, t, u, ox, oy, r, &x, &y);
        if (halfPixel) x = fixedSub(x, kFixedHalf), y = fixedSub(y, kFixedHalf);
    } else {
        fitted = fit == kFitPixels || fit == kFitThirds;
        if (fitted && edgeZone && es != 0) {
            Fixed w = fixedMul(es, t);
            Fixed target = thirds && across ? Fixed(((3 * int64_t(w) + kFixedHalf) >> 16) * kFixedThird)
                                            : floorFixed(fixedAdd(w, kFixedHalf));
            if (target != 0) t = fixedMul(t, fixedDivStatus(target, w, nullptr));
        }
        if (fitted && baseZone && zh != 0) {
            Fixed h = fixedMul(zh, u);
            Fixed target = thirds && down ? Fixed(((3 * int64_t(h) + kFixedHalf) >> 16) * kFixedThird)
                                          : floorFixed(fixedAdd(h, kHeightRounding));
            if (target != 0) l = fixedMul(u, fixedDivStatus(target, h, nullptr));
        }
        a = t, d = l, b = c = 0;
        x = fixedSub(fixedSub(px0, fixedMul(t, ox)), kFixedHalf);
        y = fixedSub(fixedSub(py0, fixedMul(l, oy)), kFixedHalf);
        if (fitted) {
            placement->fitPhase = 1;
            if (edgeZone) {
                snapX = snapShift(fixedAdd(fixedMul(xe, t), x), thirds && across, &placement->fitPhase);
                x = fixedAdd(x, snapX);
            }
            if (baseZone) {
                Fixed dy = fixedMul(fixedSub(u, l), fixedSub(yb, oy));
                snapY = snapShift(fixedAdd(fixedAdd(fixedMul(yb, l), dy), y), thirds && down,
                                  &placement->fitPhase);
                y = fixedAdd(y, fixedAdd(snapY, dy));
            }
        }
    }

    // The image box of the transformed unit square.
    Fixed xmin = min4(0, a, b, fixedAdd(a, b)), xmax = max4(0, a, b, fixedAdd(a, b));
    Fixed ymin = min4(0, c, d, fixedAdd(c, d)), ymax = max4(0, c, d, fixedAdd(c, d));
    int64_t wide = int64_t(xmax) - xmin + (across ? kLcdExtent : kFixedOne);
    int64_t tall = int64_t(ymax) - ymin + (down ? kLcdExtent : kFixedOne);
    int32_t width = xmax > xmin ? int32_t(wide >> 16) : 0;
    int32_t height = ymax > ymin ? int32_t(tall >> 16) : 0;
    int32_t left = pixelOf(fixedAdd(fixedAdd(xmin, x), across ? kSixthDown : kFixedHalf));
    int32_t bottom = pixelOf(fixedAdd(fixedAdd(ymin, y), down ? kSixthDown : kFixedHalf));
    placement->left = left;
    placement->bottom = bottom;
    placement->width = uint16_t(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width);
    placement->height = uint16_t(height < 0 ? 0 : height > 0xFFFF ? 0xFFFF : height);

    // Stem alignment puts the pen on whole pixels.
    if (!rotated && fit == kFitStems) {
        x = fixedAdd(x, fixedSub(floorFixed(fixedAdd(px0, kFixedHalf)), px0));
        y = fixedAdd(y, fixedSub(floorFixed(fixedAdd(py0, kFixedHalf)), py0));
    }

    settings->a = fixedToFloat(a), settings->b = fixedToFloat(b);
    settings->tx = fixedToFloat(fixedSub(x, Fixed(uint32_t(left) << 16)));
    settings->c = fixedToFloat(c), settings->d = fixedToFloat(d);
    settings->ty = fixedToFloat(fixedSub(y, Fixed(uint32_t(bottom) << 16)));
    settings->reserved[0] = settings->reserved[1] = 0.0f;
    settings->reserved[2] = 1.0f;
    settings->renderMode = mode;
    settings->fitType = rotated ? kFitNone : fit;
    float p = params->firstCutoff, q = params->secondCutoff;
    if (q >= p && p >= -20.0f && q <= 20.0f) {
        settings->lowCutoff = p, settings->highCutoff = q;
    } else {
        Fixed fp = floatToFixed(p), fq = floatToFixed(q);
        settings->lowCutoff = fixedToFloat(clampFixed(fp < fq ? fp : fq, -kMaxCutoff, kMaxCutoff));
        settings->highCutoff = fixedToFloat(clampFixed(fp < fq ? fq : fp, -kMaxCutoff, kMaxCutoff));
    }
    settings->gamma = params->gamma;
    settings->reserved2 = 1.0f;
    settings->lcdFilter = params->lcdFilter;
    settings->lcdStrength = params->lcdStrength;
    settings->pixelsPerEm = fixedToFloat(ppem);

    scales->unfittedX = fixedToFloat(fixedMul(unfittedT, scale));
    scales->unfittedY = fixedToFloat(fixedMul(u, scale));
    scales->fittedX = fixedToFloat(fixedMul(t, scale));
    scales->fittedY = fixedToFloat(fixedMul(l, scale));
    scales->snapX = fixedToFloat(snapX);
    scales->snapY = fixedToFloat(snapY);

    if (grid) {
        uint32_t flags = (fitted ? uint32_t(kGridFitted) : 0u) | (across ? uint32_t(kGridAcross) : 0u) |
                         (down ? uint32_t(kGridDown) : 0u) | (thirds ? uint32_t(kGridThirds) : 0u) |
                         (fitted && edgeZone ? uint32_t(kGridEdgeZone) : 0u) |
                         (fitted && baseZone ? uint32_t(kGridBaseZone) : 0u);
        grid->words[0] = flags;
        grid->words[1] = floatWord(fixedToFloat(xe));
        grid->words[2] = floatWord(fixedToFloat(yb));
        grid->words[3] = floatWord(outline->offsetX);
        grid->words[4] = floatWord(outline->offsetY);
        grid->words[5] = floatWord(fixedToFloat(t));
        grid->words[6] = floatWord(fixedToFloat(l));
        grid->words[7] = floatWord(fixedToFloat(u));
        grid->words[8] = floatWord(scales->unfittedX);
        grid->words[9] = floatWord(scales->unfittedY);
        grid->words[10] = floatWord(scales->fittedX);
        grid->words[11] = floatWord(scales->fittedY);
    }
}

void cinnabarLayoutRecord(CinnabarCore* core, const CinnabarOutline* record,
                          const CinnabarLayoutParams* params, CinnabarRenderSettings* settings,
                          CinnabarPlacement* placement, CinnabarGlyphScales* scales, CinnabarGridInfo* grid,
                          int32_t halfPixel) {
    if (!record)
        return cinnabarLayoutGlyph(core, nullptr, params, settings, placement, scales, grid, halfPixel);
    ImpOutline header{};
    header.magic = kImpMagic;
    header.totalSize = int32_t(sizeof(ImpOutline));
    header.recordOffset = int32_t(sizeof(ImpOutline));
    normaliseOutlineHeader(record, &header);
    cinnabarLayoutGlyph(core, &header, params, settings, placement, scales, grid, halfPixel);
}

void cinnabarRelayoutGlyph(CinnabarCore*, const CinnabarLayoutParams* params, const CinnabarGridInfo* grid,
                           CinnabarPlacement* placement, CinnabarGlyphScales* scales, int32_t halfPixel) {
    if (!params || !grid || !placement || !scales) return;
    uint32_t flags = grid->words[0];
    Fixed xe = floatToFixed(wordFloat(grid->words[1])), yb = floatToFixed(wordFloat(grid->words[2]));
    Fixed ox = floatToFixed(wordFloat(grid->words[3])), oy = floatToFixed(wordFloat(grid->words[4]));
    Fixed fittedX = floatToFixed(wordFloat(grid->words[5])),
          fittedY = floatToFixed(wordFloat(grid->words[6]));
    Fixed unfittedY = floatToFixed(wordFloat(grid->words[7]));
    Fixed px0 = floatToFixed(params->penX), py0 = floatToFixed(params->penY);
    Fixed cx = floatToFixed(params->centreX), cy = floatToFixed(params->centreY);
    Fixed angle = floatToFixed(params->angle);

    Fixed a = fittedX, b = 0, x, y;
    bool rotated = angle != 0 && fittedX != 0 && fittedY != 0;
    if (rotated) {
        Rotation r{fixedSin(angle), fixedCos(angle)};
        a = fixedMul(fittedX, r.cos), b = fixedSub(0, fixedMul(fittedY, r.sin));
        rotatedTranslation(px0, py0, cx, cy, fittedX, fittedY, ox, oy, r, &x, &y);
    } else {
        x = fixedSub(px0, fixedMul(fittedX, ox));
        y = fixedSub(py0, fixedMul(fittedY, oy));
    }
    // The layout lowers an unrotated glyph by half a pixel whatever the flag.
    if (halfPixel || angle == 0) x = fixedSub(x, kFixedHalf), y = fixedSub(y, kFixedHalf);

    Fixed snapX = 0, snapY = 0;
    if (flags & kGridFitted) placement->fitPhase = 1;
    bool thirds = flags & kGridThirds;
    if (flags & kGridEdgeZone) {
        snapX = snapShift(fixedAdd(fixedMul(xe, fittedX), x), thirds && (flags & kGridAcross),
                          &placement->fitPhase);
        x = fixedAdd(x, snapX);
    }
    if (flags & kGridBaseZone) {
        Fixed dy = fixedMul(fixedSub(unfittedY, fittedY), fixedSub(yb, oy));
        snapY = snapShift(fixedAdd(fixedAdd(fixedMul(yb, fittedY), y), dy), thirds && (flags & kGridDown),
                          &placement->fitPhase);
        y = fixedAdd(y, fixedAdd(snapY, dy));
    }
    Fixed c = rotated ? fixedMul(fittedX, fixedSin(angle)) : 0;
    Fixed d = rotated ? fixedMul(fittedY, fixedCos(angle)) : fittedY;
    Fixed xmin = min4(0, a, b, fixedAdd(a, b)), ymin = min4(0, c, d, fixedAdd(c, d));
    placement->left = pixelOf(fixedAdd(fixedAdd(x, xmin), (flags & kGridAcross) ? kSixthDown : kFixedHalf));
    placement->bottom = pixelOf(fixedAdd(fixedAdd(y, ymin), (flags & kGridDown) ? kSixthDown : kFixedHalf));

    scales->unfittedX = wordFloat(grid->words[8]);
    scales->unfittedY = wordFloat(grid->words[9]);
    scales->fittedX = wordFloat(grid->words[10]);
    scales->fittedY = wordFloat(grid->words[11]);
    scales->snapX = fixedToFloat(snapX);
    scales->snapY = fixedToFloat(snapY);
}

} // namespace cinnabar
