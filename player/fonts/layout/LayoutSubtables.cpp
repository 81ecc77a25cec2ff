// The GSUB and GPOS subtable handlers the lookup driver dispatches to. Each
// reads its subtable in place, matches the entries around the current one,
// asks the caller's filter before changing anything and reports what it did
// as a SubtableResult.
#include <cstring>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LayoutLookups.h"

namespace fonts {

namespace {

using Code = FontErrorCode;

uint32_t u16(LayoutContext* c, int64_t offset) {
    return readU16(c->table, c->err, offset);
}
int32_t s16(LayoutContext* c, int64_t offset) {
    return readS16(c->table, c->err, offset);
}

SubtableResult notApplied(LayoutContext* c) {
    return {0, c->current + 1, 0};
}

// Matched entry indices: on the stack up to 64, from the allocator beyond.
struct IndexArray {
    int32_t small[64];
    int32_t* data = small;
    FontAllocator* allocator = nullptr;

    bool reserve(LayoutContext* c, int64_t n) {
        if (n <= 64) return true;
        data =
            fontAllocZeroed<int32_t>(c->allocator, c->err, Code::LayoutMatchNoMemory, static_cast<size_t>(n));
        if (!data) {
            data = small;
            return false;
        }
        allocator = c->allocator;
        return true;
    }
    ~IndexArray() {
        if (data != small) fontFree(allocator, data);
    }
    int32_t& operator[](int64_t i) { return data[i]; }
};

bool allowed(LayoutContext* c, const int32_t* entries, int32_t n) {
    if (!c->filter || !c->filter->filter) return true;
    return c->filter->filter(c->filter, c->buffer, entries, n, c->positions, c->positionCount) != 0;
}

// The first entry after `from` below `limit` that the lookup does not skip, or -1.
int32_t nextEntry(LayoutContext* c, int32_t from, int32_t limit) {
    if (limit > c->buffer->length) limit = c->buffer->length;
    for (int32_t j = from + 1; j < limit; ++j)
        if (!skipGlyph(c, j)) return j;
    return -1;
}

// The last entry before `from`, not below the context start, that the lookup does not skip, or -1.
int32_t previousEntry(LayoutContext* c, int32_t from) {
    int32_t start = c->contextStart < 0 ? 0 : c->contextStart;
    for (int32_t j = from - 1; j >= start; --j)
        if (!skipGlyph(c, j)) return j;
    return -1;
}

uint32_t entryClass(LayoutContext* c, int32_t i) {
    return glyphClass(c->gdef, c->classCache, c->err, c->buffer->code(i));
}

// ---- GSUB

SubtableResult gsubSingle(LayoutContext* c, uint32_t format) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    uint32_t glyph;
    if (format == 1) {
        glyph = (c->buffer->code(i) + u16(c, S + 4)) & 0xFFFF;
    } else {
        if (c->coverage >= u16(c, S + 4)) return notApplied(c);
        glyph = u16(c, S + 6 + 2 * c->coverage);
    }
    if (!allowed(c, &i, 1)) return notApplied(c);
    c->buffer->entry(i).code = glyph;
    return {1, i + 1, 0};
}

SubtableResult gsubMultiple(LayoutContext* c) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    if (c->coverage >= u16(c, S + 4)) return notApplied(c);
    uint32_t sequence = S + u16(c, S + 6 + 2 * c->coverage);
    uint32_t n = u16(c, sequence);
    if (n == 0) {
        setFontError(c->err, Code::LayoutEmptySequence);
        return notApplied(c);
    }
    if (c->budget && c->buffer->length + static_cast<int64_t>(n) - 1 > c->budget->maxLength) {
        if (!c->budget->exhausted) setFontError(c->err, Code::LayoutSubtableBudget);
        c->budget->exhausted = true;
        return notApplied(c);
    }
    uint32_t small[64];
    uint32_t* glyphs = small;
    if (n > 64) {
        glyphs = fontAllocZeroed<uint32_t>(c->allocator, c->err, Code::LayoutSequenceNoMemory, n);
        if (!glyphs) return notApplied(c);
    }
    for (uint32_t j = 0; j < n; ++j) glyphs[j] = u16(c, sequence + 2 + 2 * j);
    SubtableResult r = notApplied(c);
    if (allowed(c, &i, 1)) {
        int32_t before = c->buffer->length;
        c->buffer->replaceOne(i, glyphs, static_cast<int32_t>(n));
        int32_t change = c->buffer->length - before;
        r = {1, i + 1 + change, change};
    }
    if (glyphs != small) fontFree(c->allocator, glyphs);
    return r;
}

