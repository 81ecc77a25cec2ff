// Shaping: the analysed character entries of a GlyphBuffer become
// positioned glyphs. The buffer is cut into runs of one script and one
// resolved level; each run goes through the character pass of its script's
// shaper, every grapheme cluster is mapped to glyphs of its font or of a
// fallback font, each style run goes through the shaper's glyph pass (the
// OpenType features its element formats ask for, under their conditions),
// and finally cursive chains are settled and every metric is scaled from
// font units to 1/2048 pixel.
#pragma once

#include <cstdint>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LayoutLookups.h"

namespace fonts {

struct FallbackRegistry;

// A requested feature's condition: a test of the matched entries (or none)
// with its argument, and the mask selector and value that pre-select it.
using FeatureTest = bool (*)(const GlyphBuffer* buffer, const int32_t* entries, int32_t count,
                             int32_t argument);
struct FeatureCondition {
    FeatureTest test;
    uint8_t argument;
    uint8_t selector;
    uint8_t value;
};

struct FeatureMask {
    uint32_t words[2];
};

// A script's extra features: their tags and conditions.
struct ScriptFeatures {
    const uint32_t* tags;
    const FeatureCondition* conditions;
    int32_t count;
};

constexpr int32_t kGsubFormatFeatures = 36;
constexpr int32_t kGposFormatFeatures = 6;
constexpr int32_t kShaperCount = 7;

// flags 2 fields.
inline int32_t caseVariant(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>((b->entry(i).flags2 >> 2) & 7);
}
inline int32_t shapingClass(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>((b->entry(i).flags2 >> 19) & 0xFF);
}
inline void setShapingClass(GlyphBuffer* b, int32_t i, int32_t value) {
    b->entry(i).flags2 =
        (b->entry(i).flags2 & ~(0xFFu << 19)) | ((static_cast<uint32_t>(value) & 0xFF) << 19);
}

uint32_t scriptOpenTypeTag(int32_t script);
int32_t shaperOfScript(int32_t script);
FeatureMask computeFeatureMask(const GlyphBuffer* b, int32_t first, int32_t end);
bool maskHas(const FeatureMask& mask, int32_t selector, int32_t value);
// Copies the tags and conditions, clearing the tag of every feature whose
// selector bit the mask lacks.
void selectFeatures(const FeatureMask& mask, uint32_t* tagsOut, FeatureCondition* conditionsOut,
                    const uint32_t* tags, const FeatureCondition* conditions, int32_t count);

int32_t shapeRuns(GlyphBuffer* b, int32_t first, int32_t end, FallbackRegistry* registry, int32_t resolution);
int32_t mapCluster(GlyphBuffer* b, int32_t first, int32_t end, FontFace* face);
int32_t mapClusterWithFallback(GlyphBuffer* b, int32_t first, int32_t end, FallbackRegistry* registry);
void setGlyphMetrics(GlyphBuffer* b, int32_t first, int32_t end, FontFace* face, int32_t resolution);
int32_t applyFormatFeatures(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution,
                            uint32_t scriptTag, const ScriptFeatures& gsubExtras,
                            const ScriptFeatures& gposExtras);
void settleCursiveRoots(GlyphBuffer* b, int32_t first, int32_t end);
void scaleMetrics(GlyphBuffer* b, int32_t first, int32_t end);
void remapSymbolChars(GlyphBuffer* b, int32_t first, int32_t end);
int32_t applyTypographicCase(GlyphBuffer* b, int32_t first, int32_t end, int32_t mode);

// ---- the script shapers' passes (ScriptShapers.cpp)
int32_t markArabicJoining(GlyphBuffer* b, int32_t first, int32_t end);
int32_t markZeroAdvanceMarks(GlyphBuffer* b, int32_t first, int32_t end);
int32_t splitSaraAm(GlyphBuffer* b, int32_t first, int32_t end);
int32_t applyThaiFallbackForms(GlyphBuffer* b, int32_t first, int32_t end);
int32_t orderTibetanMarks(GlyphBuffer* b, int32_t first, int32_t end);
// The Indic and Khmer shaper (IndicShaper.cpp).
int32_t indicClass(uint32_t c);
int32_t splitVowelSign(GlyphBuffer* b, int32_t index, uint32_t code);
int32_t analyseIndicSyllables(GlyphBuffer* b, int32_t first, int32_t end);
int32_t splitKhmerVowels(GlyphBuffer* b, int32_t first, int32_t end);
int32_t applyIndicFeatures(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution);

struct ShaperEntry {
    int32_t (*characterPass)(GlyphBuffer* b, int32_t first, int32_t end);
    int32_t (*glyphPass)(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution);
};
const ShaperEntry& shaperEntry(int32_t shaper);

} // namespace fonts
