// Bidi, cluster, word, script, kerning, rotation and control passes over
// a glyph buffer.
#include "player/fonts/layout/TextAnalysis.h"

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/UnicodeData.h"

namespace fonts {
namespace {

constexpr int32_t kAnalysisModule = 31;
constexpr int32_t kBidiNoMemory = (0x6E << 16) | (kAnalysisModule << 8) | FontErrOutOfMemory;
constexpr int32_t kOverrideNone = 3;
constexpr int32_t kNonText = 3; // the grapheme class of a non-character entry

bool isCjkScript(int32_t script) {
    return script == kScriptHan || script == kScriptHiragana || script == kScriptKatakana ||
           script == kScriptKana;
}

// The close marker matching the run opened at index, or end.
int32_t runClose(const GlyphBuffer* b, int32_t index, int32_t end) {
    int32_t depth = 0;
    for (int32_t i = index; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphRunOpen)
            ++depth;
        else if (k == kGlyphRunClose && --depth == 0)
            return i;
    }
    return end;
}

// One participant of the bidi algorithm.
struct BidiUnit {
    GlyphBuffer* buffer;
    int32_t index;
    int32_t close; // a run's close marker, or -1
    int32_t cls;   // the character's own bidi class, -1 for other entries
};

// The working arrays, one block from the buffer's allocator.
struct BidiWork {
    BidiUnit* units = nullptr;
    int32_t* types = nullptr;
    int32_t* levels = nullptr;
    int32_t* runLevels = nullptr;
    int32_t count = 0;
    void push(const BidiUnit& unit, int32_t type, int32_t level) {
        units[count] = unit;
        types[count] = type;
        levels[count] = level;
        ++count;
    }
};

int32_t countUnits(const GlyphBuffer* b, int32_t first, int32_t end) {
    int32_t n = 0;
    for (int32_t i = first; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphGroup) {
            if (const GlyphBuffer* g = b->group(i)) n += countUnits(g, 0, g->length);
            continue;
        }
        if (k == kGlyphRunClose) continue;
        if (k == kGlyphRunOpen) i = runClose(b, i, end);
        ++n;
    }
    return n;
}

int32_t firstStrong(const GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphRunOpen) {
            i = runClose(b, i, end);
            continue;
        }
        if (k == kGlyphGroup) {
            if (const GlyphBuffer* g = b->group(i)) {
                int32_t level = firstStrong(g, 0, g->length);
                if (level >= 0) return level;
            }
            continue;
        }
        if (!b->isText(i)) continue;
        int32_t cls = bidiClass(b->code(i));
        if (cls == kBidiL) return 0;
        if (cls == kBidiR || cls == kBidiAL) return 1;
    }
    return -1;
}

// The explicit levels and types of every unit (one step of the algorithm).
struct ExplicitState {
    int32_t paragraph;
    int32_t level;
    int32_t override = kOverrideNone;
    int32_t overflow = 0;
    int32_t depth = 0;
    uint32_t stack[64];
};

