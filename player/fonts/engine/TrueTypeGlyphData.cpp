#include "player/fonts/engine/TrueTypeGlyphData.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/TableStream.h"

namespace fonts {
namespace {

constexpr uint32_t kTableTags[TtTableCount] = {
    fontTag('l', 'o', 'c', 'a'), fontTag('m', 'a', 'x', 'p'), fontTag('c', 'v', 't', ' '),
    fontTag('p', 'r', 'e', 'p'), fontTag('g', 'l', 'y', 'f'), fontTag('f', 'p', 'g', 'm'),
    fontTag('h', 'd', 'm', 'x'),
};
constexpr FaceTable kFaceTables[TtTableCount] = {FaceTableLoca, FaceTableMaxp, FaceTableCvt, FaceTablePrep,
                                                 FaceTableGlyf, FaceTableFpgm, FaceTableHdmx};

TableStream* faceStreamForTag(FontFace* face, uint32_t tag) {
    for (int i = 0; i < TtTableCount; ++i)
        if (kTableTags[i] == tag) return face->tables[kFaceTables[i]];
    return nullptr;
}

const uint8_t* faceRead(void* context, uint32_t tag, int64_t offset, int64_t length, int64_t* granted) {
    auto* face = static_cast<FontFace*>(context);
    *granted = 0;
    TableStream* s = faceStreamForTag(face, tag);
    if (!s) return nullptr;
    int32_t err = 0;
    TableRange range{nullptr, length, offset, 0};
    if (!lockRange(s, &err, &range)) return nullptr;
    *granted = range.length;
    return range.pointer;
}

void faceRelease(void* context, uint32_t tag, const uint8_t* bytes, int64_t length) {
    auto* face = static_cast<FontFace*>(context);
    TableStream* s = faceStreamForTag(face, tag);
    if (!s || !bytes) return;
    TableRange range{bytes, length, 0, 1};
    unlockRange(s, &range);
}

// Reads [offset, offset + length) of a table fully, or answers a status.
uint32_t readExact(TrueTypeFontTables* t, int index, int64_t offset, int64_t length, const uint8_t** out) {
    *out = nullptr;
    if (t->entries[index].length == 0) return GlyfTableMissing;
    int64_t granted = 0;
    const uint8_t* p = t->read(t->context, t->entries[index].tag, offset, length, &granted);
    if (!p || granted < length) {
        if (p) t->release(t->context, t->entries[index].tag, p, granted);
        return GlyfReadFailed;
    }
    *out = p;
    return 0;
}

void releaseExact(TrueTypeFontTables* t, int index, const uint8_t* p, int64_t length) {
    if (p) t->release(t->context, t->entries[index].tag, p, length);
}

// `count` (1 or 2) loca entries from `entry` on, read under one lock.
bool readLocaEntries(TrueTypeFontTables* t, uint32_t entry, uint32_t count, uint32_t* values) {
    int width = t->locaFormat ? 4 : 2;
    const uint8_t* p;
    if (readExact(t, TtTableLoca, static_cast<int64_t>(entry) * width, int64_t(width) * count, &p) != 0)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = width == 4 ? bytes::loadBe32(p + 4 * i) : bytes::loadBe16(p + 2 * i) * 2u;
    releaseExact(t, TtTableLoca, p, int64_t(width) * count);
    return true;
}

bool readLocaEntry(TrueTypeFontTables* t, uint32_t entry, uint32_t* value) {
    return readLocaEntries(t, entry, 1, value);
}

bool take(GlyphData* d, int64_t n) {
    return d->end - d->cursor >= n;
}

} // namespace

ComponentTransform identityComponentTransform() {
    return ComponentTransform{{{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, kFixedOne}}};
}

void useFaceTableStreams(TrueTypeFontTables* tables, FontFace* face) {
    tables->face = face;
    tables->read = faceRead;
    tables->release = faceRelease;
    tables->context = face;
}

uint32_t readTrueTypeTables(TrueTypeFontTables* t) {
    for (int i = 0; i < TtTableCount; ++i) {
        t->entries[i].length = 0;
        t->entries[i].tag = kTableTags[i];
        TableStream* s = t->face ? t->face->tables[kFaceTables[i]] : nullptr;
        int32_t err = 0;
        if (s && (s->data || fetchStreamData(s, &err)) && s->length > 0)
            t->entries[i].length = static_cast<uint32_t>(s->length > 0xFFFFFFFF ? 0xFFFFFFFF : s->length);
    }
    return 0;
}

uint32_t readHeadAndMaxp(TrueTypeFontTables* t, int32_t* unitsPerEm, int32_t* integerPpem, HintMaxp* maxp) {
    FontFace* face = t->face;
    *unitsPerEm = faceUnitsPerEm(nullptr, face);
    if (*unitsPerEm < 16 || *unitsPerEm > 16384) return GlyfBadUnitsPerEm;
    *integerPpem = faceIntegerPpemFlag(face);
    t->locaFormat = faceIndexToLocFormat(face);
    int32_t lineGap;
    faceLineMetrics(face, &t->ascender, &t->descender, &lineGap);
    t->hheaDescender = faceHheaDescender(face);
    if (t->entries[TtTableMaxp].length < 32) return GlyfTableMissing;
    const uint8_t* p;
    if (readExact(t, TtTableMaxp, 0, 32, &p) != 0) return GlyfReadFailed;
    uint16_t* fields[] = {&maxp->numGlyphs,
                          &maxp->maxPoints,
                          &maxp->maxContours,
                          &maxp->maxCompositePoints,
                          &maxp->maxCompositeContours,
                          &maxp->maxZones,
                          &maxp->maxTwilightPoints,
                          &maxp->maxStorage,
                          &maxp->maxFunctionDefs,
                          &maxp->maxInstructionDefs,
                          &maxp->maxStackElements,
                          &maxp->maxSizeOfInstructions,
                          &maxp->maxComponentElements,
                          &maxp->maxComponentDepth};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) *fields[i] = bytes::loadBe16(p + 4 + 2 * i);
    releaseExact(t, TtTableMaxp, p, 32);
    return 0;
}

