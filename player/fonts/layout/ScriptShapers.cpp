// The script shapers' character and glyph passes other than the Indic
// family: Arabic joining, zero-advance marks, the Thai and Lao sara am split
// and presentation forms, the Tibetan vowel decomposition and mark order;
// and the table of the seven shapers.
#include "player/fonts/layout/Shaping.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace fonts {

namespace {

constexpr int32_t kArabicIsolated = 0, kArabicInitial = 1, kArabicMedial = 2, kArabicFinal = 3,
                  kArabicTransparent = 4;

bool joinsPrevious(int32_t type) {
    return type == kJoinC || type == kJoinD || type == kJoinR;
}
bool joinsNext(int32_t type) {
    return type == kJoinC || type == kJoinD || type == kJoinL;
}

bool testShapingClass(const GlyphBuffer* b, const int32_t* e, int32_t n, int32_t wanted) {
    for (int32_t k = 0; k < n; ++k)
        if (shapingClass(b, e[k]) != wanted) return false;
    return true;
}

uint32_t scriptTagOf(const GlyphBuffer* b, int32_t i) {
    return scriptOpenTypeTag(b->script(i));
}

const ScriptFeatures kNoFeatures{nullptr, nullptr, 0};

constexpr uint32_t kArabicGsubTags[] = {openTypeTag("init"), openTypeTag("medi"), openTypeTag("fina"),
                                        openTypeTag("isol"), openTypeTag("calt"), openTypeTag("cswh"),
                                        openTypeTag("mset")};
const FeatureCondition kArabicGsubConditions[] = {
    {testShapingClass, kArabicInitial, 0, 0},
    {testShapingClass, kArabicMedial, 0, 0},
    {testShapingClass, kArabicFinal, 0, 0},
    {testShapingClass, kArabicIsolated, 0, 0},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
    {nullptr, 0, 0, 0},
};
constexpr uint32_t kArabicGposTags[] = {openTypeTag("curs")};
const FeatureCondition kNoConditions[] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 0}};
constexpr uint32_t kTibetanGsubTags[] = {openTypeTag("abvs"), openTypeTag("blws")};
constexpr uint32_t kTibetanGposTags[] = {openTypeTag("abvm"), openTypeTag("blwm")};

// ---- the passes of the table

int32_t genericCharacters(GlyphBuffer* b, int32_t first, int32_t end) {
    return foldControlsAndMirror(b, first, end, 15, 0);
}
int32_t genericGlyphs(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution) {
    return applyFormatFeatures(b, first, end, resolution, scriptTagOf(b, first), kNoFeatures, kNoFeatures);
}
int32_t arabicCharacters(GlyphBuffer* b, int32_t first, int32_t end) {
    end = markArabicJoining(b, first, end);
    end = markZeroAdvanceMarks(b, first, end);
    return foldControlsAndMirror(b, first, end, 0, 0);
}
int32_t arabicGlyphs(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution) {
    return applyFormatFeatures(b, first, end, resolution, scriptTagOf(b, first),
                               ScriptFeatures{kArabicGsubTags, kArabicGsubConditions, 7},
                               ScriptFeatures{kArabicGposTags, kNoConditions, 1});
}
int32_t hebrewCharacters(GlyphBuffer* b, int32_t first, int32_t end) {
    end = markZeroAdvanceMarks(b, first, end);
    return foldControlsAndMirror(b, first, end, 15, 0);
}
int32_t thaiGlyphs(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution) {
    end = applyThaiFallbackForms(b, first, end);
    return genericGlyphs(b, first, end, resolution);
}
int32_t tibetanGlyphs(GlyphBuffer* b, int32_t first, int32_t end, int32_t resolution) {
    return applyFormatFeatures(b, first, end, resolution, scriptTagOf(b, first),
                               ScriptFeatures{kTibetanGsubTags, kNoConditions, 2},
                               ScriptFeatures{kTibetanGposTags, kNoConditions, 2});
}

const ShaperEntry kShapers[kShaperCount] = {
    {genericCharacters, genericGlyphs},     {arabicCharacters, arabicGlyphs},
    {hebrewCharacters, genericGlyphs},      {analyseIndicSyllables, applyIndicFeatures},
    {splitKhmerVowels, applyIndicFeatures}, {splitSaraAm, thaiGlyphs},
    {orderTibetanMarks, tibetanGlyphs},
};

// ---- Thai

