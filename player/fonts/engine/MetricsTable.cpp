#include "player/fonts/engine/MetricsTable.h"

namespace fonts {
namespace {

bool hheaVersionOk(int32_t* err, TableStream* s) {
    if (!s) {
        setFontError(err, FontErrorCode::HheaNoStream);
        return false;
    }
    uint32_t major = readU16(s, err, 0);
    if (*err != 0) return false;
    if (major != 1) {
        setFontError(err, FontErrorCode::HheaVersion);
        return false;
    }
    return true;
}

} // namespace

void readHead(FontAllocator*, int32_t* err, TableStream* head, HeadValues* out) {
    *out = HeadValues{};
    if (readU16(head, err, 0) != 1) {
        setFontError(err, FontErrorCode::HeadVersion);
        return;
    }
    out->flags = readU16(head, err, 16);
    out->unitsPerEm = static_cast<int32_t>(readU16(head, err, 18));
    out->xMin = readS16(head, err, 36);
    out->yMin = readS16(head, err, 38);
    out->xMax = readS16(head, err, 40);
    out->yMax = readS16(head, err, 42);
    out->macStyle = readU16(head, err, 44);
    out->indexToLocFormat = readU16(head, err, 50);
}

uint32_t readHheaMetricCount(FontAllocator*, int32_t* err, TableStream* hhea) {
    if (!hheaVersionOk(err, hhea)) return 0;
    uint32_t count = readU16(hhea, err, 34);
    return *err != 0 ? 0 : count;
}

void readHheaLineMetrics(LineMetrics* out, FontAllocator*, int32_t* err, TableStream* hhea) {
    *out = LineMetrics{};
    if (!hheaVersionOk(err, hhea)) return;
    out->ascender = readS16(hhea, err, 4);
    out->descender = readS16(hhea, err, 6);
    out->lineGap = readS16(hhea, err, 8);
    if (*err != 0) *out = LineMetrics{};
}

MetricsTable* createMetricsTable(FontAllocator* allocator, int32_t* err, TableStream* stream,
                                 uint32_t count) {
    auto* t = fontAllocZeroed<MetricsTable>(allocator, err, FontErrorCode::MetricsNoMemory);
    if (!t) return nullptr;
    t->allocator = allocator;
    t->stream = stream;
    t->longMetrics = count;
    t->lastAdvance = count ? readU16(stream, err, 4 * (int64_t(count) - 1)) : 0;
    return t;
}

void destroyMetricsTable(MetricsTable* t) {
    if (t) fontFree(t->allocator, t);
}

uint32_t metricsAdvance(int32_t* err, MetricsTable* t, uint32_t glyph) {
    if (glyph >= t->longMetrics) return t->lastAdvance;
    return readU16(t->stream, err, 4 * int64_t(glyph));
}

int32_t metricsSideBearing(int32_t* err, MetricsTable* t, uint32_t glyph) {
    if (glyph < t->longMetrics) return readS16(t->stream, err, 4 * int64_t(glyph) + 2);
    return readS16(t->stream, err, 2 * int64_t(glyph) + 2 * int64_t(t->longMetrics));
}

GlyphLocator* createGlyphLocator(FontAllocator* allocator, int32_t* err, TableStream* loca,
                                 TableStream* glyf) {
    if (!loca || !glyf) {
        setFontError(err, FontErrorCode::LocatorNoTables);
        return nullptr;
    }
    auto* l = fontAllocZeroed<GlyphLocator>(allocator, err, FontErrorCode::LocatorNoMemory);
    if (!l) return nullptr;
    l->allocator = allocator;
    l->glyf = glyf;
    l->loca = loca;
    return l;
}

void destroyGlyphLocator(GlyphLocator* l) {
    if (l) fontFree(l->allocator, l);
}

void glyphBounds(int32_t* err, GlyphLocator* l, bool longOffsets, uint32_t glyph, int32_t* xMin,
                 int32_t* yMin, int32_t* xMax, int32_t* yMax) {
    *xMin = *yMin = *xMax = *yMax = 0;
    if (!l) {
        setFontError(err, FontErrorCode::LocatorMissing);
        return;
    }
    int64_t start, end;
    if (longOffsets) {
        start = readU32(l->loca, err, 4 * int64_t(glyph));
        end = readU32(l->loca, err, 4 * int64_t(glyph) + 4);
    } else {
        start = 2 * int64_t(readU16(l->loca, err, 2 * int64_t(glyph)));
        end = 2 * int64_t(readU16(l->loca, err, 2 * int64_t(glyph) + 2));
    }
    if (*err != 0 || start == end) return;
    *xMin = readS16(l->glyf, err, start + 2);
    *yMin = readS16(l->glyf, err, start + 4);
    *xMax = readS16(l->glyf, err, start + 6);
    *yMax = readS16(l->glyf, err, start + 8);
}

int32_t hdmxWidth(TableStream* hdmx, uint32_t glyph, uint32_t ppem) {
    int32_t local = 0;
    if (!hdmx || readU16(hdmx, &local, 0) != 0 || local != 0) return -1;
    int32_t count = readS16(hdmx, &local, 2);
    int32_t size = readS32(hdmx, &local, 4);
    if (local != 0 || int64_t(glyph) >= int64_t(size) - 2) return -1;
    int64_t lo = 0, hi = int64_t(count) - 1;
    while (lo <= hi && local == 0) {
        int64_t mid = (lo + hi) / 2;
        int64_t record = 8 + int64_t(size) * mid;
        uint32_t pixels = readU8(hdmx, &local, record);
        if (ppem < pixels) {
            hi = mid - 1;
        } else if (ppem > pixels) {
            lo = mid + 1;
        } else {
            int32_t width = static_cast<int32_t>(readU8(hdmx, &local, record + 2 + glyph));
            return local != 0 ? -1 : width;
        }
    }
    return -1;
}

int32_t vorgOrigin(TableStream* vorg, int32_t* err, uint32_t glyph) {
    if (!vorg) {
        setFontError(err, FontErrorCode::VorgNoStream);
        return 0;
    }
    if (*err != 0) return 0;
    if (readU16(vorg, err, 0) != 1) setFontError(err, FontErrorCode::VorgVersion);
    int32_t origin = readS16(vorg, err, 4);
    int64_t lo = 0, hi = int64_t(readU16(vorg, err, 6)) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t g = readU16(vorg, err, 8 + 4 * mid);
        if (glyph < g) {
            hi = mid - 1;
        } else if (glyph > g) {
            lo = mid + 1;
        } else {
            return readS16(vorg, err, 8 + 4 * mid + 2);
        }
    }
    return origin;
}

void readOs2(int32_t* err, TableStream* os2, Os2Values* out) {
    *out = Os2Values{};
    out->typo.ascender = readS16(os2, err, 68);
    out->typo.descender = readS16(os2, err, 70);
    out->typo.lineGap = readS16(os2, err, 72);
    for (int i = 0; i < 4; ++i) {
        out->subscript[i] = readS16(os2, err, 10 + 2 * i);
        out->superscript[i] = readS16(os2, err, 18 + 2 * i);
    }
    out->strikeoutSize = readS16(os2, err, 26);
    out->strikeoutPosition = readS16(os2, err, 28);
    out->weightClass = readU16(os2, err, 4);
    out->panoseContrast = readU8(os2, err, 36);
    if (readU16(os2, err, 0) >= 2 && streamLength(os2) >= 96) {
        out->xHeight = readS16(os2, err, 86);
        out->capHeight = readS16(os2, err, 88);
    }
}

void readPostUnderline(int32_t* out, int32_t* err, TableStream* post) {
    out[0] = readS16(post, err, 8);
    out[1] = readS16(post, err, 10);
}

} // namespace fonts
