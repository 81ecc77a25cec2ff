// Vertical hinting of CFF glyphs: the blue zones of a size, and the hint
// map that pairs font-unit y positions of stem edges with device positions
// moved to whole pixels. Every y of an outline is mapped through the map
// piecewise linearly; vertical stems are only counted for the mask size.
#pragma once

#include <cstdint>

#include "player/fonts/engine/CffFont.h"
#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontArray.h"

namespace fonts {

// A stem in font units; the device positions are the hint map's (flags
// kStemPositioned once one is set).
struct StemHint {
    uint32_t flags;
    Fixed low, high;
    Fixed deviceLow, deviceHigh;
};

// Bit 7 of byte 0 is stem 0; horizontal stems first, then vertical ones.
struct HintMask {
    int32_t* err;
    int32_t valid;
    int32_t changed;
    uint32_t stemCount;
    uint32_t byteCount;
    uint8_t bytes[12];
};

void clearHintMask(HintMask* mask, int32_t* err);
uint32_t initHintMask(HintMask* mask, uint32_t n);
void setAllHints(HintMask* mask, uint32_t n);

enum HintEdgeFlag : uint32_t {
    HintEdgeBottomGhost = 0x01,
    HintEdgeTopGhost = 0x02,
    HintEdgeStemLow = 0x04,
    HintEdgeStemHigh = 0x08,
    HintEdgeFixed = 0x10,
    HintEdgeSynthetic = 0x20, // em box or baseline: not written back to a stem
};

// A stem whose device positions a map (or the counter mask) has settled.
constexpr uint32_t kStemPositioned = 1;

struct HintEdge {
    uint32_t flags;
    uint32_t stem;
    Fixed position; // font units
    Fixed device;   // pixels
    Fixed scale;    // slope to the next edge, pixels per unit
};

struct BlueZone {
    Fixed bottom, top;
    Fixed flat;       // font units
    Fixed deviceFlat; // whole pixels
    int32_t isBottom;
};

constexpr uint32_t kMaxBlueZones = 12;

struct BlueZones {
    const CffPrivateDict* priv;
    Fixed yScale;
    uint32_t count;
    int32_t suppressOvershoot;
    int32_t emBox;
    Fixed blueScale;
    Fixed shift; // pixels
    HintEdge emTop, emBottom;
    BlueZone zones[kMaxBlueZones];
    Fixed yDarkening; // raises every top edge by twice this
};

// The zones of a size from the Private DICT; ascender, descender and the em
// are the face's (font units).
void setupBlueZones(BlueZones* zones, const CffPrivateDict* priv, Fixed yScale, int32_t ascender,
                    int32_t descender, int32_t unitsPerEm, Fixed yDarkening, bool darkeningRequested);

constexpr uint32_t kHintMapMaxEdges = 192;

struct HintMove {
    uint32_t edge;
    Fixed delta;
};

struct HintMap {
    const BlueZones* zones;
    HintMap* initial; // the initial map refers to itself
    FontArray* moves; // HintMove elements
    int32_t valid;
    int32_t enabled;
    Fixed scale;
    uint32_t count;
    uint32_t lastIndex;
    HintEdge edges[kHintMapMaxEdges];
};

void initHintMap(HintMap* map, const BlueZones* zones, HintMap* initial, FontArray* moves, Fixed scale,
                 bool enabled);
// One edge of stem i (a StemHint of `stems`); flags 0 when the stem has no
// such edge.
HintEdge makeHintEdge(FontArray* stems, uint32_t i, const BlueZones* zones, Fixed yOffset, Fixed scale,
                      bool low);
// Moves both edges (those present) onto the first zone that captures them.
bool captureBlueZone(const BlueZones* zones, HintEdge* low, HintEdge* high);
void insertHintPair(HintMap* map, const HintEdge* a, const HintEdge* b);
void adjustHints(HintMap* map);
void buildHintMap(HintMap* map, FontArray* hstems, FontArray* vstems, HintMask* mask, Fixed yOffset,
                  bool initial);
// a + b, wrapping as 32-bit sums do.
inline Fixed addWrap(Fixed a, Fixed b) {
    return wrapFixed(int64_t(a) + b);
}
// A font-unit y through the map to pixels (inline: every point of a glyph
// takes it).
inline Fixed mapCoordinate(HintMap* map, Fixed y) {
    if (map->count == 0 || !map->enabled) return fixedMul(y, map->scale);
    uint32_t i = map->lastIndex < map->count ? map->lastIndex : 0;
    while (i + 1 < map->count && y >= map->edges[i + 1].position) ++i;
    while (i > 0 && y < map->edges[i].position) --i;
    map->lastIndex = i;
    const HintEdge& e = map->edges[i];
    const Fixed slope = i == 0 && y < e.position ? map->scale : e.scale;
    const Fixed moved = fixedMul(static_cast<Fixed>(int64_t(y) - e.position), slope);
    return addWrap(e.device, moved);
}

} // namespace fonts