int32_t thaiAction(int32_t cls) {
    uint32_t c = 0x0E00 + static_cast<uint32_t>(cls);
    if (cls == 0) return 0;
    if (c == 0x0E1B || c == 0x0E1D || c == 0x0E1F || c == 0x0E2C) return 2;
    if (c == 0x0E0E || c == 0x0E0F || c == 0x0E24 || c == 0x0E26) return 3;
    if (c == 0x0E0D || c == 0x0E10) return 4;
    if (c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E37) || c == 0x0E47 || c == 0x0E4D) return 5;
    if (c >= 0x0E38 && c <= 0x0E3A) return 6;
    if ((c >= 0x0E48 && c <= 0x0E4C) || c == 0x0E4E) return 7;
    if ((c >= 0x0E01 && c <= 0x0E0C) || (c >= 0x0E11 && c <= 0x0E1A) || c == 0x0E1C || c == 0x0E1E ||
        (c >= 0x0E20 && c <= 0x0E23) || c == 0x0E25 || (c >= 0x0E27 && c <= 0x0E2B) || c == 0x0E2D ||
        c == 0x0E2E)
        return 1;
    return 0;
}

// The presentation variants: 0 when the character has none of that kind.
uint32_t leftShifted(uint32_t c) {
    if (c == 0x0E31) return 0xF710;
    if (c >= 0x0E34 && c <= 0x0E37) return 0xF701 + (c - 0x0E34);
    if (c == 0x0E47) return 0xF712;
    if (c == 0x0E4D) return 0xF711;
    if (c >= 0x0E48 && c <= 0x0E4C) return 0xF713 + (c - 0x0E48);
    return 0;
}
uint32_t lowered(uint32_t c) {
    if (c >= 0x0E48 && c <= 0x0E4C) return 0xF70A + (c - 0x0E48);
    if (c >= 0x0E38 && c <= 0x0E3A) return 0xF718 + (c - 0x0E38);
    return 0;
}
uint32_t shiftedLowered(uint32_t c) {
    if (c >= 0x0E48 && c <= 0x0E4C) return 0xF705 + (c - 0x0E48);
    return 0;
}
uint32_t withoutLowerPart(uint32_t c) {
    return c == 0x0E0D ? 0xF70F : c == 0x0E10 ? 0xF700 : 0;
}

// ---- Tibetan

int32_t tibetanOrder(uint32_t c) {
    if (c == 0x0F39) return 1;
    if (c >= 0x0F90 && c <= 0x0FBC) return 2;
    if (c == 0x0F71) return 3;
    if (c == 0x0F74) return 4;
    if (c == 0x0F84) return 5;
    if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80) return 6;
    if (c == 0x0F82 || c == 0x0F83) return 7;
    if (c == 0x0F86 || c == 0x0F87) return 8;
    if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6) return 9;
    return 0;
}

bool isSeparator(uint32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

const ShaperEntry& shaperEntry(int32_t shaper) {
    return kShapers[shaper >= 0 && shaper < kShaperCount ? shaper : 0];
}

int32_t markArabicJoining(GlyphBuffer* b, int32_t first, int32_t end) {
    int32_t previous = -1;
    int32_t previousType = kJoinU;
    bool joined = false;
    for (int32_t i = first; i <= end; ++i) {
        int32_t type = kJoinU;
        if (i < end && b->kind(i) == kGlyphUnmapped) type = joiningType(b->code(i));
        if (type == kJoinT) {
            setShapingClass(b, i, kArabicTransparent);
            continue;
        }
        if (previous >= 0) {
            if (joinsPrevious(type) && joinsNext(previousType)) {
                setShapingClass(b, previous, joined ? kArabicMedial : kArabicInitial);
                joined = true;
            } else {
                setShapingClass(b, previous, joined ? kArabicFinal : kArabicIsolated);
                joined = false;
            }
        }
        previous = i;
        previousType = type;
    }
    return end;
}

int32_t markZeroAdvanceMarks(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        bool mark = b->kind(i) == kGlyphUnmapped && isNonspacingMark(b->code(i));
        b->entry(i).flags =
            mark ? (b->entry(i).flags | kEntryInvisible) : (b->entry(i).flags & ~kEntryInvisible);
    }
    return end;
}

int32_t splitSaraAm(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end && b->error == 0; ++i) {
        uint32_t c = b->code(i);
        if (b->kind(i) != kGlyphUnmapped || (c != 0x0E33 && c != 0x0EB3)) continue;
        bool thai = c == 0x0E33;
        const uint32_t parts[2] = {thai ? 0x0E4Du : 0x0ECDu, thai ? 0x0E32u : 0x0EB2u};
        int32_t before = b->length;
        b->replaceOne(i, parts, 2);
        if (b->length == before) break;
        ++end;
        int32_t to = i;
        uint32_t lowTone = thai ? 0x0E48 : 0x0EC8;
        while (to > first && b->kind(to - 1) == kGlyphUnmapped && b->code(to - 1) >= lowTone &&
               b->code(to - 1) <= lowTone + 3)
            --to;
        if (to < i) b->move(i, i + 1, to);
        ++i;
    }
    for (int32_t i = first; i < end; ++i) {
        uint32_t c = b->code(i);
        bool thai = b->kind(i) == kGlyphUnmapped && c >= 0x0E01 && c <= 0x0E4F;
        setShapingClass(b, i, thai ? static_cast<int32_t>(c & 0xFF) : 0);
    }
    return foldControlsAndMirror(b, first, end, 15, 0);
}