uint32_t readCvtValues(TrueTypeFontTables* t, int32_t* values, uint32_t capacity, uint32_t* count) {
    *count = 0;
    uint32_t n = t->entries[TtTableCvt].length / 2;
    if (n == 0) return 0;
    const uint8_t* p;
    if (readExact(t, TtTableCvt, 0, static_cast<int64_t>(n) * 2, &p) != 0) return GlyfReadFailed;
    if (n > capacity) n = capacity;
    for (uint32_t i = 0; i < n; ++i) values[i] = static_cast<int16_t>(bytes::loadBe16(p + 2 * i));
    releaseExact(t, TtTableCvt, p, static_cast<int64_t>(t->entries[TtTableCvt].length / 2) * 2);
    *count = n;
    return 0;
}

uint32_t locateGlyph(TrueTypeFontTables* t, uint32_t glyph, uint32_t* offset, uint32_t* length,
                     int* tableIndex, uint32_t glyphCount) {
    *offset = *length = 0;
    *tableIndex = TtTableGlyf;
    if (t->entries[TtTableLoca].length == 0) return GlyfTableMissing;
    uint32_t entries[2];
    if (!readLocaEntries(t, glyph, 2, entries)) return GlyfReadFailed;
    const uint32_t first = entries[0], second = entries[1];
    uint32_t glyf = t->entries[TtTableGlyf].length;
    *offset = first;
    if (!t->locaFormat) {
        // Short offsets: taken as they stand.
        *length = second - first;
        if (second < first) *length = 0;
        return 0;
    }
    uint64_t len = second >= first ? second - first : 0;
    if (second < first) {
        // A later entry below this one: the glyph runs to the next larger
        // entry, or to the end of glyf.
        bool found = false;
        for (uint32_t e = glyph + 2; e <= glyphCount; ++e) {
            uint32_t v;
            if (!readLocaEntry(t, e, &v)) break;
            if (v > first) {
                len = v - first;
                found = true;
                break;
            }
        }
        if (!found) len = glyf > first ? glyf - first : 0;
    }
    if (first >= glyf)
        len = 0;
    else if (first + len > glyf)
        len = glyf - first;
    *length = static_cast<uint32_t>(len);
    return 0;
}