void collectUnits(GlyphBuffer* b, int32_t first, int32_t end, ExplicitState& state, BidiWork& work) {
    for (int32_t i = first; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphGroup) {
            if (GlyphBuffer* g = b->group(i)) collectUnits(g, 0, g->length, state, work);
            continue;
        }
        if (k == kGlyphRunClose) continue;
        BidiUnit unit{b, i, -1, -1};
        int32_t type;
        if (k == kGlyphRunOpen) {
            unit.close = runClose(b, i, end);
            type = state.override != kOverrideNone ? state.override : kBidiON;
            work.push(unit, type, state.level);
            i = unit.close;
            continue;
        }
        if (!b->isText(i)) {
            type = state.override != kOverrideNone ? state.override : kBidiWS;
        } else {
            int32_t cls = bidiClass(b->code(i));
            unit.cls = cls;
            if (cls == kBidiLRE || cls == kBidiLRO || cls == kBidiRLE || cls == kBidiRLO) {
                bool rtl = cls == kBidiRLE || cls == kBidiRLO;
                int32_t next = rtl ? (state.level + 1) | 1 : (state.level + 2) & ~1;
                if (next > kMaxBidiLevel || state.overflow > 0 || state.depth >= 63) {
                    ++state.overflow;
                } else {
                    state.stack[state.depth++] =
                        static_cast<uint32_t>(state.override) | (static_cast<uint32_t>(state.level) << 8);
                    state.level = next;
                    state.override = cls == kBidiLRO ? kBidiL : cls == kBidiRLO ? kBidiR : kOverrideNone;
                }
                type = kBidiBN;
            } else if (cls == kBidiPDF) {
                if (state.overflow > 0) {
                    --state.overflow;
                } else if (state.depth > 0) {
                    uint32_t top = state.stack[--state.depth];
                    state.override = static_cast<int32_t>(top & 0xFF);
                    state.level = static_cast<int32_t>(top >> 8);
                }
                type = kBidiBN;
            } else if (cls == kBidiB) {
                // A paragraph separator ends every embedding at the paragraph level.
                state.level = state.paragraph;
                state.override = kOverrideNone;
                state.overflow = 0;
                state.depth = 0;
                type = cls;
            } else {
                type = state.override != kOverrideNone && cls != kBidiBN ? state.override : cls;
            }
        }
        work.push(unit, type, state.level);
    }
}

bool isNeutral(int32_t t) {
    return t == kBidiB || t == kBidiBN || t == kBidiET || t == kBidiON || t == kBidiWS;
}

// Weak and neutral types of one level run [s, e) (BN units skipped).
void resolveRun(int32_t* t, int32_t s, int32_t e, int32_t sor, int32_t eos) {
    // W1
    int32_t prev = sor;
    for (int32_t i = s; i < e; ++i) {
        if (t[i] == kBidiBN) continue;
        if (t[i] == kBidiNSM) t[i] = prev;
        prev = t[i];
    }
    // W2, W3
    int32_t strong = sor;
    for (int32_t i = s; i < e; ++i) {
        if (t[i] == kBidiL || t[i] == kBidiR || t[i] == kBidiAL)
            strong = t[i];
        else if (t[i] == kBidiEN && strong == kBidiAL)
            t[i] = kBidiAN;
    }
    for (int32_t i = s; i < e; ++i) {
        if (t[i] == kBidiAL) t[i] = kBidiR;
    }
    // W4: one separator between two numbers (BN between skipped).
    for (int32_t i = s; i < e; ++i) {
        if (t[i] != kBidiES && t[i] != kBidiCS) continue;
        int32_t a = i - 1;
        while (a >= s && t[a] == kBidiBN) --a;
        int32_t z = i + 1;
        while (z < e && t[z] == kBidiBN) ++z;
        if (a < s || z >= e) continue;
        if (t[a] == kBidiEN && t[z] == kBidiEN)
            t[i] = kBidiEN;
        else if (t[i] == kBidiCS && t[a] == kBidiAN && t[z] == kBidiAN)
            t[i] = kBidiAN;
    }
    // W5: terminators next to a European number.
    for (int32_t i = s; i < e;) {
        if (t[i] != kBidiET && t[i] != kBidiBN) {
            ++i;
            continue;
        }
        int32_t j = i;
        bool hasET = false;
        while (j < e && (t[j] == kBidiET || t[j] == kBidiBN)) {
            hasET = hasET || t[j] == kBidiET;
            ++j;
        }
        int32_t before = i - 1;
        bool en = hasET && ((before >= s && t[before] == kBidiEN) || (j < e && t[j] == kBidiEN));
        if (en) {
            for (int32_t k = i; k < j; ++k) t[k] = kBidiEN;
        }
        i = j;
    }
    // W6: remaining separators and terminators, with the BN next to them.
    for (int32_t i = s; i < e; ++i) {
        if (t[i] == kBidiES || t[i] == kBidiCS || t[i] == kBidiET) {
            t[i] = kBidiON;
            for (int32_t k = i - 1; k >= s && t[k] == kBidiBN; --k) t[k] = kBidiON;
            for (int32_t k = i + 1; k < e && t[k] == kBidiBN; ++k) t[k] = kBidiON;
        }
    }
    // W7
    strong = sor;
    for (int32_t i = s; i < e; ++i) {
        if (t[i] == kBidiL || t[i] == kBidiR)
            strong = t[i];
        else if (t[i] == kBidiEN && strong == kBidiL)
            t[i] = kBidiL;
    }
    // N1, N2
    auto direction = [](int32_t type) { return (type == kBidiEN || type == kBidiAN) ? kBidiR : type; };
    for (int32_t i = s; i < e;) {
        if (!isNeutral(t[i])) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j < e && isNeutral(t[j])) ++j;
        // S is not neutral here and not strong either: next to it a
        // neutral takes the embedding direction.
        int32_t left = i > s ? direction(t[i - 1]) : sor;
        int32_t right = j < e ? direction(t[j]) : eos;
        bool same = (left == kBidiL || left == kBidiR) && left == right;
        for (int32_t k = i; k < j; ++k) t[k] = same ? left : -1; // -1: the embedding direction
        i = j;
    }
}

} // namespace

