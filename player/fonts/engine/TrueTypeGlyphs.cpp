#include "player/fonts/engine/TrueTypeGlyphs.h"

#include <cstring>

#include "player/fonts/engine/FontFace.h"

namespace fonts {

// One glyph of the tree being walked, in a slot of the instance's element
// pool: its links in the tree, where its points start in the glyph zone,
// and what it hands its parent.
struct TrueTypeElement {
    uint8_t marker[2];                // "GD" while the slot holds an element
    int32_t firstChild, next, parent; // pool slots; next is the parent for a last child; -1 for none
    uint32_t depth;
    bool headerRead;
    uint32_t glyph;
    GlyphData data;
    const uint8_t* program; // a composite's own, inside `data`
    uint32_t programLength;
    uint32_t firstPoint; // in the glyph zone
    uint32_t firstContour;
    uint32_t points; // outline points so far
    uint32_t contours;
    HintMatrix matrix; // the component's own 2 x 2
    bool rounded;
    bool composite;
    bool anyInstructions;
    bool useMyMetrics;
    F26Dot6 metricsOrigin[2], metricsAdvance[2]; // a use-my-metrics child's P0 and P1
    ComponentRecord record;                      // the record that made this element
    GlyphBox box;
    int32_t lsb, tsb, advanceWidth, advanceHeight;
};

namespace {

// The tables of the instance's two programs, as `programs` holds them.
constexpr int kProgramTables[2] = {TtTablePrep, TtTableFpgm};

uint16_t larger16(uint16_t a, uint16_t b) {
    return a > b ? a : b;
}

// A view of the glyph zone from point `first` and contour `firstContour`.
HintZone zoneView(const HintZone& z, uint32_t first, uint32_t firstContour, uint32_t points,
                  uint32_t contours) {
    HintZone v = z;
    v.x += first;
    v.y += first;
    v.originalX += first;
    v.originalY += first;
    v.unscaledX += first;
    v.unscaledY += first;
    v.onCurve += first;
    v.touch += first;
    v.contourStarts += firstContour;
    v.contourEnds += firstContour;
    v.contourFlags += firstContour;
    v.pointCount = static_cast<uint16_t>(points);
    v.contourCount = static_cast<int16_t>(contours);
    return v;
}

// Bytes a region of n takes in a work block (8-byte aligned).
size_t carved(size_t n) {
    return (n + 7) & ~size_t(7);
}

// Points every array of the instance into the caller's work blocks when
// they are new or have moved: 4099 while either is missing. New blocks
// start zeroed, with the globals' defaults and the font's control values in
// font units; moved ones keep what they held.
int32_t layOutBlocks(TrueTypeInstance* t) {
    if (!t->fontBlock || !t->glyphBlock) return TtScalerNoBlocks;
    if (t->fontBlock == t->laidFont && t->glyphBlock == t->laidGlyph) return 0;
    const bool fresh = t->laidFont == nullptr;
    if (fresh) {
        std::memset(t->fontBlock, 0, t->fontBlockBytes);
        std::memset(t->glyphBlock, 0, t->glyphBlockBytes);
    }
    const HintMaxp& m = t->maxp;
    layHintInstance(t->hint, t->layout, t->fontBlock, t->glyphBlock, m, t->cvtCount, t->zonePoints,
                    t->zoneContours, fresh);
    uint8_t* at = t->fontBlock + t->layout.fontBytes;
    auto carve = [&at](size_t n) {
        uint8_t* p = at;
        at += carved(n);
        return p;
    };
    t->cvtUnits = reinterpret_cast<int32_t*>(carve(t->cvtCount * 4u));
    for (TrueTypeSnapshot& kept : t->snapshots) {
        kept.storage = reinterpret_cast<int32_t*>(carve(m.maxStorage * 4u));
        kept.cvt = reinterpret_cast<F26Dot6*>(carve(t->cvtCount * 4u));
        kept.twilight = reinterpret_cast<F26Dot6*>(carve(m.maxTwilightPoints * 16u));
    }
    at = t->glyphBlock + t->layout.glyphBytes;
    t->elements = reinterpret_cast<TrueTypeElement*>(carve(t->poolSize * sizeof(TrueTypeElement)));
    t->freeSlots = carve(t->poolSize);
    t->pointsX = reinterpret_cast<int32_t*>(carve(t->zonePoints * 4u));
    t->pointsY = reinterpret_cast<int32_t*>(carve(t->zonePoints * 4u));
    if (fresh) {
        uint32_t count;
        readCvtValues(&t->tables, t->cvtUnits, t->cvtCount, &count);
    }
    t->laidFont = t->fontBlock;
    t->laidGlyph = t->glyphBlock;
    return 0;
}

// The instance, its blocks laid out, at the stages asked for.
int32_t readyInstance(TrueTypeInstance* t, uint32_t stages) {
    if (int32_t code = getInstance(t, 0)) return code;
    if (int32_t code = layOutBlocks(t)) return code;
    return getInstance(t, stages);
}

bool flipOnly(const HintMatrix& m) {
    return m.xy == 0 && m.yx == 0 && (m.xx == kFixedOne || m.xx == -kFixedOne) &&
           (m.yy == kFixedOne || m.yy == -kFixedOne);
}

// The twilight points into the snapshot (x, y, original x, original y, each
// n long) when `save`, else back out of it.
void copyTwilight(HintZone& tw, F26Dot6* snapshot, bool save) {
    uint32_t n = tw.pointCount;
    F26Dot6* arrays[] = {tw.x, tw.y, tw.originalX, tw.originalY};
    for (int k = 0; k < 4; ++k) {
        F26Dot6* kept = snapshot + k * n;
        if (save)
            std::memcpy(kept, arrays[k], n * sizeof(F26Dot6));
        else
            std::memcpy(arrays[k], kept, n * sizeof(F26Dot6));
    }
}

void restoreSnapshot(TrueTypeInstance* t) {
    HintGlobals& g = t->hint->globals;
    const TrueTypeSnapshot& kept = t->snapshots[t->snapshotSlot];
    std::memcpy(g.storage, kept.storage, g.maxp.maxStorage * sizeof(int32_t));
    std::memcpy(g.cvt, kept.cvt, g.cvtCount * sizeof(F26Dot6));
    g.defaultState = kept.state;
    HintZone& tw = t->hint->twilight;
    copyTwilight(tw, kept.twilight, false);
    std::memset(tw.touch, 0, tw.pointCount);
}

void takeSnapshot(TrueTypeInstance* t) {
    HintGlobals& g = t->hint->globals;
    TrueTypeSnapshot& kept = t->snapshots[t->snapshotSlot];
    std::memcpy(kept.storage, g.storage, g.maxp.maxStorage * sizeof(int32_t));
    std::memcpy(kept.cvt, g.cvt, g.cvtCount * sizeof(F26Dot6));
    kept.state = g.defaultState;
    copyTwilight(t->hint->twilight, kept.twilight, true);
    kept.current = true;
}

int32_t runControlValueProgram(TrueTypeInstance* t) {
    HintGlobals& g = t->hint->globals;
    g.defaultState = defaultGraphicsState();
    for (uint32_t i = 0; i < t->cvtCount; ++i) g.cvt[i] = scaleAxisValue(g.cvtScaler, t->cvtUnits[i]);
    HintZone& tw = t->hint->twilight;
    clearZone(&tw, tw.pointCount, tw.pointCount ? 1 : 0);
    if (tw.pointCount) setSingleContourZone(&tw, tw.pointCount, 1);
    t->mode.resultFlags = 0;
    uint32_t status = runCvtProgram(&t->hint->twilight, &t->hint->glyph, &g, &t->mode);
    ++t->cvtRuns;
    takeSnapshot(t);
    t->cvtPending = false;
    if (status != 0) {
        t->hintingEnabled = false;
        t->setupFlags |= HintFlagGridFitOff;
    }
    return static_cast<int32_t>(status);
}

} // namespace

OversampledFit oversampledAxisCorrection(F26Dot6* u, const F26Dot6* v, uint32_t n) {
    OversampledFit fit{64, 64, 64, 0};
    if (n == 0) return fit;
    int64_t su = 0, sv = 0, suv = 0, svv = 0;
    F26Dot6 lo = u[0], hi = u[0];
    for (uint32_t i = 0; i < n; ++i) {
        su += u[i];
        sv += v[i];
        suv += static_cast<int64_t>(u[i]) * v[i];
        svv += static_cast<int64_t>(v[i]) * v[i];
        lo = u[i] < lo ? u[i] : lo;
        hi = u[i] > hi ? u[i] : hi;
    }
    int64_t count = n;
    int64_t cov = (suv - su * sv / count) >> 6;
    fit.s = cov != 0 ? (svv - sv * sv / count) / cov : 64;
    int64_t r = static_cast<int64_t>(hi) - lo;
    int64_t q = (r >> 6) != 0 ? (r + 64) / (r >> 6) : 64;
    fit.m = q < 72 ? q : 72;
    if (fit.s > fit.m)
        fit.t = fit.m;
    else if (fit.m == 0)
        fit.t = fit.s;
    else
        fit.t = fit.s > 4096 / fit.m ? fit.s : 4096 / fit.m;
    int64_t o = (sv - fit.t * su / 64) / count;
    fit.o = o < -64 ? -64 : o > 64 ? 64 : o;
    for (uint32_t i = 0; i < n; ++i)
        u[i] = static_cast<F26Dot6>(
            fit.o + (static_cast<int32_t>(static_cast<uint32_t>(fit.t) * static_cast<uint32_t>(u[i])) >> 6));
    return fit;
}

bool dropoutApplies(uint32_t scanControl, uint32_t transformFlags) {
    uint32_t ppem = transformFlags & 0xFF;
    if ((scanControl & 0x100) && ((scanControl & 0xFF) >= ppem || (scanControl & 0x1FF) == 0x1FF))
        return true;
    if ((scanControl & 0x200) && (transformFlags & 0x400)) return true;
    return (scanControl & 0x400) && (transformFlags & 0x1000);
}

uint32_t checkTrueTypeProfile(const HintMaxp& m) {
    if (m.maxPoints > 0xFFF7 || m.maxCompositePoints > 0xFFF7 || m.maxContours >= 0x8000 ||
        m.maxCompositeContours >= 0x8000)
        return TtScalerTooLarge;
    return 0;
}

F26Dot6 roundToGrid(F26Dot6 d, F26Dot6 e) {
    int64_t r = d >= 0 ? (static_cast<int64_t>(d) + e + 32) & ~int64_t(63)
                       : -((static_cast<int64_t>(e) - d + 32) & ~int64_t(63));
    if (d != 0 && (r < 0) != (d < 0)) r = 0;
    return static_cast<F26Dot6>(r);
}

int32_t getInstance(const TrueTypeInstance* t, uint32_t stages) {
    if (!t) return TtScalerNoInstance;
    if (!t->tables.read) return TtScalerNoRead;
    if (!t->tables.release) return TtScalerNoRelease;
    return (t->stage & stages) == stages ? 0 : TtScalerOutOfOrder;
}

int32_t openTrueTypeFont(FontAllocator* allocator, FontFace* face, TrueTypeInstance** out,
                         const uint8_t* (*read)(void*, uint32_t, int64_t, int64_t, int64_t*),
                         void (*release)(void*, uint32_t, const uint8_t*, int64_t), void* context) {
    *out = nullptr;
    if (!face) return TtScalerNoInstance;
    // Table access is both functions or neither (the face's own streams).
    if (release && !read) return TtScalerNoRead;
    if (read && !release) return TtScalerNoRelease;
    int32_t err = 0;
    auto* t = fontAllocZeroed<TrueTypeInstance>(allocator, &err, FontErrorCode::HintInstanceMemory);
    if (!t) return -4;
    t->allocator = allocator;
    useFaceTableStreams(&t->tables, face);
    if (read && release) {
        t->tables.read = read;
        t->tables.release = release;
        t->tables.context = context;
    }
    readTrueTypeTables(&t->tables);
    uint32_t status = readHeadAndMaxp(&t->tables, &t->unitsPerEm, &t->integerPpem, &t->maxp);
    const HintMaxp& m = t->maxp;
    if (status == 0) status = checkTrueTypeProfile(m);
    uint32_t points = larger16(m.maxPoints, m.maxCompositePoints) + 8u;
    uint32_t contours = larger16(m.maxContours, m.maxCompositeContours) + 1u;
    uint32_t pool = (m.maxComponentDepth > 1 ? m.maxComponentDepth : 1) + 1u +
                    (m.maxComponentElements > 3 ? m.maxComponentElements : 3);
    if (status != 0) {
        fontFree(allocator, t);
        return static_cast<int32_t>(status);
    }
    t->cvtCount = t->tables.entries[TtTableCvt].length / 2;
    t->zonePoints = points;
    t->zoneContours = contours;
    t->poolSize = pool;
    t->layout = hintLayout(m, t->cvtCount, points, contours);
    t->fontBlockBytes =
        t->layout.fontBytes + carved(t->cvtCount * 4u) +
        2 * (carved(m.maxStorage * 4u) + carved(t->cvtCount * 4u) + carved(m.maxTwilightPoints * 16u)) + 4;
    t->glyphBlockBytes = t->layout.glyphBytes + carved(pool * sizeof(TrueTypeElement)) + carved(pool) +
                         2 * carved(points * 4u) + 4;
    if (t->glyphBlockBytes > kTrueTypePerGlyphLimit) {
        fontFree(allocator, t);
        return TtScalerTooLarge;
    }
    t->hint = &t->hintState;
    // The programs stay locked in the face's streams while the font is open.
    for (int k = 0; k < 2; ++k) {
        int64_t granted = 0;
        if (t->tables.entries[kProgramTables[k]].length)
            t->programs[k] =
                t->tables.read(t->tables.context, t->tables.entries[kProgramTables[k]].tag, 0, -1, &granted);
        t->programLengths[k] = t->programs[k] ? granted : 0;
        t->hint->globals.programs[k] = t->programs[k];
        t->hint->globals.programLengths[k] = static_cast<uint32_t>(t->programLengths[k]);
    }
    t->hintingEnabled = true;
    t->stage = TtStageOpened;
    *out = t;
    t->fontProgramPending = true;
    return 0;
}

void trueTypeWorkBlockSizes(const TrueTypeInstance* t, size_t* fontBytes, size_t* glyphBytes) {
    *fontBytes = t ? t->fontBlockBytes : 0;
    *glyphBytes = t ? t->glyphBlockBytes : 0;
}

void setTrueTypeWorkBlocks(TrueTypeInstance* t, void* fontBlock, size_t fontBytes, void* glyphBlock,
                           size_t glyphBytes) {
    if (!t) return;
    const bool fit =
        fontBlock && glyphBlock && fontBytes >= t->fontBlockBytes && glyphBytes >= t->glyphBlockBytes;
    t->fontBlock = fit ? static_cast<uint8_t*>(fontBlock) : nullptr;
    t->glyphBlock = fit ? static_cast<uint8_t*>(glyphBlock) : nullptr;
}

int32_t allocateTrueTypeWorkBlocks(TrueTypeInstance* t, FontAllocator* allocator, void** fontBlock,
                                   void** glyphBlock) {
    int32_t err = 0;
    *fontBlock =
        fontAllocZeroed<uint8_t>(allocator, &err, FontErrorCode::HintInstanceMemory, t->fontBlockBytes);
    *glyphBlock = *fontBlock ? fontAllocZeroed<uint8_t>(allocator, &err, FontErrorCode::HintInstanceMemory,
                                                        t->glyphBlockBytes)
                             : nullptr;
    if (!*glyphBlock) {
        fontFree(allocator, *fontBlock);
        *fontBlock = nullptr;
        return -4;
    }
    setTrueTypeWorkBlocks(t, *fontBlock, t->fontBlockBytes, *glyphBlock, t->glyphBlockBytes);
    return 0;
}

void closeTrueTypeFont(TrueTypeInstance* t) {
    if (!t) return;
    for (int k = 0; k < 2; ++k)
        if (t->programs[k])
            t->tables.release(t->tables.context, t->tables.entries[kProgramTables[k]].tag, t->programs[k],
                              t->programLengths[k]);
    fontFree(t->allocator, t);
}

bool isUniformScale(const HintMatrix& m) {
    return m.xx == m.yy && m.xy == 0 && m.yx == 0 && m.xx >= 0;
}

bool isPositiveScale(const HintMatrix& m) {
    return m.xy == 0 && m.yx == 0 && m.xx >= 0 && m.yy >= 0;
}

bool isRotating(const HintMatrix& m) {
    return (m.xx != 0 || m.yy != 0) && (m.xy != 0 || m.yx != 0);
}

uint32_t classifyTransform(const HintMatrix& m, uint32_t ppem, bool* near45) {
    uint32_t flags = ppem > 255 ? 255 : ppem;
    auto close = [](Fixed a, Fixed b) {
        const int64_t d = (a < 0 ? -int64_t(a) : a) - (b < 0 ? -int64_t(b) : b);
        return (d < 0 ? -d : d) < 34;
    };
    *near45 = false;
    if (isUniformScale(m)) return flags;
    if (!isPositiveScale(m)) flags |= TtTransformNotPositiveScale;
    if (isRotating(m)) flags |= TtTransformRotated;
    flags |= TtTransformStretched;
    *near45 = close(m.xx, m.xy) || close(m.yx, m.yy);
    return flags;
}

int32_t setTrueTypeTransform(TrueTypeInstance* t, const HintMatrix& transform, Fixed pointSize,
                             int32_t xResolution, int32_t yResolution, const HintModeSettings& mode,
                             F26Dot6 translateX, F26Dot6 translateY) {
    if (int32_t code = readyInstance(t, TtStageOpened)) return code;
    HintGlobals& g = t->hint->globals;
    uint16_t yPpem;
    setupScaler(&g, t->integerPpem != 0, transform, t->unitsPerEm, pointSize, xResolution, yResolution,
                &yPpem);
    // The selected slot's snapshot serves while its size and mode stay.
    TrueTypeSnapshot& kept = t->snapshots[t->snapshotSlot];
    const bool same = kept.current && transform.xx == kept.request.xx && transform.xy == kept.request.xy &&
                      transform.yx == kept.request.yx && transform.yy == kept.request.yy &&
                      pointSize == kept.pointSize && mode.mode == kept.mode && mode.xFactor == kept.xFactor;
    kept.request = transform;
    kept.pointSize = pointSize;
    kept.mode = mode.mode;
    kept.xFactor = mode.xFactor;
    if (!same) kept.current = false;
    t->request = transform;
    t->pointSize = pointSize;
    t->mode = mode;
    t->mode.resultFlags = 0;
    // What is left of the transform once the axis scales are divided out.
    Fixed xs = g.xScaleUnrounded ? g.xScaleUnrounded : kFixedOne;
    Fixed ys = g.yScaleUnrounded ? g.yScaleUnrounded : kFixedOne;
    Fixed xf = longMulDiv(pointSize, xResolution, 72), yf = longMulDiv(pointSize, yResolution, 72);
    t->transform =
        HintMatrix{fixedDiv(fixedMul(transform.xx, xf), xs), fixedDiv(fixedMul(transform.xy, yf), ys),
                   fixedDiv(fixedMul(transform.yx, xf), xs), fixedDiv(fixedMul(transform.yy, yf), ys)};
    t->translation[0] = translateX;
    t->translation[1] = translateY;
    t->transformFlags = classifyTransform(transform, g.ppem, &t->near45);
    t->cvtPending = !kept.current;
    t->stage = TtStageTransformed;
    if (t->fontProgramPending) {
        // Once for the opened font, in mode 0 settings; a failure turns
        // hinting off for it (and with it the control value program).
        t->fontProgramPending = false;
        HintModeSettings setup{};
        if (runFontProgram(&t->hint->twilight, &t->hint->glyph, &g, &setup) != 0) {
            t->hintingEnabled = false;
            t->cvtPending = false;
            t->setupFlags = setup.resultFlags;
        }
    }
    return 0;
}

void selectTrueTypeSnapshot(TrueTypeInstance* t, uint32_t slot) {
    if (t) t->snapshotSlot = slot ? 1 : 0;
}

int32_t selectTrueTypeGlyph(TrueTypeInstance* t, uint32_t glyph) {
    if (int32_t code = readyInstance(t, TtStageTransformed)) return code;
    if (glyph >= t->maxp.numGlyphs) return TtScalerBadGlyph;
    t->glyph = glyph;
    t->stage = TtStageSelected;
    return 0;
}

namespace {

struct Walk {
    TrueTypeInstance* t;
    bool hinted;
    HintZone& zone;
    TrueTypeGlyphResult* result;
};

// Scales, hints and places the element's points (its zone view: points then
// phantoms), once its outline is in the unscaled arrays.
int32_t fitPoints(Walk& w, TrueTypeElement& e, const uint8_t* program, uint32_t programLength);

int32_t fitElement(Walk& w, TrueTypeElement& e, const uint8_t* program, uint32_t programLength) {
    int32_t status = fitPoints(w, e, program, programLength);
    if (status == 0 && e.composite && e.useMyMetrics) {
        HintZone z = zoneView(w.zone, e.firstPoint, e.firstContour, e.points + PhantomCount, e.contours);
        setAdvancePoints(&z, e.points, e.metricsOrigin, e.metricsAdvance);
    }
    return status;
}

// A simple glyph placed under a 2 x 2 of its own (a scaled or turned
// component): hinted as the glyph alone at the request's scale (unrounded),
// where its program's control values fit it, then its points go back to
// font units x 64, to be transformed by the 2 x 2 and scaled when it is
// merged; its phantoms are scaled as an unhinted component's. False when
// the scale is too small to divide by, for the unhinted path to take it.
bool fitScaledComponent(Walk& w, TrueTypeElement& e, HintZone& z, const uint8_t* program,
                        uint32_t programLength, int32_t* status) {
    HintGlobals& g = w.t->hint->globals;
    const uint32_t n = e.points;
    if (g.xUnrounded.ratio / 64 == 0 || g.yUnrounded.ratio / 64 == 0) return false;
    const uint8_t savedHinted = g.hintedScalers;
    g.hintedScalers = 0;
    scalePhantomOriginals(&g, &z, n);
    scaleOriginals(&g, &z, n);
    alignOriginToGrid(&z, n);
    restoreCurrentFromOriginal(&z, n);
    alignPhantomsToGrid(&z, n);
    restorePhantomCurrent(&z, n);
    roundAdvances(&z, n, &g, w.t->unitsPerEm, &w.t->mode);
    *status = 0;
    if (programLength > 0) {
        std::memset(z.touch, 0, n + PhantomCount);
        uint32_t scan;
        bool changed;
        w.result->hadProgram = true;
        g.scaledOriginals = 0; // hinted as the glyph alone, on its own originals
        *status = static_cast<int32_t>(runGlyphProgram(
            &w.t->hint->twilight, &z, program, program + programLength, &g, &scan, &changed, &w.t->mode));
        if (*status != 0) w.t->mode.resultFlags &= ~static_cast<uint32_t>(HintFlagAxisPlaced);
    }
    if (*status == 0)
        for (uint32_t i = 0; i < n; ++i) {
            z.x[i] = unscaleAxisUnits64(g.xUnrounded, z.x[i]);
            z.y[i] = unscaleAxisUnits64(g.yUnrounded, z.y[i]);
        }
    if (*status == 0) {
        // The phantoms as an unhinted component's: pixels of the glyph's scale.
        scalePhantomOriginals(&g, &z, n);
        restorePhantomCurrent(&z, n);
    }
    g.hintedScalers = savedHinted;
    return true;
}

int32_t fitPoints(Walk& w, TrueTypeElement& e, const uint8_t* program, uint32_t programLength) {
    HintGlobals& g = w.t->hint->globals;
    HintZone z = zoneView(w.zone, e.firstPoint, e.firstContour, e.points + PhantomCount, e.contours);
    uint32_t n = e.points;
    if (!e.composite) {
        setPhantomPoints(&z, n, e.box, e.lsb, e.tsb, e.advanceWidth, e.advanceHeight);
    } else {
        setPhantomPoints(&z, n, e.box, e.lsb, e.tsb, e.advanceWidth, e.advanceHeight);
        saveCurrentAsOriginal(&z, n);
    }
    if (w.hinted && e.rounded) {
        // The phantom points first: the origin's own phantom says how far
        // the outline moves onto the grid.
        scalePhantomOriginals(&g, &z, n);
        if (!e.composite) {
            scaleOriginals(&g, &z, n);
            alignOriginToGrid(&z, n);
            restoreCurrentFromOriginal(&z, n);
        }
        if (e.composite)
            roundOriginPhantom(&z, n);
        else
            alignPhantomsToGrid(&z, n);
        restorePhantomCurrent(&z, n);
        roundAdvances(&z, n, &g, w.t->unitsPerEm, &w.t->mode);
        // A composite that takes a component's metrics is hinted against
        // them: its program places accents between the advance points the
        // glyph ends up with, the component's fitted ones.
        if (e.composite && e.useMyMetrics) setAdvancePoints(&z, n, e.metricsOrigin, e.metricsAdvance);
        if (programLength > 0 && w.t->hintingEnabled) {
            std::memset(z.touch, 0, n + PhantomCount);
            uint32_t scan;
            bool changed;
            w.result->hadProgram = true;
            // A composite's points have no unscaled originals of their own
            // (its components' are in their own frames, before the
            // offsets): its program measures the scaled originals.
            g.scaledOriginals = e.composite ? 1 : 0;
            uint32_t status = runGlyphProgram(&w.t->hint->twilight, &z, program, program + programLength, &g,
                                              &scan, &changed, &w.t->mode);
            if (status != 0) {
                w.t->mode.resultFlags &= ~static_cast<uint32_t>(HintFlagAxisPlaced);
                return static_cast<int32_t>(status);
            }
        }
        return 0;
    }
    if (w.hinted && !e.rounded && !e.composite && w.t->hintingEnabled) {
        int32_t status = 0;
        if (fitScaledComponent(w, e, z, program, programLength, &status)) return status;
    }
    if (!e.composite) {
        // Unhinted: scaled with the unrounded scalers, or font units x 64
        // for a component scaled when it is merged.
        if (e.rounded) {
            uint8_t saved = g.hintedScalers;
            g.hintedScalers = 0;
            scaleOriginals(&g, &z, n);
            g.hintedScalers = saved;
            restoreCurrentFromOriginal(&z, n);
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                z.x[i] = z.unscaledX[i] * 64;
                z.y[i] = z.unscaledY[i] * 64;
            }
        }
    }
    uint8_t saved = g.hintedScalers;
    g.hintedScalers = 0;
    scalePhantomOriginals(&g, &z, n);
    g.hintedScalers = saved;
    restorePhantomCurrent(&z, n);
    return 0;
}

// The child's points join its parent's: transformed, offset, contours
// renumbered.
int32_t mergeComponent(Walk& w, TrueTypeElement& child, TrueTypeElement& parent) {
    HintGlobals& g = w.t->hint->globals;
    HintZone pz = zoneView(w.zone, parent.firstPoint, parent.firstContour, parent.points, parent.contours);
    HintZone cz =
        zoneView(w.zone, child.firstPoint, child.firstContour, child.points + PhantomCount, child.contours);
    uint32_t n = child.points;
    const HintMatrix& m = child.record.transform.m[0][0] == kFixedOne && !child.record.hasTransform
                              ? HintMatrix{kFixedOne, 0, 0, kFixedOne}
                              : HintMatrix{child.record.transform.m[0][0], child.record.transform.m[0][1],
                                           child.record.transform.m[1][0], child.record.transform.m[1][1]};
    if (child.record.hasTransform) transformZone(&cz, n, m);
    if (!child.rounded && parent.rounded) {
        // Font units x 64 to pixels now.
        for (uint32_t i = 0; i < n; ++i) {
            cz.x[i] = scaleAxisUnits64(g.xUnrounded, cz.x[i]);
            cz.y[i] = scaleAxisUnits64(g.yUnrounded, cz.y[i]);
        }
    }
    F26Dot6 dx = 0, dy = 0;
    if (child.record.argsAreOffsets) {
        componentOffset(&g, child.record.dx, child.record.dy, w.hinted && child.record.roundOffsets, w.hinted,
                        child.record.scaledOffset, m, &dx, &dy);
        if (!parent.rounded) {
            // The parent's points are still font units x 64.
            dx = child.record.dx * 64;
            dy = child.record.dy * 64;
        } else if (!w.hinted) {
            dx = scaleAxisValue(g.xUnrounded, child.record.dx);
            dy = scaleAxisValue(g.yUnrounded, child.record.dy);
        }
    } else {
        uint32_t pp = child.record.parentPoint, cp = child.record.childPoint;
        pointMatchOffset(&pz, pp, &cz, cp, &dx, &dy);
    }
    translateOutline(&cz, n, dx, dy);
    if (child.record.useMyMetrics) {
        parent.useMyMetrics = true;
        getAdvancePoints(&cz, n, parent.metricsOrigin, parent.metricsAdvance);
    }
    HintZone parentZone =
        zoneView(w.zone, parent.firstPoint, parent.firstContour, parent.points, parent.contours);
    HintZone childZone = cz;
    int32_t status = static_cast<int32_t>(appendContours(&childZone, &parentZone, w.t->maxp));
    if (status != 0) return status;
    parent.points += n;
    parent.contours += child.contours;
    return 0;
}

// Releases the glyph data every element still in the pool holds.
void releaseAll(TrueTypeInstance* t) {
    for (uint32_t i = 0; i < t->poolSize; ++i)
        if (!t->freeSlots[i]) releaseGlyphData(&t->tables, &t->elements[i].data);
}

// The first free slot of the pool, taken, or -1.
int32_t takeSlot(TrueTypeInstance* t) {
    for (uint32_t i = 0; i < t->poolSize; ++i)
        if (t->freeSlots[i]) {
            t->freeSlots[i] = 0;
            return static_cast<int32_t>(i);
        }
    return -1;
}

int32_t loadHeader(Walk& w, TrueTypeElement& e) {
    TrueTypeInstance* t = w.t;
    bool simple;
    int32_t contours;
    uint32_t status = readGlyphHeader(&t->tables, e.glyph, &e.data, &e.composite, &simple, &contours, &e.box,
                                      t->maxp.numGlyphs);
    if (status == 0) status = readHorizontalMetrics(&t->tables, e.glyph, &e.advanceWidth, &e.lsb);
    if (status == 0)
        status = readVerticalMetrics(&t->tables, e.glyph, &e.advanceHeight, &e.tsb, t->maxp.numGlyphs,
                                     &e.box); // the header just read
    if (status != 0) return static_cast<int32_t>(status);
    if (e.composite) return 0;
    // Straight into the glyph zone after the points and contours before
    // it: the running totals keep the writes inside the zone.
    HintZone z = zoneView(w.zone, e.firstPoint, e.firstContour, 0, 0);
    SimpleGlyphOut out{z.onCurve, z.unscaledX, z.unscaledY, z.contourStarts, z.contourEnds, 0, 0, 0, nullptr};
    uint32_t pointTotal = e.firstPoint, contourTotal = e.firstContour;
    status = parseSimpleGlyph(&e.data, t->maxp, simple, contours, &out, &pointTotal, &contourTotal);
    if (status != 0) return static_cast<int32_t>(status);
    if (e.firstPoint + out.points + PhantomCount > t->zonePoints ||
        e.firstContour + out.contours > t->zoneContours)
        return GlyfBadPoints;
    std::memset(z.contourFlags, 0, out.contours);
    e.points = out.points;
    e.contours = out.contours;
    if (!simple) e.contours = 1; // a glyph of no outline: one point, one contour
    int32_t fit = fitElement(w, e, out.instructions, out.instructionLength);
    releaseGlyphData(&t->tables, &e.data);
    return fit;
}

void initElement(TrueTypeElement& e, uint32_t glyph, uint32_t depth) {
    std::memset(&e, 0, sizeof e);
    e.marker[0] = 'G';
    e.marker[1] = 'D';
    e.firstChild = e.next = e.parent = -1;
    e.depth = depth;
    e.glyph = glyph;
    e.rounded = true;
    e.record.transform = identityComponentTransform();
}

// One step of a contour: a move, a line or a quadratic, with the zone
// points it starts at, bends at and ends at (-1 for an implied on-curve
// midpoint, or none).
struct ZoneSegment {
    int32_t kind;
    int32_t from, control, to;
    Fixed x0, y0, cx, cy, x1, y1;
};

// Walks contour c of the zone as lines and quadratics, reading each point
// through `point` (16.16); single points are skipped.
template <class Point, class Step>
void walkContour(const HintZone& z, uint32_t c, Point point, Step step) {
    const int32_t first = z.contourStarts[c], last = z.contourEnds[c];
    if (last <= first) return;
    auto mid = [](Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<int64_t>(a) + b) / 2); };
    const bool firstOn = z.onCurve[first] & 1, lastOn = z.onCurve[last] & 1;
    Fixed sx, sy, fx, fy, lx, ly;
    point(first, &fx, &fy);
    point(last, &lx, &ly);
    int32_t start = -1, from = first;
    if (firstOn) {
        sx = fx, sy = fy, start = first, from = first + 1;
    } else if (lastOn) {
        sx = lx, sy = ly, start = last;
    } else {
        sx = mid(fx, lx), sy = mid(fy, ly);
    }
    ZoneSegment s{OutlineMoveTo, -1, -1, start, 0, 0, 0, 0, sx, sy};
    step(s);
    int32_t at = start;
    Fixed cx = sx, cy = sy;
    for (int32_t i = from; i <= last; ++i) {
        const int32_t control = i;
        Fixed px, py;
        point(i, &px, &py);
        if (z.onCurve[i] & 1) {
            step(ZoneSegment{OutlineLineTo, at, -1, i, cx, cy, 0, 0, px, py});
            at = i, cx = px, cy = py;
            continue;
        }
        int32_t to = -1;
        Fixed ex, ey;
        if (i == last) {
            to = firstOn ? first : start;
            ex = sx, ey = sy;
        } else {
            Fixed nx, ny;
            point(i + 1, &nx, &ny);
            if (z.onCurve[i + 1] & 1) {
                to = i + 1, ex = nx, ey = ny;
                ++i;
            } else {
                ex = mid(px, nx), ey = mid(py, ny);
            }
        }
        step(ZoneSegment{OutlineQuadTo, at, control, to, cx, cy, px, py, ex, ey});
        at = to, cx = ex, cy = ey;
    }
    if (firstOn && lastOn) step(ZoneSegment{OutlineLineTo, at, -1, first, cx, cy, 0, 0, sx, sy});
}