SubtableResult gsubAlternate(LayoutContext* c) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    if (c->coverage >= u16(c, S + 4)) return notApplied(c);
    uint32_t set = S + u16(c, S + 6 + 2 * c->coverage);
    if (u16(c, set) == 0 || !allowed(c, &i, 1)) return notApplied(c);
    c->buffer->entry(i).code = u16(c, set + 2);
    return {1, i + 1, 0};
}

SubtableResult gsubLigature(LayoutContext* c) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    GlyphBuffer* b = c->buffer;
    if (c->coverage >= u16(c, S + 4)) return notApplied(c);
    uint32_t set = S + u16(c, S + 6 + 2 * c->coverage);
    uint32_t ligatures = u16(c, set);
    for (uint32_t l = 0; l < ligatures; ++l) {
        uint32_t ligature = set + u16(c, set + 2 + 2 * l);
        uint32_t glyph = u16(c, ligature);
        int32_t n = static_cast<int32_t>(u16(c, ligature + 2));
        if (n == 0) continue;
        IndexArray index;
        if (!index.reserve(c, n)) return notApplied(c);
        index[0] = i;
        bool contiguous = true;
        bool matched = true;
        for (int32_t j = 1; j < n; ++j) {
            int32_t next = nextEntry(c, index[j - 1], c->rangeEnd);
            if (next < 0 || b->code(next) != u16(c, ligature + 4 + 2 * (j - 1))) {
                matched = false;
                break;
            }
            if (next != index[j - 1] + 1) contiguous = false;
            index[j] = next;
        }
        if (!matched) continue;
        if (!allowed(c, index.data, n)) return notApplied(c);
        bool numbering = c->gdef && glyphClass(c->gdef, c->classCache, c->err, glyph) == 2;
        // The marks after each component learn which component they belong to.
        int64_t componentsBefore = 0;
        for (int32_t j = 0; j < n; ++j) {
            int32_t limit = j + 1 < n ? index[j + 1] : c->rangeEnd;
            if (limit > b->length) limit = b->length;
            for (int32_t e = index[j] + 1; e < limit && c->gdef; ++e) {
                if (b->removed(e)) continue;
                if (entryClass(c, e) != 3) break;
                int64_t value = numbering ? componentsBefore + b->ligatureComponent(e) : 0;
                if (value <= 0xFFFE) b->setLigatureComponent(e, static_cast<int32_t>(value));
            }
            componentsBefore += b->ligatureComponentCount(index[j]);
        }
        int32_t before = b->length, removedBefore = b->removedCount;
        if (contiguous && !b->deferRemovals)
            b->ligate(index[0], index[n - 1] + 1, glyph);
        else
            b->ligateList(index.data, n, glyph);
        int32_t change = b->length - before;
        // The buffer could not merge them (merged entries leave, or stay marked).
        if (change == 0 && b->removedCount == removedBefore && n > 1) return notApplied(c);
        int64_t count = numbering ? componentsBefore : 1;
        if (count <= 0xFFFE) b->setLigatureComponentCount(i, static_cast<int32_t>(count));
        return {1, index[n - 1] + 1 + change, change};
    }
    return notApplied(c);
}

} // namespace

