// The glyph buffer: the one record the text engine's layout passes share.
// Text is appended as one entry per code point; analysis marks clusters,
// words, scripts and levels in the boundaries; shaping replaces, splits,
// merges and reorders entries; a parallel array of boundaries keeps the
// mapping back to the source text exact through all of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/FontAllocator.h"

namespace fonts {

struct GlyphBuffer;
struct LocaleRecord;

// Per-entry attributes, shared read-only (the default record) until the
// first write to one of them.
struct GlyphAttributes {
    int32_t baselineShift = 0;
    uint32_t baselines = 0x303; // byte 0 alignment, byte 1 dominant
    GlyphBuffer* savedEntries = nullptr;
    int32_t insertedCount = 0;
    int32_t trackingLeft = 0;
    int32_t trackingRight = 0;
    int32_t verticalBaselineOffset = 0;
    // {count n, vis0, stop1, vis1, ..., stop n, vis n}; null for one cluster.
    uint32_t* componentList = nullptr;
    // Low half: the ligature component of a mark; high half: components of a ligature.
    uint32_t ligatureComponents = 0x10000;
    int32_t xPlacement = 0;
    int32_t yPlacement = 0;
    int32_t yAdvance = 0;
    int32_t extentBefore = 0;
    int32_t spaceBefore = 0;
    uint32_t featureSwitches = 0;
};

struct GlyphEntry {
    uint32_t code;
    uint32_t flags;
    uint32_t format[4];
    GlyphAttributes* attributes;
    int32_t xAdvance;
    int32_t extentAfter;
    int32_t fontSize;
    int32_t spaceAfter;
    // Text: the locale record; group: the nested buffer; run open: the
    // level; graphic: a box of four words {left, right, top, bottom}.
    void* payload;
    void* font;
    void* fallbackList;
    uint32_t flags2;
};

struct GlyphBoundary {
    uint32_t word1;
    uint32_t word2;
};

// Entry kinds (flags bits 0-2).
enum GlyphKind : uint32_t {
    kGlyphUnmapped = 0,
    kGlyphMapped = 1,
    kGlyphReserved = 2,
    kGlyphSubstituteSpace = 3,
    kGlyphGroup = 4,
    kGlyphRunOpen = 5,
    kGlyphRunClose = 6,
    kGlyphGraphic = 7,
};

// Entry flag bits.
constexpr uint32_t kEntryUseBaseLevel = 1u << 15;
constexpr uint32_t kEntryInvisible = 1u << 28;
constexpr uint32_t kEntryControlAsSpace = 1u << 29;
constexpr uint32_t kEntryFallbackMapped = 1u << 30;
// An entry merged into a ligature while removals are deferred (see
// deferRemovals); compactRemoved takes it out.
constexpr uint32_t kEntryRemoved = 1u << 31;
// Boundary word 1 bits.
constexpr uint32_t kBoundaryOffsetMask = 0x0FFFFFFF;
constexpr uint32_t kBoundaryCluster = 1u << 29;
constexpr uint32_t kBoundaryWord = 1u << 30;
constexpr uint32_t kBoundaryCaret = 1u << 31;
constexpr uint32_t kBoundaryDefaultWord2 = 0x103;
constexpr uint32_t kBoundaryCursiveChain = 1u << 9;
constexpr uint32_t kEntryCursiveRoot = 1u << 11;
// flags 2: trim 3 and script 127 for a new entry.
constexpr uint32_t kEntryDefaultFlags2 = 0x7F003;

// The decoder of appended text: the code point at *position (advanced), or
// a negative value for text that does not decode.
using TextDecoder = int32_t (*)(const void* text, int32_t* position, int32_t end);
// The decoder of UTF-16 text (uint16_t units).
int32_t decodeUtf16Text(const void* text, int32_t* position, int32_t end);

struct GlyphBuffer {
    int32_t error;
    FontAllocator* allocator;
    int32_t length;
    int32_t capacity;
    GlyphEntry* entries;
    GlyphBoundary* boundaries;
    int32_t baseLevel;
    int32_t embeddedRuns;
    int32_t stopCount;
    uint32_t* stops;
    int32_t tracking;
    int32_t lastReplaced;
    // While set, ligatures leave their merged entries in place marked
    // kEntryRemoved (counted in removedCount) instead of closing the slots:
    // a pass over a long buffer then moves its tail once, not once a ligature.
    bool deferRemovals;
    int32_t removedCount;

