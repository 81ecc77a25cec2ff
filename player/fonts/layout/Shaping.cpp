// The shaping pipeline: runs, cluster mapping with fallback, the format
// features and their conditions, glyph metrics, cursive settling and the
// scaling to buffer units.
#include "player/fonts/layout/Shaping.h"

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace fonts {

namespace {

using Code = FontErrorCode;

// ---- tables transcribed once

struct ScriptTag {
    uint8_t code;
    uint32_t tag;
};
constexpr ScriptTag kScriptTags[] = {
    {1, openTypeTag("arab")},  {2, openTypeTag("armn")},  {4, openTypeTag("bng2")},
    {5, openTypeTag("bopo")},  {6, openTypeTag("brai")},  {9, openTypeTag("cans")},
    {10, openTypeTag("cher")}, {13, openTypeTag("cyrl")}, {14, openTypeTag("dev2")},
    {16, openTypeTag("ethi")}, {17, openTypeTag("geor")}, {20, openTypeTag("grek")},
    {21, openTypeTag("gjr2")}, {22, openTypeTag("gur2")}, {23, openTypeTag("hang")},
    {24, openTypeTag("hani")}, {26, openTypeTag("hebr")}, {27, openTypeTag("kana")},
    {28, openTypeTag("kana")}, {30, openTypeTag("kana")}, {32, openTypeTag("khmr")},
    {33, openTypeTag("knd2")}, {34, openTypeTag("lao ")}, {35, openTypeTag("latn")},
    {38, openTypeTag("mlm2")}, {39, openTypeTag("mong")}, {40, openTypeTag("mymr")},
    {42, openTypeTag("ogam")}, {43, openTypeTag("ory2")}, {47, openTypeTag("runr")},
    {49, openTypeTag("sinh")}, {51, openTypeTag("syrc")}, {55, openTypeTag("tml2")},
    {56, openTypeTag("tel2")}, {59, openTypeTag("thaa")}, {60, openTypeTag("thai")},
    {61, openTypeTag("tibt")},
};

// Script code to shaper (0 generic, 1 Arabic, 2 Hebrew, 3 Indic, 4 Khmer,
// 5 Thai and Lao, 6 Tibetan).
constexpr uint8_t kShaperOfScript[128] = {
    0, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0,
    4, 3, 5, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 5, 6, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// ---- entry fields the tests read

int32_t rotationOf(const GlyphBuffer* b, int32_t i) {
    return b->rotation(i);
}
bool flag5(const GlyphBuffer* b, int32_t i) {
    return (b->entry(i).flags2 >> 5) & 1;
}
bool flag10(const GlyphBuffer* b, int32_t i) {
    return (b->entry(i).flags2 >> 10) & 1;
}
int32_t digitCase(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>((b->entry(i).flags2 >> 6) & 3);
}
int32_t digitWidth(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>((b->entry(i).flags2 >> 8) & 3);
}
uint32_t switches(const GlyphBuffer* b, int32_t i) {
    return b->attributes(i).featureSwitches;
}

// ---- feature tests

template <typename Each>
bool forAll(const GlyphBuffer*, const int32_t* e, int32_t n, Each each) {
    for (int32_t k = 0; k < n; ++k)
        if (!each(e[k])) return false;
    return true;
}
// Every boundary strictly between the first and the last matched entry.
template <typename Each>
bool forInside(const GlyphBuffer* b, const int32_t* e, int32_t n, Each each) {
    if (n < 2) return true;
    // The boundary of an entry already merged into a ligature is gone.
    for (int32_t i = e[0] + 1; i <= e[n - 1]; ++i)
        if (!b->removed(i) && !each(i)) return false;
    return true;
}

bool testCaps(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return caseVariant(b, i) == 1 || caseVariant(b, i) == 2; });
}
bool testTitle(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return caseVariant(b, i) == 1 || flag5(b, i); });
}
bool testVertical(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return rotationOf(b, i) == 1; });
}
bool testDigitCase(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n, [b, a](int32_t i) { return digitCase(b, i) == a; });
}
bool testDigitWidth(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n, [b, a](int32_t i) { return digitWidth(b, i) == a; });
}
bool testFlag10(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return flag10(b, i); });
}
bool testCaseVariant(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n, [b, a](int32_t i) { return caseVariant(b, i) == a; });
}
bool testSwitchesLow(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n, [b, a](int32_t i) { return static_cast<int32_t>(switches(b, i) & 0xF) == a; });
}
bool testKana(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n,
                  [b, a](int32_t i) { return rotationOf(b, i) == a && ((switches(b, i) >> 4) & 1) != 0; });
}
bool testWidths(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n,
                  [b, a](int32_t i) { return static_cast<int32_t>((switches(b, i) >> 5) & 7) == a; });
}
bool testSwitch8(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return ((switches(b, i) >> 8) & 1) != 0; });
}
bool testSwitch10(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forAll(b, e, n, [b](int32_t i) { return ((switches(b, i) >> 10) & 1) != 0; });
}
bool testLigatureMask(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forInside(b, e, n, [b, a](int32_t i) { return (b->ligatureMask(i) & a) != 0; });
}
bool testProportionalAlternates(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return forAll(b, e, n,
                  [b, a](int32_t i) { return rotationOf(b, i) == a && ((switches(b, i) >> 9) & 1) != 0; });
}
bool testKerning(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return forInside(b, e, n, [b](int32_t i) { return b->kerning(i) == 1; });
}