SubtableResult applyGsubSubtable(LayoutContext* c, uint32_t type, uint32_t format) {
    switch (type) {
    case 1:
        if (format == 1 || format == 2) return gsubSingle(c, format);
        break;
    case 2:
        if (format == 1) return gsubMultiple(c);
        break;
    case 3:
        if (format == 1) return gsubAlternate(c);
        break;
    case 4:
        if (format == 1) return gsubLigature(c);
        break;
    case 5:
    case 6:
        if (format >= 1 && format <= 3) return applyContextSubtable(c, type == 6, format);
        break;
    default:
        break;
    }
    setFontError(c->err, Code::LayoutUnsupportedLookup);
    return notApplied(c);
}

// ---- GPOS

int32_t valueRecordSize(uint32_t format) {
    int32_t bits = 0;
    for (uint32_t f = format & 0xFF; f; f &= f - 1) ++bits;
    return 2 * bits;
}

void applyValueRecord(LayoutContext* c, uint32_t format, uint32_t offset, int32_t entry) {
    int32_t values[4] = {0, 0, 0, 0};
    uint32_t at = offset;
    for (int bit = 0; bit < 4; ++bit) {
        if (format & (1u << bit)) {
            values[bit] = s16(c, at);
            at += 2;
        }
    }
    if (values[0] | values[1] | values[2] | values[3])
        c->buffer->addPlacement(entry, values[0], values[1], values[2], values[3]);
}

void attachAnchors(LayoutContext* c, int32_t a, uint32_t anchorA, int32_t m, uint32_t anchorC, bool cursive,
                   bool rightToLeft) {
    GlyphBuffer* b = c->buffer;
    uint32_t fa = u16(c, anchorA), fc = u16(c, anchorC);
    if (fa < 1 || fa > 3 || fc < 1 || fc > 3) {
        setFontError(c->err, Code::LayoutAnchorFormat);
        return;
    }
    int32_t ax = s16(c, anchorA + 2), ay = s16(c, anchorA + 4);
    int32_t cx = s16(c, anchorC + 2), cy = s16(c, anchorC + 4);
    const GlyphAttributes& pa = b->attributes(a);
    const GlyphAttributes& pc = b->attributes(m);
    int32_t xpA = pa.xPlacement, ypA = pa.yPlacement, xaA = b->entry(a).xAdvance, yaA = pa.yAdvance;
    int32_t xpC = pc.xPlacement, ypC = pc.yPlacement, xaC = b->entry(m).xAdvance, yaC = pc.yAdvance;
    bool even = (b->resolvedLevel(a) & 1) == 0;
    if (cursive) {
        if (even) {
            b->setPlacement(a, xpA, ypA, ax + xpA, ay + ypA);
            b->setPlacement(m, -cx, -cy, xaC - cx - xpC, yaC - ypC - cy);
        } else {
            b->setPlacement(a, -ax, -ay, xaA - ax - xpA, yaA - ay - ypA);
            b->setPlacement(m, xpC, ypC, cx + xpC, cy + ypC);
        }
    } else {
        int64_t dx = int64_t(ax) + xpA - cx - xpC;
        int64_t dy = int64_t(ay) - cy + ypA - ypC;
        if (even) {
            for (int32_t e = a; e < m; ++e) {
                dx -= b->entry(e).xAdvance;
                dy -= b->attributes(e).yAdvance;
            }
        } else {
            for (int32_t e = a + 1; e <= m; ++e) {
                dx += b->entry(e).xAdvance;
                dy += b->attributes(e).yAdvance;
            }
        }
        b->setPlacement(m, static_cast<int32_t>(xpC + dx), static_cast<int32_t>(ypC + dy), xaC, yaC);
    }
    b->setCursiveRoot(cursive && rightToLeft ? a : m, false);
    for (int32_t e = a + 1; e <= m; ++e) b->setCursiveChain(e, true);
}