Fixed zoneFixed(F26Dot6 v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) << 10);
}

bool oppositeSigns(Fixed a, Fixed b) {
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

// Moves the end points of one thickened segment (into the per-point offsets
// dx, dy): the later point by the segment's offsets, the earlier one (the
// previous segment's later point, already moved by it) by what it still
// lacks, so a corner keeps both neighbours' offsets and a reversal along x
// shares its offset between the points around it.
void moveBy(int32_t* d, int32_t i, int64_t by) {
    if (i >= 0) d[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d[i]) + by));
}

void applySegmentOffsets(int32_t* dx, int32_t* dy, int32_t later, int32_t earlier, int32_t before,
                         SegmentOffset& cur, SegmentOffset& prev, const SegmentOffset& prev2,
                         bool laterInFull) {
    auto move = moveBy;
    if (laterInFull) {
        move(dx, later, cur.dx);
        move(dy, later, cur.dy);
    }
    if (cur.vertical && prev.dx != 0) {
        move(dx, earlier, int64_t(cur.dx) - prev.dx);
        prev.dx = cur.dx;
    }
    if (prev.dy == 0)
        move(dy, earlier, cur.dy);
    else if (oppositeSigns(cur.dy, prev.dy))
        move(dy, earlier, int64_t(cur.dy) - prev.dy);
    if (!oppositeSigns(cur.dx, prev.dx)) {
        if (prev.dx == 0) move(dx, earlier, cur.dx);
        return;
    }
    if (!cur.vertical && !prev.vertical) {
        move(dx, earlier, -int64_t(prev.dx));
        prev.dx = 0;
    }
    if (!cur.vertical) {
        const Fixed half = cur.dx / 2;
        move(dx, later, -int64_t(half));
        cur.dx -= half;
    }
    if (!prev.vertical && !prev2.vertical) move(dx, before, -int64_t(prev2.dx / 2));
}

