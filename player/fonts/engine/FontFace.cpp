#include "player/fonts/engine/FontFace.h"

#include <cstring>
#include <initializer_list>

#include "player/fonts/engine/BaseTable.h"
#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/NameTable.h"

namespace fonts {
namespace {

constexpr uint32_t kFaceTableTags[FaceTableCount] = {
    fontTag('c', 'm', 'a', 'p'), fontTag('h', 'm', 't', 'x'), fontTag('v', 'm', 't', 'x'),
    fontTag('G', 'S', 'U', 'B'), fontTag('G', 'P', 'O', 'S'), fontTag('G', 'D', 'E', 'F'),
    fontTag('V', 'O', 'R', 'G'), fontTag('k', 'e', 'r', 'n'), fontTag('n', 'a', 'm', 'e'),
    fontTag('C', 'F', 'F', ' '), fontTag('l', 'o', 'c', 'a'), fontTag('g', 'l', 'y', 'f'),
    fontTag('h', 'd', 'm', 'x'), fontTag('c', 'v', 't', ' '), fontTag('p', 'r', 'e', 'p'),
    fontTag('f', 'p', 'g', 'm'), fontTag('m', 'a', 'x', 'p'),
};

// The character maps a face takes, most wanted first.
constexpr uint16_t kCmapPreference[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};

TableStream* openFaceTable(FontFace* f, int32_t* err, uint32_t tag) {
    return f->source->openTable(f->allocator, err, f->source, f->fontIndex, tag);
}

void openNamed(FontFace* f, int32_t* err, FaceTable which) {
    f->tables[which] = openFaceTable(f, err, kFaceTableTags[which]);
}

void closeCmapState(FontFace* f) {
    closeVariationSubtable(f->cmapDirectory, f->variationSubtable);
    closeCmapSubtable(f->cmapDirectory, f->cmapSubtable);
    destroyCmapDirectory(f->cmapDirectory);
    f->variationSubtable = nullptr;
    f->cmapSubtable = nullptr;
    f->cmapDirectory = nullptr;
}

void chooseCharacterMap(FontFace* f, int32_t* err) {
    openNamed(f, err, FaceTableCmap);
    f->cmapDirectory = readCmapDirectory(f->allocator, err, f->tables[FaceTableCmap]);
    int32_t index = -1;
    for (const auto& pair : kCmapPreference) {
        index = findCmapEncoding(f->cmapDirectory, err, pair[0], pair[1]);
        if (index >= 0) {
            f->isSymbolCmap = pair[0] == 3 && pair[1] == 0;
            break;
        }
    }
    if (index >= 0) f->cmapSubtable = openCmapSubtable(f->cmapDirectory, err, index);
    if (!f->cmapSubtable) {
        setFontError(err, FontErrorCode::FaceNoCharacterMap);
        closeCmapState(f);
        return;
    }
    int32_t variations = findCmapEncoding(f->cmapDirectory, err, 0, 5);
    if (variations >= 0) f->variationSubtable = openVariationSubtable(f->cmapDirectory, err, variations);
    for (uint32_t c = 32; c < 128; ++c) f->asciiGlyphs[c - 32] = cmapLookup(f->cmapSubtable, err, c);
}

void buildBaselines(FontFace* f, int32_t* err, TableStream* base) {
    constexpr uint32_t kDflt = fontTag('D', 'F', 'L', 'T');
    for (int axis = 0; axis < 2; ++axis) {
        bool vertical = axis == 1;
        auto lookup = [&](uint32_t tag, int32_t* value) {
            return base && readBaseCoordinate(f->allocator, err, base, kDflt, tag, vertical, value);
        };
        int32_t roman, idtp, ideo;
        if (!lookup(fontTag('r', 'o', 'm', 'n'), &roman)) roman = vertical ? -f->descender : 0;
        int32_t ascent = f->ascender + roman, descent = f->descender + roman;
        bool haveIdeo = lookup(fontTag('i', 'd', 'e', 'o'), &ideo);
        int32_t top;
        if (lookup(fontTag('i', 'd', 't', 'p'), &idtp))
            top = idtp;
        else if (haveIdeo)
            top = ideo + f->unitsPerEm;
        else
            top = ascent;
        int32_t bottom = haveIdeo ? ideo : descent;
        int32_t* b = f->baselines[axis];
        b[BaselineIdeographicTop] = top;
        b[BaselineIdeographicBottom] = bottom;
        b[BaselineIdeographicCentre] = static_cast<int32_t>((int64_t(top) + bottom) / 2);
        b[BaselineRoman] = roman;
        b[BaselineAscent] = ascent;
        b[BaselineDescent] = descent;
    }
}

} // namespace

int32_t emFraction(int32_t unitsPerEm, int32_t k) {
    int32_t scaled = fixed11Mul(static_cast<int32_t>(static_cast<uint32_t>(unitsPerEm) << 11), k);
    return static_cast<int32_t>((int64_t(scaled) + 1024) >> 11);
}

FontFace* createFontFace(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex,
                         const FaceOptions* options) {
    if (!source || !source->openTable) {
        setFontError(err, FontErrorCode::FaceNoSource);
        return nullptr;
    }
    auto* f = fontAllocZeroed<FontFace>(allocator, err, FontErrorCode::FaceNoMemory);
    if (!f) return nullptr;
    f->allocator = allocator;
    f->source = source;
    f->fontIndex = fontIndex;

    // Metrics: the long-metric counts of hhea and vhea.
    TableStream* hhea = openFaceTable(f, err, fontTag('h', 'h', 'e', 'a'));
    if (hhea) {
        uint32_t count = readHheaMetricCount(allocator, err, hhea);
        if (*err == 0) {
            openNamed(f, err, FaceTableHmtx);
            if (f->tables[FaceTableHmtx])
                f->horizontalMetrics = createMetricsTable(allocator, err, f->tables[FaceTableHmtx], count);
        }
    }
    TableStream* vhea = openFaceTable(f, err, fontTag('v', 'h', 'e', 'a'));
    if (vhea) {
        uint32_t count = readHheaMetricCount(allocator, err, vhea);
        if (*err == 0) {
            openNamed(f, err, FaceTableVmtx);
            if (f->tables[FaceTableVmtx])
                f->verticalMetrics = createMetricsTable(allocator, err, f->tables[FaceTableVmtx], count);
        }
    }

    TableStream* head = openFaceTable(f, err, fontTag('h', 'e', 'a', 'd'));
    TableStream* os2 = openFaceTable(f, err, fontTag('O', 'S', '/', '2'));
    TableStream* post = openFaceTable(f, err, fontTag('p', 'o', 's', 't'));
    if (head) {
        HeadValues h;
        readHead(allocator, err, head, &h);
        f->headFlags = h.flags;
        f->unitsPerEm = h.unitsPerEm;
        f->xMin = h.xMin;
        f->yMin = h.yMin;
        f->xMax = h.xMax;
        f->yMax = h.yMax;
        f->macStyle = h.macStyle;
        f->indexToLocFormat = h.indexToLocFormat;
        if (options) {
            f->syntheticBold = options->bold && !(h.macStyle & 1);
            f->syntheticItalic = options->italic && !(h.macStyle & 2);
        }
    } else {
        setFontError(err, FontErrorCode::FaceNoHead);
    }
    const int32_t em = f->unitsPerEm;

    LineMetrics hheaLines{};
    if (hhea) readHheaLineMetrics(&hheaLines, allocator, err, hhea);
    f->hheaDescender = hhea ? hheaLines.descender : emFraction(em, -558);

    Os2Values o{};
    if (os2) readOs2(err, os2, &o);
    if (os2 && o.typo.ascender > o.typo.descender) {
        f->ascender = o.typo.ascender;
        f->descender = o.typo.descender;
        f->lineGap = o.typo.lineGap;
        if (hhea && o.typo.descender >= 1 && hheaLines.descender <= -1) f->descender = -o.typo.descender;
    } else if (hhea) {
        f->ascender = hheaLines.ascender;
        f->descender = hheaLines.descender;
        f->lineGap = hheaLines.lineGap;
    } else {
        f->ascender = emFraction(em, 1481);
        f->descender = emFraction(em, -558);
        f->lineGap = emFraction(em, 410);
    }
    if (os2) {
        f->highContrast = o.panoseContrast >= 5 && o.panoseContrast <= 9;
        std::memcpy(f->subscript, o.subscript, sizeof f->subscript);
        std::memcpy(f->superscript, o.superscript, sizeof f->superscript);
        f->strikeoutSize = o.strikeoutSize;
        f->strikeoutPosition = o.strikeoutPosition;
        f->xHeight = o.xHeight;
        f->capHeight = o.capHeight;
        f->weightClass = o.weightClass;
    } else {
        const int32_t sub[4] = {1229, 1331, 0, 154}, super[4] = {1229, 1331, 0, 717};
        for (int i = 0; i < 4; ++i) {
            f->subscript[i] = emFraction(em, sub[i]);
            f->superscript[i] = emFraction(em, super[i]);
        }
        f->strikeoutPosition = emFraction(em, 537);
        f->strikeoutSize = emFraction(em, 102);
        f->weightClass = 0xFFFFFFFF;
    }
    if (f->xHeight < 1) f->xHeight = emFraction(em, 897);
    if (f->capHeight < 1) f->capHeight = emFraction(em, 1333);
    if (post) {
        int32_t underline[2];
        readPostUnderline(underline, err, post);
        f->underlinePosition = underline[0];
        f->underlineThickness = underline[1];
    } else {
        f->underlinePosition = emFraction(em, -153);
        f->underlineThickness = emFraction(em, 102);
    }
    destroyStream(head);
    destroyStream(os2);
    destroyStream(post);

    if (*err == 0) chooseCharacterMap(f, err);

    openNamed(f, err, FaceTableKern);
    if (TableStream* kern = f->tables[FaceTableKern]) {
        if (streamLength(kern) != 0) f->kernTable = readKernTable(allocator, err, kern);
        if (!f->kernTable) {
            destroyStream(kern);
            f->tables[FaceTableKern] = nullptr;
        }
    }

    openNamed(f, err, FaceTableGdef);
    if (f->tables[FaceTableGdef])
        f->gdefClassCache = readGdefClassCache(allocator, err, f->tables[FaceTableGdef]);

    TableStream* base = openFaceTable(f, err, fontTag('B', 'A', 'S', 'E'));
    buildBaselines(f, err, base);
    destroyStream(base);

    if (*err == 0) {
        openNamed(f, err, FaceTableLoca);
        openNamed(f, err, FaceTableGlyf);
        if (f->tables[FaceTableLoca] && f->tables[FaceTableGlyf]) {
            openNamed(f, err, FaceTableCvt);
            openNamed(f, err, FaceTablePrep);
            openNamed(f, err, FaceTableFpgm);
            openNamed(f, err, FaceTableMaxp);
            f->glyphLocator =
                createGlyphLocator(allocator, err, f->tables[FaceTableLoca], f->tables[FaceTableGlyf]);
        } else {
            openNamed(f, err, FaceTableCff);
        }
    }
    openNamed(f, err, FaceTableGsub);
    openNamed(f, err, FaceTableGpos);
    openNamed(f, err, FaceTableVorg);
    openNamed(f, err, FaceTableName);
    openNamed(f, err, FaceTableHdmx);
    f->quirkState = -1;
    destroyStream(hhea);
    destroyStream(vhea);

    if (*err != 0) {
        destroyFontFace(f);
        return nullptr;
    }
    return f;
}

GdefClassCache* readGdefClassCache(FontAllocator* allocator, int32_t* err, TableStream* gdef) {
    // A damaged GDEF costs the cache only, never the face.
    int32_t local = 0;
    if (!gdef || streamLength(gdef) < 6) return nullptr;
    uint32_t classDef = readU16(gdef, &local, 4);
    if (classDef == 0 || readU16(gdef, &local, classDef) != 2 || readU16(gdef, &local, classDef + 2) == 0)
        return nullptr;
    uint32_t start = readU16(gdef, &local, classDef + 4);
    uint32_t end = readU16(gdef, &local, classDef + 6);
    uint32_t glyphClass = readU16(gdef, &local, classDef + 8);
    if (local != 0) return nullptr;
    auto* cache = fontAllocZeroed<GdefClassCache>(allocator, err, FontErrorCode::LayoutGdefCacheNoMemory);
    if (cache) *cache = {start, end, glyphClass};
    return cache;
}

FontFace* openFontFace(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex) {
    return createFontFace(allocator, err, source, fontIndex, nullptr);
}

void destroyFontFace(FontFace* f) {
    if (!f) return;
    if (f->clientRelease && f->clientData) f->clientRelease(f->clientData);
    destroyGlyphLocator(f->glyphLocator);
    closeCmapState(f);
    destroyMetricsTable(f->horizontalMetrics);
    destroyMetricsTable(f->verticalMetrics);
    destroyKernTable(f->kernTable);
    fontFree(f->allocator, f->gdefClassCache);
    for (TableStream* s : f->tables) destroyStream(s);
    fontFree(f->allocator, f);
}

void setFaceClientData(FontFace* f, void* data, void (*release)(void*)) {
    if (f->clientRelease && f->clientData) f->clientRelease(f->clientData);
    f->clientData = data;
    f->clientRelease = release;
}

void* faceClientData(FontFace* f) {
    return f->clientData;
}

void purgeFaceTableData(FontFace* f) {
    for (TableStream* s : f->tables)
        if (s) resetData(s);
    if (f->source->releaseData) f->source->releaseData(f->source);
    // The character maps read through locks on the cmap bytes, which the
    // source may just have given back: lock them again on the fresh bytes.
    int32_t local = 0;
    refreshCmapSubtable(f->cmapDirectory, &local, f->cmapSubtable);
    refreshVariationSubtable(f->cmapDirectory, &local, f->variationSubtable);
}

int32_t faceSourceId(FontFace* f) {
    return f->source->sourceId;
}
int32_t faceHasCff(FontFace* f) {
    return f->tables[FaceTableCff] != nullptr;
}
int32_t faceHasGsub(FontFace* f) {
    return f->tables[FaceTableGsub] != nullptr;
}
int32_t faceHasGpos(FontFace* f) {
    return f->tables[FaceTableGpos] != nullptr;
}
int32_t faceHasKern(FontFace* f) {
    return f->kernTable != nullptr;
}
int32_t faceHasVerticalMetrics(FontFace* f) {
    return f->tables[FaceTableVmtx] != nullptr;
}
int32_t faceIsSymbolCmap(FontFace* f) {
    return f->isSymbolCmap;
}

uint16_t faceGlyphForChar(int32_t* err, FontFace* f, uint32_t code) {
    if (code >= 32 && code <= 127) return f->asciiGlyphs[code - 32];
    return cmapLookup(f->cmapSubtable, err, code);
}

uint32_t faceSymbolCharRemap(int32_t* err, FontFace* f, uint32_t code) {
    if (!f->cmapSubtable || code > 255 || cmapLookup(f->cmapSubtable, err, code) != 0) return code;
    for (uint32_t high : {0xF000u, 0xF100u, 0xF200u})
        if (cmapLookup(f->cmapSubtable, err, code | high) != 0) return code | high;
    return code;
}

uint16_t faceGlyphForVariation(int32_t* err, FontFace* f, uint32_t code, uint32_t selector) {
    if (!f->variationSubtable) return 0;
    return glyphForVariation(f->variationSubtable, err, f->cmapSubtable, code, selector);
}

int32_t faceUnitsPerEm(void*, FontFace* f) {
    return f ? f->unitsPerEm : 0;
}

int32_t faceAdvanceWidth(int32_t* err, FontFace* f, uint32_t glyph) {
    return f->horizontalMetrics ? static_cast<int32_t>(metricsAdvance(err, f->horizontalMetrics, glyph)) : 0;
}

int32_t faceLeftSideBearing(int32_t* err, FontFace* f, uint32_t glyph) {
    return f->horizontalMetrics ? metricsSideBearing(err, f->horizontalMetrics, glyph) : 0;
}

int32_t faceTopSideBearing(int32_t* err, FontFace* f, uint32_t glyph) {
    return f->verticalMetrics ? metricsSideBearing(err, f->verticalMetrics, glyph) : 0;
}

int32_t faceAdvanceHeight(int32_t* err, FontFace* f, uint32_t glyph) {
    return f->verticalMetrics ? static_cast<int32_t>(metricsAdvance(err, f->verticalMetrics, glyph))
                              : f->unitsPerEm;
}

int32_t faceVerticalOrigin(int32_t* err, FontFace* f, uint32_t glyph) {
    if (f->tables[FaceTableVorg]) return vorgOrigin(f->tables[FaceTableVorg], err, glyph);
    if (f->verticalMetrics && f->glyphLocator) {
        int32_t xMin, yMin, xMax, yMax;
        glyphBounds(err, f->glyphLocator, f->indexToLocFormat != 0, glyph, &xMin, &yMin, &xMax, &yMax);
        return yMax + metricsSideBearing(err, f->verticalMetrics, glyph);
    }
    return f->baselines[0][BaselineIdeographicTop];
}

int32_t faceDeviceAdvance(int32_t* err, FontFace* f, uint32_t glyph, int32_t ppem) {
    if (f->tables[FaceTableHdmx] && ppem >= 0) {
        int32_t width = hdmxWidth(f->tables[FaceTableHdmx], glyph, static_cast<uint32_t>(ppem));
        if (width >= 0) return width;
    }
    int32_t advance = faceAdvanceWidth(err, f, glyph);
    auto shifted = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 11); };
    int32_t scaled = mulDivRound(shifted(advance), shifted(ppem), shifted(f->unitsPerEm));
    return static_cast<int32_t>((int64_t(scaled) + 1024) >> 11);
}