namespace {

SubtableResult gposSingle(LayoutContext* c, uint32_t format) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    uint32_t valueFormat = u16(c, S + 4);
    uint32_t record = S + 6;
    if (format == 2) {
        if (c->coverage >= u16(c, S + 6)) return notApplied(c);
        record = S + 8 + c->coverage * static_cast<uint32_t>(valueRecordSize(valueFormat));
    }
    if (!allowed(c, &i, 1)) return notApplied(c);
    applyValueRecord(c, valueFormat, record, i);
    return {1, i + 1, 0};
}

SubtableResult gposPair(LayoutContext* c, uint32_t format) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    int32_t second = nextEntry(c, i, c->rangeEnd);
    if (second < 0) return notApplied(c);
    uint32_t f1 = u16(c, S + 4), f2 = u16(c, S + 6);
    uint32_t size1 = static_cast<uint32_t>(valueRecordSize(f1)),
             size2 = static_cast<uint32_t>(valueRecordSize(f2));
    uint32_t glyph2 = c->buffer->code(second);
    uint32_t record = 0;
    if (format == 1) {
        if (c->coverage >= u16(c, S + 8)) return notApplied(c);
        uint32_t set = S + u16(c, S + 10 + 2 * c->coverage);
        uint32_t n = u16(c, set);
        uint32_t stride = 2 + size1 + size2;
        for (uint32_t r = 0; r < n; ++r) {
            uint32_t at = set + 2 + r * stride;
            if (u16(c, at) == glyph2) {
                record = at + 2;
                break;
            }
        }
        if (record == 0) return notApplied(c);
    } else {
        uint32_t class1 = classOf(c->table, c->err, c->buffer->code(i), S + u16(c, S + 8));
        uint32_t class2 = classOf(c->table, c->err, glyph2, S + u16(c, S + 10));
        uint32_t class1Count = u16(c, S + 12), class2Count = u16(c, S + 14);
        if (class1 >= class1Count || class2 >= class2Count) return notApplied(c);
        record = S + 16 + (class1 * class2Count + class2) * (size1 + size2);
    }
    int32_t pair[2] = {i, second};
    if (!allowed(c, pair, 2)) return notApplied(c);
    if (f1) applyValueRecord(c, f1, record, i);
    if (f2) applyValueRecord(c, f2, record + size1, second);
    return {1, f2 == 0 ? second : second + 1, 0};
}

SubtableResult gposCursive(LayoutContext* c) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    int32_t second = nextEntry(c, i, c->rangeEnd);
    if (second < 0) return notApplied(c);
    int32_t pair[2] = {i, second};
    if (!allowed(c, pair, 2)) return notApplied(c);
    uint32_t count = u16(c, S + 4);
    uint32_t k2 = coverageIndex(c->table, c->err, c->buffer->code(second), S + u16(c, S + 2));
    if (k2 != kNoCoverage && k2 < count && c->coverage < count) {
        uint32_t exitAnchor = u16(c, S + 8 + 4 * c->coverage);
        uint32_t entryAnchor = u16(c, S + 6 + 4 * k2);
        if (exitAnchor && entryAnchor)
            attachAnchors(c, i, S + exitAnchor, second, S + entryAnchor, true,
                          (c->lookupFlags & kLookupRightToLeft) != 0);
    }
    return notApplied(c);
}

