// The TrueType half of the glyph scaler: the maxp profile, the darkening
// and emboldening amounts of a request, the render mode's hinting settings,
// the render entry that loads a glyph hinted and falls back to an unhinted
// load, the retry protocol around it, and the table locks the interpreter
// takes through the scaler.
#include "player/fonts/engine/GlyphScaler.h"

#include "bytes/ByteOrder.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

constexpr Fixed kThousand = 1000 * kFixedOne;

struct RenderModeRow {
    uint16_t h, v, c;
    int32_t hintingMode;
};

// Render mode 0 monochrome, 1 gray, 2 LCD.
constexpr RenderModeRow kRenderModes[3] = {{1, 1, 1, 0}, {8, 1, 4, 7}, {6, 1, 3, 7}};

bool allowedOversampling(uint16_t h) {
    for (uint16_t allowed : {1, 2, 3, 4, 6, 8, 9, 10, 16})
        if (h == allowed) return true;
    return false;
}

TableStream* trueTypeStreamForTag(FontFace* face, uint32_t tag) {
    struct TagRow {
        uint32_t tag;
        FaceTable table;
    };
    static constexpr TagRow kTags[] = {
        {fontTag('c', 'v', 't', ' '), FaceTableCvt},  {fontTag('f', 'p', 'g', 'm'), FaceTableFpgm},
        {fontTag('g', 'l', 'y', 'f'), FaceTableGlyf}, {fontTag('h', 'd', 'm', 'x'), FaceTableHdmx},
        {fontTag('l', 'o', 'c', 'a'), FaceTableLoca}, {fontTag('m', 'a', 'x', 'p'), FaceTableMaxp},
        {fontTag('p', 'r', 'e', 'p'), FaceTablePrep},
    };
    for (const TagRow& row : kTags)
        if (row.tag == tag) return face->tables[row.table];
    return nullptr;
}

const uint8_t* coreRead(void* context, uint32_t tag, int64_t offset, int64_t length, int64_t* granted) {
    return readTableCallback(tag, offset, length, static_cast<GlyphScaler*>(context), granted);
}

void coreRelease(void* context, uint32_t, const uint8_t* bytes, int64_t) {
    releaseTableCallback(bytes, static_cast<GlyphScaler*>(context));
}

// An origin coordinate (16.16), to the nearest whole pixel when snapped.
int64_t snappedOrigin(Fixed v, bool snap) {
    return snap ? (int64_t(v) + 0x8000) & ~int64_t(0xFFFF) : v;
}

// The placing sink: the core's outline (scale and shear applied, the origin
// at 0) through the rotation onto the request's origin.
void placePoint(const PlacingSink* p, Fixed x, Fixed y, Fixed* ox, Fixed* oy) {
    const GlyphScaler* s = p->owner;
    const ScalerTransform& t = s->transform;
    if (s->tt.scaleFactor > 1) {
        x /= s->tt.scaleFactor;
        y /= s->tt.scaleFactor;
    }
    if (t.r11 == kFixedOne && t.r22 == kFixedOne && t.r12 == 0 && t.r21 == 0) {
        // Unturned: the products are x and y themselves.
        *ox = wrapFixed(int64_t(x) + p->addX);
        *oy = wrapFixed(int64_t(y) + p->addY);
        return;
    }
    *ox = wrapFixed(int64_t(fixedMul(x, t.r11)) + fixedMul(y, t.r21) + p->addX);
    *oy = wrapFixed(int64_t(fixedMul(x, t.r12)) + fixedMul(y, t.r22) + p->addY);
}

