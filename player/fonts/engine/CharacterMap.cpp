#include "player/fonts/engine/CharacterMap.h"

namespace fonts {
namespace {

uint16_t lookupFormat0(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0 || c > 255) return 0;
    return static_cast<uint16_t>(readU8(t->stream, err, 6 + int64_t(c)));
}

uint16_t lookupFormat2(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    TableStream* s = t->stream;
    uint32_t b = c & 0xFF;
    uint32_t k = readU16(s, err, 6 + 2 * int64_t(b));
    int64_t keyIndex = (k != 0 || c > 0xFF) ? int64_t(c >> 8) : int64_t(b);
    int64_t d = readU16(s, err, 6 + 2 * keyIndex);
    uint32_t firstCode = readU16(s, err, 518 + d);
    uint32_t entryCount = readU16(s, err, 520 + d);
    int32_t idDelta = readS16(s, err, 522 + d);
    uint32_t idRangeOffset = readU16(s, err, 524 + d);
    if (*err != 0 || b < firstCode || b >= firstCode + entryCount) return 0;
    uint32_t g = readU16(s, err, 524 + d + idRangeOffset + 2 * int64_t(b - firstCode));
    if (*err != 0 || g == 0) return 0;
    return static_cast<uint16_t>(g + idDelta);
}

// The search range of a code among segments or groups split at 127 and 255.
void splitRange(const CmapSubtable* t, uint32_t c, uint32_t count, int64_t* lo, int64_t* hi) {
    uint32_t asciiSplit = t->param[1], latinSplit = t->param[2];
    if (c <= 127) {
        *lo = 0;
        *hi = asciiSplit;
    } else if (c <= 255) {
        *lo = asciiSplit;
        *hi = latinSplit;
    } else {
        *lo = latinSplit;
        *hi = int64_t(count) - 1;
    }
}

uint16_t lookupFormat4(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    TableStream* s = t->stream;
    uint32_t segments = t->param[0];
    int64_t segX2 = 2 * int64_t(segments);
    int64_t starts = 16 + segX2, deltas = 16 + 2 * segX2, ranges = 16 + 3 * segX2;
    int64_t lo, hi;
    splitRange(t, c, segments, &lo, &hi);
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t start = readU16(s, err, starts + 2 * mid);
        if (c < start) {
            hi = mid - 1;
        } else if (readU16(s, err, 14 + 2 * mid) >= c) {
            if (*err != 0) return 0;
            int32_t delta = readS16(s, err, deltas + 2 * mid);
            int64_t rangePos = ranges + 2 * mid;
            uint32_t rangeOffset = readU16(s, err, rangePos);
            if (rangeOffset == 0) return *err != 0 ? 0 : static_cast<uint16_t>(c + delta);
            uint32_t g = readU16(s, err, rangePos + rangeOffset + 2 * int64_t(c - start));
            if (*err != 0 || g == 0) return 0;
            return static_cast<uint16_t>(g + delta);
        } else {
            lo = mid + 1;
        }
        if (*err != 0) return 0;
    }
    return 0;
}

uint16_t lookupFormat6(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    uint32_t first = t->param[0], count = t->param[1];
    if (c < first || c - first >= count) return 0;
    return static_cast<uint16_t>(readU16(t->stream, err, 10 + 2 * int64_t(c - first)));
}

uint16_t searchGroups(TableStream* s, int32_t* err, int64_t base, int64_t lo, int64_t hi, uint32_t c) {
    while (lo <= hi && *err == 0) {
        int64_t mid = (lo + hi) / 2;
        int64_t group = base + 12 * mid;
        uint32_t start = readU32(s, err, group);
        if (c < start) {
            hi = mid - 1;
        } else if (c > readU32(s, err, group + 4)) {
            lo = mid + 1;
        } else {
            uint32_t glyph = readU32(s, err, group + 8);
            return *err != 0 ? 0 : static_cast<uint16_t>(c + glyph - start);
        }
    }
    return 0;
}

uint16_t lookupFormat8(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    return searchGroups(t->stream, err, 8208, 0, int64_t(t->param[0]) - 1, c);
}