constexpr uint32_t kGsubTags[kGsubFormatFeatures] = {
    openTypeTag("case"), openTypeTag("titl"), openTypeTag("ccmp"), openTypeTag("locl"), openTypeTag("vert"),
    openTypeTag("lnum"), openTypeTag("onum"), openTypeTag("pnum"), openTypeTag("tnum"), openTypeTag("zero"),
    openTypeTag("c2sc"), openTypeTag("smcp"), openTypeTag("jp78"), openTypeTag("jp83"), openTypeTag("jp90"),
    openTypeTag("jp04"), openTypeTag("expt"), openTypeTag("hojo"), openTypeTag("nlck"), openTypeTag("trad"),
    openTypeTag("tnam"), openTypeTag("simp"), openTypeTag("hkna"), openTypeTag("vkna"), openTypeTag("fwid"),
    openTypeTag("hwid"), openTypeTag("qwid"), openTypeTag("twid"), openTypeTag("pwid"), openTypeTag("pkna"),
    openTypeTag("ital"), openTypeTag("rlig"), openTypeTag("liga"), openTypeTag("clig"), openTypeTag("dlig"),
    openTypeTag("hlig"),
};
const FeatureCondition kGsubConditions[kGsubFormatFeatures] = {
    {testCaps, 0, 0, 0},         {testTitle, 1, 0, 0},
    {nullptr, 0, 0, 0},          {nullptr, 0, 0, 0},
    {testVertical, 0, 0, 0},     {testDigitCase, 1, 3, 1},
    {testDigitCase, 2, 3, 2},    {testDigitWidth, 1, 4, 1},
    {testDigitWidth, 2, 4, 2},   {testFlag10, 0, 5, 1},
    {testCaseVariant, 3, 1, 3},  {testCaseVariant, 4, 1, 4},
    {testSwitchesLow, 1, 11, 1}, {testSwitchesLow, 2, 11, 2},
    {testSwitchesLow, 3, 11, 3}, {testSwitchesLow, 4, 11, 4},
    {testSwitchesLow, 5, 11, 5}, {testSwitchesLow, 6, 11, 6},
    {testSwitchesLow, 7, 11, 7}, {testSwitchesLow, 8, 11, 8},
    {testSwitchesLow, 9, 11, 9}, {testSwitchesLow, 10, 11, 10},
    {testKana, 0, 12, 1},        {testKana, 1, 12, 1},
    {testWidths, 1, 13, 1},      {testWidths, 2, 13, 2},
    {testWidths, 3, 13, 3},      {testWidths, 4, 13, 4},
    {testWidths, 5, 13, 5},      {testSwitch8, 0, 14, 1},
    {testSwitch10, 0, 16, 1},    {testLigatureMask, 1, 7, 1},
    {testLigatureMask, 2, 8, 1}, {testLigatureMask, 2, 8, 1},
    {testLigatureMask, 4, 9, 1}, {testLigatureMask, 8, 10, 1},
};
constexpr uint32_t kGposTags[kGposFormatFeatures] = {openTypeTag("cpsp"), openTypeTag("palt"),
                                                     openTypeTag("vpal"), openTypeTag("mark"),
                                                     openTypeTag("mkmk"), openTypeTag("kern")};