// Fixes what every point of a load shares: the origin as added and whether
// the points only move by it, flipped along an axis at most.
void settlePlacement(GlyphScaler* s) {
    PlacingSink& p = s->tt.placer;
    const ScalerTransform& t = s->transform;
    p.addX = snappedOrigin(p.originX, p.snapX);
    p.addY = snappedOrigin(p.originY, p.snapY);
    auto unit = [](Fixed r) { return r == kFixedOne || r == -kFixedOne; };
    p.moveOnly = s->tt.scaleFactor <= 1 && unit(t.r11) && unit(t.r22) && t.r12 == 0 && t.r21 == 0;
    p.move = OutlineMove{p.addX, p.addY, t.r11 < 0, t.r22 < 0};
}

// Places the segment's first `points` points (its start and those its kind
// uses) and hands it on.
void placeSegment(OutlineSink* sink, const OutlineSegment* in, int32_t points,
                  OutlineHandler OutlineSink::*handler) {
    auto* p = reinterpret_cast<PlacingSink*>(sink);
    OutlineSegment s = *in;
    placePoint(p, in->x0, in->y0, &s.x0, &s.y0);
    placePoint(p, in->x1, in->y1, &s.x1, &s.y1);
    if (points > 2) placePoint(p, in->x2, in->y2, &s.x2, &s.y2);
    if (points > 3) placePoint(p, in->x3, in->y3, &s.x3, &s.y3);
    (p->target->*handler)(p->target, &s);
}

void placeMove(OutlineSink* sink, const OutlineSegment* s) {
    placeSegment(sink, s, 2, &OutlineSink::moveTo);
}
void placeLine(OutlineSink* sink, const OutlineSegment* s) {
    placeSegment(sink, s, 2, &OutlineSink::lineTo);
}
void placeQuad(OutlineSink* sink, const OutlineSegment* s) {
    placeSegment(sink, s, 3, &OutlineSink::quadTo);
}
void placeCubic(OutlineSink* sink, const OutlineSegment* s) {
    placeSegment(sink, s, 4, &OutlineSink::cubicTo);
}

void aimPlacer(GlyphScaler* s, OutlineSink* target, Fixed originX, Fixed originY) {
    PlacingSink& p = s->tt.placer;
    p.sink.moveTo = placeMove;
    p.sink.lineTo = placeLine;
    p.sink.quadTo = placeQuad;
    p.sink.cubicTo = placeCubic;
    p.sink.allocator = s->allocator;
    p.sink.err = &s->err;
    resetBounds(&p.sink.bounds);
    p.target = target;
    p.owner = s;
    p.originX = originX;
    p.originY = originY;
    p.snapX = p.snapY = false;
    settlePlacement(s);
}

// Before a load: a hinted outline is placed by whole pixels along each
// device axis its hinting fitted to whole pixels: both in the normal mode,
// only the axis that is not oversampled in the oversampled one (the other
// was fitted to a fraction of a pixel, so the origin's fraction stays). An
// axis that the request's matrix draws from both of the glyph's axes
// (x' = a x + c y, y' = b x + d y: a rotation or a slant) has no grid the
// hinting fitted, and keeps the fraction too.
void snapPlacement(GlyphScaler* s, bool hinted) {
    const Fixed* m = s->matrix;
    const HintModeSettings& mode = s->tt.mode;
    s->tt.placer.snapX = hinted && mode.xFactor <= 1 && !(m[0] != 0 && m[2] != 0);
    s->tt.placer.snapY = hinted && mode.yFactor <= 1 && !(m[1] != 0 && m[3] != 0);
    settlePlacement(s);
}

void restoreSavedAmounts(TrueTypeScalerState& tt) {
    tt.xDarkening = tt.saved[0];
    tt.yBoldStroke = tt.saved[1];
    tt.yDarkening = tt.saved[2];
}

} // namespace