uint16_t lookupFormat10(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    uint32_t start = t->param[0], count = t->param[1];
    if (c < start || c - start >= count) return 0;
    return static_cast<uint16_t>(readU16(t->stream, err, 20 + 2 * int64_t(c - start)));
}

uint16_t lookupFormat12(CmapSubtable* t, int32_t* err, uint32_t c) {
    if (*err != 0) return 0;
    int64_t lo, hi;
    splitRange(t, c, t->param[0], &lo, &hi);
    return searchGroups(t->stream, err, 16, lo, hi, c);
}

// asciiSplit and latinSplit: the last entry starting at or below 127, and
// the last starting in 128 to 255 (asciiSplit when none does).
void findSplits(CmapSubtable* t, int32_t* err, uint32_t count, int64_t firstStart, int64_t stride,
                bool wide) {
    uint32_t asciiSplit = 0, latinSplit = 0;
    bool latin = false;
    for (uint32_t i = 0; i < count && *err == 0; ++i) {
        int64_t at = firstStart + stride * i;
        uint32_t start = wide ? readU32(t->stream, err, at) : readU16(t->stream, err, at);
        if (*err != 0 || start > 255) break;
        if (start <= 127) {
            asciiSplit = i;
        } else {
            latinSplit = i;
            latin = true;
        }
    }
    t->param[1] = asciiSplit;
    t->param[2] = latin ? latinSplit : asciiSplit;
}

void setUpFormat(CmapSubtable* t, int32_t* err) {
    TableStream* s = t->stream;
    switch (t->format) {
    case 0:
        t->lookup = lookupFormat0;
        break;
    case 2:
        t->lookup = lookupFormat2;
        break;
    case 4:
        t->lookup = lookupFormat4;
        t->param[0] = readU16(s, err, 6) / 2;
        findSplits(t, err, t->param[0], 16 + 2 * int64_t(t->param[0]), 2, false);
        break;
    case 6:
        t->lookup = lookupFormat6;
        t->param[0] = readU16(s, err, 6);
        t->param[1] = readU16(s, err, 8);
        break;
    case 8:
        t->lookup = lookupFormat8;
        t->param[0] = readU32(s, err, 8204);
        break;
    case 10:
        t->lookup = lookupFormat10;
        t->param[0] = readU32(s, err, 12);
        t->param[1] = readU32(s, err, 16);
        break;
    case 12:
        t->lookup = lookupFormat12;
        t->param[0] = readU32(s, err, 12);
        findSplits(t, err, t->param[0], 16, 12, true);
        break;
    }
}

bool knownFormat(uint32_t f) {
    return f == 0 || f == 2 || f == 4 || f == 6 || f == 8 || f == 10 || f == 12;
}

// Locks [offset, offset + length) of the cmap and makes the memory stream
// over it; false (the range unlocked) when the bytes do not all exist.
bool lockSubtable(CmapDirectory* d, int32_t* err, TableRange* range, TableStream** stream, uint32_t offset,
                  int64_t length, FontErrorCode truncated, FontErrorCode noMemory) {
    range->offset = offset;
    range->length = length;
    range->locked = 0;
    lockRange(d->stream, err, range);
    if (range->length != length) {
        setFontError(err, truncated);
        unlockRange(d->stream, range);
        return false;
    }
    *stream = createMemoryStream(d->allocator, err, range->pointer, range->length);
    if (!*stream) {
        setFontError(err, noMemory);
        unlockRange(d->stream, range);
        return false;
    }
    return true;
}

int32_t firstVariationMatch(uint32_t selector, uint16_t glyph, int32_t, void* context) {
    auto* want = static_cast<uint32_t*>(context);
    if (selector != want[0]) return 1;
    want[1] = glyph;
    want[2] = 1;
    return 0;
}

} // namespace