uint32_t readGlyphHeader(TrueTypeFontTables* t, uint32_t glyph, GlyphData* data, bool* composite,
                         bool* simple, int32_t* contours, GlyphBox* box, uint32_t glyphCount) {
    *data = GlyphData{};
    *composite = *simple = false;
    *contours = 1;
    *box = GlyphBox{};
    uint32_t offset, length;
    int index;
    uint32_t status = locateGlyph(t, glyph, &offset, &length, &index, glyphCount);
    if (status != 0) return status;
    if (length == 0) return 0;
    if (length < 10) return GlyfTruncated;
    const uint8_t* p;
    status = readExact(t, TtTableGlyf, offset, length, &p);
    if (status != 0) return status;
    *data = GlyphData{p, p + 10, p + length, t->entries[TtTableGlyf].tag};
    int16_t n = static_cast<int16_t>(bytes::loadBe16(p));
    if (n < -1) {
        releaseGlyphData(t, data);
        return GlyfBadContourCount;
    }
    box->xMin = static_cast<int16_t>(bytes::loadBe16(p + 2));
    box->yMin = static_cast<int16_t>(bytes::loadBe16(p + 4));
    box->xMax = static_cast<int16_t>(bytes::loadBe16(p + 6));
    box->yMax = static_cast<int16_t>(bytes::loadBe16(p + 8));
    if (n == -1) {
        *composite = true;
        *contours = 0;
    } else if (n == 0 && length == 10) {
        *contours = 1;
        *box = GlyphBox{};
        releaseGlyphData(t, data);
        return 0;
    } else {
        *simple = true;
        *contours = n;
    }
    if (box->xMax < box->xMin || box->yMax < box->yMin) {
        releaseGlyphData(t, data);
        return GlyfBadBox;
    }
    return 0;
}

namespace {

// The bytes a point's x coordinate takes under each flag byte (1 short, 0
// the same, else 2) in the low half, its y coordinate's in the high half.
struct CoordinateBytes {
    uint64_t of[256];
    constexpr CoordinateBytes() : of{} {
        for (int f = 0; f < 256; ++f) {
            const uint64_t x = f & 2 ? 1 : f & 16 ? 0 : 2, y = f & 4 ? 1 : f & 32 ? 0 : 2;
            of[f] = x | y << 32;
        }
    }
};
constexpr CoordinateBytes kCoordinateBytes;

} // namespace