int32_t initTrueTypeScaler(GlyphScaler* s, FontFace* face) {
    TrueTypeScalerState& tt = s->tt;
    tt.face = face;
    const uint32_t weight = faceWeightClass(face);
    tt.defaultStem = weight >= 50 && weight <= 350    ? 50 * kFixedOne
                     : weight >= 650 && weight <= 950 ? 110 * kFixedOne
                                                      : 75 * kFixedOne;
    tt.requestFlags = s->requestFlags;
    tt.scaleFactor = 1;
    tt.renderMode = -1;
    s->settingsChanged = 1;
    TableStream* maxp = faceMaxpTable(face);
    if (!maxp) {
        setFontError(&s->err, FontErrorCode::TrueTypeNoMaxp);
        return s->err;
    }
    int32_t lockErr = 0;
    TableRange range{nullptr, -1, 0, 0};
    lockRange(maxp, &lockErr, &range);
    const uint8_t* p = range.pointer;
    if (!range.locked || range.length != 32 || p[0] != 0 || p[1] != 1 || p[2] != 0 || p[3] != 0) {
        unlockRange(maxp, &range);
        setFontError(&s->err, FontErrorCode::TrueTypeMaxpVersion);
        return s->err;
    }
    uint16_t* fields = &tt.maxp.numGlyphs;
    for (int i = 0; i < 14; ++i) fields[i] = bytes::loadBe16(p + 4 + 2 * i);
    unlockRange(maxp, &range);
    return 0;
}

Fixed darkeningAmount(Fixed ppem, Fixed stem) {
    const Fixed x = fixedMul(stem, ppem);
    if (x < 500 * kFixedOne) return fixedDiv(300 * kFixedOne, ppem);
    if (x < 1000 * kFixedOne) return fixedDiv(350 * kFixedOne, ppem) - fixedMul(0x199A, stem);
    if (x < 1667 * kFixedOne) return fixedDiv(250 * kFixedOne, ppem);
    if (x < 2333 * kFixedOne) return fixedDiv(875 * kFixedOne, ppem) - fixedMul(0x6000, stem);
    return 0;
}

void prepareTrueTypeRequest(GlyphScaler* s, const Fixed matrix[6], int32_t oversampling, uint32_t glyph) {
    TrueTypeScalerState& tt = s->tt;
    const int32_t em = s->face->unitsPerEm ? s->face->unitsPerEm : 1000;
    const Fixed k = fixedDiv(kThousand, emUnits(em));
    s->err = 0;
    if (glyph >= tt.maxp.numGlyphs) {
        setFontError(&s->err, FontErrorCode::TrueTypeGlyph);
        return;
    }
    bool setup = false;
    if (s->settingsChanged || !s->cacheValid || std::memcmp(s->matrix, matrix, 4 * sizeof(Fixed)) != 0 ||
        s->oversampling != oversampling) {
        std::memcpy(s->matrix, matrix, 6 * sizeof(Fixed));
        s->oversampling = oversampling;
        s->cacheValid = 1;
        tt.renderMode = s->renderMode;
        if (setupRenderMode(s) != 0) {
            s->cacheValid = 0;
            setFontError(&s->err, FontErrorCode::TrueTypeRenderSetup);
            return;
        }
        s->transform = decomposeTransform(matrix[0], matrix[1], matrix[2], matrix[3], oversampling);
        // The TrueType scaler works in 26.6 words: a size at which a glyph of
        // 32768 units (oversampled eight times) could leave them is refused.
        const ScalerTransform& t = s->transform;
        const int64_t shear = t.shear < 0 ? -int64_t(t.shear) : t.shear;
        const int64_t largest = std::max<int64_t>({t.xScale, t.yScale, shear});
        if (largest > int64_t(32) * em * kFixedOne) {
            s->cacheValid = 0;
            setFontError(&s->err, FontErrorCode::TrueTypeScalerLimit);
            return;
        }
        tt.snapshotStale[0] = tt.snapshotStale[1] = 1;
        s->settingsChanged = 0;
        setup = true;
    }
    tt.hintingOn = s->flags & ScalerHinting;
    const int32_t requested = (s->flags & ScalerDarkening) ? 1 : 0;
    if (requested != tt.darkeningRequested)
        tt.darkeningRequested = requested;
    else if (!setup)
        return;
    const Fixed ppem = s->transform.ppem > 4 * kFixedOne ? s->transform.ppem : 4 * kFixedOne;
    Fixed bold = s->boldAdvanceExtra, x = 0;
    if (bold >= 1) {
        const Fixed pixel = fixedDiv(emUnits(em), ppem);
        if (bold < pixel) bold = pixel;
    } else if (requested) {
        x = darkeningAmount(ppem, tt.defaultStem);
        bold = 0;
    }
    x = wrapFixed((int64_t(fixedMul(bold, k)) + x) / 2);
    const Fixed yBold = fixedMul(s->boldStrokeWidth, k) / 2;
    const Fixed y = requested && s->boldStrokeWidth == 0 ? darkeningAmount(ppem, 110 * kFixedOne) / 2 : yBold;
    tt.darkeningOn = x != 0;
    const Fixed perThousand = fixedDiv(ppem, kThousand);
    int64_t threshold =
        (int64_t(
             fixedMul(255 * kFixedOne, fixedMul(wrapFixed(int64_t(tt.defaultStem) + x), perThousand) / 2)) +
         0x8000) >>
        16;
    tt.monoThreshold = static_cast<int32_t>(threshold < 0 ? 0 : threshold > 128 ? 128 : threshold);
    auto pixels = [ppem](Fixed amount) { return fixedDiv(fixedMul(amount, ppem), kThousand); };
    tt.saved[0] = wrapFixed(-int64_t(pixels(x)));
    tt.saved[1] = pixels(yBold);
    tt.saved[2] = pixels(y);
    restoreSavedAmounts(tt);
}