CmapDirectory* readCmapDirectory(FontAllocator* allocator, int32_t* err, TableStream* cmap) {
    if (!allocator || !cmap) {
        setFontError(err, FontErrorCode::CmapNoStream);
        return nullptr;
    }
    uint32_t version = readU16(cmap, err, 0);
    uint32_t count = readU16(cmap, err, 2);
    if (*err != 0) return nullptr;
    if (version != 0 || count == 0) {
        setFontError(err, FontErrorCode::CmapBadHeader);
        return nullptr;
    }
    // The records must be in the table before any storage is taken for them.
    if (4 + 8 * int64_t(count) > streamLength(cmap)) {
        setFontError(err, FontErrorCode::ReadU32Range);
        return nullptr;
    }
    auto* d = fontAllocZeroed<CmapDirectory>(allocator, err, FontErrorCode::CmapDirectoryNoMemory);
    if (!d) return nullptr;
    d->records =
        fontAllocZeroed<CmapEncodingRecord>(allocator, err, FontErrorCode::CmapRecordsNoMemory, count);
    if (!d->records) {
        fontFree(allocator, d);
        return nullptr;
    }
    d->allocator = allocator;
    d->stream = cmap;
    d->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        CmapEncodingRecord& r = d->records[i];
        r.platformId = static_cast<uint16_t>(readU16(cmap, err, 4 + 8 * int64_t(i)));
        r.encodingId = static_cast<uint16_t>(readU16(cmap, err, 6 + 8 * int64_t(i)));
        r.offset = readU32(cmap, err, 8 + 8 * int64_t(i));
        r.format = readU16(cmap, err, r.offset);
    }
    if (*err != 0) {
        destroyCmapDirectory(d);
        return nullptr;
    }
    return d;
}

void destroyCmapDirectory(CmapDirectory* d) {
    if (!d) return;
    fontFree(d->allocator, d->records);
    fontFree(d->allocator, d);
}

int32_t findCmapEncoding(CmapDirectory* d, int32_t*, uint32_t platformId, uint32_t encodingId) {
    if (!d) return -1;
    int32_t found = -1;
    for (uint32_t i = 0; i < d->count; ++i)
        if (d->records[i].platformId == platformId && d->records[i].encodingId == encodingId)
            found = static_cast<int32_t>(i);
    return found;
}

CmapSubtable* openCmapSubtable(CmapDirectory* d, int32_t* err, int32_t index) {
    if (!d || index < 0 || uint32_t(index) >= d->count) {
        setFontError(err, FontErrorCode::CmapNoDirectory);
        return nullptr;
    }
    const CmapEncodingRecord& r = d->records[index];
    if (!knownFormat(r.format)) {
        setFontError(err, FontErrorCode::CmapUnsupportedFormat);
        return nullptr;
    }
    int64_t length = r.format <= 6 ? readU16(d->stream, err, int64_t(r.offset) + 2)
                                   : readU32(d->stream, err, int64_t(r.offset) + 4);
    if (*err != 0 || length == 0) return nullptr;
    auto* t = fontAllocZeroed<CmapSubtable>(d->allocator, err, FontErrorCode::CmapSubtableNoMemory);
    if (!t) return nullptr;
    t->format = r.format;
    if (!lockSubtable(d, err, &t->range, &t->stream, r.offset, length, FontErrorCode::CmapSubtableTruncated,
                      FontErrorCode::CmapSubtableNoMemory)) {
        fontFree(d->allocator, t);
        return nullptr;
    }
    setUpFormat(t, err);
    return t;
}

void closeCmapSubtable(CmapDirectory* d, CmapSubtable* t) {
    if (!t) return;
    destroyStream(t->stream);
    if (d) unlockRange(d->stream, &t->range);
    fontFree(d ? d->allocator : t->stream ? t->stream->allocator : nullptr, t);
}

void refreshCmapSubtable(CmapDirectory* d, int32_t* err, CmapSubtable* t) {
    if (!d || !t) return;
    int64_t length = t->stream->length;
    t->range.length = length;
    lockRange(d->stream, err, &t->range);
    // On failure the subtable maps nothing rather than reading freed bytes.
    t->stream->data = t->range.length == length ? t->range.pointer : nullptr;
    t->stream->length = t->range.length == length ? length : 0;
}