    static GlyphBuffer* create(FontAllocator* allocator, int32_t* err, int32_t baseLevel);
    void destroy();
    void reserve(int32_t n);
    void appendText(const void* text, int32_t start, int32_t end, TextDecoder decode, int32_t sourceOffset);
    void ownAttributes(int32_t index);
    void releaseAttributes(int32_t index, bool deep);
    void replaceOne(int32_t index, const uint32_t* codes, int32_t n);
    GlyphBuffer* ligate(int32_t first, int32_t end, uint32_t glyph);
    GlyphBuffer* ligateList(const int32_t* indices, int32_t n, uint32_t glyph);
    void remove(int32_t index);
    void move(int32_t first, int32_t end, int32_t to);
    void makeGroup(int32_t first, int32_t end);
    int32_t replaceRange(int32_t index, int32_t end, GlyphBuffer* source, int32_t sourceFirst,
                         int32_t sourceEnd);
    int32_t undoReplacement(int32_t index, bool all);
    int32_t undoReplacementsFrom(int32_t index);
    int32_t nextClusterStart(int32_t index, int32_t limit) const {
        if (limit > length) limit = length;
        for (int32_t i = index + 1; i < limit; ++i)
            if (boundaries[i].word1 & kBoundaryCluster) return i;
        return limit;
    }
    int32_t nextStop(int32_t offset, bool words);
    int32_t previousStop(int32_t offset, bool words);
    // Takes out the entries marked removed, each with the boundary before it.
    void compactRemoved();
    bool removed(int32_t i) const { return (entries[i].flags & kEntryRemoved) != 0; }