bool isLeftToRightOnly(const GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphRunOpen) {
            if (reinterpret_cast<intptr_t>(b->entry(i).payload) != 0) return false;
            continue;
        }
        if (k == kGlyphGroup) {
            const GlyphBuffer* g = b->group(i);
            if (g && !isLeftToRightOnly(g, 0, g->length)) return false;
            continue;
        }
        if (!b->isText(i)) continue;
        uint32_t c = b->code(i);
        if ((c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) ||
            (c >= 0x1E800 && c <= 0x1EFFF)) {
            return false;
        }
    }
    return true;
}

int32_t paragraphEnd(const GlyphBuffer* b, int32_t first, int32_t end) {
    if (fontOption(b->allocator, 3) == 1) return end;
    for (int32_t i = first; i < end; ++i) {
        uint32_t k = b->kind(i);
        if (k == kGlyphRunOpen) {
            i = runClose(b, i, end);
            continue;
        }
        if (!b->isText(i)) continue;
        uint32_t c = b->code(i);
        if (c == 0x0D && i + 1 < end && b->isText(i + 1) && b->code(i + 1) == 0x0A) return i + 2;
        if (c == 0x0A || c == 0x0D || c == 0x1C || c == 0x85 || c == 0x2029) return i + 1;
    }
    return end;
}

