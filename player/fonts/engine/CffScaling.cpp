// The CFF half of the glyph scaler: the size-dependent state of a CFF font
// (transform with the FontMatrix, stem darkening and synthetic bold, blue
// zones, the monochrome threshold) and the runs of a glyph's charstring
// through the hinting outline builder into an outline or a bitmap.
#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/GlyphScaler.h"

#include <cstring>

namespace fonts {

namespace {

constexpr Fixed kCffMinScale = 655; // 0.01

Fixed cffScale1000(Frac m) {
    return fracMul(1000 * kFixedOne, m);
}

CffGlyphTransform cffRunTransform(const GlyphScaler* s, Fixed originX, Fixed originY) {
    // The decomposition's rotation words already hold the oversampling.
    const ScalerTransform& t = s->transform;
    CffGlyphTransform g{};
    g.xScale = t.xScale;
    g.shear = t.shear;
    g.yScale = t.yScale;
    g.cosine = t.r11;
    g.sine = t.r12;
    g.originX = originX;
    g.originY = originY;
    g.explicitRows = 1; // a flip is no rotation
    g.r21 = t.r21;
    g.r22 = t.r22;
    return g;
}

// Runs the glyph into `sink`, again with reversed offsets when the darkened
// contours turn out to be wound the other way.
void runCffGlyph(GlyphScaler* s, uint32_t glyph, OutlineSink* sink, Fixed originX, Fixed originY,
                 Fixed advance[2], void (*reset)(GlyphScaler*)) {
    CffScalerState& c = s->cff;
    CffGlyphTransform t = cffRunTransform(s, originX, originY);
    CffGlyphStyle style{c.hinting, &c.zones, c.xDarkening, c.yDarkening, 0, 0};
    reset(s);
    cffGlyphAdvance(c.font, &s->err, glyph, &t, sink, advance, &style);
    if (s->err == 0 && c.darkeningActive && sink->bounds.area < 0) {
        c.reversed = 1;
        style.reversed = 1;
        reset(s);
        cffGlyphAdvance(c.font, &s->err, glyph, &t, sink, advance, &style);
    }
}

void resetStream(GlyphScaler* s) {
    beginStreamSink(&s->streamSink, s->streamSink.outline, s->outlineType == 0 ? 2 : s->outlineType);
}

void resetConverter(GlyphScaler* s) {
    resetScanConverter(&s->converter);
}

} // namespace

int32_t scalerOpenCff(GlyphScaler* s) {
    CffScalerState& c = s->cff;
    c.cursor = CffCursor{faceCffTable(s->face), &s->err, 0};
    if (!c.cursor.stream) {
        setFontError(&s->err, FontErrorCode::CffNoCharStrings);
        return s->err;
    }
    c.font = openCffFont(s->allocator, &s->err, &c.cursor);
    if (c.font && s->err == 0 && cffGlyphCount(c.font) == 0)
        setFontError(&s->err, FontErrorCode::CffNoCharStrings);
    return s->err;
}

void scalerCloseCff(GlyphScaler* s) {
    destroyCffFont(s->cff.font);
    s->cff.font = nullptr;
}

uint32_t cffScalerGlyphCount(GlyphScaler* s) {
    return s->cff.font ? cffGlyphCount(s->cff.font) : 0;
}

Fixed cffStemDarkening(Fixed s, Fixed ppem, Fixed width, Fixed* out, Fixed bold, bool enabled) {
    *out = 0;
    if (bold == 0 && !enabled) return 0;
    if (s < kCffMinScale) return kCffMinScale;
    if (enabled) {
        const Fixed w = fixedMul(static_cast<Fixed>(int64_t(width) + bold), s);
        const Fixed g = fixedMul(w, ppem);
        Fixed a;
        if (g <= 32767999)
            a = fixedDiv(400 * kFixedOne, ppem);
        else if (g < 1000 * kFixedOne)
            a = fixedDiv(525 * kFixedOne, ppem) - w / 4;
        else if (g <= 0x0682FFFF)
            a = fixedDiv(275 * kFixedOne, ppem);
        else if (g <= 0x091CFFFF)
            a = fixedDiv(963 * kFixedOne, ppem) - fixedMul(w, 27066);
        else
            a = 0;
        *out = fixedDiv(a, static_cast<Fixed>(2 * int64_t(s) > INT32_MAX ? INT32_MAX : 2 * s));
    }
    *out = static_cast<Fixed>(int64_t(*out) + bold / 2);
    return *out;
}

void prepareCffSize(GlyphScaler* s, uint32_t glyph, const Fixed matrix[6], int32_t oversampling) {
    CffScalerState& c = s->cff;
    CffFont* font = c.font;
    s->err = 0;
    if (!font || glyph >= cffGlyphCount(font)) {
        setFontError(&s->err, FontErrorCode::CffScalingGlyph);
        return;
    }
    bool setup = selectFontDict(font, glyph) != 0;
    if (s->err != 0) return;
    c.hinting = s->flags & ScalerHinting;
    const int32_t darkening = (s->flags & ScalerDarkening) ? 1 : 0;
    if (!s->cacheValid || std::memcmp(s->matrix, matrix, 4 * sizeof(Fixed)) != 0 ||
        std::memcmp(c.savedMatrix, font->fontMatrix, 4 * sizeof(Frac)) != 0 ||
        s->oversampling != oversampling) {
        std::memcpy(s->matrix, matrix, 6 * sizeof(Fixed));
        std::memcpy(c.savedMatrix, font->fontMatrix, sizeof c.savedMatrix);
        s->oversampling = oversampling;
        s->cacheValid = 1;
        s->transform = decomposeTransform(matrix[0], matrix[1], matrix[2], matrix[3], oversampling);
        // The FontMatrix folds into the scale part: font units to pixels.
        const Fixed scale[4] = {s->transform.xScale, 0, s->transform.shear, s->transform.yScale};
        Fixed combined[6];
        concatFontMatrix(combined, font->fontMatrix, scale);
        s->transform.xScale = combined[0];
        s->transform.shear = combined[2];
        s->transform.yScale = combined[3];
        setup = true;
    }
    if (darkening != c.darkeningRequested) {
        c.darkeningRequested = darkening;
        setup = true;
    }
    const Fixed sx = cffScale1000(font->fontMatrix[0]), sy = cffScale1000(font->fontMatrix[3]);
    const Fixed ppem = s->transform.ppem > 4 * kFixedOne ? s->transform.ppem : 4 * kFixedOne;
    if (setup) {
        c.xStemWidth = font->priv.stdVW > 0 ? font->priv.stdVW : (sx > 0 ? fixedDiv(75 * kFixedOne, sx) : 0);
        if (s->boldAdvanceExtra == 0) {
            Fixed unused;
            c.xDarkening = cffStemDarkening(sx, ppem, c.xStemWidth, &unused, 0, darkening);
        } else {
            // At least a pixel at this size (the face's own amount stays).
            int32_t em = s->face->unitsPerEm ? s->face->unitsPerEm : 1000;
            Fixed pixel = fixedDiv(emUnits(em), ppem);
            Fixed bold = s->boldAdvanceExtra < pixel ? pixel : s->boldAdvanceExtra;
            c.xDarkening = sx > 654 ? bold / 2 : 0;
        }
        const Fixed yStem = cffThinHorizontals(font) ? 75 * kFixedOne : 110 * kFixedOne;
        c.yStemWidth = sy > 0 ? fixedDiv(yStem, sy) : 0;
        Fixed unused;
        c.yDarkening = cffStemDarkening(sy, ppem, c.yStemWidth, &unused, s->boldStrokeWidth, darkening);
        c.darkeningActive = c.xDarkening != 0 || c.yDarkening != 0;
        c.reversed = 0;
        setupBlueZones(&c.zones, &font->priv, s->transform.yScale, s->face->ascender, s->face->descender,
                       s->face->unitsPerEm, c.yDarkening, darkening);
    }
    const Fixed px = fracMul(ppem, font->fontMatrix[0]), py = fracMul(ppem, font->fontMatrix[3]);
    Fixed wx = fixedMul(static_cast<Fixed>(int64_t(c.xStemWidth) + c.xDarkening), px) / 2;
    Fixed wy = fixedMul(static_cast<Fixed>(int64_t(c.yStemWidth) + c.yDarkening), py);
    Fixed w = wx < wy ? wx : wy;
    int64_t threshold = (int64_t(fixedMul(255 * kFixedOne, w)) + 0x8000) >> 16;
    c.monoThreshold = static_cast<int32_t>(threshold < 0 ? 0 : threshold > 128 ? 128 : threshold);
}

int32_t cffGlyphOutline(GlyphScaler* s, uint32_t glyph, const Fixed matrix[6], GlyphOutline* outline) {
    prepareCffSize(s, glyph, matrix, 1);
    if (s->err != 0) return s->err;
    s->streamSink.outline = outline;
    Fixed advance[2] = {0, 0};
    runCffGlyph(s, glyph, &s->streamSink, matrix[4], matrix[5], advance, resetStream);
    if (s->err != 0) return s->err;
    finishStreamSink(&s->streamSink, s->output, outline);
    if (s->err != 0) return s->err;
    outline->penX = static_cast<Fixed>(int64_t(matrix[4]) + advance[0]);
    outline->penY = static_cast<Fixed>(int64_t(matrix[5]) + advance[1]);
    return 0;
}

int32_t cffGlyphBitmap(GlyphScaler* s, uint32_t glyph, const Fixed matrix[6], GlyphBitmap* bitmap) {
    const int32_t oversampling = s->renderMode == 2 ? 3 : 1;
    prepareCffSize(s, glyph, matrix, oversampling);
    if (s->err != 0) return s->err;
    const Fixed fx = (matrix[4] & 0xFFFF) * oversampling, fy = matrix[5] & 0xFFFF;
    Fixed advance[2] = {0, 0};
    runCffGlyph(s, glyph, &s->converter.sink, fx, fy, advance, resetConverter);
    if (s->err != 0) return s->err;
    finishGlyphBitmap(s, matrix, advance, s->cff.monoThreshold, FontErrorCode::CffScalingOutputGrow, bitmap);
    return s->err;
}

} // namespace fonts
