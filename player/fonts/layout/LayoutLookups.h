// The OpenType layout lookups: the feature set of a script and language,
// the lookup list of an ordered feature request, the driver that walks a
// range of a GlyphBuffer applying each lookup with the lookup-flag skip
// rules of GDEF, and the handlers of every GSUB and GPOS subtable. Tables
// are read in place through their table streams; nothing is parsed ahead
// but the feature set and the lookup list of one call.
//
// Two bounds keep hostile tables finite: context lookups nest at most
// kLayoutMaxNesting deep, and one application applies (successfully) at most
// kLayoutSubtableBudget × (buffer length + 16) subtables and grows the
// buffer to at most as many entries. Either limit records a
// FontErrGlyphLimit code and stops the work it bounds.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct GlyphBuffer;

// A tag from its four characters: openTypeTag("liga").
constexpr uint32_t openTypeTag(const char (&text)[5]) {
    return fontTag(text[0], text[1], text[2], text[3]);
}

constexpr uint32_t kTagGsub = fontTag('G', 'S', 'U', 'B');
constexpr uint32_t kTagGpos = fontTag('G', 'P', 'O', 'S');
constexpr uint32_t kTagDflt = fontTag('D', 'F', 'L', 'T');
constexpr uint32_t kTagDfltLanguage = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kTagVert = fontTag('v', 'e', 'r', 't');
constexpr uint32_t kTagVrt2 = fontTag('v', 'r', 't', '2');
constexpr int32_t kLayoutMaxNesting = 8;
constexpr int64_t kLayoutSubtableBudget = 64;
constexpr uint32_t kNoCoverage = 0xFFFF;

struct LayoutFeature {
    uint32_t tag;
    uint16_t lookupCount;
    uint16_t* lookups; // ascending
};

// The features of one table's LangSys for a script and language.
struct LayoutFeatureSet {
    uint32_t lookupListOffset;
    uint32_t script;
    uint32_t language;
    uint16_t count;
    LayoutFeature* features;
    FontAllocator* allocator;
};

// The lookups of a feature request in LookupList order, each with the
// position (in the request) of the feature that brought it.
struct LayoutLookupList {
    int32_t count;
    uint32_t* offsets;
    int32_t* positions;
    FontAllocator* allocator;
};

// The caller's record; the function answers non-zero when a substitution or
// positioning may act on the entries given.
struct LayoutFilter;
using LayoutFilterFunction = int32_t (*)(LayoutFilter* filter, GlyphBuffer* buffer, const int32_t* entries,
                                         int32_t count, const int32_t* positions, int32_t positionCount);
struct LayoutFilter {
    LayoutFilterFunction filter;
};

// The subtable budget of one application, shared by its nested copies.
// The buffer may grow to maxLength entries; tried counts every subtable
// dispatched, applied or not.
struct LayoutBudget {
    int64_t remaining;
    bool exhausted;
    int64_t maxLength;
    int64_t tried;
};

// GDEF classes of the glyphs met in one application, by glyph (direct
// mapped): the skip rules ask for the class of every entry of every lookup.
struct GlyphClassMemo {
    static constexpr int32_t kSlots = 512;
    uint32_t glyphs[kSlots];
    uint8_t classes[kSlots];
    GlyphClassMemo() {
        for (uint32_t& g : glyphs) g = 0xFFFFFFFF;
    }
};

// One lookup application; nested lookups work on a copy.
struct LayoutContext {
    GlyphBuffer* buffer;
    LayoutFilter* filter;
    uint32_t tableTag;
    TableStream* table;
    int32_t* err;
    TableStream* gdef;
    const GdefClassCache* classCache;
    FontFace* quirkFace;
    int32_t (*quirk)(FontFace* face);
    int32_t current;
    uint32_t coverage;
    int32_t contextStart;
    int32_t contextEnd;
    int32_t rangeStart;
    int32_t rangeEnd;
    uint32_t subtable;
    uint32_t lookupFlags;
    uint32_t markSet;
    const int32_t* positions;
    int32_t positionCount;
    FontAllocator* allocator;
    int32_t depth;
    LayoutBudget* budget;
    GlyphClassMemo* classMemo; // may be null
};