uint32_t parseSimpleGlyph(GlyphData* d, const HintMaxp& maxp, bool simple, int32_t contours,
                          SimpleGlyphOut* out, uint32_t* pointTotal, uint32_t* contourTotal) {
    out->instructionLength = 0;
    out->instructions = nullptr;
    if (!simple) {
        out->points = 1;
        out->contours = 1;
        out->flags[0] = 1;
        out->x[0] = out->y[0] = 0;
        out->contourStarts[0] = 0;
        out->contourEnds[0] = 0;
        return 0;
    }
    if (contours < 1 || contours > maxp.maxContours) return GlyfBadContours;
    if (!take(d, 2 * static_cast<int64_t>(contours) + 2)) return GlyfTruncated;
    uint32_t contourLimit =
        maxp.maxContours > maxp.maxCompositeContours ? maxp.maxContours : maxp.maxCompositeContours;
    if (*contourTotal + contours > contourLimit) return GlyfBadContours;
    *contourTotal += contours;
    int32_t previous = -1;
    for (int32_t c = 0; c < contours; ++c) {
        int32_t end = bytes::loadBe16(d->cursor + 2 * c);
        if (end <= previous || previous + 1 > maxp.maxPoints) return GlyfBadPoints;
        out->contourStarts[c] = static_cast<uint16_t>(previous + 1);
        out->contourEnds[c] = static_cast<uint16_t>(end);
        previous = end;
    }
    d->cursor += 2 * contours;
    uint32_t points = static_cast<uint32_t>(previous) + 1;
    if (points > maxp.maxPoints) return GlyfBadPoints;
    uint32_t pointLimit = maxp.maxPoints > maxp.maxCompositePoints ? maxp.maxPoints : maxp.maxCompositePoints;
    if (*pointTotal + points > pointLimit) return GlyfBadPoints;
    *pointTotal += points;
    out->points = points;
    out->contours = static_cast<uint32_t>(contours);
    uint32_t instructionLength = bytes::loadBe16(d->cursor);
    d->cursor += 2;
    if (!take(d, instructionLength)) return GlyfTruncated;
    out->instructionLength = instructionLength;
    out->instructions = d->cursor;
    d->cursor += instructionLength;
    // The flags, and the bytes each axis's coordinates take, known from them
    // and checked once. The arrays and the cursor are held in locals: the
    // byte stores could otherwise reach them.
    uint8_t* const flags = out->flags;
    const uint8_t* at = d->cursor;
    const uint8_t* const end = d->end;
    // Both axes' byte counts in one sum (each at most 2 x 65535).
    uint64_t bytesXY = 0;
    for (uint32_t i = 0; i < points;) {
        if (at == end) {
            d->cursor = at;
            return GlyfTruncated;
        }
        const uint8_t flag = *at++;
        uint32_t run = 1;
        if (flag & 8) {
            if (at == end) {
                d->cursor = at;
                return GlyfTruncated;
            }
            const uint32_t repeat = *at++;
            d->cursor = at;
            if (repeat != 0 && i + 1 == points) return GlyfBadPoints;
            if (i + 1 + repeat > points) return GlyfTruncated;
            run += repeat;
        }
        for (const uint32_t last = i + run; i < last;) flags[i++] = flag;
        bytesXY += run * kCoordinateBytes.of[flag];
    }
    const int64_t xBytes = int64_t(bytesXY & 0xFFFFFFFF), yBytes = int64_t(bytesXY >> 32);
    d->cursor = at;
    if (!take(d, xBytes + yBytes)) return GlyfTruncated;
    // Both axes in one pass, each from its own bytes, without branches on
    // the flags (which follow the outline, not a pattern): a byte added or
    // taken away, a word, or nothing. While the y bytes have two left, every
    // read is inside the glyph (the x bytes lie before them); the last
    // points check each byte.
    const uint8_t* const last = d->end - 1; // a second byte is read only before it
    auto next = [](const uint8_t*& at, uint8_t flag, uint8_t shortBit, uint8_t sameBit, int32_t first,
                   int32_t second) {
        const bool isShort = flag & shortBit, same = flag & sameBit;
        const int32_t word = static_cast<int16_t>(first << 8 | second);
        at += isShort ? 1 : same ? 0 : 2;
        return isShort ? (same ? first : -first) : (same ? 0 : word);
    };
    auto checked = [&next, last](const uint8_t*& at, uint8_t flag, uint8_t shortBit, uint8_t sameBit) {
        const int32_t first = at <= last ? at[0] : 0;
        const int32_t second = at < last ? at[1] : 0;
        return next(at, flag, shortBit, sameBit, first, second);
    };
    const uint8_t* atX = d->cursor;
    const uint8_t* atY = d->cursor + xBytes;
    int32_t* const xs = out->x;
    int32_t* const ys = out->y;
    int16_t x = 0, y = 0;
    uint32_t i = 0;
    for (; i < points && atY < last; ++i) {
        const uint8_t flag = flags[i];
        x = static_cast<int16_t>(x + next(atX, flag, 2, 16, atX[0], atX[1]));
        y = static_cast<int16_t>(y + next(atY, flag, 4, 32, atY[0], atY[1]));
        xs[i] = x;
        ys[i] = y;
        flags[i] = flag & 1;
    }
    for (; i < points; ++i) {
        const uint8_t flag = flags[i];
        x = static_cast<int16_t>(x + checked(atX, flag, 2, 16));
        y = static_cast<int16_t>(y + checked(atY, flag, 4, 32));
        xs[i] = x;
        ys[i] = y;
        flags[i] = flag & 1;
    }
    d->cursor = atY;
    return 0;
}