SubtableResult gposMark(LayoutContext* c, uint32_t type) {
    uint32_t S = c->subtable;
    int32_t i = c->current;
    GlyphBuffer* b = c->buffer;
    int32_t base = -1;
    int32_t start = c->contextStart < 0 ? 0 : c->contextStart;
    for (int32_t j = i - 1; j >= start; --j) {
        if (skipGlyph(c, j)) continue;
        if (type != 6 && entryClass(c, j) == 3) continue;
        base = j;
        break;
    }
    if (base < 0) return notApplied(c);
    uint32_t b2 = coverageIndex(c->table, c->err, b->code(base), S + u16(c, S + 4));
    if (b2 == kNoCoverage) return notApplied(c);
    int32_t pair[2] = {base, i};
    if (!allowed(c, pair, 2)) return notApplied(c);
    if (type == 6 && b->ligatureComponent(base) != b->ligatureComponent(i)) return notApplied(c);
    uint32_t markArray = S + u16(c, S + 8);
    if (c->coverage >= u16(c, markArray)) return notApplied(c);
    uint32_t markClass = u16(c, markArray + 2 + 4 * c->coverage);
    uint32_t markAnchor = u16(c, markArray + 4 + 4 * c->coverage);
    uint32_t classCount = u16(c, S + 6);
    if (markClass >= classCount || markAnchor == 0) return notApplied(c);
    uint32_t array = S + u16(c, S + 10);
    if (b2 >= u16(c, array)) return notApplied(c);
    uint32_t baseAnchor = 0;
    if (type == 5) {
        uint32_t attach = array + u16(c, array + 2 + 2 * b2);
        uint32_t components = u16(c, attach);
        if (components == 0) return notApplied(c);
        uint32_t component = static_cast<uint32_t>(b->ligatureComponent(i));
        // A mark numbered past the last component sits on the last.
        if (component >= components) component = components - 1;
        uint32_t offset = u16(c, attach + 2 + 2 * (component * classCount + markClass));
        if (offset) baseAnchor = attach + offset;
    } else {
        uint32_t offset = u16(c, array + 2 + 2 * (b2 * classCount + markClass));
        if (offset) baseAnchor = array + offset;
    }
    if (baseAnchor == 0) return notApplied(c);
    attachAnchors(c, base, baseAnchor, i, markArray + markAnchor, false, false);
    return {1, i + 1, 0};
}

} // namespace

SubtableResult applyGposSubtable(LayoutContext* c, uint32_t type, uint32_t format) {
    switch (type) {
    case 1:
        if (format == 1 || format == 2) return gposSingle(c, format);
        break;
    case 2:
        if (format == 1 || format == 2) return gposPair(c, format);
        break;
    case 3:
        if (format == 1) return gposCursive(c);
        break;
    case 4:
    case 5:
    case 6:
        if (format == 1) return gposMark(c, type);
        break;
    case 7:
    case 8:
        if (format >= 1 && format <= 3) return applyContextSubtable(c, type == 8, format);
        break;
    default:
        break;
    }
    setFontError(c->err, Code::LayoutUnsupportedLookup);
    return notApplied(c);
}

// ---- context and chaining context

