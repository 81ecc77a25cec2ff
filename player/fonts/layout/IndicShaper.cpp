// The Indic and Khmer shaper: the class of every character of the
// syllables, the split of two-part vowel signs, the syllable analysis that
// records joiners in the ligature masks and marks reph and consonant forms,
// and the glyph pass: the basic features one at a time, the reordering of
// each syllable into visual order, the final features one at a time, then
// the common format features with the Indic positioning features.
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace fonts {

namespace {

struct ClassRange {
    uint16_t first, last;
    uint8_t cls;
};

// The characters of a class other than the default of their range, in the
// order they are looked up (the first hit wins).
constexpr ClassRange kIndicClasses[] = {
    // viramas and the Khmer coeng
    {0x094D, 0x094D, 0x02},
    {0x09CD, 0x09CD, 0x02},
    {0x0A4D, 0x0A4D, 0x02},
    {0x0ACD, 0x0ACD, 0x02},
    {0x0B4D, 0x0B4D, 0x02},
    {0x0BCD, 0x0BCD, 0x02},
    {0x0C4D, 0x0C4D, 0x02},
    {0x0CCD, 0x0CCD, 0x02},
    {0x0D4D, 0x0D4D, 0x02},
    {0x0DCA, 0x0DCA, 0x02},
    {0x17D2, 0x17D2, 0x02},
    // pre-base signs
    {0x093F, 0x093F, 0x04},
    {0x09BF, 0x09BF, 0x04},
    {0x09C7, 0x09C8, 0x04},
    {0x0A3F, 0x0A3F, 0x04},
    {0x0ABF, 0x0ABF, 0x04},
    {0x0B47, 0x0B47, 0x04},
    {0x0BC6, 0x0BC8, 0x04},
    {0x0D46, 0x0D48, 0x04},
    {0x0DD9, 0x0DD9, 0x04},
    {0x0DDB, 0x0DDB, 0x04},
    {0x17C1, 0x17C3, 0x04},
    // two-part signs
    {0x09CB, 0x09CC, 0x0C},
    {0x0B48, 0x0B48, 0x0C},
    {0x0B4B, 0x0B4C, 0x0C},
    {0x0BCA, 0x0BCC, 0x0C},
    {0x0C48, 0x0C48, 0x0C},
    {0x0CC0, 0x0CC0, 0x0C},
    {0x0CC7, 0x0CC8, 0x0C},
    {0x0CCA, 0x0CCB, 0x0C},
    {0x0D4A, 0x0D4C, 0x0C},
    {0x0DDA, 0x0DDA, 0x0C},
    {0x0DDC, 0x0DDE, 0x0C},
    // signs attached to the base (Telugu, Kannada)
    {0x0C41, 0x0C42, 0x54},
    {0x0CBE, 0x0CBE, 0x54},
    {0x0CC1, 0x0CC4, 0x54},
    {0x0CD5, 0x0CD6, 0x54},
    {0x0C3E, 0x0C40, 0x64},
    {0x0C46, 0x0C47, 0x64},
    {0x0C4A, 0x0C4C, 0x64},
    {0x0C55, 0x0C55, 0x64},
    {0x0CBF, 0x0CBF, 0x64},
    {0x0CC6, 0x0CC6, 0x64},
    {0x0CCC, 0x0CCC, 0x64},
    {0x0C56, 0x0C56, 0x74},
    {0x0CE2, 0x0CE3, 0x74},
    // post-base signs
    {0x093E, 0x093E, 0x14},
    {0x0940, 0x0940, 0x14},
    {0x0949, 0x094C, 0x14},
    {0x09BE, 0x09BE, 0x14},
    {0x09C0, 0x09C0, 0x14},
    {0x09D7, 0x09D7, 0x14},
    {0x0A3E, 0x0A3E, 0x14},
    {0x0A40, 0x0A40, 0x14},
    {0x0ABE, 0x0ABE, 0x14},
    {0x0AC0, 0x0AC0, 0x14},
    {0x0AC9, 0x0AC9, 0x14},
    {0x0ACB, 0x0ACC, 0x14},
    {0x0B3E, 0x0B3E, 0x14},
    {0x0B40, 0x0B40, 0x14},
    {0x0B57, 0x0B57, 0x14},
    {0x0BBE, 0x0BBF, 0x14},
    {0x0BD7, 0x0BD7, 0x14},
    {0x0C43, 0x0C44, 0x14},
    {0x0D3E, 0x0D43, 0x14},
    {0x0D57, 0x0D57, 0x14},
    {0x0DCF, 0x0DD1, 0x14},
    {0x0DD8, 0x0DD8, 0x14},
    {0x0DDF, 0x0DDF, 0x14},
    {0x0DF2, 0x0DF3, 0x14},
    {0x17B6, 0x17B6, 0x14},
    {0x17BF, 0x17C0, 0x14},
    {0x17C4, 0x17C5, 0x14},
    {0x17C7, 0x17C8, 0x14},
    // post-base modifiers
    {0x0903, 0x0903, 0x16},
    {0x0982, 0x0983, 0x16},
    {0x0A03, 0x0A03, 0x16},
    {0x0A83, 0x0A83, 0x16},
    {0x0B03, 0x0B03, 0x16},
    {0x0C01, 0x0C03, 0x16},
    {0x0C82, 0x0C83, 0x16},
    {0x0D02, 0x0D03, 0x16},
    {0x0D82, 0x0D83, 0x16},
    // above-base signs
    {0x0945, 0x0948, 0x24},
    {0x0A47, 0x0A48, 0x24},
    {0x0A4B, 0x0A4C, 0x24},
    {0x0AC5, 0x0AC5, 0x24},
    {0x0AC7, 0x0AC8, 0x24},
    {0x0B3F, 0x0B3F, 0x24},
    {0x0B56, 0x0B56, 0x24},
    {0x0BC0, 0x0BC0, 0x24},
    {0x0DD2, 0x0DD3, 0x24},
    {0x17B7, 0x17BA, 0x24},
    {0x17BE, 0x17BE, 0x24},
    {0x17C6, 0x17C6, 0x24},
    // above-base modifiers
    {0x0901, 0x0902, 0x26},
    {0x0951, 0x0951, 0x26},
    {0x0953, 0x0954, 0x26},
    {0x0981, 0x0981, 0x26},
    {0x0A01, 0x0A02, 0x26},
    {0x0A70, 0x0A71, 0x26},
    {0x0A81, 0x0A82, 0x26},
    {0x0B01, 0x0B02, 0x26},
    {0x0B82, 0x0B82, 0x26},
    {0x17CB, 0x17D1, 0x26},
    {0x17D3, 0x17D3, 0x26},
    // below-base signs, nuktas, the below-base modifier, the register shifters
    {0x0941, 0x0944, 0x34},
    {0x0962, 0x0963, 0x34},
    {0x09C1, 0x09C4, 0x34},
    {0x09E2, 0x09E3, 0x34},
    {0x0A41, 0x0A42, 0x34},
    {0x0AC1, 0x0AC4, 0x34},
    {0x0AE2, 0x0AE3, 0x34},
    {0x0B41, 0x0B43, 0x34},
    {0x0BC1, 0x0BC2, 0x34},
    {0x0DD4, 0x0DD4, 0x34},
    {0x0DD6, 0x0DD6, 0x34},
    {0x17BB, 0x17BD, 0x34},
    {0x093C, 0x093C, 0x35},
    {0x09BC, 0x09BC, 0x35},
    {0x0A3C, 0x0A3C, 0x35},
    {0x0ABC, 0x0ABC, 0x35},
    {0x0B3C, 0x0B3C, 0x35},
    {0x0CBC, 0x0CBC, 0x35},
    {0x0952, 0x0952, 0x36},
    {0x17C9, 0x17CA, 0x65},
    // ra forming a reph
    {0x09B0, 0x09B0, 0x51},
    {0x09F0, 0x09F0, 0x51},
    {0x0B30, 0x0B30, 0x51},
    {0x0930, 0x0930, 0x71},
    {0x0AB0, 0x0AB0, 0x71},
    {0x0CB0, 0x0CB0, 0x71},
    // consonants with post-base and pre-base forms
    {0x09AF, 0x09AF, 0x81},
    {0x0A2F, 0x0A2F, 0x81},
    {0x0B5F, 0x0B5F, 0x81},
    {0x0D2F, 0x0D2F, 0x81},
    {0x0D35, 0x0D35, 0x81},
    {0x1783, 0x1783, 0x81},
    {0x1788, 0x1788, 0x81},
    {0x178D, 0x178D, 0x81},
    {0x1794, 0x1794, 0x81},
    {0x1799, 0x1799, 0x81},
    {0x179E, 0x179F, 0x81},
    {0x0D30, 0x0D30, 0xC1},
    {0x179A, 0x179A, 0xC1},
    // consonants with below-base forms
    {0x09AC, 0x09AC, 0x41},
    {0x0A30, 0x0A30, 0x41},
    {0x0A35, 0x0A35, 0x41},
    {0x0A39, 0x0A39, 0x41},
    {0x0B29, 0x0B29, 0x01},
    {0x0B31, 0x0B31, 0x01},
    {0x0B34, 0x0B34, 0x01},
    {0x0B15, 0x0B39, 0x41},
    {0x0B5C, 0x0B5D, 0x41},
    {0x0C15, 0x0C39, 0x41},
    {0x0C95, 0x0CB9, 0x41},
    {0x0CDE, 0x0CDE, 0x41},
    {0x0D32, 0x0D32, 0x41},
    {0x1780, 0x17B3, 0x41},
};

bool isJoiner(uint32_t c) {
    return c == 0x200C || c == 0x200D;
}

bool isSeparator(uint32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

int32_t typeOf(int32_t cls) {
    return cls & 7;
}

// ---- the feature tests (shaping classes and ligature masks)

template <typename Each>
bool everyEntry(const int32_t* e, int32_t n, Each each) {
    for (int32_t k = 0; k < n; ++k)
        if (!each(e[k])) return false;
    return true;
}
template <typename Each>
bool everyInside(const GlyphBuffer* b, const int32_t* e, int32_t n, Each each) {
    // The boundary of an entry already merged into a ligature is gone.
    for (int32_t i = n > 1 ? e[0] + 1 : 1; n > 1 && i <= e[n - 1]; ++i)
        if (!b->removed(i) && !each(i)) return false;
    return true;
}

bool insideMask3(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyInside(b, e, n, [b](int32_t i) { return b->ligatureMask(i) == 3; });
}
bool insideNonZero(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyInside(b, e, n, [b](int32_t i) { return b->ligatureMask(i) != 0; });
}
bool testAkhand(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t a) {
    return everyEntry(e, n,
                      [b](int32_t i) {
                          return typeOf(shapingClass(b, i)) == 1 || typeOf(shapingClass(b, i)) == 2;
                      }) &&
           insideMask3(b, e, n, a);
}
bool testReph(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyEntry(e, n, [b](int32_t i) { return (shapingClass(b, i) & 0x17) == 0x11; });
}
bool testPreBase(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyEntry(e, n, [b](int32_t i) { return (shapingClass(b, i) & 0xC7) == 0xC1; });
}
bool testBelowBase(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t oldTag) {
    if (oldTag) return insideMask3(b, e, n, 0);
    return everyEntry(e, n, [b](int32_t i) {
        int32_t c = shapingClass(b, i);
        return (c & 0xC7) == 0x41 || (c & 0x37) == 0x35;
    });
}
bool testAboveBase(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyEntry(e, n, [b](int32_t i) { return (shapingClass(b, i) & 0x37) == 0x24; });
}
bool testPostBase(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyEntry(e, n, [b](int32_t i) {
        int32_t c = shapingClass(b, i);
        return (c & 0xC7) == 0x81 || (c & 0x37) == 0x14;
    });
}
bool testWordStart(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t) {
    return everyEntry(e, n, [b](int32_t i) { return b->wordStart(i); });
}

struct StageFeature {
    uint32_t tag;
    FeatureTest test;
};
const StageFeature kBasicFeatures[] = {
    {openTypeTag("ccmp"), nullptr},       {openTypeTag("locl"), nullptr},
    {openTypeTag("nukt"), nullptr},       {openTypeTag("akhn"), testAkhand},
    {openTypeTag("rphf"), testReph},      {openTypeTag("rkrf"), insideMask3},
    {openTypeTag("pref"), testPreBase},   {openTypeTag("blwf"), testBelowBase},
    {openTypeTag("abvf"), testAboveBase}, {openTypeTag("pstf"), testPostBase},
    {openTypeTag("half"), insideNonZero}, {openTypeTag("vatu"), nullptr},
    {openTypeTag("cjct"), insideMask3},
};
const StageFeature kFinalFeatures[] = {
    {openTypeTag("init"), testWordStart}, {openTypeTag("pres"), insideMask3},
    {openTypeTag("clig"), insideMask3},   {openTypeTag("abvs"), insideNonZero},
    {openTypeTag("blws"), insideNonZero}, {openTypeTag("psts"), insideNonZero},
    {openTypeTag("haln"), nullptr},
};

struct TagPair {
    uint32_t current, old;
};
const TagPair kIndicTags[] = {
    {openTypeTag("dev2"), openTypeTag("deva")}, {openTypeTag("bng2"), openTypeTag("beng")},
    {openTypeTag("gjr2"), openTypeTag("gujr")}, {openTypeTag("gur2"), openTypeTag("guru")},
    {openTypeTag("knd2"), openTypeTag("knda")}, {openTypeTag("mlm2"), openTypeTag("mlym")},
    {openTypeTag("ory2"), openTypeTag("orya")}, {openTypeTag("tel2"), openTypeTag("telu")},
    {openTypeTag("tml2"), openTypeTag("taml")},
};

struct StageFilter : LayoutFilter {
    FeatureTest test;
    int32_t argument;
};

int32_t stageFilter(LayoutFilter* self, GlyphBuffer* b, const int32_t* entries, int32_t n, const int32_t*,
                    int32_t) {
    auto* f = static_cast<StageFilter*>(self);
    for (int32_t k = 0; k < n; ++k) {
        uint32_t kind = b->kind(entries[k]);
        if (kind == kGlyphReserved || kind == kGlyphSubstituteSpace) return 0;
    }
    return !f->test || f->test(b, entries, n, f->argument) ? 1 : 0;
}

int32_t applyStage(GlyphBuffer* b, FontFace* face, uint32_t script, uint32_t language,
                   const StageFeature* features, int32_t count, int32_t first, int32_t end, bool oldTag) {
    for (int32_t f = 0; f < count && b->error == 0; ++f) {
        StageFilter filter;
        filter.filter = stageFilter;
        filter.test = features[f].test;
        filter.argument = oldTag ? 1 : 0;
        uint32_t tag = features[f].tag;
        end = faceApplyLayoutFeatures(face, kTagGsub, script, language, &tag, 1, b, first, end, first, end,
                                      &filter);
    }
    return end;
}

void moveEntry(GlyphBuffer* b, int32_t from, int32_t to) {
    if (to < from) b->move(from, from + 1, to);
}

// The groups of a syllable after its base stack, in visual order.
enum Group {
    kAttachedAbove,
    kAttachedBelow,
    kAttachedPost,
    kBelowForms,
    kNuktas,
    kBelowSigns,
    kBelowModifiers,
    kAboveSigns,
    kPostForms,
    kPostSigns,
    kAboveModifiers,
    kPostModifiers,
    kGroupCount
};

int32_t groupOf(int32_t cls) {
    switch (cls) {
    case 0x64:
        return kAttachedAbove;
    case 0x74:
        return kAttachedBelow;
    case 0x54:
        return kAttachedPost;
    case 0x34:
        return kBelowSigns;
    case 0x36:
        return kBelowModifiers;
    case 0x24:
        return kAboveSigns;
    case 0x14:
        return kPostSigns;
    case 0x26:
        return kAboveModifiers;
    case 0x16:
        return kPostModifiers;
    default:
        return -1;
    }
}

void reorderSyllable(GlyphBuffer* b, int32_t s, int32_t c) {
    int32_t r = 0;
    while (s + r < c && (shapingClass(b, s + r) & 0x17) == 0x11) ++r;
    int32_t rephClass = r ? shapingClass(b, s + r - 1) : 0;
    int32_t k = 0, v = -1;
    int32_t q = s + r;
    while (q < c) {
        int32_t cls = shapingClass(b, q);
        if (cls != 1 && typeOf(cls) != 0 && typeOf(cls) != 5 && typeOf(cls) != 2) break;
        if (cls == 2) {
            if (r > 0) {
                k += r;
                r = 0;
            }
            v = q;
        }
        ++k;
        ++q;
    }
    int32_t B = s + r;
    if (r == 0) B = s;
    // k counts the stack from B (the cancelled reph entries included).
    int32_t pre = 0, counts[kGroupCount] = {};
    for (; q < c; ++q) {
        int32_t cls = shapingClass(b, q);
        int32_t d;
        if (cls == 0x41) {
            d = B + pre + k + counts[kBelowForms]++;
        } else if (cls == 0x81) {
            d = B + pre + k + counts[kBelowForms] + counts[kPostForms]++;
        } else if (cls == 0xC1) {
            if (v < 0) {
                d = B + pre++;
            } else {
                d = v + 1;
                ++k;
                v = d;
            }
        } else {
            break;
        }
        moveEntry(b, q, d);
    }
    // The post-base forms come after the above signs: they are set apart and
    // counted where they belong below.
    int32_t postForms = counts[kPostForms];
    counts[kPostForms] = 0;
    for (; q < c && typeOf(shapingClass(b, q)) == 5; ++q) {
        moveEntry(b, q, B + pre + k + counts[kBelowForms] + counts[kNuktas]);
        ++counts[kNuktas];
    }
    int32_t preSigns = 0;
    auto groupEnd = [&](int32_t g) {
        int32_t at = B + preSigns + pre + k;
        for (int32_t i = 0; i <= g; ++i) at += i == kPostForms ? postForms : counts[i];
        return at;
    };
    for (; q < c; ++q) {
        int32_t cls = shapingClass(b, q);
        if (cls == 0x04) {
            if (v < 0) {
                moveEntry(b, q, B + preSigns);
                ++preSigns;
            } else {
                moveEntry(b, q, v + 1);
                ++v;
                ++k;
            }
            continue;
        }
        int32_t g = groupOf(cls);
        if (g < 0) continue;
        moveEntry(b, q, groupEnd(g));
        ++counts[g];
    }
    if (r > 0) {
        int32_t target = (rephClass & 0x37) == 0x31 ? groupEnd(kPostSigns) : groupEnd(kAboveSigns);
        if (target > s + r) b->move(s, s + r, target);
    }
}

} // namespace

namespace {

int32_t classFromTables(uint32_t c) {
    bool khmer = c >= 0x1780 && c <= 0x17FF;
    for (const ClassRange& r : kIndicClasses)
        if (c >= r.first && c <= r.last) return r.cls;
    if (generalCategory(c) != kOtherLetter) return 0;
    if (khmer) return 0x03;
    uint32_t o = c & 0x7F;
    bool vowel = (c < 0x0D80)
                     ? ((o >= 0x04 && o <= 0x14) || o == 0x60 || o == 0x61 || (o >= 0x72 && o <= 0x77))
                     : (c >= 0x0D85 && c <= 0x0D96);
    return vowel ? 0x03 : 0x01;
}

// The classes of U+0900-U+0DFF and U+1780-U+17FF, worked out once.
struct ClassCache {
    uint8_t indic[0x0E00 - 0x0900];
    uint8_t khmer[0x80];
    ClassCache() {
        for (uint32_t c = 0x0900; c < 0x0E00; ++c)
            indic[c - 0x0900] = static_cast<uint8_t>(classFromTables(c));
        for (uint32_t c = 0x1780; c < 0x1800; ++c)
            khmer[c - 0x1780] = static_cast<uint8_t>(classFromTables(c));
    }
};

} // namespace

int32_t indicClass(uint32_t c) {
    if (c == 0x20 || c == 0xA0 || c == 0x25CC) return 1;
    static const ClassCache cache;
    if (c >= 0x0900 && c < 0x0E00) return cache.indic[c - 0x0900];
    if (c >= 0x1780 && c < 0x1800) return cache.khmer[c - 0x1780];
    return 0;
}

int32_t splitVowelSign(GlyphBuffer* b, int32_t index, uint32_t code) {
    struct Split {
        uint16_t sign;
        uint32_t parts[3];
        int32_t n;
    };
    static constexpr Split kSplits[] = {
        {0x09CB, {0x09C7, 0x09BE}, 2}, {0x09CC, {0x09C7, 0x09D7}, 2},         {0x0B48, {0x0B47, 0x0B56}, 2},
        {0x0B4B, {0x0B47, 0x0B3E}, 2}, {0x0B4C, {0x0B47, 0x0B57}, 2},         {0x0BCA, {0x0BC6, 0x0BBE}, 2},
        {0x0BCB, {0x0BC7, 0x0BBE}, 2}, {0x0BCC, {0x0BC6, 0x0BD7}, 2},         {0x0C48, {0x0C46, 0x0C56}, 2},
        {0x0CC0, {0x0CBF, 0x0CD5}, 2}, {0x0CC7, {0x0CC6, 0x0CD5}, 2},         {0x0CC8, {0x0CC6, 0x0CD6}, 2},
        {0x0CCA, {0x0CC6, 0x0CC2}, 2}, {0x0CCB, {0x0CC6, 0x0CC2, 0x0CD5}, 3}, {0x0D4A, {0x0D46, 0x0D3E}, 2},
        {0x0D4B, {0x0D47, 0x0D3E}, 2}, {0x0D4C, {0x0D46, 0x0D57}, 2},         {0x0DDA, {0x0DD9, 0x0DCA}, 2},
        {0x0DDC, {0x0DD9, 0x0DCF}, 2}, {0x0DDD, {0x0DD9, 0x0DCF, 0x0DCA}, 3}, {0x0DDE, {0x0DD9, 0x0DDF}, 2},
    };
    for (const Split& s : kSplits) {
        if (s.sign != code) continue;
        int32_t before = b->length;
        b->replaceOne(index, s.parts, s.n);
        return b->length - before;
    }
    return 0;
}

int32_t analyseIndicSyllables(GlyphBuffer* b, int32_t first, int32_t end) {
    auto cls = [b](int32_t i) { return b->kind(i) == kGlyphUnmapped ? indicClass(b->code(i)) : 0; };
    auto removeAt = [&](int32_t i, int32_t& c) {
        b->remove(i);
        --c;
        --end;
    };
    for (int32_t i = first; i < end && b->error == 0;) {
        int32_t c = b->nextClusterStart(i, end);
        uint32_t lead = b->code(i);
        if (b->kind(i) == kGlyphUnmapped && isSeparator(lead)) {
            for (int32_t k = i; k < c; ++k) {
                b->entry(k).code = 0x20;
                if (k > i) b->entry(k).flags |= kEntryInvisible;
            }
            i = c;
            continue;
        }
        if (b->kind(i) == kGlyphUnmapped && (lead < 0x20 || isFormatControl(lead))) {
            int32_t folded = foldControlsAndMirror(b, i, c, 15, 0);
            end += folded - c;
            i = folded;
            continue;
        }
        // The consonant stack.
        int32_t p = i;
        int32_t shifter = -1;
        while (p < c) {
            if (cls(p) & 0x08) {
                int32_t added = splitVowelSign(b, p, b->code(p));
                c += added;
                end += added;
            }
            int32_t t = typeOf(cls(p));
            if (t == 0 || t == 4 || t == 6) break;
            setShapingClass(b, p, 1);
            int32_t j = p + 1;
            int32_t m = 3;
            if (j < c && isJoiner(b->code(j)) && b->kind(j) == kGlyphUnmapped) {
                m = b->code(j) == 0x200D ? 1 : 0;
                removeAt(j, c);
            }
            if (j < c && typeOf(cls(j)) == 5) {
                b->setLigatureMask(j, 3);
                int32_t own = cls(j);
                setShapingClass(b, j, m == 0 ? 0x25 : own);
                if (own == 0x65) shifter = j;
                j = p + 2;
                m = 3;
            }
            if (j <= b->length) b->setLigatureMask(j, m);
            if (j < c && typeOf(cls(j)) == 2) {
                setShapingClass(b, j, 2);
                if (j + 1 < c && isJoiner(b->code(j + 1)) && b->kind(j + 1) == kGlyphUnmapped) {
                    int32_t mask = b->code(j + 1) == 0x200D ? 1 : 0;
                    removeAt(j + 1, c);
                    b->setLigatureMask(j, mask);
                    if (j + 1 <= b->length) b->setLigatureMask(j + 1, 0);
                } else if (j + 1 <= b->length) {
                    b->setLigatureMask(j + 1, 3);
                }
                p = j + 1;
            } else {
                p = j;
            }
        }
        int32_t n = p - i;
        if (n > 1 && typeOf(cls(p - 1)) == 2 && b->ligatureMask(p - 1) == 3 && b->ligatureMask(p) == 3)
            b->setLigatureMask(p - 1, 0);
        int32_t firstClass = cls(i);
        if ((firstClass & 0x17) == 0x11 && n > 1 && typeOf(cls(i + 1)) == 2 && b->ligatureMask(i + 1) == 3) {
            setShapingClass(b, i, firstClass);
            setShapingClass(b, i + 1, firstClass);
            n -= 2;
        }
        for (int32_t q = p - 1; n > 1 && q - 1 >= i; q -= 2) {
            int32_t consonant = cls(q);
            if (typeOf(consonant) != 1 || typeOf(cls(q - 1)) != 2 || b->ligatureMask(q) != 3 ||
                !((consonant & 0xC7) == 0x81 || (consonant & 0x47) == 0x41))
                break;
            setShapingClass(b, q, consonant & ~0x10);
            setShapingClass(b, q - 1, consonant & ~0x10);
            n -= 2;
        }
        if (shifter >= 0 && shifter < p - 1) {
            b->move(shifter, shifter + 1, p);
        }
        for (int32_t q = p; q < c && b->error == 0; ++q) {
            if (cls(q) & 0x08) {
                int32_t added = splitVowelSign(b, q, b->code(q));
                c += added;
                end += added;
            }
            int32_t own = cls(q);
            if ((own & 0x37) == 0x24 && q > i && shapingClass(b, q - 1) == 0x65)
                setShapingClass(b, q - 1, 0x35);
            setShapingClass(b, q, own);
            if (q + 1 < c && isJoiner(b->code(q + 1)) && b->kind(q + 1) == kGlyphUnmapped) {
                int32_t mask = b->code(q + 1) == 0x200D ? 1 : 0;
                removeAt(q + 1, c);
                if (q + 1 <= b->length) b->setLigatureMask(q + 1, mask);
            } else if (q + 1 <= b->length) {
                b->setLigatureMask(q + 1, 3);
            }
        }
        i = c;
    }
    return end;
}

int32_t splitKhmerVowels(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end && b->error == 0; ++i) {
        uint32_t c = b->code(i);
        if (b->kind(i) != kGlyphUnmapped ||
            !(c == 0x17BE || c == 0x17BF || c == 0x17C0 || c == 0x17C4 || c == 0x17C5))
            continue;
        const uint32_t parts[2] = {0x17C1, c};
        int32_t before = b->length;
        b->replaceOne(i, parts, 2);
        if (b->length > before) {
            ++end;
            ++i;
        }
    }
    return analyseIndicSyllables(b, first, end);
}

int32_t applyIndicFeatures(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution) {
    if (first >= end) return end;
    auto* face = static_cast<FontFace*>(b->entry(first).font);
    if (!face) return end;
    uint32_t script = scriptOpenTypeTag(b->script(first));
    const LocaleRecord* locale = b->locale(first);
    uint32_t language = locale && locale->tag ? locale->tag : kTagDfltLanguage;
    bool oldTag = false;
    int32_t err = 0;
    if (faceHasGsub(face) && !faceHasLayoutScript(&err, face, true, script)) {
        for (const TagPair& pair : kIndicTags) {
            if (pair.current != script) continue;
            script = pair.old;
            oldTag = true;
            // The old tags match the virama after the consonant of a form.
            for (int32_t i = first; i + 1 < end; ++i) {
                int32_t cls = shapingClass(b, i);
                int32_t form = cls & 0xC7;
                if ((form == 0x41 || form == 0x81 || form == 0xC1) && (cls & 0x17) != 0x11) {
                    uint32_t code = b->code(i);
                    b->entry(i).code = b->code(i + 1);
                    b->entry(i + 1).code = code;
                    ++i;
                }
            }
            break;
        }
    }
    if (faceHasGsub(face)) {
        end = applyStage(b, face, script, language, kBasicFeatures, 13, first, end, oldTag);
        for (int32_t s = first; s < end;) {
            int32_t c = b->nextClusterStart(s, end);
            reorderSyllable(b, s, c);
            s = c;
        }
        end = applyStage(b, face, script, language, kFinalFeatures, 7, first, end, oldTag);
    }
    static const uint32_t kGposExtras[] = {openTypeTag("abvm"), openTypeTag("blwm"), openTypeTag("dist")};
    static const FeatureCondition kNone[] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}};
    return applyFormatFeatures(b, first, end, resolution, script, ScriptFeatures{nullptr, nullptr, 0},
                               ScriptFeatures{kGposExtras, kNone, 3});
}

} // namespace fonts