    // ---- accessors
    void setError(int32_t code) { setFontError(&error, code); }
    GlyphEntry& entry(int32_t i) { return entries[i]; }
    const GlyphEntry& entry(int32_t i) const { return entries[i]; }
    GlyphBoundary& boundary(int32_t i) { return boundaries[i]; }
    const GlyphBoundary& boundary(int32_t i) const { return boundaries[i]; }
    uint32_t code(int32_t i) const { return entries[i].code; }
    uint32_t kind(int32_t i) const { return entries[i].flags & 7; }
    bool isText(int32_t i) const { return kind(i) <= kGlyphSubstituteSpace; }
    GlyphBuffer* group(int32_t i) const {
        return kind(i) == kGlyphGroup ? static_cast<GlyphBuffer*>(entries[i].payload) : nullptr;
    }
    const LocaleRecord* locale(int32_t i) const {
        return isText(i) ? static_cast<const LocaleRecord*>(entries[i].payload) : nullptr;
    }
    int32_t baseLevelOf(int32_t i) const { return static_cast<int32_t>((entries[i].flags >> 3) & 0x3F); }
    int32_t resolvedLevel(int32_t i) const { return static_cast<int32_t>((entries[i].flags >> 9) & 0x3F); }
    void setLevels(int32_t i, int32_t base, int32_t resolved) {
        entries[i].flags = (entries[i].flags & ~(0xFFFu << 3)) | (static_cast<uint32_t>(base & 0x3F) << 3) |
                           (static_cast<uint32_t>(resolved & 0x3F) << 9);
    }
    int32_t effectiveLevel(int32_t i) const {
        return (entries[i].flags & kEntryUseBaseLevel) ? baseLevelOf(i) : resolvedLevel(i);
    }
    int32_t rotation(int32_t i) const { return static_cast<int32_t>((entries[i].flags >> 18) & 7); }
    void setRotation(int32_t i, int32_t r) {
        entries[i].flags = (entries[i].flags & ~(7u << 18)) | (static_cast<uint32_t>(r & 7) << 18);
    }
    int32_t script(int32_t i) const { return static_cast<int32_t>((entries[i].flags2 >> 12) & 0x7F); }
    void setScript(int32_t i, int32_t s) {
        entries[i].flags2 = (entries[i].flags2 & ~(0x7Fu << 12)) | (static_cast<uint32_t>(s & 0x7F) << 12);
    }
    bool clusterStart(int32_t i) const { return (boundaries[i].word1 & kBoundaryCluster) != 0; }
    bool wordStart(int32_t i) const { return (boundaries[i].word1 & kBoundaryWord) != 0; }
    uint32_t offset(int32_t i) const { return boundaries[i].word1 & kBoundaryOffsetMask; }
    int32_t ligatureMask(int32_t i) const { return static_cast<int32_t>(boundaries[i].word2 & 0xF); }
    void setLigatureMask(int32_t i, int32_t m) {
        boundaries[i].word2 = (boundaries[i].word2 & ~0xFu) | (static_cast<uint32_t>(m) & 0xF);
    }
    int32_t breakOpportunity(int32_t i) const { return static_cast<int32_t>((boundaries[i].word2 >> 4) & 3); }
    void setBreakOpportunity(int32_t i, int32_t v) {
        boundaries[i].word2 = (boundaries[i].word2 & ~0x30u) | ((static_cast<uint32_t>(v) & 3) << 4);
    }
    int32_t kerning(int32_t i) const { return static_cast<int32_t>((boundaries[i].word2 >> 7) & 3); }
    void setKerning(int32_t i, int32_t v) {
        boundaries[i].word2 = (boundaries[i].word2 & ~0x180u) | ((static_cast<uint32_t>(v) & 3) << 7);
    }
    const GlyphAttributes& attributes(int32_t i) const { return *entries[i].attributes; }
    bool ownsAttributes(int32_t i) const;
    // Attribute setters: an equal value changes nothing and allocates nothing.
    void setBaselineShift(int32_t i, int32_t shift, uint32_t baselines);
    void setTracking(int32_t i, int32_t left, int32_t right);
    void setPlacement(int32_t i, int32_t xPlacement, int32_t yPlacement, int32_t xAdvance, int32_t yAdvance);
    void setSpaceBefore(int32_t i, int32_t space);
    void setVerticalBaselineOffset(int32_t i, int32_t offset);
    // Adds four deltas to the position values; a y placement delta clears
    // the cursive-root bit.
    void addPlacement(int32_t i, int32_t dxPlacement, int32_t dyPlacement, int32_t dxAdvance,
                      int32_t dyAdvance);
    // The ligature component a mark belongs to (low half) and the component
    // count of a ligature (high half).
    int32_t ligatureComponent(int32_t i) const {
        return static_cast<int32_t>(entries[i].attributes->ligatureComponents & 0xFFFF);
    }
    int32_t ligatureComponentCount(int32_t i) const {
        return static_cast<int32_t>(entries[i].attributes->ligatureComponents >> 16);
    }
    void setLigatureComponent(int32_t i, int32_t component);
    void setLigatureComponentCount(int32_t i, int32_t count);
    // flags 2 bit 11: set for every glyph before positioning, cleared when
    // it is attached cursively or receives a y placement.
    bool cursiveRoot(int32_t i) const { return (entries[i].flags2 & kEntryCursiveRoot) != 0; }
    void setCursiveRoot(int32_t i, bool on) {
        entries[i].flags2 =
            on ? (entries[i].flags2 | kEntryCursiveRoot) : (entries[i].flags2 & ~kEntryCursiveRoot);
    }
    // Boundary word 2 bit 9: the entry after the boundary is attached to the one before.
    bool cursiveChain(int32_t i) const { return (boundaries[i].word2 & kBoundaryCursiveChain) != 0; }
    void setCursiveChain(int32_t i, bool on) {
        boundaries[i].word2 = on ? (boundaries[i].word2 | kBoundaryCursiveChain)
                                 : (boundaries[i].word2 & ~kBoundaryCursiveChain);
    }
    const uint32_t* componentList(int32_t i) const { return entries[i].attributes->componentList; }
    int32_t componentCount(int32_t i) const {
        const uint32_t* list = componentList(i);
        return list ? static_cast<int32_t>(list[0]) : 0;
    }

    // The default attributes record every entry starts with.
    static GlyphAttributes* defaultAttributes();

private:
    bool grow(int32_t n, int32_t site);
    void openSlots(int32_t at, int32_t count);
    void closeSlots(int32_t at, int32_t count);
    void invalidateStops();
    bool buildStops();
    void appendStops(uint32_t* out, int32_t* count) const;
    GlyphAttributes* copyAttributes(const GlyphAttributes& from);
    GlyphAttributes* writableAttributes(int32_t i);
    void freeEntryContents(GlyphEntry& e);
    GlyphBuffer* ligateEntries(const int32_t* indices, int32_t n, uint32_t glyph);
};

} // namespace fonts