VariationSubtable* openVariationSubtable(CmapDirectory* d, int32_t* err, int32_t index) {
    if (!d || index < 0 || uint32_t(index) >= d->count) {
        setFontError(err, FontErrorCode::CmapVariationNoDirectory);
        return nullptr;
    }
    const CmapEncodingRecord& r = d->records[index];
    if (r.format != 14) return nullptr;
    int64_t length = readU32(d->stream, err, int64_t(r.offset) + 2);
    if (*err != 0 || length == 0) return nullptr;
    auto* v = fontAllocZeroed<VariationSubtable>(d->allocator, err, FontErrorCode::CmapVariationNoMemory);
    if (!v) return nullptr;
    if (!lockSubtable(d, err, &v->range, &v->stream, r.offset, length, FontErrorCode::CmapVariationTruncated,
                      FontErrorCode::CmapVariationNoMemory)) {
        fontFree(d->allocator, v);
        return nullptr;
    }
    return v;
}

void closeVariationSubtable(CmapDirectory* d, VariationSubtable* v) {
    if (!v) return;
    FontAllocator* allocator = v->stream->allocator;
    destroyStream(v->stream);
    if (d) unlockRange(d->stream, &v->range);
    fontFree(allocator, v);
}

void refreshVariationSubtable(CmapDirectory* d, int32_t* err, VariationSubtable* v) {
    if (!d || !v) return;
    int64_t length = v->stream->length;
    v->range.length = length;
    lockRange(d->stream, err, &v->range);
    v->stream->data = v->range.length == length ? v->range.pointer : nullptr;
    v->stream->length = v->range.length == length ? length : 0;
}

void forEachVariationGlyph(VariationSubtable* v, int32_t* err, CmapSubtable* base, uint32_t code,
                           VariationVisit visit, void* context) {
    if (!v) {
        setFontError(err, FontErrorCode::CmapVariationNoSubtable);
        return;
    }
    if (*err != 0) {
        setFontError(err, FontErrorCode::CmapVariationPending);
        return;
    }
    TableStream* s = v->stream;
    uint32_t count = readU32(s, err, 6);
    for (uint32_t i = 0; i < count && *err == 0; ++i) {
        int64_t record = 10 + 11 * int64_t(i);
        uint32_t selector = readU24(s, err, record);
        uint32_t defaults = readU32(s, err, record + 3);
        uint32_t mappings = readU32(s, err, record + 7);
        if (*err != 0) return;
        if (defaults != 0) {
            int64_t lo = 0, hi = int64_t(readU32(s, err, defaults)) - 1;
            while (lo <= hi && *err == 0) {
                int64_t mid = (lo + hi) / 2;
                int64_t at = int64_t(defaults) + 4 + 4 * mid;
                uint32_t start = readU24(s, err, at);
                if (code < start) {
                    hi = mid - 1;
                } else if (code > start + readU8(s, err, at + 3)) {
                    lo = mid + 1;
                } else {
                    uint16_t glyph = cmapLookup(base, err, code);
                    if (*err != 0 || !visit(selector, glyph, 1, context)) return;
                    break;
                }
            }
        }
        if (mappings != 0 && *err == 0) {
            int64_t lo = 0, hi = int64_t(readU32(s, err, mappings)) - 1;
            while (lo <= hi && *err == 0) {
                int64_t mid = (lo + hi) / 2;
                int64_t at = int64_t(mappings) + 4 + 5 * mid;
                uint32_t mapped = readU24(s, err, at);
                if (code < mapped) {
                    hi = mid - 1;
                } else if (code > mapped) {
                    lo = mid + 1;
                } else {
                    uint16_t glyph = static_cast<uint16_t>(readU16(s, err, at + 3));
                    if (*err != 0 || !visit(selector, glyph, 0, context)) return;
                    break;
                }
            }
        }
    }
}

uint16_t glyphForVariation(VariationSubtable* v, int32_t* err, CmapSubtable* base, uint32_t code,
                           uint32_t selector) {
    uint32_t match[3] = {selector, 0, 0};
    forEachVariationGlyph(v, err, base, code, firstVariationMatch, match);
    return match[2] ? static_cast<uint16_t>(match[1]) : 0;
}

} // namespace fonts