int32_t setupRenderMode(GlyphScaler* s) {
    TrueTypeScalerState& tt = s->tt;
    tt.resultFlags = 0;
    tt.mode.resultFlags = 0;
    if (tt.renderMode >= 0 && tt.renderMode <= 2) {
        const RenderModeRow& row = kRenderModes[tt.renderMode];
        tt.h = row.h;
        tt.v = row.v;
        tt.c = row.c;
        tt.hintingMode = row.hintingMode;
    }
    if (!allowedOversampling(tt.h) || (tt.hintingMode != 0 && tt.hintingMode != 7) || tt.v == 0 ||
        tt.c == 0 || tt.v > tt.h || tt.c > tt.h)
        return -13;
    uint16_t xFactor = static_cast<uint16_t>(tt.h / tt.v), yFactor = static_cast<uint16_t>(tt.h / tt.c);
    const uint16_t larger = xFactor > yFactor ? xFactor : yFactor;
    if (xFactor < yFactor)
        xFactor = 1;
    else
        yFactor = 1;
    tt.mode.oversampling = tt.h;
    tt.mode.mode = tt.hintingMode;
    tt.mode.xFactor = xFactor;
    tt.mode.yFactor = yFactor;
    tt.mode.largerFactor = larger;
    if (!tt.instance) {
        TrueTypeInstance* instance = nullptr;
        int32_t status = openTrueTypeFont(s->allocator, s->face, &instance, coreRead, coreRelease, s);
        if (status != 0) return status == -4 ? -4 : -1;
        // The scaler holds the core's two work blocks for as long as the font.
        if (allocateTrueTypeWorkBlocks(instance, s->allocator, &tt.fontBlock, &tt.glyphBlock) != 0) {
            closeTrueTypeFont(instance);
            return -4;
        }
        tt.instance = instance;
    }
    tt.sizePending = 1;
    return 0;
}

