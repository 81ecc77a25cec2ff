#include "player/render/soft/glyph/GlyphRun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "gc/GCHeap.h"
#include "gc/GCSpinLock.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/glyph/GlyphCache.h"
#include "player/render/soft/glyph/GlyphGamma.h"
#include "player/render/soft/glyph/GlyphLanes.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

constexpr int32_t kInitialGlyphs = 32;
constexpr int32_t kInitialActive = 8;
constexpr int32_t kInitialSettings = 2;

// Ascending by key; pairs of one key keep the order of their pointers, so
// that every sort of the same pairs gives the same order (glyphs of one line
// stay in the order they were added).
inline bool pairBefore(const GlyphKeyPair& a, const GlyphKeyPair& b) {
    return a.key != b.key ? a.key < b.key : uintptr_t(a.entry) < uintptr_t(b.entry);
}

// Sorts n pairs by merging the sorted runs they come in (the walk of the
// index yields one run per top row, each in the order glyphs were added):
// linear for one run, a pass per doubling of runs otherwise.
void mergeSortedRuns(GlyphKeyPair* pairs, int32_t n, GlyphKeyPair* scratch) {
    GlyphKeyPair* from = pairs;
    GlyphKeyPair* to = scratch;
    for (;;) {
        int32_t runs = 0;
        for (int32_t i = 0; i < n; ++runs) {
            int32_t mid = i + 1;
            while (mid < n && !pairBefore(from[mid], from[mid - 1])) ++mid;
            int32_t end = mid;
            if (mid < n)
                for (++end; end < n && !pairBefore(from[end], from[end - 1]);) ++end;
            if (runs == 0 && mid == n) {
                // One run: sorted.
                if (from != pairs) std::copy(from, from + n, pairs);
                return;
            }
            std::merge(from + i, from + mid, from + mid, from + end, to + i, pairBefore);
            i = end;
        }
        std::swap(from, to);
        if (runs <= 1) break;
    }
    if (from != pairs) std::copy(from, from + n, pairs);
}

// Guards the images of runs made without platform globals (tests, tools).
HXgc::GCSpinLock gGlyphOwnerlessLock;

int32_t activeKey(const GlyphEntry& e) {
    const int32_t left = std::clamp(e.left, -32768, 32767);
    return int32_t(uint32_t(left) << 16 | (uint32_t(e.right) & 0xFFFF));
}

// The lane moved towards the colour by c in gamma-1.8 light; a lane without
// coverage keeps its value (the tables do not round-trip dark values).
inline uint16_t subpixelLane(const GlyphGammaTables& t, uint16_t lane, int32_t c, int32_t colour,
                             int32_t alpha) {
    return c == 0 ? lane : glyphGammaLane(t, lane, c, colour, alpha);
}

} // namespace

GlyphRun::GlyphRun(CTGlobals* g, GlyphCache* cache) : globals(g), glyphCache(cache) {
    growGlyphs(kInitialGlyphs);
    active = new GlyphKeyPair[2 * kInitialActive];
    activeCapacity = kInitialActive;
    settings = new GlyphSettings[kInitialSettings];
    settingsCapacity = kInitialSettings;
}

GlyphRun::GlyphRun(BandTag, RasterContext* band, const GlyphRun& source)
    : raster(band), globals(source.globals), glyphCount(source.glyphCount),
      glyphCapacity(source.glyphCapacity), glyphs(source.glyphs), index(source.index),
      placementCount(source.placementCount), placementCapacity(source.placementCapacity),
      placements(source.placements), settings(source.settings), settingsCount(source.settingsCount),
      settingsCapacity(source.settingsCapacity), glyphCache(source.glyphCache), ownsLists_(false) {
    void* memory = band && band->tempAllocator
                       ? band->tempAllocator->allocate(sizeof(GlyphKeyPair) * 2 * kInitialActive)
                       : nullptr;
    if (memory) {
        active = static_cast<GlyphKeyPair*>(memory);
        activeCapacity = kInitialActive;
    }
}