int32_t faceBaseline(int32_t* err, FontFace* f, uint32_t index, bool vertical) {
    if (index > 5) {
        setFontError(err, FontErrorCode::FaceBaselineIndex);
        return 0;
    }
    return f->baselines[vertical ? 1 : 0][index];
}

void faceIdeographicEmBox(void*, FontFace* f, int32_t* verticalBottom, int32_t* horizontalBottom,
                          int32_t* verticalTop, int32_t* horizontalTop) {
    *verticalBottom = f->baselines[1][BaselineIdeographicBottom];
    *horizontalBottom = f->baselines[0][BaselineIdeographicBottom];
    *verticalTop = f->baselines[1][BaselineIdeographicTop];
    *horizontalTop = f->baselines[0][BaselineIdeographicTop];
}

void faceBoundingBox(FontFace* f, int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) {
    *xMin = f->xMin;
    *yMin = f->yMin;
    *xMax = f->xMax;
    *yMax = f->yMax;
}

void faceLineMetrics(FontFace* f, int32_t* ascender, int32_t* descender, int32_t* lineGap) {
    *ascender = f->ascender;
    *descender = f->descender;
    *lineGap = f->lineGap;
}

void faceSubscript(FontFace* f, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset) {
    *xSize = f->subscript[0];
    *ySize = f->subscript[1];
    *xOffset = f->subscript[2];
    *yOffset = f->subscript[3];
}