int32_t applyThaiFallbackForms(GlyphBuffer* b, int32_t first, int32_t end) {
    if (first >= end) return end;
    auto* face = static_cast<FontFace*>(b->entry(first).font);
    if (!face || faceHasGsub(face)) return end;
    int32_t err = 0;
    // A variant the font lacks keeps the glyph it has: glyph 0 would draw the
    // missing-glyph box in place of a usable mark.
    auto variant = [&](int32_t i, uint32_t character) {
        if (character == 0) return;
        uint32_t glyph = faceGlyphForChar(&err, face, character);
        if (glyph != 0) b->entry(i).code = glyph;
    };
    int32_t base = 0;
    bool aboveSeen = false;
    int32_t baseAt = -1;
    for (int32_t i = first; i < end; ++i) {
        int32_t cls = shapingClass(b, i);
        uint32_t c = 0x0E00 + static_cast<uint32_t>(cls);
        switch (thaiAction(cls)) {
        case 5:
            aboveSeen = true;
            if (base == 2) variant(i, leftShifted(c));
            break;
        case 7:
            if (base == 2)
                variant(i, aboveSeen ? leftShifted(c) : shiftedLowered(c));
            else if (!aboveSeen)
                variant(i, lowered(c));
            break;
        case 6:
            if (base == 3) {
                variant(i, lowered(c));
            } else if (base == 4 && baseAt >= 0) {
                variant(baseAt, withoutLowerPart(0x0E00 + static_cast<uint32_t>(shapingClass(b, baseAt))));
                base = 1;
            }
            break;
        default:
            base = thaiAction(cls);
            aboveSeen = false;
            baseAt = i;
            break;
        }
    }
    if (err != 0) b->setError(err);
    return end;
}

int32_t orderTibetanMarks(GlyphBuffer* b, int32_t first, int32_t end) {
    struct Decomposition {
        uint32_t from;
        uint32_t to[3];
        int32_t n;
    };
    static constexpr Decomposition kVowels[] = {
        {0x0F73, {0x0F71, 0x0F72}, 2}, {0x0F75, {0x0F71, 0x0F74}, 2},
        {0x0F76, {0x0FB2, 0x0F80}, 2}, {0x0F77, {0x0FB2, 0x0F71, 0x0F80}, 3},
        {0x0F78, {0x0FB3, 0x0F80}, 2}, {0x0F79, {0x0FB3, 0x0F71, 0x0F80}, 3},
        {0x0F81, {0x0F71, 0x0F80}, 2},
    };
    for (int32_t i = first; i < end && b->error == 0; ++i) {
        if (b->kind(i) != kGlyphUnmapped) continue;
        for (const Decomposition& d : kVowels) {
            if (b->code(i) != d.from) continue;
            int32_t before = b->length;
            b->replaceOne(i, d.to, d.n);
            int32_t grown = b->length - before;
            end += grown;
            i += grown;
            break;
        }
    }
    for (int32_t i = first; i < end && b->error == 0;) {
        int32_t clusterEnd = b->nextClusterStart(i, end);
        uint32_t c = b->code(i);
        if (b->kind(i) == kGlyphUnmapped && isSeparator(c)) {
            int32_t n = clusterEnd - i;
            if (n > 1) b->ligate(i, clusterEnd, 0x20);
            b->entry(i).code = 0x20;
            end -= n - 1;
            ++i;
            continue;
        }
        if (b->kind(i) == kGlyphUnmapped && (c < 0x20 || isFormatControl(c))) {
            b->remove(i);
            --end;
            continue;
        }
        if (clusterEnd - i >= 3) {
            // A stable exchange sort of the marks after the first entry.
            for (int32_t pass = i + 1; pass < clusterEnd; ++pass) {
                for (int32_t k = clusterEnd - 1; k > pass; --k) {
                    if (tibetanOrder(b->code(k)) < tibetanOrder(b->code(k - 1))) b->move(k, k + 1, k - 1);
                }
            }
        }
        i = clusterEnd;
    }
    return foldControlsAndMirror(b, first, end, 0, 0);
}

} // namespace fonts