namespace {

enum class Element { Glyph, Class, Coverage };

// One sequence of a rule: `count` 16-bit values from `values`, compared as
// glyphs, classes of `classDef` or coverage offsets from the subtable.
struct Sequence {
    Element kind;
    uint32_t values;
    uint32_t classDef;
};

bool elementMatches(LayoutContext* c, const Sequence& s, uint32_t j, int32_t entry) {
    uint32_t value = u16(c, s.values + 2 * j);
    uint32_t glyph = c->buffer->code(entry);
    switch (s.kind) {
    case Element::Glyph:
        return glyph == value;
    case Element::Class:
        return (s.classDef ? classOf(c->table, c->err, glyph, s.classDef) : 0) == value;
    case Element::Coverage:
        return coverageIndex(c->table, c->err, glyph, c->subtable + value) != kNoCoverage;
    }
    return false;
}

// The input from the current entry; `first` is the element the current
// entry is tested against (-1: it is not tested, the coverage or class
// chose the rule).
bool matchInput(LayoutContext* c, const Sequence& s, int32_t count, bool testFirst, IndexArray& out) {
    out[0] = c->current;
    if (testFirst && !elementMatches(c, s, 0, c->current)) return false;
    for (int32_t j = 1; j < count; ++j) {
        int32_t next = nextEntry(c, out[j - 1], c->rangeEnd);
        if (next < 0 || !elementMatches(c, s, static_cast<uint32_t>(testFirst ? j : j - 1), next))
            return false;
        out[j] = next;
    }
    return true;
}

bool matchBacktrack(LayoutContext* c, const Sequence& s, uint32_t count, bool farthestFirst) {
    if (count == 0) return true;
    IndexArray entries;
    if (!entries.reserve(c, count)) return false;
    int32_t at = c->current;
    for (uint32_t j = 0; j < count; ++j) {
        at = previousEntry(c, at);
        if (at < 0) return false;
        entries[j] = at;
    }
    for (uint32_t j = 0; j < count; ++j)
        if (!elementMatches(c, s, j, entries[farthestFirst ? count - 1 - j : j])) return false;
    return true;
}

bool matchLookahead(LayoutContext* c, const Sequence& s, uint32_t count, int32_t last) {
    int32_t at = last;
    for (uint32_t j = 0; j < count; ++j) {
        at = nextEntry(c, at, c->contextEnd);
        if (at < 0 || !elementMatches(c, s, j, at)) return false;
    }
    return true;
}

SubtableResult runRule(LayoutContext* c, const IndexArray& input, int32_t inputCount, uint32_t records,
                       uint32_t recordCount) {
    if (!allowed(c, input.data, inputCount)) return notApplied(c);
    return applyNestedLookups(c, records, recordCount, input.data, inputCount);
}

// A rule of format 1 or 2 at `rule`; `kind` and the class definitions say
// how its values compare. `stop` is set for a rule that ends the subtable.
SubtableResult tryRule(LayoutContext* c, bool chaining, uint32_t rule, Element kind,
                       uint32_t backtrackClasses, uint32_t inputClasses, uint32_t lookaheadClasses,
                       bool* matched, bool* stop) {
    *matched = false;
    if (!chaining) {
        uint32_t count = u16(c, rule);
        uint32_t recordCount = u16(c, rule + 2);
        if (count == 0) {
            setFontError(c->err, Code::LayoutContextEmptyRule);
            *stop = true;
            return notApplied(c);
        }
        IndexArray input;
        if (!input.reserve(c, count)) return notApplied(c);
        Sequence s{kind, rule + 4, inputClasses};
        if (!matchInput(c, s, static_cast<int32_t>(count), false, input)) return notApplied(c);
        *matched = true;
        return runRule(c, input, static_cast<int32_t>(count), rule + 4 + 2 * (count - 1), recordCount);
    }
    uint32_t backtrack = u16(c, rule);
    uint32_t inputAt = rule + 2 + 2 * backtrack;
    uint32_t count = u16(c, inputAt);
    if (count == 0) {
        setFontError(c->err, Code::LayoutChainEmptyRule);
        *stop = true;
        return notApplied(c);
    }
    uint32_t lookaheadAt = inputAt + 2 + 2 * (count - 1);
    uint32_t lookahead = u16(c, lookaheadAt);
    uint32_t recordsAt = lookaheadAt + 2 + 2 * lookahead;
    if (!matchBacktrack(c, Sequence{kind, rule + 2, backtrackClasses}, backtrack, false))
        return notApplied(c);
    IndexArray input;
    if (!input.reserve(c, count)) return notApplied(c);
    if (!matchInput(c, Sequence{kind, inputAt + 2, inputClasses}, static_cast<int32_t>(count), false, input))
        return notApplied(c);
    if (!matchLookahead(c, Sequence{kind, lookaheadAt + 2, lookaheadClasses}, lookahead, input[count - 1]))
        return notApplied(c);
    *matched = true;
    return runRule(c, input, static_cast<int32_t>(count), recordsAt + 2, u16(c, recordsAt));
}

} // namespace