void faceSuperscript(FontFace* f, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset) {
    *xSize = f->superscript[0];
    *ySize = f->superscript[1];
    *xOffset = f->superscript[2];
    *yOffset = f->superscript[3];
}

void faceUnderline(FontFace* f, int32_t* position, int32_t* thickness) {
    *position = f->underlinePosition;
    *thickness = f->underlineThickness;
}

void faceStrikeout(FontFace* f, int32_t* position, int32_t* size) {
    *position = f->strikeoutPosition;
    *size = f->strikeoutSize;
}

void faceKerning(int32_t* err, FontFace* f, uint32_t left, uint32_t right, int32_t* dx, int32_t* dy) {
    kernPairValue(err, f->kernTable, left, right, dx, dy);
}

uint32_t faceIndexToLocFormat(FontFace* f) {
    return f->indexToLocFormat;
}
int32_t faceHheaDescender(FontFace* f) {
    return f->hheaDescender;
}
int32_t faceSyntheticBold(FontFace* f) {
    return f->syntheticBold;
}
int32_t faceSyntheticItalic(FontFace* f) {
    return f->syntheticItalic;
}
uint32_t faceWeightClass(FontFace* f) {
    return f->weightClass;
}
int32_t faceIntegerPpemFlag(FontFace* f) {
    return (f->headFlags >> 3) & 1;
}
int32_t faceBoldAdvanceExtra(FontFace* f) {
    return f->syntheticBold ? f->unitsPerEm * 3 / 100 : 0;
}

int32_t faceBoldStrokeWidth(FontFace* f) {
    if (!f->syntheticBold) return 0;
    return f->highContrast ? f->unitsPerEm / 100 : f->unitsPerEm * 2 / 100;
}

} // namespace fonts