struct SubtableResult {
    int32_t applied;
    int32_t next;
    int32_t change;
};

// Lookup flags.
constexpr uint32_t kLookupRightToLeft = 0x0001;
constexpr uint32_t kLookupIgnoreBaseGlyphs = 0x0002;
constexpr uint32_t kLookupIgnoreLigatures = 0x0004;
constexpr uint32_t kLookupIgnoreMarks = 0x0008;
constexpr uint32_t kLookupUseMarkFilteringSet = 0x0010;

// ---- tables
uint32_t findScriptTable(TableStream* table, int32_t* err, uint32_t scriptList, uint32_t tag,
                         bool allowDefault);
// The index of the first FeatureList record with the tag, or -1.
int32_t findFeatureByTag(TableStream* table, int32_t* err, uint32_t featureList, uint32_t tag);
// Fills `out` from FeatureList record `index`; false leaves it empty.
bool readFeatureRecord(FontAllocator* allocator, int32_t* err, TableStream* table, uint32_t featureList,
                       uint32_t index, LayoutFeature* out);
LayoutFeatureSet* buildFeatureSet(FontAllocator* allocator, int32_t* err, TableStream* table, uint32_t script,
                                  uint32_t language, bool vertical);
void destroyFeatureSet(LayoutFeatureSet* set);
LayoutLookupList* buildLookupList(FontAllocator* allocator, int32_t* err, TableStream* table,
                                  const LayoutFeatureSet* set, const uint32_t* features, int32_t count);
void destroyLookupList(LayoutLookupList* list);

uint32_t coverageIndex(TableStream* stream, int32_t* err, uint32_t glyph, uint32_t coverage);
uint32_t classOf(TableStream* stream, int32_t* err, uint32_t glyph, uint32_t classDef);
uint32_t glyphClass(TableStream* gdef, const GdefClassCache* cache, int32_t* err, uint32_t glyph);

// ---- driving
// Applies the list over [rangeStart, rangeEnd) of the context's buffer and
// answers the new range end.
int32_t runLookups(LayoutContext* context, const LayoutLookupList* list);
SubtableResult applySubtable(LayoutContext* context, uint32_t lookupType);
bool skipGlyph(LayoutContext* context, int32_t index);
SubtableResult applyNestedLookups(LayoutContext* context, uint32_t records, uint32_t recordCount,
                                  const int32_t* input, int32_t inputCount);

// ---- handlers
SubtableResult applyGsubSubtable(LayoutContext* context, uint32_t type, uint32_t format);
SubtableResult applyGposSubtable(LayoutContext* context, uint32_t type, uint32_t format);
SubtableResult applyContextSubtable(LayoutContext* context, bool chaining, uint32_t format);
void applyValueRecord(LayoutContext* context, uint32_t format, uint32_t offset, int32_t entry);
int32_t valueRecordSize(uint32_t format);
void attachAnchors(LayoutContext* context, int32_t a, uint32_t anchorA, int32_t c, uint32_t anchorC,
                   bool cursive, bool rightToLeft);

// ---- the face's queries
int32_t faceHasLayoutScript(int32_t* err, FontFace* face, bool isGsub, uint32_t script);
int32_t faceHasLayoutLookups(FontFace* face, int32_t* err, uint32_t tableTag, uint32_t script,
                             uint32_t language, const uint32_t* features, int32_t count);
int32_t faceApplyLayoutFeatures(FontFace* face, uint32_t tableTag, uint32_t script, uint32_t language,
                                const uint32_t* features, int32_t count, GlyphBuffer* buffer,
                                int32_t contextStart, int32_t contextEnd, int32_t rangeStart,
                                int32_t rangeEnd, LayoutFilter* filter);
int32_t faceLigatureCarets(int32_t* err, FontFace* face, uint32_t glyph, int32_t* out, int32_t capacity);

} // namespace fonts