GlyphRun::~GlyphRun() {
    if (!ownsLists_) return;
    releaseBitmaps();
    delete[] glyphs;
    delete[] index;
    delete[] placements;
    delete[] active;
    delete[] settings;
}

GlyphRun* GlyphRun::copyForBand(void* storage, RasterContext* band, const GlyphRun& source) {
    return new (storage) GlyphRun(BandTag{}, band, source);
}

HXgc::GCSpinLock& GlyphRun::fetchLock() const {
    return globals ? globals->poolLock : gGlyphOwnerlessLock;
}

void GlyphRun::growGlyphs(int64_t capacity) {
    if (capacity > kMaxGlyphs) HXgc::GCHeap::abortObjectTooLarge();
    auto* newGlyphs = new GlyphEntry[size_t(capacity)]{};
    auto* newIndex = new GlyphKeyPair[size_t(capacity)];
    std::copy(glyphs, glyphs + glyphCount, newGlyphs);
    for (int32_t i = 0; i < glyphCount; ++i)
        newIndex[i] = {index[i].key, newGlyphs + (index[i].entry - glyphs)};
    for (int64_t i = glyphCount; i < capacity; ++i) newIndex[i] = {0, newGlyphs + i};
    delete[] glyphs;
    delete[] index;
    glyphs = newGlyphs;
    index = newIndex;
    glyphCapacity = int32_t(capacity);
}

void GlyphRun::relinkIndex() {
    for (int32_t i = 0; i < glyphCapacity; ++i) index[i] = {0, glyphs + i};
}

void GlyphRun::reserve(int32_t extra) {
    if (extra <= 0 || !ownsLists_) return;
    const int64_t wanted = int64_t(glyphCount) + extra;
    if (wanted > kMaxGlyphs) HXgc::GCHeap::abortObjectTooLarge();
    if (wanted > glyphCapacity) growGlyphs(wanted);
}

bool GlyphRun::addGlyph(const GlyphEntry& entry, const GlyphSettings& record) {
    if (!ownsLists_) return false;
    if (clearPending) releaseBitmaps();
    uint16_t which = 0;
    while (which < settingsCount && !(settings[which] == record)) ++which;
    if (which == settingsCount) {
        if (settingsCount == 0xFFFF) return false;
        if (settingsCount == settingsCapacity) {
            const int32_t capacity = std::min(settingsCapacity * 2, 0xFFFF);
            auto* grown = new GlyphSettings[size_t(capacity)];
            std::copy(settings, settings + settingsCount, grown);
            delete[] settings;
            settings = grown;
            settingsCapacity = capacity;
        }
        settings[settingsCount++] = record;
    }
    if (glyphCount == glyphCapacity) growGlyphs(glyphCapacity ? int64_t(glyphCapacity) * 2 : 20);
    GlyphEntry& e = glyphs[glyphCount];
    e = entry;
    e.settingsIndex = which;
    index[glyphCount] = {e.top, &e};
    ++glyphCount;
    return true;
}

int32_t GlyphRun::addPlacement(const GlyphPlacement& record) {
    if (!ownsLists_) return placementCount;
    if (placementCount == placementCapacity) {
        const int64_t capacity = placementCapacity ? int64_t(placementCapacity) * 2 : 8;
        if (capacity > kMaxGlyphs) HXgc::GCHeap::abortObjectTooLarge();
        auto* grown = new GlyphPlacement[size_t(capacity)];
        std::copy(placements, placements + placementCount, grown);
        delete[] placements;
        placements = grown;
        placementCapacity = int32_t(capacity);
    }
    placements[placementCount] = record;
    return ++placementCount;
}

void GlyphRun::sortIndex() {
    if (glyphCache && ownsLists_) glyphCache->prepareRun(*this);
    bool sorted = true;
    for (int32_t i = 0; i < glyphCount; ++i) {
        index[i].key = index[i].entry->top;
        if (i && pairBefore(index[i], index[i - 1])) sorted = false;
    }
    // Text added line by line usually comes sorted already; when it does
    // not, its tops mostly span a few rows per line, so it is counted into
    // place where the rows it spans are few.
    if (!sorted && !sortByCounting()) sortKeyPairs(index, 0, glyphCount - 1);
    currentRow = kNoRow;
    validFrom = validTo = kUnknownRow;
    scanStart = 0;
    cursor = 0;
    activeCount = 0;
}