const FeatureCondition kGposConditions[kGposFormatFeatures] = {
    {testCaps, 0, 0, 0},
    {testProportionalAlternates, 0, 15, 1},
    {testProportionalAlternates, 1, 15, 1},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
    {testKerning, 0, 6, 1},
};

struct SelectorBase {
    uint8_t word;
    uint8_t base;
};
constexpr SelectorBase kSelectors[17] = {
    {0, 0},  {0, 0},  {0, 5}, {0, 7},  {0, 10}, {0, 13}, {0, 15}, {0, 19}, {0, 21},
    {0, 23}, {0, 25}, {1, 0}, {1, 11}, {1, 13}, {1, 19}, {1, 21}, {1, 23},
};

// The match filter of one feature request: rejected entry kinds and the
// conditions by request position.
struct MatchFilter : LayoutFilter {
    const FeatureCondition* conditions;
    int32_t count;
    uint32_t rejectedKinds; // bit per kind
};

int32_t filterMatch(LayoutFilter* self, GlyphBuffer* b, const int32_t* entries, int32_t n,
                    const int32_t* positions, int32_t positionCount) {
    auto* f = static_cast<MatchFilter*>(self);
    for (int32_t k = 0; k < n; ++k)
        if (f->rejectedKinds & (1u << b->kind(entries[k]))) return 0;
    if (positionCount == 0) return 1;
    for (int32_t p = 0; p < positionCount; ++p) {
        int32_t at = positions[p];
        if (at < 0 || at >= f->count) continue;
        const FeatureCondition& c = f->conditions[at];
        if (!c.test || c.test(b, entries, n, c.argument)) return 1;
    }
    return 0;
}

FontFace* faceOf(const GlyphBuffer* b, int32_t i) {
    return static_cast<FontFace*>(b->entry(i).font);
}

uint32_t languageTagOf(const GlyphBuffer* b, int32_t i) {
    const LocaleRecord* locale = b->locale(i);
    return locale && locale->tag ? locale->tag : kTagDfltLanguage;
}

int32_t scaled(int32_t value, int32_t size, int32_t unitsPerEm) {
    if (value == 0 || unitsPerEm <= 0) return value;
    return mulDivRound(value, size, unitsPerEm);
}

void mapOwnFont(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        FontFace* face = faceOf(b, i);
        int32_t err = 0;
        uint32_t glyph = face ? faceGlyphForChar(&err, face, b->code(i)) : 0;
        b->entry(i).code = glyph;
        b->entry(i).flags = (b->entry(i).flags & ~7u) | kGlyphMapped;
        if (err != 0) b->setError(err);
    }
}

bool sameStyle(const GlyphBuffer* b, int32_t i, int32_t j) {
    const GlyphEntry& x = b->entry(i);
    const GlyphEntry& y = b->entry(j);
    return x.font == y.font && x.fontSize == y.fontSize && x.payload == y.payload &&
           b->rotation(i) == b->rotation(j) &&
           b->attributes(i).baselineShift == b->attributes(j).baselineShift &&
           b->attributes(i).baselines == b->attributes(j).baselines;
}

void rotateBox(int32_t box[4], int32_t rotation) {
    for (int32_t r = 0; r < (rotation & 3); ++r) {
        int32_t left = box[0], right = box[1], top = box[2], bottom = box[3];
        box[0] = -top;
        box[1] = -bottom;
        box[2] = right;
        box[3] = left;
    }
}