void resolveBidi(GlyphBuffer* b, int32_t first, int32_t end, int32_t level) {
    if (first >= end) return;
    if (b->embeddedRuns) {
        for (int32_t i = first; i < end; ++i) {
            if (b->kind(i) != kGlyphRunOpen) continue;
            int32_t close = runClose(b, i, end);
            int32_t runLevel = static_cast<int32_t>(reinterpret_cast<intptr_t>(b->entry(i).payload));
            resolveBidi(b, i + 1, close, runLevel);
            i = close;
        }
    }
    int32_t paragraph = level;
    if (paragraph < 0) {
        paragraph = firstStrong(b, first, end);
        if (paragraph < 0) paragraph = 0;
    }
    paragraph &= 0x3F;
    const int32_t n = countUnits(b, first, end);
    if (n == 0) return;
    FontAllocator* allocator = b->allocator;
    size_t bytes = static_cast<size_t>(n) * (sizeof(BidiUnit) + 3 * sizeof(int32_t));
    void* block = allocator->alloc(allocator, bytes);
    if (!block) {
        b->setError(kBidiNoMemory);
        return;
    }
    BidiWork work;
    work.units = static_cast<BidiUnit*>(block);
    work.types = reinterpret_cast<int32_t*>(work.units + n);
    work.levels = work.types + n;
    work.runLevels = work.levels + n;
    {
        ExplicitState state;
        state.paragraph = paragraph;
        state.level = paragraph;
        collectUnits(b, first, end, state, work);
    }
    int32_t* t = work.types;
    int32_t* lv = work.levels;
    // The run levels: a BN unit belongs to the run of the unit before it.
    int32_t* runLevel = work.runLevels;
    {
        int32_t last = -1;
        for (int32_t i = 0; i < n; ++i) {
            if (t[i] == kBidiBN)
                runLevel[i] = last;
            else
                last = runLevel[i] = lv[i];
        }
        int32_t next = paragraph;
        for (int32_t i = n - 1; i >= 0; --i) {
            if (runLevel[i] < 0)
                runLevel[i] = next;
            else
                next = runLevel[i];
        }
    }
    for (int32_t s = 0; s < n;) {
        int32_t e = s;
        while (e < n && runLevel[e] == runLevel[s]) ++e;
        int32_t before = s > 0 ? runLevel[s - 1] : paragraph;
        int32_t after = e < n ? runLevel[e] : paragraph;
        int32_t here = runLevel[s];
        int32_t sor = ((before > here ? before : here) & 1) ? kBidiR : kBidiL;
        int32_t eos = ((after > here ? after : here) & 1) ? kBidiR : kBidiL;
        resolveRun(t, s, e, sor, eos);
        // Implicit levels.
        for (int32_t i = s; i < e; ++i) {
            int32_t type = t[i];
            if (type == -1) type = (here & 1) ? kBidiR : kBidiL;
            int32_t l = here;
            if (l & 1) {
                if (type == kBidiL || type == kBidiEN || type == kBidiAN) ++l;
            } else {
                if (type == kBidiR)
                    l += 1;
                else if (type == kBidiAN || type == kBidiEN)
                    l += 2;
            }
            lv[i] = l;
        }
        s = e;
    }
    // The explicit codes and segment separators.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cls = work.units[i].cls;
        if (cls == kBidiS)
            lv[i] = paragraph;
        else if (cls == kBidiBN || cls == kBidiLRE || cls == kBidiLRO || cls == kBidiRLE || cls == kBidiRLO ||
                 cls == kBidiPDF) {
            lv[i] = i > 0 ? lv[i - 1] : paragraph;
        }
    }
    // Write back, with the paragraph level as every entry's base level.
    for (int32_t i = first; i < end; ++i) {
        if (b->kind(i) == kGlyphGroup) b->setLevels(i, paragraph, paragraph);
    }
    for (int32_t i = 0; i < n; ++i) {
        const BidiUnit& u = work.units[i];
        u.buffer->setLevels(u.index, paragraph, lv[i]);
        if (u.close >= 0 && u.close < u.buffer->length) u.buffer->setLevels(u.close, paragraph, lv[i]);
    }
    allocator->free(allocator, block);
}