uint32_t parseComponent(GlyphData* d, ComponentRecord* out) {
    if (!take(d, 4)) return GlyfTruncated;
    uint16_t flags = bytes::loadBe16(d->cursor);
    out->glyph = bytes::loadBe16(d->cursor + 2);
    d->cursor += 4;
    out->hasInstructions = flags & 0x100;
    out->useMyMetrics = flags & 0x200;
    out->roundOffsets = flags & 0x04;
    if (flags & 0x800) out->scaledOffset = true;
    if (flags & 0x1000) out->scaledOffset = false;
    out->argsAreOffsets = flags & 0x02;
    out->last = !(flags & 0x20);
    int32_t a, b;
    if (flags & 0x01) {
        if (!take(d, 4)) return GlyfTruncated;
        a = bytes::loadBe16(d->cursor);
        b = bytes::loadBe16(d->cursor + 2);
        if (out->argsAreOffsets) {
            a = static_cast<int16_t>(a);
            b = static_cast<int16_t>(b);
        }
        d->cursor += 4;
    } else {
        if (!take(d, 2)) return GlyfTruncated;
        a = d->cursor[0];
        b = d->cursor[1];
        if (out->argsAreOffsets) {
            a = static_cast<int8_t>(a);
            b = static_cast<int8_t>(b);
        }
        d->cursor += 2;
    }
    out->dx = out->dy = 0;
    out->parentPoint = out->childPoint = 0;
    if (out->argsAreOffsets) {
        out->dx = a;
        out->dy = b;
    } else {
        out->parentPoint = static_cast<uint32_t>(a);
        out->childPoint = static_cast<uint32_t>(b);
    }
    out->transform = identityComponentTransform();
    out->hasTransform = false;
    auto widen = [](const uint8_t* p) {
        return static_cast<Fixed>(static_cast<int16_t>(bytes::loadBe16(p))) * 4;
    };
    if (flags & 0x80) {
        if (!take(d, 8)) return GlyfTruncated;
        out->transform.m[0][0] = widen(d->cursor);
        out->transform.m[0][1] = widen(d->cursor + 2);
        out->transform.m[1][0] = widen(d->cursor + 4);
        out->transform.m[1][1] = widen(d->cursor + 6);
        d->cursor += 8;
        out->hasTransform = true;
    } else if (flags & 0x08) {
        if (!take(d, 2)) return GlyfTruncated;
        out->transform.m[0][0] = out->transform.m[1][1] = widen(d->cursor);
        d->cursor += 2;
        out->hasTransform = true;
    } else if (flags & 0x40) {
        if (!take(d, 4)) return GlyfTruncated;
        out->transform.m[0][0] = widen(d->cursor);
        out->transform.m[1][1] = widen(d->cursor + 2);
        d->cursor += 4;
        out->hasTransform = true;
    }
    return 0;
}