// The index is a permutation of the glyphs, and entries lie in the order
// they were added, so ordering by top and then by entry address is a stable
// order of the glyph array by top: a count of each top row and one pass.
bool GlyphRun::sortByCounting() {
    int32_t low = glyphs[0].top, high = low;
    for (int32_t i = 1; i < glyphCount; ++i) {
        low = std::min(low, glyphs[i].top);
        high = std::max(high, glyphs[i].top);
    }
    const int64_t rows = int64_t(high) - low + 1;
    if (rows > 4 * int64_t(glyphCount) + 64) return false;
    std::vector<int32_t> start(size_t(rows) + 1, 0);
    for (int32_t i = 0; i < glyphCount; ++i) ++start[size_t(int64_t(glyphs[i].top) - low) + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (int32_t i = 0; i < glyphCount; ++i) {
        GlyphEntry* e = glyphs + i;
        index[start[size_t(int64_t(e->top) - low)]++] = {e->top, e};
    }
    return true;
}

bool GlyphRun::pushActive(GlyphEntry* entry) {
    // One slot stays free for the terminator; the second half of the
    // allocation is the scratch of the merge that sorts the list.
    if (activeCount + 1 >= activeCapacity) {
        const int64_t capacity = activeCapacity ? int64_t(activeCapacity) * 2 : kInitialActive;
        if (capacity > kMaxGlyphs) return false;
        GlyphKeyPair* grown;
        if (raster) {
            void* memory = raster->tempAllocator
                               ? raster->tempAllocator->allocate(sizeof(GlyphKeyPair) * 2 * size_t(capacity))
                               : nullptr;
            if (!memory) return false;
            grown = static_cast<GlyphKeyPair*>(memory);
            if (activeCount) std::memcpy(grown, active, sizeof(GlyphKeyPair) * size_t(activeCount));
        } else {
            grown = new GlyphKeyPair[2 * size_t(capacity)];
            std::copy(active, active + activeCount, grown);
            delete[] active;
        }
        active = grown;
        activeCapacity = int32_t(capacity);
    }
    active[activeCount++] = {activeKey(*entry), entry};
    return true;
}

void GlyphRun::selectRow(int32_t y) {
    if (y == currentRow) return;
    if (y < currentRow) {
        validFrom = validTo = kUnknownRow;
        scanStart = 0;
    }
    currentRow = y;
    if (validFrom != kUnknownRow && y >= validFrom && y < validTo) return;
    activeCount = 0;
    int32_t i = scanStart;
    while (i < glyphCount && index[i].entry->bottom <= y) ++i;
    scanStart = i;
    int32_t firstTop = kUnknownRow;
    bool room = activeCapacity > 0;
    if (i < glyphCount && index[i].entry->top <= y) {
        // Images are read and fetched under the lock: the bands of a paint
        // share the entries and fetch at the same time.
        HXgc::GCAcquireSpinlock hold(fetchLock());
        for (; i < glyphCount; ++i) {
            GlyphEntry* e = index[i].entry;
            if (e->top > y) break;
            if (firstTop == kUnknownRow) firstTop = e->top;
            // A glyph that ended above the row would paint nothing.
            if (e->bottom <= y) continue;
            if (!e->bitmap && !e->noFetch) {
                if (glyphCache) glyphCache->fetch(*this, *e);
                // A glyph the cache cannot make is not asked for again.
                if (!e->bitmap) e->noFetch = 1;
            }
            if (e->bitmap && room) room = pushActive(e);
        }
    }
    validFrom = firstTop == kUnknownRow ? y : firstTop;
    validTo = i < glyphCount ? index[i].entry->top : kNoRow;
    if (!activeCapacity) return;
    mergeSortedRuns(active, activeCount, active + activeCapacity);
    active[activeCount] = {kTerminatorKey, nullptr};
    cursor = 0;
    lastX = 0;
}

int32_t GlyphRun::spanCursor(int32_t x0, int32_t extent) {
    int32_t at = x0 >= lastX ? cursor : 0;
    while (active[at].entry && int64_t(active[at].entry->right) + extent <= x0) ++at;
    cursor = at;
    lastX = x0;
    return at;
}

void GlyphRun::paintSpan(RColor* fill, int32_t x0, int32_t x1, WidePixel* row, bool asSource) {
    if (x0 > kMaxSpanStart || x1 <= x0 || !row) return;
    const int32_t y = fill && fill->raster ? fill->raster->pixelRow : 0;
    selectRow(y);
    if (activeCount == 0) return;
    // Subpixel glyphs of phases 1 and 2 reach one pixel past their right
    // edge, so the resume cursor keeps them for a span that starts there.
    for (int32_t i = spanCursor(x0, 1); active[i].entry; ++i) {
        const GlyphEntry& g = *active[i].entry;
        if (g.left >= x1) break;
        paintGlyph(g, y, x0, x1, row, asSource);
    }
}

namespace {

// Calls compose(pixel, blue, green, red coverage) for each pixel of the span
// that the glyph's row covers: per word for grey glyphs, and for subpixel
// glyphs with the coverages their phase shifts in from the word before.
template <typename Compose>
void forEachCoverage(const GlyphEntry& g, const uint32_t* words, int32_t width, int32_t x0, int32_t x1,
                     WidePixel* row, Compose compose) {
    const int32_t reach = g.subpixel && g.phase ? 1 : 0;
    const int64_t start = std::max<int64_t>(g.left, x0);
    const int64_t end = std::min<int64_t>(int64_t(g.left) + width + reach, x1);
    if (!g.subpixel) {
        for (int64_t px = start; px < end;) {
            const uint32_t w = words[px - g.left];
            if (w >> 24) {
                px += (w >> 24) + 1;
                continue;
            }
            compose(row[px - x0], int32_t(w & 0xFF), int32_t((w >> 8) & 0xFF), int32_t((w >> 16) & 0xFF));
            ++px;
        }
        return;
    }
    for (int64_t px = start; px < end;) {
        const int64_t col = px - g.left;
        uint32_t cur = col < width ? words[col] : 0;
        uint32_t prev = col > 0 ? words[col - 1] : 0;
        if (prev >> 24) prev = 0;
        const uint32_t empty = cur >> 24;
        if (empty) cur = 0;
        int32_t cb, cg, cr;
        uint32_t carried;
        if (g.phase == 1) {
            cb = int32_t((cur >> 8) & 0xFF), cg = int32_t((cur >> 16) & 0xFF), cr = int32_t(prev & 0xFF);
            carried = prev & 0xFF;
        } else if (g.phase == 2) {
            cb = int32_t((cur >> 16) & 0xFF), cg = int32_t(prev & 0xFF), cr = int32_t((prev >> 8) & 0xFF);
            carried = prev & 0xFFFF;
        } else {
            cb = int32_t(cur & 0xFF), cg = int32_t((cur >> 8) & 0xFF), cr = int32_t((cur >> 16) & 0xFF);
            carried = 0;
        }
        if (empty && carried == 0) {
            px += empty + 1;
            continue;
        }
        compose(row[px - x0], cb, cg, cr);
        ++px;
    }
}

} // namespace

void GlyphRun::paintGlyph(const GlyphEntry& g, int32_t y, int32_t x0, int32_t x1, WidePixel* row,
                          bool asSource) const {
    const GlyphBitmap* b = g.bitmap;
    if (!b || b->format != GlyphBitmap::kWords || !b->pixels) return;
    if (y < g.top || int64_t(y) - g.top >= b->height) return;
    const uint32_t* words = b->wordRow(b->height - 1 - (y - g.top));
    const int32_t alpha = int32_t(g.color >> 24);
    const int32_t cb = int32_t(g.color & 0xFF), cg = int32_t((g.color >> 8) & 0xFF),
                  cr = int32_t((g.color >> 16) & 0xFF);
    if (asSource) {
        // The glyph as a source for groups and blend kinds: each lane covered
        // by its own coverage, alpha by the largest of the three.
        forEachCoverage(g, words, b->width, x0, x1, row,
                        [&](WidePixel& p, int32_t kb, int32_t kg, int32_t kr) {
                            p.b = glyphOverLane(p.b, kb, cb, alpha);
                            p.g = glyphOverLane(p.g, kg, cg, alpha);
                            p.r = glyphOverLane(p.r, kr, cr, alpha);
                            p.a = glyphOverLane(p.a, std::max({kb, kg, kr}), alpha, alpha);
                        });
        return;
    }
    if (!g.subpixel) {
        forEachCoverage(g, words, b->width, x0, x1, row,
                        [&](WidePixel& p, int32_t kb, int32_t kg, int32_t kr) {
                            p.b = glyphOverLane(p.b, kb, cb, alpha);
                            p.g = glyphOverLane(p.g, kg, cg, alpha);
                            p.r = glyphOverLane(p.r, kr, cr, alpha);
                        });
        return;
    }
    const GlyphGammaTables& t = glyphGammaTables();
    forEachCoverage(g, words, b->width, x0, x1, row, [&](WidePixel& p, int32_t kb, int32_t kg, int32_t kr) {
        p.b = subpixelLane(t, p.b, kb, cb, alpha);
        p.g = subpixelLane(t, p.g, kg, cg, alpha);
        p.r = subpixelLane(t, p.r, kr, cr, alpha);
    });
}

void GlyphRun::releaseBitmaps() {
    if (!ownsLists_) return;
    {
        HXgc::GCAcquireSpinlock hold(fetchLock());
        for (int32_t i = 0; i < glyphCount; ++i) {
            GlyphEntry& e = glyphs[i];
            if (e.bitmap && glyphCache) glyphCache->release(e.bitmap);
            e.bitmap = nullptr;
            e.noFetch = 0;
        }
    }
    relinkIndex();
    glyphCount = 0;
    activeCount = 0;
    clearPending = 0;
    placementCount = 0;
    currentRow = kNoRow;
    validFrom = validTo = kUnknownRow;
    scanStart = 0;
    cursor = 0;
}

void sortKeyPairs(GlyphKeyPair* pairs, int32_t lo, int32_t hi) {
    while (lo < hi) {
        if (hi - lo < 16) {
            // Short parts by insertion.
            for (int32_t i = lo + 1; i <= hi; ++i) {
                const GlyphKeyPair v = pairs[i];
                int32_t j = i;
                for (; j > lo && pairBefore(v, pairs[j - 1]); --j) pairs[j] = pairs[j - 1];
                pairs[j] = v;
            }
            return;
        }
        const int32_t mid = lo + (hi - lo) / 2;
        std::swap(pairs[mid], pairs[hi]);
        const GlyphKeyPair pivot = pairs[hi];
        int32_t store = lo;
        for (int32_t i = lo; i < hi; ++i)
            if (pairBefore(pairs[i], pivot)) std::swap(pairs[store++], pairs[i]);
        std::swap(pairs[store], pairs[hi]);
        // The smaller part recursively, the larger by looping.
        if (store - lo < hi - store) {
            sortKeyPairs(pairs, lo, store - 1);
            lo = store + 1;
        } else {
            sortKeyPairs(pairs, store + 1, hi);
            hi = store - 1;
        }
    }
}

int32_t textColorClass(uint32_t argb) {
    const int32_t v =
        3 * int32_t((argb >> 16) & 0xFF) + 6 * int32_t((argb >> 8) & 0xFF) + int32_t(argb & 0xFF);
    if (v < 255) return 1;
    if (v <= 764) return 2;
    if (v < 1275) return 3;
    if (v < 1530) return 4;
    if (v < 1785) return 5;
    if (v < 2040) return 6;
    return 7;
}

} // namespace player