int32_t markClusters(GlyphBuffer* b, int32_t first, int32_t end) {
    int32_t starts = 0;
    int32_t prev = -1;
    bool afterVirama = false;
    int32_t viramaScript = -1;
    for (int32_t i = first; i < end; ++i) {
        bool start;
        if (!b->isText(i)) {
            if (GlyphBuffer* g = b->group(i)) markClusters(g, 0, g->length);
            start = true;
            prev = kNonText;
            afterVirama = false;
        } else {
            uint32_t c = b->code(i);
            int32_t cls = graphemeBreakClass(c);
            bool control = cls == kGcbCR || cls == kGcbLF || cls == kGcbControl;
            bool prevControl = prev == kGcbCR || prev == kGcbLF || prev == kGcbControl;
            if (i == first || prev < 0) {
                start = true;
            } else if (prev == kGcbCR && cls == kGcbLF) {
                start = false;
            } else if (control || prevControl) {
                start = true;
            } else if (cls == kGcbOther) {
                start = prev != kGcbPrepend;
            } else if (prev == kGcbL && (cls == kGcbL || cls == kGcbV || cls == kGcbLV || cls == kGcbLVT)) {
                start = false;
            } else if ((prev == kGcbV || prev == kGcbLV) && (cls == kGcbV || cls == kGcbT)) {
                start = false;
            } else if ((prev == kGcbT || prev == kGcbLVT) && cls == kGcbT) {
                start = false;
            } else if (cls == kGcbExtend || cls == kGcbSpacingMark || cls == kGcbSpacingVirama ||
                       cls == kGcbVirama) {
                start = false;
            } else if (cls == kGcbLinkingConsonant && afterVirama && scriptOf(c) == viramaScript) {
                start = false;
            } else {
                start = true;
            }
            if (cls == kGcbVirama) {
                afterVirama = true;
                viramaScript = scriptOf(c);
            } else if (!(afterVirama && (cls == kGcbExtend || cls == kGcbSpacingMark))) {
                afterVirama = false;
            }
            prev = cls;
        }
        GlyphBoundary& bd = b->boundary(i);
        if (start) {
            bd.word1 |= kBoundaryCluster;
            ++starts;
        } else {
            bd.word1 &= ~(kBoundaryCluster | kBoundaryCaret);
        }
    }
    if (end <= b->length) b->boundary(end).word1 |= kBoundaryCluster;
    return starts + 1;
}

namespace {
struct WordSource {
    const GlyphBuffer* buffer;
    static int32_t classAt(const void* data, int32_t i) {
        const GlyphBuffer* b = static_cast<const WordSource*>(data)->buffer;
        return b->isText(i) ? wordBreakClass(b->code(i)) : kWbOther;
    }
};
} // namespace

void markWords(GlyphBuffer* b, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) b->boundary(i).word1 &= ~kBoundaryWord;
    WordSource data{b};
    BreakClassSource source{WordSource::classAt, &data};
    for (int32_t i = first; i < end;) {
        if (b->kind(i) == kGlyphGroup) {
            if (GlyphBuffer* g = b->group(i)) markWords(g, 0, g->length);
            ++i;
            continue;
        }
        int32_t runEnd = i;
        while (runEnd < end && b->kind(runEnd) != kGlyphGroup) ++runEnd;
        b->boundary(i).word1 |= kBoundaryWord;
        for (int32_t at = i; at < runEnd;) {
            int32_t next = nextWordBoundary(at, runEnd, source);
            if (next <= at) next = at + 1;
            if (next < runEnd && b->clusterStart(next)) b->boundary(next).word1 |= kBoundaryWord;
            at = next;
        }
        i = runEnd;
    }
}

void assignScripts(GlyphBuffer* b, int32_t first, int32_t end) {
    int32_t current = -1;
    // The clusters before the first decision: every text entry from here.
    int32_t pending = -1;
    auto give = [b](int32_t s, int32_t e, int32_t script) {
        for (int32_t k = s; k < e; ++k) {
            if (b->isText(k)) b->setScript(k, script);
        }
    };
    for (int32_t i = first; i < end;) {
        if (!b->isText(i)) {
            if (GlyphBuffer* g = b->group(i)) assignScripts(g, 0, g->length);
            ++i;
            continue;
        }
        int32_t e = i + 1;
        while (e < end && b->isText(e) && !b->clusterStart(e)) ++e;
        int32_t decided = -1;
        for (int32_t k = i; k < e; ++k) {
            int32_t s = scriptOf(b->code(k));
            if (s == kScriptUnknown) break;
            if (s != kScriptInherited && s != kScriptCommon) {
                decided = s;
                break;
            }
        }
        if (decided >= 0) {
            give(pending >= 0 ? pending : i, e, decided);
            pending = -1;
            current = decided;
        } else if (current >= 0) {
            give(i, e, current);
        } else if (pending < 0) {
            pending = i;
        }
        i = e;
    }
    if (pending >= 0) give(pending, end, kScriptLatin);
}