void shapeGroup(GlyphBuffer* b, int32_t a, FallbackRegistry* registry, int32_t resolution) {
    GlyphBuffer* nested = b->group(a);
    if (!nested) return;
    shapeRuns(nested, 0, nested->length, registry, resolution);
    int32_t r = b->rotation(a);
    int32_t width = 0;
    for (int32_t i = 0; i < nested->length; ++i) {
        if (((nested->entry(i).flags >> 21) & 0x7F) == 2) continue;
        width += nested->attributes(i).spaceBefore + nested->entry(i).xAdvance + nested->entry(i).spaceAfter;
    }
    int32_t placement = 0, extentAfter = 0, extentBefore = 0, advance = width;
    if (r == 0) {
        extentAfter = width;
    } else if (r == 2) {
        placement = width;
        extentBefore = width;
    } else {
        // The positioning block of the group: words 7 and 8 of its rotated box.
        const int32_t* block = static_cast<const int32_t*>(b->entry(a).font);
        int32_t w7 = block ? block[7] : 0, w8 = block ? block[8] : 0;
        placement = r == 1 ? w7 : -w8;
        extentAfter = r == 1 ? -w8 : w7;
        advance = placement + extentAfter;
        extentBefore = placement;
    }
    b->setPlacement(a, placement, 0, advance, 0);
    b->entry(a).extentAfter = extentAfter;
    b->ownAttributes(a);
    if (b->ownsAttributes(a)) b->entry(a).attributes->extentBefore = extentBefore;
}

} // namespace

uint32_t scriptOpenTypeTag(int32_t script) {
    for (const ScriptTag& t : kScriptTags)
        if (t.code == script) return t.tag;
    return kTagDflt;
}

int32_t shaperOfScript(int32_t script) {
    return script >= 0 && script < 128 ? kShaperOfScript[script] : 0;
}

FeatureMask computeFeatureMask(const GlyphBuffer* b, int32_t first, int32_t end) {
    FeatureMask m{{0, 0}};
    for (int32_t i = first; i < end; ++i) {
        m.words[0] |= 1u << caseVariant(b, i);
        m.words[0] |= 1u << (flag5(b, i) ? 6 : 5);
        m.words[0] |= 1u << (7 + digitCase(b, i));
        m.words[0] |= 1u << (10 + digitWidth(b, i));
        m.words[0] |= 1u << (flag10(b, i) ? 14 : 13);
        if (i > first) {
            m.words[0] |= 1u << (15 + b->kerning(i));
            int32_t lig = b->ligatureMask(i);
            m.words[0] |= 1u << ((lig & 1) ? 20 : 19);
            m.words[0] |= 1u << ((lig & 2) ? 22 : 21);
            m.words[0] |= 1u << ((lig & 4) ? 24 : 23);
            m.words[0] |= 1u << ((lig & 8) ? 26 : 25);
        }
        uint32_t s = switches(b, i);
        m.words[1] |= 1u << (s & 0xF);
        m.words[1] |= 1u << (((s >> 4) & 1) ? 12 : 11);
        m.words[1] |= 1u << (13 + ((s >> 5) & 7));
        m.words[1] |= 1u << (((s >> 8) & 1) ? 20 : 19);
        m.words[1] |= 1u << (((s >> 9) & 1) ? 22 : 21);
        m.words[1] |= 1u << (((s >> 10) & 1) ? 24 : 23);
    }
    return m;
}

bool maskHas(const FeatureMask& mask, int32_t selector, int32_t value) {
    if (selector <= 0 || selector > 16) return true;
    int32_t bit = kSelectors[selector].base + value;
    return bit < 32 && (mask.words[kSelectors[selector].word] >> bit) & 1;
}

void selectFeatures(const FeatureMask& mask, uint32_t* tagsOut, FeatureCondition* conditionsOut,
                    const uint32_t* tags, const FeatureCondition* conditions, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        tagsOut[i] = maskHas(mask, conditions[i].selector, conditions[i].value) ? tags[i] : 0;
        conditionsOut[i] = conditions[i];
    }
}