// Thickens every contour: the offsets of each segment, from the outline as
// it stands, go into dx and dy per point; an off-curve point moves with its
// segment, so an implied midpoint moves with its two neighbours.
void darkenOutline(const HintZone& z, uint32_t contours, Fixed f, Fixed g, bool wholePixelY, int32_t* dx,
                   int32_t* dy, int64_t* area) {
    auto point = [&z](int32_t i, Fixed* x, Fixed* y) {
        *x = zoneFixed(z.x[i]);
        *y = zoneFixed(z.y[i]);
    };
    for (uint32_t c = 0; c < contours; ++c) {
        // The last two segments are the first one's predecessors.
        SegmentOffset last{}, beforeLast{};
        int32_t lastFrom = -1, count = 0;
        walkContour(z, c, point, [&](const ZoneSegment& s) {
            if (s.kind == OutlineMoveTo || (s.x0 == s.x1 && s.y0 == s.y1)) return;
            beforeLast = last;
            last = emboldenSegment(s.x0, s.y0, s.x1, s.y1, f, g, wholePixelY, nullptr);
            lastFrom = s.from;
            ++count;
        });
        if (count == 0) continue;
        SegmentOffset prev = last, prev2 = beforeLast;
        int32_t prevFrom = lastFrom, index = 0;
        walkContour(z, c, point, [&](const ZoneSegment& s) {
            if (s.kind == OutlineMoveTo) {
                // The start is the last segment's later point.
                moveBy(dx, s.to, last.dx);
                moveBy(dy, s.to, last.dy);
                return;
            }
            if (s.x0 == s.x1 && s.y0 == s.y1) return;
            SegmentOffset cur = emboldenSegment(s.x0, s.y0, s.x1, s.y1, f, g, wholePixelY, area);
            moveBy(dx, s.control, cur.dx);
            moveBy(dy, s.control, cur.dy);
            ++index;
            applySegmentOffsets(dx, dy, s.to, s.from, prevFrom, cur, prev, prev2, index < count);
            prev2 = prev;
            prev = cur;
            prevFrom = s.from;
        });
    }
}