uint32_t readGlyphInstructions(GlyphData* d, const uint8_t** instructions, uint32_t* length) {
    *instructions = nullptr;
    *length = 0;
    if (!take(d, 2)) return GlyfTruncated;
    uint32_t n = bytes::loadBe16(d->cursor);
    d->cursor += 2;
    if (!take(d, n)) return GlyfTruncated;
    *instructions = d->cursor;
    *length = n;
    d->cursor += n;
    return 0;
}

void releaseGlyphData(TrueTypeFontTables* t, GlyphData* d) {
    if (d->bytes) t->release(t->context, d->tag, d->bytes, d->end - d->bytes);
    *d = GlyphData{};
}

uint32_t readHorizontalMetrics(TrueTypeFontTables* t, uint32_t glyph, int32_t* advance,
                               int32_t* leftSideBearing) {
    int32_t err = 0;
    *advance = faceAdvanceWidth(&err, t->face, glyph);
    *leftSideBearing = faceLeftSideBearing(&err, t->face, glyph);
    return static_cast<uint32_t>(fontErrorKind(err));
}

uint32_t readVerticalMetrics(TrueTypeFontTables* t, uint32_t glyph, int32_t* advanceHeight,
                             int32_t* topSideBearing, uint32_t glyphCount, const GlyphBox* headerBox) {
    if (faceHasVerticalMetrics(t->face)) {
        int32_t err = 0;
        *advanceHeight = faceAdvanceHeight(&err, t->face, glyph);
        *topSideBearing = faceTopSideBearing(&err, t->face, glyph);
        return static_cast<uint32_t>(fontErrorKind(err));
    }
    GlyphBox box = headerBox ? *headerBox : GlyphBox{};
    if (!headerBox) {
        GlyphData data;
        bool composite, simple;
        int32_t contours;
        uint32_t status = readGlyphHeader(t, glyph, &data, &composite, &simple, &contours, &box, glyphCount);
        releaseGlyphData(t, &data);
        if (status != 0) return status;
    }
    *advanceHeight = t->ascender - t->descender;
    *topSideBearing = t->ascender - box.yMax;
    return 0;
}

void setSingleContourZone(HintZone* zone, uint32_t points, uint32_t contours) {
    zone->contourStarts[0] = 0;
    zone->contourEnds[0] = static_cast<uint16_t>(points ? points - 1 : 0);
    zone->pointCount = static_cast<uint16_t>(points);
    zone->contourCount = static_cast<int16_t>(contours);
}

void clearZone(HintZone* zone, uint32_t points, uint32_t contours) {
    size_t words = points * sizeof(int32_t);
    std::memset(zone->x, 0, words);
    std::memset(zone->y, 0, words);
    std::memset(zone->originalX, 0, words);
    std::memset(zone->originalY, 0, words);
    std::memset(zone->unscaledX, 0, words);
    std::memset(zone->unscaledY, 0, words);
    std::memset(zone->onCurve, 0, points);
    std::memset(zone->touch, 0, points);
    std::memset(zone->contourStarts, 0, contours * sizeof(uint16_t));
    std::memset(zone->contourEnds, 0, contours * sizeof(uint16_t));
}

uint32_t appendContours(HintZone* child, HintZone* parent, const HintMaxp& maxp) {
    int32_t base = parent->contourCount > 0 ? parent->contourEnds[parent->contourCount - 1] + 1 : 0;
    for (int32_t c = 0; c < child->contourCount; ++c) {
        int32_t start = child->contourStarts[c] + base;
        int32_t end = child->contourEnds[c] + base;
        if (end < 0 || end > maxp.maxCompositePoints) return GlyfBadPoints;
        child->contourStarts[c] = static_cast<uint16_t>(start);
        child->contourEnds[c] = static_cast<uint16_t>(end);
    }
    int32_t total = parent->contourCount + child->contourCount;
    if (total < 0 || total > maxp.maxCompositeContours) return GlyfBadContours;
    parent->contourCount = static_cast<int16_t>(total);
    return 0;
}

} // namespace fonts
