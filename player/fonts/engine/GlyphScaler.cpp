#include "player/fonts/engine/GlyphScaler.h"

#include <cstring>

namespace fonts {

namespace {

constexpr int64_t kMaxLinear = int64_t(2000) << 16;
constexpr int64_t kMaxOrigin = int64_t(24000) << 16;

int64_t absScalar(Fixed v) {
    return v < 0 ? -int64_t(v) : v;
}

void clearOutline(GlyphOutline* o, const Fixed matrix[6]) {
    o->xMin = o->yMin = o->xMax = o->yMax = 0;
    o->moveCount = o->lineCount = o->quadCount = o->cubicCount = 0;
    o->wordCount = 0;
    o->penX = matrix ? matrix[4] : 0;
    o->penY = matrix ? matrix[5] : 0;
}

void clearBitmap(GlyphBitmap* b, const Fixed matrix[6]) {
    b->width = b->height = b->left = b->top = b->rowBytes = 0;
    b->penX = matrix ? matrix[4] : 0;
    b->penY = matrix ? matrix[5] : 0;
}

Fixed negateFixed(Fixed v) {
    return static_cast<Fixed>(0u - static_cast<uint32_t>(v));
}

} // namespace

bool validateTransform(const Fixed m[6]) {
    for (int i = 0; i < 4; ++i)
        if (absScalar(m[i]) > kMaxLinear) return false;
    return absScalar(m[4]) <= kMaxOrigin && absScalar(m[5]) <= kMaxOrigin;
}

ScalerTransform decomposeTransform(Fixed a, Fixed b, Fixed c, Fixed d, int32_t oversampling) {
    ScalerTransform t{};
    Fixed cosine = kFixedOne, sine = 0;
    if (b != 0 && a != 0) {
        const int64_t sum = int64_t(a) * a + int64_t(b) * b;
        const Fixed h = wideSqrt(static_cast<uint32_t>(sum), static_cast<int32_t>(sum >> 32));
        const int64_t shear = int64_t(a) * c + int64_t(b) * d;
        const int64_t det = int64_t(a) * d - int64_t(b) * c;
        t.xScale = h;
        t.shear = wideDivRound(static_cast<uint32_t>(shear), static_cast<int32_t>(shear >> 32), h);
        t.yScale = wideDivRound(static_cast<uint32_t>(det), static_cast<int32_t>(det >> 32), h);
        cosine = fixedDiv(a, h);
        sine = fixedDiv(b, h);
    } else if (b != 0) {
        t.xScale = b;
        t.shear = d;
        t.yScale = negateFixed(c);
        cosine = 0;
        sine = kFixedOne;
    } else {
        t.xScale = a;
        t.shear = c;
        t.yScale = d;
    }
    t.r11 = cosine;
    t.r12 = sine;
    t.r21 = negateFixed(sine);
    t.r22 = cosine;
    if (t.yScale < 0) {
        t.yScale = negateFixed(t.yScale);
        t.r21 = negateFixed(t.r21);
        t.r22 = negateFixed(t.r22);
    }
    if (t.xScale < 0) {
        t.xScale = negateFixed(t.xScale);
        t.shear = negateFixed(t.shear);
        t.r11 = negateFixed(t.r11);
        t.r12 = negateFixed(t.r12);
    }
    if (oversampling > 1) {
        t.r11 = static_cast<Fixed>(static_cast<uint32_t>(t.r11) * static_cast<uint32_t>(oversampling));
        t.r21 = static_cast<Fixed>(static_cast<uint32_t>(t.r21) * static_cast<uint32_t>(oversampling));
    }
    t.ppem = t.yScale;
    return t;
}

GlyphScaler* createGlyphScaler(FontAllocator* allocator, int32_t* err, FontFace* face, FontAllocator* output,
                               int32_t renderMode, int32_t flags) {
    if (!face) {
        setFontError(err, FontErrorCode::ScalerOutlineKind);
        return nullptr;
    }
    auto* s = fontAllocZeroed<GlyphScaler>(allocator, err, FontErrorCode::ScalerNoMemory);
    if (!s) return nullptr;
    s->allocator = allocator;
    s->output = output ? output : allocator;
    s->face = face;
    s->requestFlags = 0x180;
    s->scaleUp = 2;
    s->settingsChanged = 1;
    s->kind = faceHasCff(face) ? ScalerKindCff : ScalerKindTrueType;
    s->boldAdvanceExtra = static_cast<Fixed>(static_cast<uint32_t>(faceBoldAdvanceExtra(face)) << 16);
    s->boldStrokeWidth = static_cast<Fixed>(static_cast<uint32_t>(faceBoldStrokeWidth(face)) << 16);
    initStreamSink(&s->streamSink, allocator, &s->err);
    initScanConverter(&s->converter, allocator, &s->err);
    setRenderMode(s, &s->err, renderMode);
    setScalerFlags(s, &s->err, flags);
    if (s->err == 0) {
        if (s->kind == ScalerKindCff)
            scalerOpenCff(s);
        else
            initTrueTypeScaler(s, face);
    }
    if (s->err != 0) {
        setFontError(err, s->err);
        destroyGlyphScaler(s);
        return nullptr;
    }
    return s;
}

void destroyGlyphScaler(GlyphScaler* s) {
    if (!s) return;
    if (s->kind == ScalerKindCff) {
        scalerCloseCff(s);
    } else {
        closeTrueTypeFont(s->tt.instance);
        s->tt.instance = nullptr;
        fontFree(s->allocator, s->tt.fontBlock);
        fontFree(s->allocator, s->tt.glyphBlock);
        s->tt.fontBlock = s->tt.glyphBlock = nullptr;
        for (TableLockNode* n = s->tt.locks; n;) {
            TableLockNode* next = n->next;
            if (n->tag != 1 && n->stream && n->range.locked) unlockRange(n->stream, &n->range);
            fontFree(s->allocator, n);
            n = next;
        }
        s->tt.locks = nullptr;
    }
    releaseStreamSink(&s->streamSink);
    releaseScanConverter(&s->converter);
    fontFree(s->allocator, s);
}

namespace {

// Which coverage the converter gives the next glyphs: the accumulated sum
// for hinted gray and LCD glyphs; the exact sum for monochrome glyphs,
// whose pixels the threshold sets from the exact area, and for unhinted
// ones, which keep the bytes they had.
void chooseCoverage(GlyphScaler* s) {
    s->converter.accumulate = s->renderMode != 0 && (s->flags & ScalerHinting) != 0;
}

} // namespace

void setRenderMode(GlyphScaler* s, int32_t* err, int32_t mode) {
    if (mode < 0 || mode > 2) {
        setFontError(err, FontErrorCode::ScalerRenderMode);
        return;
    }
    if (mode != s->renderMode) s->settingsChanged = 1;
    s->renderMode = mode;
    chooseCoverage(s);
}

void setScalerFlags(GlyphScaler* s, int32_t* err, int32_t flags) {
    if (flags < 0 || flags >= 16) {
        setFontError(err, FontErrorCode::ScalerFlags);
        return;
    }
    if (flags != s->flags) s->settingsChanged = 1;
    s->flags = flags;
    chooseCoverage(s);
}

void setOutlineType(GlyphScaler* s, int32_t* err, int32_t type) {
    if (type < 0 || type >= 4) {
        setFontError(err, FontErrorCode::ScalerOutlineType);
        return;
    }
    s->outlineType = type;
}

uint32_t scalerGlyphCount(GlyphScaler* s) {
    return s->kind == ScalerKindCff ? cffScalerGlyphCount(s) : s->tt.maxp.numGlyphs;
}

void getGlyphOutline(GlyphScaler* s, int32_t* err, uint32_t glyph, const Fixed matrix[6],
                     GlyphOutline* outline) {
    int32_t code;
    if (!validateTransform(matrix)) {
        code = static_cast<int32_t>(FontErrorCode::ScalerTransform);
    } else if (s->kind == ScalerKindCff) {
        code = cffGlyphOutline(s, glyph, matrix, outline);
    } else if (s->kind == ScalerKindTrueType) {
        code = trueTypeGlyphOutline(s, glyph, matrix, outline);
    } else {
        code = static_cast<int32_t>(FontErrorCode::ScalerOutlineKind);
    }
    if (code != 0) {
        setFontError(err, code);
        clearOutline(outline, matrix);
    }
}

void getGlyphBitmap(GlyphScaler* s, int32_t* err, uint32_t glyph, const Fixed matrix[6],
                    GlyphBitmap* bitmap) {
    int32_t code;
    if (!validateTransform(matrix)) {
        code = static_cast<int32_t>(FontErrorCode::ScalerTransform);
    } else if (s->kind == ScalerKindCff) {
        code = cffGlyphBitmap(s, glyph, matrix, bitmap);
    } else {
        code = trueTypeGlyphBitmap(s, glyph, matrix, bitmap);
    }
    if (code != 0) {
        setFontError(err, code);
        clearBitmap(bitmap, matrix);
    }
}

void finishGlyphBitmap(GlyphScaler* s, const Fixed matrix[6], const Fixed advance[2], int32_t threshold,
                       FontErrorCode growCode, GlyphBitmap* bitmap) {
    ScanConverter* c = &s->converter;
    finishScanConverter(c);
    int32_t box[4];
    coverageBox(c, s->renderMode, s->flags, box);
    const uint32_t area = coverageArea(c);
    if (s->err == 0 && area > bitmap->bufferSize) {
        void* grown = s->output->realloc(s->output, bitmap->buffer, area);
        if (!grown) {
            setFontError(&s->err, growCode);
            return;
        }
        bitmap->buffer = static_cast<uint8_t*>(grown);
        bitmap->bufferSize = area;
    }
    if (s->err == 0) renderCoverage(c, bitmap);
    if (s->err != 0) return;
    bitmap->width = box[2] - box[0];
    bitmap->height = box[3] - box[1];
    bitmap->left = box[0];
    bitmap->top = box[1];
    bitmap->rowBytes = bitmap->width;
    Fixed advanceX = advance[0];
    if (s->renderMode == 2) {
        if (!(s->flags & ScalerNoLcdFilter)) {
            if (s->flags & ScalerLightLcdFilter)
                lcdFilterLight(c, bitmap);
            else
                lcdFilterWide(c, bitmap);
        }
        bitmap->width /= 3;
        bitmap->left /= 3;
        advanceX = static_cast<Fixed>((int64_t(advanceX) + 2) / 3);
    }
    bitmap->left += matrix[4] >> 16;
    bitmap->top += matrix[5] >> 16;
    bitmap->penX = static_cast<Fixed>(int64_t(matrix[4]) + advanceX);
    bitmap->penY = static_cast<Fixed>(int64_t(matrix[5]) + advance[1]);
    if (s->renderMode == 0) packToBits(threshold, bitmap);
}

int32_t faceCreatePlatformFont(FontFace* face, void** platformFont) {
    if (platformFont) *platformFont = nullptr;
    FontSource* source = face ? face->source : nullptr;
    if (!platformFont || !source || source->sourceId != 1 || !source->createPlatformFont) return 0;
    void* made = nullptr;
    if (!source->createPlatformFont(source, face->fontIndex, &made) || !made) return 0;
    *platformFont = made;
    return 1;
}

} // namespace fonts