SubtableResult applyContextSubtable(LayoutContext* c, bool chaining, uint32_t format) {
    uint32_t S = c->subtable;
    if (format == 3) {
        if (!chaining) {
            uint32_t count = u16(c, S + 2);
            uint32_t recordCount = u16(c, S + 4);
            if (count == 0) {
                setFontError(c->err, Code::LayoutChainEmptyInput);
                return notApplied(c);
            }
            IndexArray input;
            if (!input.reserve(c, count)) return notApplied(c);
            if (!matchInput(c, Sequence{Element::Coverage, S + 6, 0}, static_cast<int32_t>(count), true,
                            input))
                return notApplied(c);
            return runRule(c, input, static_cast<int32_t>(count), S + 6 + 2 * count, recordCount);
        }
        uint32_t backtrack = u16(c, S + 2);
        uint32_t inputAt = S + 4 + 2 * backtrack;
        uint32_t count = u16(c, inputAt);
        uint32_t lookaheadAt = inputAt + 2 + 2 * count;
        uint32_t lookahead = u16(c, lookaheadAt);
        uint32_t recordsAt = lookaheadAt + 2 + 2 * lookahead;
        if (count == 0) {
            setFontError(c->err, Code::LayoutChainEmptyInput);
            return notApplied(c);
        }
        IndexArray input;
        if (!input.reserve(c, count)) return notApplied(c);
        if (!matchInput(c, Sequence{Element::Coverage, inputAt + 2, 0}, static_cast<int32_t>(count), true,
                        input))
            return notApplied(c);
        // Fonts of one compiler store their backtrack coverages in text
        // order, farthest first, where the table wants the nearest first.
        bool farthestFirst = false;
        if (backtrack >= 2 && c->tableTag == kTagGsub && c->quirk && c->quirkFace)
            farthestFirst = c->quirk(c->quirkFace) == 1;
        if (!matchBacktrack(c, Sequence{Element::Coverage, S + 4, 0}, backtrack, farthestFirst) ||
            !matchLookahead(c, Sequence{Element::Coverage, lookaheadAt + 2, 0}, lookahead, input[count - 1]))
            return notApplied(c);
        return runRule(c, input, static_cast<int32_t>(count), recordsAt + 2, u16(c, recordsAt));
    }
    uint32_t ruleSet = 0;
    Element kind = Element::Glyph;
    uint32_t backtrackClasses = 0, inputClasses = 0, lookaheadClasses = 0;
    if (format == 1) {
        if (c->coverage >= u16(c, S + 4)) return notApplied(c);
        uint32_t offset = u16(c, S + 6 + 2 * c->coverage);
        if (offset == 0) return notApplied(c);
        ruleSet = S + offset;
    } else {
        kind = Element::Class;
        auto classDef = [&](uint32_t at) {
            uint32_t offset = u16(c, at);
            return offset ? S + offset : 0;
        };
        uint32_t setsAt;
        if (chaining) {
            backtrackClasses = classDef(S + 4);
            inputClasses = classDef(S + 6);
            lookaheadClasses = classDef(S + 8);
            setsAt = S + 10;
        } else {
            inputClasses = classDef(S + 4);
            setsAt = S + 6;
        }
        uint32_t cls =
            inputClasses ? classOf(c->table, c->err, c->buffer->code(c->current), inputClasses) : 0;
        if (cls >= u16(c, setsAt)) return notApplied(c);
        uint32_t offset = u16(c, setsAt + 2 + 2 * cls);
        if (offset == 0) return notApplied(c);
        ruleSet = S + offset;
    }
    uint32_t rules = u16(c, ruleSet);
    for (uint32_t r = 0; r < rules; ++r) {
        bool matched = false, stop = false;
        SubtableResult result = tryRule(c, chaining, ruleSet + u16(c, ruleSet + 2 + 2 * r), kind,
                                        backtrackClasses, inputClasses, lookaheadClasses, &matched, &stop);
        if (matched || stop) return result;
    }
    return notApplied(c);
}

} // namespace fonts