int32_t mapCluster(GlyphBuffer* b, int32_t first, int32_t end, FontFace* face) {
    if (!face || first >= end) return 0;
    int32_t err = 0;
    int32_t n = end - first;
    if (n == 1) {
        uint32_t c = b->code(first);
        uint32_t glyph = faceGlyphForChar(&err, face, c);
        if (glyph != 0) {
            b->entry(first).code = glyph;
            b->entry(first).flags = (b->entry(first).flags & ~7u) | kGlyphMapped;
            return 1;
        }
        struct SpaceRow {
            uint32_t character, substitute;
            int32_t divisor;
        };
        static constexpr SpaceRow kSpaces[] = {
            {0x00A0, 0x20, 2048}, {0x2000, 0, 4096},    {0x2001, 0, 2048},  {0x2002, 0, 4096},
            {0x2003, 0, 2048},    {0x2004, 0, 6144},    {0x2005, 0, 8192},  {0x2006, 0, 12288},
            {0x2007, 0x30, 2048}, {0x2008, 0x2E, 2048}, {0x2009, 0, 16384}, {0x200A, 0, 49152},
            {0x200B, 0, 0},       {0x202F, 0, 16384},   {0x205F, 0, 10240}, {0x3000, 0, 2048},
        };
        const SpaceRow* row = nullptr;
        for (const SpaceRow& r : kSpaces)
            if (r.character == c) row = &r;
        uint32_t space = row ? faceGlyphForChar(&err, face, 0x20) : 0;
        if (!row || space == 0) return 0;
        int32_t size = b->entry(first).fontSize;
        int32_t width = 0;
        uint32_t substitute = row->substitute ? faceGlyphForChar(&err, face, row->substitute) : 0;
        if (substitute != 0) {
            width = scaled(faceAdvanceWidth(&err, face, substitute), size, face->unitsPerEm);
        } else if (row->divisor != 0) {
            width = fixed11Div(size, row->divisor); // size × 2048 / divisor
        }
        b->entry(first).code = space;
        b->entry(first).flags = (b->entry(first).flags & ~7u) | kGlyphSubstituteSpace;
        b->entry(first).xAdvance = width;
        b->entry(first).extentAfter = width;
        return 1;
    }
    uint32_t small[16];
    uint32_t* glyphs = small;
    if (n > 16) {
        glyphs = static_cast<uint32_t*>(b->allocator->alloc(b->allocator, sizeof(uint32_t) * 2 * n));
        if (!glyphs) {
            b->setError(static_cast<int32_t>(Code::ShapingScratchNoMemory));
            return 0;
        }
    }
    uint32_t* codes = glyphs + n;
    uint32_t smallCodes[16];
    if (n <= 16) codes = smallCodes;
    for (int32_t k = 0; k < n; ++k) codes[k] = b->code(first + k);
    bool variation = isVariationSelector(codes[1]) != 0;
    bool missing = false;
    for (int32_t k = 0; k < n; ++k) {
        if (k == 1 && variation) {
            glyphs[k] = 0;
            continue;
        }
        glyphs[k] = faceGlyphForChar(&err, face, codes[k]);
        if (k == 0 && variation) {
            uint32_t v = faceGlyphForVariation(&err, face, codes[0], codes[1]);
            if (v != 0) glyphs[0] = v;
        }
        if (glyphs[k] == 0) missing = true;
    }
    int32_t produced = 0;
    if (missing) {
        int32_t composed = composeCanonical(codes, n);
        uint32_t glyph = composed > 0 ? faceGlyphForChar(&err, face, static_cast<uint32_t>(composed)) : 0;
        if (glyph != 0) {
            b->ligate(first, end, glyph);
            b->entry(first).flags = (b->entry(first).flags & ~7u) | kGlyphMapped;
            produced = 1;
        }
    } else {
        int32_t at = first;
        for (int32_t k = 0; k < n; ++k) {
            if (k == 0 && variation) {
                b->ligate(first, first + 2, glyphs[0]);
                ++k;
            } else {
                b->entry(at).code = glyphs[k];
            }
            b->entry(at).flags = (b->entry(at).flags & ~7u) | kGlyphMapped;
            ++at;
        }
        produced = at - first;
    }
    if (glyphs != small) fontFree(b->allocator, glyphs);
    return produced;
}

int32_t mapClusterWithFallback(GlyphBuffer* b, int32_t first, int32_t end, FallbackRegistry* registry) {
    if (!registry || first >= end) return 0;
    int32_t err = 0;
    FallbackIteration* it =
        registry->begin(b->script(first), b->code(first), b->locale(first), b->entry(first).format, &err);
    if (!it) {
        if (err != 0) b->setError(err);
        return 0;
    }
    int32_t produced = 0;
    while (it->hasNext()) {
        FontFace* face = it->next();
        if (!face) continue;
        produced = mapCluster(b, first, end, face);
        if (produced > 0) {
            for (int32_t i = first; i < first + produced; ++i) {
                b->entry(i).flags |= kEntryFallbackMapped;
                b->entry(i).font = face;
            }
            break;
        }
    }
    it->release();
    return produced;
}