// Lines and quadratics of the glyph zone's outline, in 16.16, each point
// moved by its offsets when there are, and each segment's points by `move`
// when it is set.
void emitOutline(const HintZone& z, uint32_t contours, const int32_t* dx, const int32_t* dy,
                 const OutlineMove* move, OutlineSink* sink) {
    auto point = [&](int32_t i, Fixed* x, Fixed* y) {
        *x = zoneFixed(z.x[i]);
        *y = zoneFixed(z.y[i]);
        if (dx) {
            *x = static_cast<Fixed>(static_cast<uint32_t>(*x) + static_cast<uint32_t>(dx[i]));
            *y = static_cast<Fixed>(static_cast<uint32_t>(*y) + static_cast<uint32_t>(dy[i]));
        }
    };
    for (uint32_t c = 0; c < contours; ++c)
        walkContour(z, c, point, [sink, move](const ZoneSegment& s) {
            OutlineSegment o{s.x0, s.y0, s.x1, s.y1, 0, 0, 0, 0, s.kind};
            if (s.kind == OutlineMoveTo || s.kind == OutlineLineTo) {
                if (move) {
                    move->apply(&o.x0, &o.y0);
                    move->apply(&o.x1, &o.y1);
                }
                (s.kind == OutlineMoveTo ? sink->moveTo : sink->lineTo)(sink, &o);
            } else {
                o = OutlineSegment{s.x0, s.y0, s.cx, s.cy, s.x1, s.y1, 0, 0, OutlineQuadTo};
                if (move) {
                    move->apply(&o.x0, &o.y0);
                    move->apply(&o.x1, &o.y1);
                    move->apply(&o.x2, &o.y2);
                }
                sink->quadTo(sink, &o);
            }
        });
}

