// The font analysis: where a glyph's first left edges lie, its script's base
// line and its height above it, measured from the outline itself in a
// coarse float distance field, so that zone fitting works for fonts without
// hinting data. A few reference characters are measured once per font; each
// glyph then takes its own measurement or the font's values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace cinnabar {

// The font's reference values, in outline units.
enum FontAnalysisValue : int32_t {
    kLatinBase = 0,
    kArabicBase = 1,
    kDevanagariBase = 2,
    kHebrewBase = 3,
    kThaiBase = 4,
    kSmallLeftEdge = 5,   // the first left edge of "l"
    kCapitalLeftEdge = 6, // of "L"
    kXHeight = 7,         // from "z"
    kCapHeight = 8,       // from "Z"
    kDevanagariHead = 9,
    kHebrewHeight = 10,
    kThaiHeight = 11,
};

constexpr int32_t kAnalysisFieldLong = 220, kAnalysisFieldShort = 100;
constexpr size_t kAnalysisSamples = kAnalysisFieldLong * kAnalysisFieldShort + kAnalysisFieldLong;

// One block: the twelve values, then the sample buffer (a 220 x 100 field and
// a 220-entry edge profile).
struct CinnabarFontAnalysis {
    float values[12];
    float* samples;
};

// The outline of a character of the caller's font, or null; and its release.
using CinnabarGetOutline = CinnabarOutline* (*)(void* context, void* font, int32_t charCode);
using CinnabarReleaseOutline = void (*)(void* context, void* font, int32_t charCode,
                                        CinnabarOutline* outline);

// Measures the reference characters of a font through the callbacks (the
// context is the core's); null when the block cannot be allocated.
CinnabarFontAnalysis* cinnabarAnalyzeFont(CinnabarCore* core, void* font, CinnabarGetOutline getOutline,
                                          CinnabarReleaseOutline releaseOutline);
// Fills the record's zone values and flags (3); a null analysis or an
// outline that cannot be normalised clears the flags.
void cinnabarAnalyzeGlyph(CinnabarCore* core, const CinnabarFontAnalysis* analysis, CinnabarOutline* record);
void cinnabarFreeAnalysis(CinnabarCore* core, CinnabarFontAnalysis* analysis);

enum EdgeAxis : int32_t {
    kLeftEdges = 0, // along x, ink right of the edge
    kTopEdges = 1,  // along y, ink below the edge
};
// Finds up to *count edges of the outline along the axis (width x height is
// 220 x 100 for left edges, 100 x 220 for top edges) in normalised units, in
// the order they lie; *count becomes the number kept.
void findEdgePeaks(CinnabarCore* core, const ImpOutline* outline, int32_t axis, int32_t width, int32_t height,
                   float* samples, int32_t* count, float* positions);
// The base of a reference glyph: the bottom of its stroke for a stroke
// outline, 0 for a filled one or none.
float probeOutline(CinnabarCore* core, const CinnabarOutline* record);
// Stores four values (fractions of the em) as compact zone values, flags 3.
void storeZoneValues(CinnabarOutline* record, float edge, float base, float spacing, float height);

// The class of a character: left edges and top edges to measure, and
// whether it takes the small-letter defaults.
struct GlyphClass {
    int32_t leftEdges, topEdges;
    bool small;
};
GlyphClass glyphClassOf(int32_t charCode);

} // namespace cinnabar