void setGlyphMetrics(GlyphBuffer* b, int32_t first, int32_t end, FontFace* face, int32_t resolution) {
    if (first >= end || !face) return;
    int32_t r = b->rotation(first);
    int32_t err = 0;
    for (int32_t i = first; i < end; ++i) {
        b->setCursiveRoot(i, true);
        b->setCursiveChain(i, false);
        if (b->kind(i) == kGlyphSubstituteSpace) continue;
        uint32_t glyph = b->code(i);
        bool zero = (b->entry(i).flags & kEntryInvisible) != 0;
        int32_t placement = 0, advance = 0, extentAfter = 0;
        if (r & 1) {
            int32_t origin = faceVerticalOrigin(&err, face, glyph);
            int32_t adv = zero ? 0 : faceAdvanceHeight(&err, face, glyph);
            placement = r == 1 ? origin : adv - origin;
            extentAfter = r == 1 ? adv - origin : origin;
            advance = adv;
        } else {
            int32_t adv = faceAdvanceWidth(&err, face, glyph);
            if (resolution != 0 && faceSourceId(face) != 0) {
                int32_t pixels = mulDivRound(resolution, b->entry(i).fontSize, 72 * 2048) + 1024;
                int32_t device = faceDeviceAdvance(&err, face, glyph, pixels >> 11);
                if (device != -1 && (pixels & ~2047) != 0)
                    adv = (mulDivRound(device << 11, face->unitsPerEm << 11, pixels & ~2047) + 1024) >> 11;
            }
            advance = zero ? 0 : adv;
            extentAfter = (r == 2 || zero) ? 0 : adv;
            placement = (r == 2 && !zero) ? adv : 0;
        }
        if (advance == face->unitsPerEm) {
            int32_t trim = static_cast<int32_t>(b->entry(i).flags2 & 3);
            if (trim == 2) {
                advance -= advance / 2;
                extentAfter -= extentAfter / 2;
            } else if (trim == 1) {
                int32_t quarter = advance / 4;
                advance /= 2;
                placement -= quarter;
                extentAfter -= quarter;
            } else if (trim == 0) {
                placement -= advance / 2;
                advance /= 2;
            }
        }
        b->setPlacement(i, placement, 0, advance, 0);
        b->entry(i).extentAfter = extentAfter;
        if (b->attributes(i).extentBefore != placement) {
            b->ownAttributes(i);
            if (b->ownsAttributes(i)) b->entry(i).attributes->extentBefore = placement;
        }
    }
    if (err != 0) b->setError(err);
}

int32_t applyFormatFeatures(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution,
                            uint32_t scriptTag, const ScriptFeatures& gsubExtras,
                            const ScriptFeatures& gposExtras) {
    if (first >= end) return end;
    FontFace* face = faceOf(b, first);
    if (!face) return end;
    uint32_t language = languageTagOf(b, first);
    FeatureMask mask = computeFeatureMask(b, first, end);
    bool caps = false, title = false;
    for (int32_t i = first; i < end; ++i) {
        caps = caps || caseVariant(b, i) == 1 || caseVariant(b, i) == 2;
        title = title || caseVariant(b, i) == 1 || flag5(b, i);
    }
    constexpr int32_t kMaxExtras = 16;
    uint32_t tags[kGsubFormatFeatures + kMaxExtras];
    FeatureCondition conditions[kGsubFormatFeatures + kMaxExtras];
    if (faceHasGsub(face)) {
        selectFeatures(mask, tags, conditions, kGsubTags, kGsubConditions, kGsubFormatFeatures);
        if (!caps) tags[0] = 0;
        if (!title) tags[1] = 0;
        int32_t extras = gsubExtras.count < kMaxExtras ? gsubExtras.count : kMaxExtras;
        selectFeatures(mask, tags + kGsubFormatFeatures, conditions + kGsubFormatFeatures, gsubExtras.tags,
                       gsubExtras.conditions, extras);
        MatchFilter filter;
        filter.filter = filterMatch;
        filter.conditions = conditions;
        filter.count = kGsubFormatFeatures + extras;
        filter.rejectedKinds = (1u << kGlyphReserved) | (1u << kGlyphSubstituteSpace);
        end = faceApplyLayoutFeatures(face, kTagGsub, scriptTag, language, tags, filter.count, b, first, end,
                                      first, end, &filter);
    }
    setGlyphMetrics(b, first, end, face, resolution);
    const uint32_t kern[] = {openTypeTag("kern")};
    if (maskHas(mask, 6, 1) && face->kernTable) {
        int32_t err = 0;
        if (!faceHasLayoutLookups(face, &err, kTagGpos, scriptTag, language, kern, 1)) {
            for (int32_t i = first + 1; i < end; ++i) {
                if (b->kerning(i) != 1) continue;
                int32_t dx = 0, dy = 0, pairErr = 0;
                faceKerning(&pairErr, face, b->code(i - 1), b->code(i), &dx, &dy);
                if (pairErr == 0 && (dx | dy)) b->addPlacement(i - 1, 0, 0, dx, dy);
            }
        }
    }
    if (faceHasGpos(face)) {
        selectFeatures(mask, tags, conditions, kGposTags, kGposConditions, kGposFormatFeatures);
        if (!caps) tags[0] = 0;
        int32_t extras = gposExtras.count < kMaxExtras ? gposExtras.count : kMaxExtras;
        selectFeatures(mask, tags + kGposFormatFeatures, conditions + kGposFormatFeatures, gposExtras.tags,
                       gposExtras.conditions, extras);
        MatchFilter filter;
        filter.filter = filterMatch;
        filter.conditions = conditions;
        filter.count = kGposFormatFeatures + extras;
        filter.rejectedKinds = 1u << kGlyphSubstituteSpace;
        end = faceApplyLayoutFeatures(face, kTagGpos, scriptTag, language, tags, filter.count, b, first, end,
                                      first, end, &filter);
    }
    return end;
}