int32_t renderTrueTypeGlyph(GlyphScaler* s, uint32_t glyph, TrueTypeRenderResult* result) {
    TrueTypeScalerState& tt = s->tt;
    result->flags = 0;
    tt.resultFlags &= HintFlagGridFitOff;
    TrueTypeInstance* instance = tt.instance;
    if (!instance) return -1;
    auto fail = [&](int32_t code) {
        result->flags |= tt.resultFlags;
        return code;
    };
    if (tt.sizePending) {
        const ScalerTransform& t = s->transform;
        if (t.yScale <= 0 || t.xScale <= 0) return fail(-12);
        // The core scales by the point size (the y scale, magnified on a
        // retry) and takes what is left as its transform.
        const int64_t size = int64_t(t.yScale) * tt.scaleFactor;
        if (size > INT32_MAX) return fail(-12);
        const HintMatrix m{fixedDiv(t.xScale, t.yScale), 0, fixedDiv(t.shear, t.yScale), kFixedOne};
        if (int64_t(m.xx < 0 ? -m.xx : m.xx) + (m.yx < 0 ? -int64_t(m.yx) : m.yx) >= (int64_t(8192) << 16))
            return fail(-12);
        selectTrueTypeSnapshot(instance, tt.doubleScale ? 1 : 0);
        if (setTrueTypeTransform(instance, m, static_cast<Fixed>(size), 72, 72, tt.mode) != 0)
            return fail(-12);
        tt.sizePending = 0;
    }
    if (selectTrueTypeGlyph(instance, glyph) != 0) return fail(-4);
    tt.glyph = glyph;
    TrueTypeGlyphResult r{};
    const bool hinted = (tt.requestFlags & 0x200) != 0;
    // The amounts are pixels of the request: a magnified glyph takes them
    // magnified as well.
    const Fixed factor = tt.scaleFactor > 1 ? tt.scaleFactor : 1;
    instance->style = TrueTypeStyle{tt.darkeningOn != 0,
                                    wrapFixed(int64_t(tt.xDarkening) * factor),
                                    wrapFixed(int64_t(tt.yBoldStroke) * factor),
                                    wrapFixed(int64_t(tt.yDarkening) * factor),
                                    tt.scaleFactor <= 1,
                                    tt.requestFlags,
                                    s->transform.ppem};
    // A placement that only moves the points is the core's to make as it
    // hands them on, straight to the target; any other goes through the
    // placing sink.
    auto load = [&](bool hintedLoad) {
        PlacingSink& p = tt.placer;
        instance->move = p.moveOnly ? &p.move : nullptr;
        OutlineSink* sink = p.moveOnly ? p.target : &p.sink;
        const int32_t answer = hintedLoad ? trueTypeOutlineHinted(instance, sink, &r)
                                          : trueTypeOutlineUnhinted(instance, sink, &r);
        instance->move = nullptr;
        return answer;
    };
    snapPlacement(s, hinted);
    int32_t status = load(hinted);
    if (status != 0 && status != -20 && status != -19 && hinted) {
        // A glyph program that fails never fails the glyph: it loads unhinted.
        tt.resultFlags |= instance->mode.resultFlags | HintFlagGlyphFailed;
        snapPlacement(s, false);
        status = load(false);
    }
    if (status != 0) {
        if (status == -20 || status == -19) return fail(status);
        return fail(status == GlyfReadFailed || status == -4 ? -4 : -8);
    }
    tt.resultFlags |= r.resultFlags;
    // The advance through the rotation (which carries the y flip).
    Fixed ax = static_cast<Fixed>(static_cast<uint32_t>(r.advance[0]) << 10);
    Fixed ay = static_cast<Fixed>(static_cast<uint32_t>(r.advance[1]) << 10);
    if (tt.scaleFactor > 1) {
        ax /= tt.scaleFactor;
        ay /= tt.scaleFactor;
    }
    const ScalerTransform& t = s->transform;
    result->advance[0] = wrapFixed(int64_t(fixedMul(ax, t.r11)) + fixedMul(ay, t.r21));
    result->advance[1] = wrapFixed(int64_t(fixedMul(ax, t.r12)) + fixedMul(ay, t.r22));
    result->verticalAdvance[0] = r.verticalAdvance[0];
    result->verticalAdvance[1] = -r.verticalAdvance[1];
    result->flags |= tt.resultFlags;
    return 0;
}