// The path length along one axis (26.6) of every contour, closing steps
// included.
int64_t axisPathLength(const F26Dot6* u, const HintZone& z, uint32_t contours) {
    int64_t length = 0;
    for (uint32_t c = 0; c < contours; ++c) {
        const int32_t first = z.contourStarts[c], last = z.contourEnds[c];
        for (int32_t i = first; i <= last; ++i) {
            const int64_t d = int64_t(u[i]) - u[i == first ? last : i - 1];
            length += d < 0 ? -d : d;
        }
    }
    return length;
}

} // namespace

SegmentOffset emboldenSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed f, Fixed g, bool wholePixelY,
                              int64_t* area) {
    SegmentOffset o{0, 0, false};
    if (x0 == x1 && y0 == y1) return o;
    if (area) {
        OutlineBounds b{};
        b.area = *area;
        accumulateSignedArea(&b, x0, y0, x1, y1);
        *area = b.area;
    }
    if (f == 0 && g == 0) return o;
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (2 * ady >= adx) {
        if (2 * adx >= ady)
            o.dx = fixedMul(f, dy < 0 ? -45874 : 45875);
        else
            o.dx = dy < 0 ? -f : f;
        o.vertical = ady > 8 * adx;
    } else {
        const int64_t ag = g < 0 ? -int64_t(g) : g;
        o.dy = static_cast<Fixed>(dx >= 0 ? g + ag : -int64_t(g) + ag);
    }
    if (wholePixelY) o.dy = o.dy / kFixedOne * kFixedOne;
    return o;
}