void settleCursiveRoots(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
        if (!b->cursiveRoot(j)) continue;
        const GlyphAttributes& root = b->attributes(j);
        int32_t u = root.yPlacement, v = root.yAdvance;
        bool odd = (b->resolvedLevel(j) & 1) != 0;
        b->setPlacement(j, root.xPlacement, 0, b->entry(j).xAdvance, 0);
        int32_t base = odd ? v - u : 0;
        for (int32_t k = j - 1; k >= first && b->cursiveChain(k + 1); --k) {
            const GlyphAttributes& a = b->attributes(k);
            int32_t advance = a.yAdvance;
            b->setPlacement(k, a.xPlacement, a.yPlacement + (odd ? base : base + advance),
                            b->entry(k).xAdvance, 0);
            base += advance;
        }
        base = odd ? 0 : v - u;
        for (int32_t k = j + 1; k < end && b->cursiveChain(k); ++k) {
            const GlyphAttributes& a = b->attributes(k);
            int32_t advance = a.yAdvance;
            b->setPlacement(k, a.xPlacement, a.yPlacement + (odd ? base + advance : base),
                            b->entry(k).xAdvance, 0);
            base += advance;
        }
    }
}

void scaleMetrics(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        if (b->kind(i) == kGlyphSubstituteSpace || b->kind(i) > kGlyphSubstituteSpace) continue;
        FontFace* face = faceOf(b, i);
        if (!face) continue;
        int32_t size = b->entry(i).fontSize, em = face->unitsPerEm;
        const GlyphAttributes& a = b->attributes(i);
        b->setPlacement(i, scaled(a.xPlacement, size, em), scaled(a.yPlacement, size, em),
                        scaled(b->entry(i).xAdvance, size, em), scaled(a.yAdvance, size, em));
        b->entry(i).extentAfter = scaled(b->entry(i).extentAfter, size, em);
        int32_t before = scaled(b->attributes(i).extentBefore, size, em);
        if (before != b->attributes(i).extentBefore) {
            b->ownAttributes(i);
            if (b->ownsAttributes(i)) b->entry(i).attributes->extentBefore = before;
        }
    }
}