int32_t runTrueTypeGlyph(GlyphScaler* s, uint32_t glyph, Fixed advance[2]) {
    TrueTypeScalerState& tt = s->tt;
    tt.requestFlags = s->requestFlags | (tt.hintingOn ? 0x200u : 0u);
    tt.scaleFactor = 1;
    advance[0] = advance[1] = 0;
    if (s->transform.yScale == 0 || s->transform.xScale == 0) return 0; // a degenerate matrix draws nothing
    int32_t code = 0;
    // Each retry takes something away (hinting, then the magnification), so
    // three rounds settle every answer.
    for (int round = 0;; ++round) {
        TrueTypeRenderResult r{};
        const int32_t answer = renderTrueTypeGlyph(s, glyph, &r);
        if (answer == 0) {
            advance[0] = r.advance[0];
            advance[1] = r.advance[1];
            break;
        }
        if (round >= 3) {
            code = static_cast<int32_t>(FontErrorCode::TrueTypeScalerOther);
            break;
        }
        if (answer == -20) {
            tt.hintingOn = 0;
            tt.requestFlags &= ~0x200u;
            continue;
        }
        if (answer == -19) {
            if (tt.doubleScaleRetries != -1) ++tt.doubleScaleRetries;
            tt.requestFlags = 0;
            tt.scaleFactor = s->scaleUp;
            tt.doubleScale = 1;
            tt.sizePending = 1;
            continue;
        }
        code = static_cast<int32_t>(answer == -8   ? FontErrorCode::TrueTypeScalerLimit
                                    : answer == -4 ? FontErrorCode::TrueTypeScalerNoMemory
                                    : answer == -1 ? FontErrorCode::TrueTypeScalerBadData
                                                   : FontErrorCode::TrueTypeScalerOther);
        break;
    }
    if (tt.doubleScale) {
        tt.scaleFactor = 1;
        tt.doubleScale = 0;
        tt.sizePending = 1;
    }
    setFontError(&s->err, code);
    return code;
}

// Runs the glyph, and again with the amounts negated from a reset sink when
// the darkened contours turn out to be wound the other way (their area
// positive), so darkening always thickens.
static void runDarkenedGlyph(GlyphScaler* s, uint32_t glyph, Fixed advance[2], void (*reset)(GlyphScaler*)) {
    TrueTypeScalerState& tt = s->tt;
    reset(s);
    runTrueTypeGlyph(s, glyph, advance);
    if (s->err != 0 || !tt.darkeningOn || !tt.instance || tt.instance->darkenedArea <= 0) return;
    tt.xDarkening = wrapFixed(-int64_t(tt.xDarkening));
    tt.yBoldStroke = wrapFixed(-int64_t(tt.yBoldStroke));
    tt.yDarkening = wrapFixed(-int64_t(tt.yDarkening));
    reset(s);
    runTrueTypeGlyph(s, glyph, advance);
}

int32_t trueTypeGlyphOutline(GlyphScaler* s, uint32_t glyph, const Fixed matrix[6], GlyphOutline* outline) {
    prepareTrueTypeRequest(s, matrix, 1, glyph);
    if (s->err != 0) return s->err;
    restoreSavedAmounts(s->tt);
    s->streamSink.outline = outline;
    s->tt.placer.originX = matrix[4];
    s->tt.placer.originY = matrix[5];
    Fixed advance[2];
    runDarkenedGlyph(s, glyph, advance, [](GlyphScaler* g) {
        beginStreamSink(&g->streamSink, g->streamSink.outline, g->outlineType == 0 ? 1 : g->outlineType);
        aimPlacer(g, &g->streamSink, g->tt.placer.originX, g->tt.placer.originY);
    });
    if (s->err != 0) return s->err;
    finishStreamSink(&s->streamSink, s->output, outline);
    if (s->err != 0) return s->err;
    outline->penX = wrapFixed(int64_t(matrix[4]) + advance[0]);
    outline->penY = wrapFixed(int64_t(matrix[5]) + advance[1]);
    return 0;
}