void resolveAutoKerning(GlyphBuffer* b, int32_t first, int32_t end) {
    bool previousCjk = false;
    for (int32_t i = first; i < end; ++i) {
        if (!b->isText(i)) {
            if (GlyphBuffer* g = b->group(i)) resolveAutoKerning(g, 0, g->length);
            previousCjk = true;
            continue;
        }
        bool cjk = isCjkScript(b->script(i));
        if (b->kerning(i) == 2) b->setKerning(i, (cjk || previousCjk) ? 0 : 1);
        previousCjk = cjk;
    }
}

void analyseText(GlyphBuffer* b, int32_t first, int32_t end) {
    if (!b) return;
    if (first < end && (b->baseLevel == 1 || !isLeftToRightOnly(b, first, end))) {
        for (int32_t at = first; at < end;) {
            int32_t next = paragraphEnd(b, at, end);
            if (next <= at) next = end;
            resolveBidi(b, at, next, b->baseLevel);
            at = next;
        }
    }
    markClusters(b, first, end);
    markWords(b, first, end);
    assignScripts(b, first, end);
    resolveAutoKerning(b, first, end);
}

void applyAutoRotation(GlyphBuffer* b, int32_t first, int32_t end, int32_t wide, int32_t other) {
    for (int32_t i = first; i < end;) {
        int32_t e = i + 1;
        while (e < end && !b->clusterStart(e)) ++e;
        if (b->rotation(i) == 4) {
            int32_t width = b->isText(i) ? eastAsianWidth(b->code(i)) : kEawN;
            int32_t r = (width == kEawW || width == kEawF) ? wide : other;
            for (int32_t k = i; k < e; ++k) b->setRotation(k, r);
        }
        i = e;
    }
}

int32_t foldControl(GlyphBuffer* b, int32_t i) {
    GlyphEntry& e = b->entry(i);
    e.flags |= kEntryControlAsSpace | kEntryInvisible;
    if (i > 0 && b->isText(i - 1) && b->resolvedLevel(i - 1) == b->resolvedLevel(i) &&
        b->breakOpportunity(i) == 1) {
        uint32_t keep = b->code(i - 1);
        b->ligate(i - 1, i + 1, keep);
        return -1;
    }
    e.code = 0x20;
    return 0;
}

int32_t foldControlsAndMirror(GlyphBuffer* b, int32_t first, int32_t end, int32_t zwjMask, int32_t zwnjMask) {
    for (int32_t i = first; i < end;) {
        if (!b->isText(i)) {
            ++i;
            continue;
        }
        int32_t e = i + 1;
        while (e < end && b->isText(e) && !b->clusterStart(e)) ++e;
        uint32_t c = b->code(i);
        if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) {
            for (int32_t k = i; k < e; ++k) {
                b->entry(k).code = 0x20;
                if (k > i) b->entry(k).flags |= kEntryInvisible;
            }
            i = e;
            continue;
        }
        for (int32_t k = i; k < e;) {
            uint32_t code = b->code(k);
            if (isFormatControl(code) || code < 0x20) {
                int32_t merged = foldControl(b, k);
                int32_t after = merged < 0 ? k : k + 1; // the boundary after it, or after its host
                if (code == 0x200D) b->setLigatureMask(after, zwjMask);
                if (code == 0x200C) b->setLigatureMask(after, zwnjMask);
                if (merged < 0) {
                    --e;
                    --end;
                    continue;
                }
            } else if (b->resolvedLevel(k) & 1) {
                b->entry(k).code = bidiMirror(code);
            }
            ++k;
        }
        i = e;
    }
    return end;
}

} // namespace fonts