int32_t shapeRuns(GlyphBuffer* b, int32_t first, int32_t end, FallbackRegistry* registry,
                  int32_t resolution) {
    if (!b) return end;
    if (end > b->length) end = b->length;
    int32_t a = first;
    while (a < end) {
        if (b->error != 0) return end;
        uint32_t kind = b->kind(a);
        if (kind == kGlyphGroup) {
            shapeGroup(b, a, registry, resolution);
            ++a;
            continue;
        }
        if (kind == kGlyphRunOpen || kind == kGlyphRunClose || kind == kGlyphReserved) {
            ++a;
            continue;
        }
        if (kind == kGlyphGraphic) {
            auto* box = static_cast<int32_t*>(b->entry(a).payload);
            if (box) {
                int32_t r[4] = {box[0], box[1], box[2], box[3]};
                rotateBox(r, b->rotation(a));
                b->setPlacement(a, -r[0], 0, r[1] - r[0], 0);
                b->entry(a).extentAfter = r[1];
                b->ownAttributes(a);
                if (b->ownsAttributes(a)) b->entry(a).attributes->extentBefore = -r[0];
            }
            ++a;
            continue;
        }
        int32_t script = b->script(a), level = b->resolvedLevel(a);
        int32_t runEnd = a + 1;
        while (runEnd < end && b->isText(runEnd) && b->kind(runEnd) != kGlyphReserved &&
               b->script(runEnd) == script && b->resolvedLevel(runEnd) == level)
            ++runEnd;
        const ShaperEntry& shaper = shaperEntry(shaperOfScript(script));
        int32_t passed = shaper.characterPass(b, a, runEnd);
        end += passed - runEnd;
        runEnd = passed;
        // Clusters to glyphs.
        for (int32_t i = a; i < runEnd && b->error == 0;) {
            if (b->kind(i) != kGlyphUnmapped) {
                ++i;
                continue;
            }
            int32_t clusterEnd = b->nextClusterStart(i, runEnd);
            int32_t n = clusterEnd - i;
            int32_t produced = mapCluster(b, i, clusterEnd, faceOf(b, i));
            if (produced == 0)
                produced = mapClusterWithFallback(b, i, clusterEnd,
                                                  static_cast<FallbackRegistry*>(b->entry(i).fallbackList));
            if (produced == 0) produced = mapClusterWithFallback(b, i, clusterEnd, registry);
            if (produced == 0) {
                mapOwnFont(b, i, clusterEnd);
                produced = n;
            }
            runEnd += produced - n;
            end += produced - n;
            i += produced;
        }
        if (b->error != 0) return end;
        // Style runs through the glyph pass.
        for (int32_t s = a; s < runEnd;) {
            int32_t t = s + 1;
            while (t < runEnd && sameStyle(b, s, t)) ++t;
            int32_t after = shaper.glyphPass(b, s, t, resolution);
            runEnd += after - t;
            end += after - t;
            settleCursiveRoots(b, s, after);
            scaleMetrics(b, s, after);
            s = after;
            if (b->error != 0) return end;
        }
        a = runEnd;
    }
    return end;
}

void remapSymbolChars(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end && i < b->length; ++i) {
        if (GlyphBuffer* nested = b->group(i)) {
            remapSymbolChars(nested, 0, nested->length);
            continue;
        }
        FontFace* face = faceOf(b, i);
        if (b->kind(i) != kGlyphUnmapped || !face || !faceIsSymbolCmap(face)) continue;
        int32_t err = 0;
        b->entry(i).code = faceSymbolCharRemap(&err, face, b->code(i));
    }
}

int32_t applyTypographicCase(GlyphBuffer* b, int32_t first, int32_t end, int32_t mode) {
    for (int32_t i = first; i < end && b->error == 0;) {
        if (b->kind(i) != kGlyphUnmapped) {
            ++i;
            continue;
        }
        uint32_t c = b->code(i);
        uint32_t out[3];
        uint32_t flags = kCaseFull | (b->locale(i) ? caseFlags(b->locale(i)) : 0);
        int32_t n = mode == 2 ? toLower(c, flags, out) : toUpper(c, flags, out);
        if (n < 1) {
            out[0] = c;
            n = 1;
        }
        bool unchanged = n == 1 && out[0] == c;
        int32_t before = b->length;
        b->replaceOne(i, out, n);
        int32_t made = 1 + (b->length - before);
        int32_t variant = mode == 1 ? 2 : mode == 2 ? 0 : unchanged ? 0 : 3;
        for (int32_t k = i; k < i + made; ++k)
            b->entry(k).flags2 = (b->entry(k).flags2 & ~(7u << 2)) | (static_cast<uint32_t>(variant) << 2);
        end += made - 1;
        i += made;
    }
    return end;
}

} // namespace fonts