int32_t trueTypeGlyphBitmap(GlyphScaler* s, uint32_t glyph, const Fixed matrix[6], GlyphBitmap* bitmap) {
    const int32_t oversampling = s->renderMode == 2 ? 3 : 1;
    prepareTrueTypeRequest(s, matrix, oversampling, glyph);
    if (s->err != 0) return s->err;
    restoreSavedAmounts(s->tt);
    s->tt.placer.originX = (matrix[4] & 0xFFFF) * oversampling;
    s->tt.placer.originY = matrix[5] & 0xFFFF;
    Fixed advance[2];
    runDarkenedGlyph(s, glyph, advance, [](GlyphScaler* g) {
        resetScanConverter(&g->converter);
        aimPlacer(g, &g->converter.sink, g->tt.placer.originX, g->tt.placer.originY);
    });
    if (s->err != 0) return s->err;
    finishGlyphBitmap(s, matrix, advance, s->tt.monoThreshold, FontErrorCode::TrueTypeBitmapGrow, bitmap);
    return s->err;
}

const uint8_t* trueTypeTableAccess(int32_t kind, TableAccessRequest* request, GlyphScaler* s) {
    TrueTypeScalerState& tt = s->tt;
    if (kind == 3) {
        request->pointer = nullptr;
        TableStream* stream = trueTypeStreamForTag(s->face, request->tag);
        if (!stream) {
            setFontError(&s->err, FontErrorCode::TrueTypeTableTag);
            return nullptr;
        }
        TableLockNode* node = tt.locks;
        while (node && node->tag != 1) node = node->next;
        if (!node) {
            node = fontAllocZeroed<TableLockNode>(s->allocator, &s->err,
                                                  tt.locks ? FontErrorCode::TrueTypeLockNodeGrowNoMemory
                                                           : FontErrorCode::TrueTypeLockNodeNoMemory);
            if (!node) return nullptr;
            node->next = tt.locks;
            tt.locks = node;
        }
        node->stream = stream;
        node->range = TableRange{nullptr, request->length, request->offset, 0};
        // A range the table does not hold is the caller's to judge (it
        // repairs or refuses the glyph): no error goes to the scaler.
        int32_t lockErr = 0;
        lockRange(stream, &lockErr, &node->range);
        const bool whole =
            request->length < 0 ? node->range.length > 0 : node->range.length == request->length;
        if (!node->range.locked || !whole) {
            unlockRange(stream, &node->range);
            node->range = TableRange{};
            node->stream = nullptr;
            node->tag = 1;
            request->length = 0;
            return nullptr;
        }
        node->tag = request->tag;
        request->pointer = node->range.pointer;
        request->length = node->range.length;
        return request->pointer;
    }
    if (kind == 4) {
        TableLockNode* node = tt.locks;
        while (node && (node->tag == 1 || node->range.pointer != request->pointer)) node = node->next;
        if (!node) {
            setFontError(&s->err, FontErrorCode::TrueTypeLockNodeMissing);
            return nullptr;
        }
        unlockRange(node->stream, &node->range);
        node->range = TableRange{};
        node->stream = nullptr;
        node->tag = 1;
    }
    return nullptr;
}

const uint8_t* readTableCallback(uint32_t tag, int64_t offset, int64_t length, GlyphScaler* s,
                                 int64_t* granted) {
    TableAccessRequest request{tag, offset, length, nullptr};
    const uint8_t* p = trueTypeTableAccess(3, &request, s);
    *granted = p ? request.length : 0;
    return p;
}

void releaseTableCallback(const uint8_t* bytes, GlyphScaler* s) {
    if (!bytes) return;
    TableAccessRequest request{0, 0, 0, bytes};
    trueTypeTableAccess(4, &request, s);
}

} // namespace fonts
