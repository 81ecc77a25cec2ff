// The glyphs a text puts on a surface, as the kind data of glyph fills: the
// list of entries with their shared settings, an index sorted by top row, the
// active list of the glyphs that cross the current pixel row, and the
// painter that composes word-image glyphs (grey and subpixel) into rows.
// Bands paint from copies that share the glyphs and keep their own row
// state.
#pragma once

#include <cstdint>

#include "player/render/soft/glyph/GlyphEntry.h"
#include "player/render/soft/raster/WidePixel.h"

namespace HXgc {
class GCSpinLock;
}

namespace player {

class CTGlobals;
class GlyphCache;
class RColor;
class RasterContext;

class GlyphRun {
public:
    static constexpr int32_t kNoRow = 0x7FFF;
    static constexpr int32_t kUnknownRow = -0x7FFF;
    static constexpr int32_t kMaxGlyphs = 0x3FFFFFF;
    static constexpr int32_t kMaxSpanStart = 32766;
    static constexpr int32_t kTerminatorKey = 0x7FFF;

    explicit GlyphRun(CTGlobals* globals = nullptr, GlyphCache* cache = nullptr);
    virtual ~GlyphRun();
    GlyphRun(const GlyphRun&) = delete;
    GlyphRun& operator=(const GlyphRun&) = delete;

    // Room for glyphCount + extra glyphs exactly; past kMaxGlyphs the
    // process ends as for any too-large allocation.
    void reserve(int32_t extra);
    // Appends the glyph with the index of its settings record (appended when
    // new); false, adding nothing, when 65,535 distinct records exist.
    bool addGlyph(const GlyphEntry& entry, const GlyphSettings& settings);
    // Appends an outline glyph for the GPU path; answers the new count.
    int32_t addPlacement(const GlyphPlacement& record);
    // Sorts the index by top row and forgets the row state (once a paint).
    void sortIndex();
    // Builds the active list for pixel row y, fetching missing images.
    void selectRow(int32_t y);
    // Composes the word-image glyphs over pixels x0 ≤ x < x1 of the fill's
    // current row; row[0] is pixel x0. asSource paints them as a source of
    // their own (coverage over transparency, alpha included) for groups and
    // blend kinds.
    void paintSpan(RColor* fill, int32_t x0, int32_t x1, WidePixel* row, bool asSource = false);
    // Returns every fetched image to the glyph cache and empties the run.
    void releaseBitmaps();
    // A band's copy in storage (sizeof(GlyphRun) bytes from the band's
    // scratch allocator): it shares the glyphs and has its own row state.
    static GlyphRun* copyForBand(void* storage, RasterContext* band, const GlyphRun& source);

    // The first active pair the span from x0 may touch (with extent the
    // pixels a glyph paints past its right edge); moves the resume cursor.
    int32_t spanCursor(int32_t x0, int32_t extent);
    // The lock that guards image fetch and release.
    HXgc::GCSpinLock& fetchLock() const;

    const GlyphSettings& settingsAt(uint16_t i) const { return settings[i]; }

    RasterContext* raster = nullptr;
    CTGlobals* globals = nullptr;
    int32_t scanStart = 0;
    uint8_t clearPending = 0;
    int32_t glyphCount = 0;
    int32_t glyphCapacity = 0;
    GlyphEntry* glyphs = nullptr;
    GlyphKeyPair* index = nullptr;
    int32_t placementCount = 0;
    int32_t placementCapacity = 0;
    GlyphPlacement* placements = nullptr;
    int32_t currentRow = kNoRow;
    int32_t validFrom = kUnknownRow;
    int32_t validTo = kUnknownRow;
    int32_t cursor = 0;
    int32_t lastX = 0;
    int32_t activeCount = 0;
    int32_t activeCapacity = 0;
    GlyphKeyPair* active = nullptr;
    GlyphSettings* settings = nullptr;
    uint16_t settingsCount = 0;
    int32_t settingsCapacity = 0;
    GlyphCache* glyphCache = nullptr;

private:
    struct BandTag {};
    GlyphRun(BandTag, RasterContext* band, const GlyphRun& source);
    void growGlyphs(int64_t capacity);
    void relinkIndex();
    bool sortByCounting();
    bool pushActive(GlyphEntry* entry);
    void paintGlyph(const GlyphEntry& g, int32_t y, int32_t x0, int32_t x1, WidePixel* row,
                    bool asSource) const;

    bool ownsLists_ = true;
};

// Sorts pairs lo..hi (inclusive) ascending by key, pairs of one key by
// their pointers: quicksort around the middle element, recursing into the
// smaller part so that the depth stays logarithmic, short parts by
// insertion.
void sortKeyPairs(GlyphKeyPair* pairs, int32_t lo, int32_t hi);

// The rendering variant of a text colour (ARGB), 1 (dark) to 7 (light), by
// v = 3 × red + 6 × green + blue.
int32_t textColorClass(uint32_t argb);

} // namespace player