namespace {

int32_t processTrueTypeGlyph(TrueTypeInstance* t, bool hinted, OutlineSink* sink,
                             TrueTypeGlyphResult* result) {
    HintZone& zone = t->hint->glyph;
    Walk w{t, hinted, zone, result};
    *result = TrueTypeGlyphResult{};
    t->mode.resultFlags = 0;
    uint32_t depthLimit = t->maxp.maxComponentDepth > 1 ? t->maxp.maxComponentDepth : 1;
    uint32_t componentLimit = t->maxp.maxComponentElements > 3 ? t->maxp.maxComponentElements : 3;
    std::memset(t->freeSlots, 1, t->poolSize);
    TrueTypeElement* pool = t->elements;
    const int32_t rootSlot = takeSlot(t);
    if (rootSlot < 0) return TtScalerNoElement;
    initElement(pool[rootSlot], t->glyph, 0);
    // The tree is walked by its links: down to a first child, on to the
    // next sibling, back up to the parent after its last child.
    int32_t status = 0;
    int32_t current = rootSlot;
    while (current >= 0) {
        TrueTypeElement& e = pool[current];
        if (!e.headerRead) {
            e.headerRead = true;
            if (e.parent >= 0) {
                // A component's points follow those its parent holds so far.
                const TrueTypeElement& p = pool[e.parent];
                e.firstPoint = p.firstPoint + p.points;
                e.firstContour = p.firstContour + p.contours;
            }
            status = loadHeader(w, e);
            if (status != 0) break;
            if (e.composite && e.data.bytes) {
                // Every component record, each into a slot of its own.
                uint32_t count = 0;
                int32_t last = -1;
                bool anyInstructions = false;
                for (bool more = true; more;) {
                    if (e.depth + 1 > depthLimit || ++count > componentLimit) {
                        status = TtScalerTooDeep;
                        break;
                    }
                    const int32_t slot = takeSlot(t);
                    if (slot < 0) {
                        status = TtScalerNoElement;
                        break;
                    }
                    TrueTypeElement& child = pool[slot];
                    initElement(child, 0, e.depth + 1);
                    child.parent = current;
                    child.next = current;
                    if (last < 0)
                        e.firstChild = slot;
                    else
                        pool[last].next = slot;
                    last = slot;
                    ComponentRecord record{};
                    record.scaledOffset = false;
                    status = static_cast<int32_t>(parseComponent(&e.data, &record));
                    if (status != 0) break;
                    more = !record.last;
                    anyInstructions |= record.hasInstructions;
                    child.glyph = record.glyph;
                    child.record = record;
                    child.rounded = e.rounded; // a scaled parent scales its whole subtree when merged
                    if (child.record.parentPoint >= t->maxp.maxPoints) child.record.parentPoint = 0;
                    if (record.hasTransform) {
                        HintMatrix m{record.transform.m[0][0], record.transform.m[0][1],
                                     record.transform.m[1][0], record.transform.m[1][1]};
                        child.matrix = m;
                        if (!flipOnly(m)) child.rounded = false;
                    }
                }
                if (status != 0) break;
                if (anyInstructions) readGlyphInstructions(&e.data, &e.program, &e.programLength);
            }
        }
        if (e.firstChild >= 0) {
            current = e.firstChild;
            e.firstChild = -1;
            continue;
        }
        if (e.composite && e.data.bytes) {
            // All components merged: the composite's own program.
            status = fitElement(w, e, e.program, e.programLength);
            releaseGlyphData(&t->tables, &e.data);
            if (status != 0) break;
        }
        if (e.parent >= 0) {
            HintZone cz = zoneView(zone, e.firstPoint, e.firstContour, e.points, e.contours);
            F26Dot6 det = fixedMul(e.matrix.xx, e.matrix.yy) - fixedMul(e.matrix.xy, e.matrix.yx);
            if (e.record.hasTransform && det < 0)
                for (uint32_t c = 0; c < e.contours; ++c) cz.contourFlags[c] ^= 1;
            status = mergeComponent(w, e, pool[e.parent]);
            if (status != 0) break;
        }
        e.marker[0] = e.marker[1] = 0;
        t->freeSlots[current] = 1;
        current = e.next;
    }
    if (status != 0) {
        releaseAll(t);
        return status;
    }
    const TrueTypeElement& root = pool[rootSlot];
    HintZone z = zoneView(zone, 0, 0, root.points + PhantomCount, root.contours);
    uint32_t n = root.points;
    bool identity = t->transform.xx == kFixedOne && t->transform.yy == kFixedOne && t->transform.xy == 0 &&
                    t->transform.yx == 0;
    if (!identity) transformZone(&z, n, t->transform);
    if (hinted && t->mode.mode == 7) {
        // No instruction placed a point along the whole-pixel axis while a
        // glyph program ran: the caller loads the glyph again unhinted.
        if (!(t->mode.resultFlags & HintFlagAxisPlaced) && result->hadProgram) return -20;
        bool alongX = t->mode.xFactor > 1;
        F26Dot6* axis = alongX ? z.x : z.y;
        oversampledAxisCorrection(axis, alongX ? z.originalX : z.originalY, n);
        // The darkness test: a glyph whose strokes cover much of its em at
        // a small size is drawn magnified instead.
        const TrueTypeStyle& st = t->style;
        if ((st.requestFlags & 0x100) && (st.requestFlags & 0x200) && st.ppem <= 32 * kFixedOne) {
            const int64_t ppem = t->hint->globals.ppem ? t->hint->globals.ppem : 1;
            int64_t h =
                (axisPathLength(axis, z, root.contours) / ppem + 2) / 4 + (t->mode.resultFlags & 0xFF);
            h = h > 255 ? 255 : h;
            t->mode.resultFlags = (t->mode.resultFlags & ~0xFFu) | static_cast<uint32_t>(h);
            int64_t p = (int64_t(st.ppem) + 0x8000) >> 16;
            p = p < 6 ? 6 : p;
            if (int64_t(st.requestFlags & 0xFF) < ((h * 256) % 65536) / (p * p)) return -19;
        }
    }
    // The origin phantom point onto the pen (at the translation): the
    // outline moves by -P0 and the translation.
    translateOutline(&z, n, t->translation[0] - z.x[n], t->translation[1] - z.y[n]);
    horizontalAdvanceVector(&z, n, result->advance);
    verticalAdvanceVector(&z, n, result->verticalAdvance);
    result->points = n;
    result->contours = root.contours;
    result->resultFlags = t->mode.resultFlags | t->setupFlags;
    const HintGlobals& g = t->hint->globals;
    const HintGraphicsState& state = hinted ? g.currentState : g.defaultState;
    result->dropoutRule = dropoutApplies(state.scanControl, t->transformFlags) ? state.scanType : 2;
    t->darkenedArea = 0;
    const int32_t* dx = nullptr;
    const int32_t* dy = nullptr;
    if (t->style.darkening) {
        // The hinted height of a glyph its program fitted stays on whole
        // pixels.
        const bool fitted = hinted && t->style.normalScale && result->hadProgram;
        std::memset(t->pointsX, 0, n * sizeof(int32_t));
        std::memset(t->pointsY, 0, n * sizeof(int32_t));
        darkenOutline(z, root.contours, t->style.x, fitted ? t->style.yBold : t->style.y, fitted, t->pointsX,
                      t->pointsY, &t->darkenedArea);
        dx = t->pointsX;
        dy = t->pointsY;
    }
    if (sink) emitOutline(z, root.contours, dx, dy, t->move, sink);
    t->stage = TtStageProcessed;
    return 0;
}

int32_t processSelectedGlyph(TrueTypeInstance* t, bool hinted, OutlineSink* sink,
                             TrueTypeGlyphResult* result) {
    if (int32_t code = readyInstance(t, TtStageSelected)) return code;
    if (!t->hintingEnabled) hinted = false;
    if (hinted && t->cvtPending) {
        int32_t status = runControlValueProgram(t);
        if (status != 0) return status;
    }
    if (!t->hintingEnabled) hinted = false;
    if (hinted) restoreSnapshot(t);
    return processTrueTypeGlyph(t, hinted, sink, result);
}

} // namespace

int32_t trueTypeOutlineHinted(TrueTypeInstance* t, OutlineSink* sink, TrueTypeGlyphResult* result) {
    return processSelectedGlyph(t, true, sink, result);
}

int32_t trueTypeOutlineUnhinted(TrueTypeInstance* t, OutlineSink* sink, TrueTypeGlyphResult* result) {
    return processSelectedGlyph(t, false, sink, result);
}

} // namespace fonts
