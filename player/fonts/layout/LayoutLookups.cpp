// The lookup engine: feature sets, lookup lists, the driver, the skip rules
// and the face's layout queries. The subtable handlers are in
// LayoutSubtables.cpp.
#include "player/fonts/layout/LayoutLookups.h"

#include "bytes/ByteOrder.h"
#include "player/fonts/layout/GlyphBuffer.h"

namespace fonts {

namespace {

using Code = FontErrorCode;

uint32_t u16(TableStream* s, int32_t* err, int64_t offset) {
    return readU16(s, err, offset);
}

void freeFeatures(FontAllocator* allocator, LayoutFeature* features, int32_t count) {
    if (!features) return;
    for (int32_t i = 0; i < count; ++i) fontFree(allocator, features[i].lookups);
    fontFree(allocator, features);
}

bool isExtension(uint32_t tableTag, uint32_t type) {
    return (tableTag == kTagGsub && type == 7) || (tableTag == kTagGpos && type == 9);
}

bool isMarkAttachment(uint32_t tableTag, uint32_t type) {
    return tableTag == kTagGpos && type >= 4 && type <= 6;
}

// After a growing change: the buffer or an allocation failed, so the
// entries past the change cannot be trusted to be there.
bool grewShort(int32_t err, const GlyphBuffer* buffer) {
    return fontErrorKind(err) == FontErrOutOfMemory || buffer->error != 0;
}

bool isContextFormat3(uint32_t tableTag, uint32_t type, uint32_t format) {
    if (format != 3) return false;
    return tableTag == kTagGsub ? (type == 5 || type == 6) : (type == 7 || type == 8);
}

} // namespace

uint32_t findScriptTable(TableStream* table, int32_t* err, uint32_t scriptList, uint32_t tag,
                         bool allowDefault) {
    if (!table || scriptList == 0) return 0;
    int32_t local = 0;
    uint32_t count = u16(table, &local, scriptList);
    uint32_t fallback = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = scriptList + 2 + 6 * i;
        uint32_t recordTag = readU32(table, &local, record);
        uint32_t offset = u16(table, &local, record + 4);
        if (local != 0) {
            setFontError(err, local);
            return 0;
        }
        if (offset == 0) continue;
        if (recordTag == tag) return scriptList + offset;
        if (allowDefault && fallback == 0 && recordTag == kTagDflt) fallback = scriptList + offset;
    }
    return fallback;
}

int32_t findFeatureByTag(TableStream* table, int32_t* err, uint32_t featureList, uint32_t tag) {
    if (!table || featureList == 0) return -1;
    int32_t local = 0;
    uint32_t count = u16(table, &local, featureList);
    for (uint32_t i = 0; i < count && local == 0; ++i)
        if (readU32(table, &local, featureList + 2 + 6 * i) == tag && local == 0)
            return static_cast<int32_t>(i);
    setFontError(err, local);
    return -1;
}

bool readFeatureRecord(FontAllocator* allocator, int32_t* err, TableStream* table, uint32_t featureList,
                       uint32_t index, LayoutFeature* out) {
    *out = {};
    if (featureList == 0 || index >= u16(table, err, featureList)) return false;
    uint32_t record = featureList + 2 + 6 * index;
    uint32_t tag = readU32(table, err, record);
    uint32_t offset = u16(table, err, record + 4);
    if (offset == 0) return false;
    uint32_t feature = featureList + offset;
    uint32_t n = u16(table, err, feature + 2);
    if (n == 0 || *err != 0) return false;
    auto* lookups = fontAllocZeroed<uint16_t>(allocator, err, Code::LayoutLookupIndicesNoMemory, n);
    if (!lookups) return false;
    bool ascending = true;
    for (uint32_t j = 0; j < n; ++j) {
        lookups[j] = static_cast<uint16_t>(u16(table, err, feature + 4 + 2 * j));
        if (j > 0 && lookups[j] < lookups[j - 1]) ascending = false;
    }
    if (!ascending) {
        for (uint32_t j = 1; j < n; ++j) {
            uint16_t v = lookups[j];
            uint32_t k = j;
            for (; k > 0 && lookups[k - 1] > v; --k) lookups[k] = lookups[k - 1];
            lookups[k] = v;
        }
    }
    out->tag = tag;
    out->lookupCount = static_cast<uint16_t>(n);
    out->lookups = lookups;
    return true;
}

LayoutFeatureSet* buildFeatureSet(FontAllocator* allocator, int32_t* err, TableStream* table, uint32_t script,
                                  uint32_t language, bool vertical) {
    auto* set = fontAllocZeroed<LayoutFeatureSet>(allocator, err, Code::LayoutFeatureSetNoMemory);
    if (!set) return nullptr;
    set->allocator = allocator;
    set->script = script;
    set->language = language;
    set->lookupListOffset = u16(table, err, 8);
    uint32_t featureList = u16(table, err, 6);
    uint32_t scriptTable = findScriptTable(table, err, u16(table, err, 4), script, true);
    uint32_t langSys = 0;
    if (scriptTable != 0) {
        uint32_t defaultOffset = u16(table, err, scriptTable);
        if (defaultOffset != 0) langSys = scriptTable + defaultOffset;
        if (language != kTagDfltLanguage) {
            uint32_t n = u16(table, err, scriptTable + 2);
            for (uint32_t i = 0; i < n && *err == 0; ++i) {
                uint32_t record = scriptTable + 4 + 6 * i;
                uint32_t offset = u16(table, err, record + 4);
                if (readU32(table, err, record) == language && offset != 0) {
                    langSys = scriptTable + offset;
                    break;
                }
            }
        }
    }
    uint32_t n = langSys ? u16(table, err, langSys + 4) : 0;
    // One more slot for a vertical feature taken from outside the LangSys.
    uint32_t slots = n + (vertical ? 1 : 0);
    if (slots > 0 && *err == 0) {
        set->features =
            fontAllocZeroed<LayoutFeature>(allocator, err, Code::LayoutFeatureArrayNoMemory, slots);
        if (!set->features) return set;
    }
    bool hasVert = false;
    for (uint32_t i = 0; i < n && *err == 0; ++i) {
        LayoutFeature& f = set->features[set->count];
        uint32_t index = u16(table, err, langSys + 6 + 2 * i);
        readFeatureRecord(allocator, err, table, featureList, index, &f);
        if (f.tag == kTagVert) hasVert = true;
        ++set->count;
    }
    if (vertical && !hasVert && *err == 0) {
        int32_t vrt2 = findFeatureByTag(table, err, featureList, kTagVrt2);
        if (vrt2 >= 0) {
            if (set->count == 0xFFFF) {
                setFontError(err, Code::LayoutFeatureSetFull);
            } else if (readFeatureRecord(allocator, err, table, featureList, static_cast<uint32_t>(vrt2),
                                         &set->features[set->count])) {
                ++set->count;
            }
        }
    }
    return set;
}

void destroyFeatureSet(LayoutFeatureSet* set) {
    if (!set) return;
    freeFeatures(set->allocator, set->features, set->count);
    fontFree(set->allocator, set);
}

LayoutLookupList* buildLookupList(FontAllocator* allocator, int32_t* err, TableStream* table,
                                  const LayoutFeatureSet* set, const uint32_t* features, int32_t count) {
    if (!allocator || !set) {
        setFontError(err, Code::LayoutFeatureSetNoArgument);
        return nullptr;
    }
    auto* list = fontAllocZeroed<LayoutLookupList>(allocator, err, Code::LayoutFeatureSetGrowNoMemory);
    if (!list) return nullptr;
    list->allocator = allocator;
    int32_t total = 0;
    for (int32_t p = 0; p < count; ++p) {
        if (features[p] == 0) continue;
        for (uint32_t f = 0; f < set->count; ++f) {
            if (set->features[f].tag == features[p]) {
                total += set->features[f].lookupCount;
                break;
            }
        }
    }
    if (total == 0) return list;
    auto* indices = fontAllocZeroed<uint32_t>(allocator, err, Code::LayoutFeatureEntryNoMemory, total);
    list->positions = fontAllocZeroed<int32_t>(allocator, err, Code::LayoutFeatureEntryNoMemory, total);
    list->offsets = fontAllocZeroed<uint32_t>(allocator, err, Code::LayoutFeatureLookupsNoMemory, total);
    if (!indices || !list->positions || !list->offsets) {
        fontFree(allocator, indices);
        return list;
    }
    int32_t contributors = 0;
    int32_t n = 0;
    for (int32_t p = 0; p < count; ++p) {
        if (features[p] == 0) continue;
        for (uint32_t f = 0; f < set->count; ++f) {
            const LayoutFeature& feature = set->features[f];
            if (feature.tag != features[p]) continue;
            if (feature.lookupCount > 0) ++contributors;
            for (uint32_t j = 0; j < feature.lookupCount; ++j) {
                indices[n] = feature.lookups[j];
                list->positions[n] = p;
                ++n;
            }
            break;
        }
    }
    if (contributors > 1) {
        // Stable: a lookup of several features stays in request order.
        for (int32_t i = 1; i < n; ++i) {
            uint32_t index = indices[i];
            int32_t position = list->positions[i];
            int32_t k = i;
            for (; k > 0 && indices[k - 1] > index; --k) {
                indices[k] = indices[k - 1];
                list->positions[k] = list->positions[k - 1];
            }
            indices[k] = index;
            list->positions[k] = position;
        }
    }
    uint32_t lookupList = set->lookupListOffset;
    uint32_t lookupCount = lookupList ? u16(table, err, lookupList) : 0;
    for (int32_t i = 0; i < n; ++i) {
        // A feature naming a lookup the list does not hold names nothing.
        if (indices[i] >= lookupCount) continue;
        uint32_t offset = u16(table, err, lookupList + 2 + 2 * indices[i]);
        if (offset == 0) continue;
        list->offsets[list->count] = lookupList + offset;
        list->positions[list->count] = list->positions[i];
        ++list->count;
    }
    fontFree(allocator, indices);
    return list;
}

void destroyLookupList(LayoutLookupList* list) {
    if (!list) return;
    fontFree(list->allocator, list->offsets);
    fontFree(list->allocator, list->positions);
    fontFree(list->allocator, list);
}

// The searches keep an error word of their own: an error an earlier lookup
// left in the caller's word must not make every later search miss.
namespace {

// The searches over a coverage whose arrays lie wholly inside the table,
// reading the bytes directly.
uint32_t searchCoverage(const uint8_t* at, uint32_t format, uint32_t n, uint32_t glyph) {
    uint32_t lo = 0, hi = n;
    if (format == 1) {
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t g = bytes::loadBe16(at + 2 * mid);
            if (g == glyph) return mid;
            if (g < glyph)
                lo = mid + 1;
            else
                hi = mid;
        }
        return kNoCoverage;
    }
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        const uint8_t* record = at + 6 * mid;
        if (glyph < bytes::loadBe16(record))
            hi = mid;
        else if (glyph > bytes::loadBe16(record + 2))
            lo = mid + 1;
        else
            return (bytes::loadBe16(record + 4) + glyph - bytes::loadBe16(record)) & 0xFFFF;
    }
    return kNoCoverage;
}

} // namespace

uint32_t coverageIndex(TableStream* s, int32_t* err, uint32_t glyph, uint32_t coverage) {
    int32_t local = 0;
    uint32_t format = u16(s, &local, coverage);
    uint32_t n = u16(s, &local, coverage + 2);
    if (local == 0 && (format == 1 || format == 2) && s->data &&
        static_cast<int64_t>(coverage) + 4 + static_cast<int64_t>(n) * (format == 1 ? 2 : 6) <= s->length)
        return searchCoverage(s->data + coverage + 4, format, n, glyph);
    uint32_t answer = kNoCoverage;
    if (local == 0 && format == 1) {
        uint32_t lo = 0, hi = n;
        while (lo < hi && local == 0) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t g = u16(s, &local, coverage + 4 + 2 * mid);
            if (g == glyph) {
                answer = mid;
                break;
            }
            if (g < glyph)
                lo = mid + 1;
            else
                hi = mid;
        }
    } else if (local == 0 && format == 2) {
        uint32_t lo = 0, hi = n;
        while (lo < hi && local == 0) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t record = coverage + 4 + 6 * mid;
            uint32_t start = u16(s, &local, record);
            uint32_t end = u16(s, &local, record + 2);
            if (glyph < start) {
                hi = mid;
            } else if (glyph > end) {
                lo = mid + 1;
            } else {
                answer = (u16(s, &local, record + 4) + glyph - start) & 0xFFFF;
                break;
            }
        }
    } else if (local == 0) {
        local = static_cast<int32_t>(Code::LayoutCoverageFormat);
    }
    if (local != 0) {
        setFontError(err, local);
        return kNoCoverage;
    }
    return answer;
}

uint32_t classOf(TableStream* s, int32_t* err, uint32_t glyph, uint32_t classDef) {
    int32_t local = 0;
    uint32_t format = u16(s, &local, classDef);
    uint32_t answer = 0;
    if (local == 0 && format == 2 && s->data) {
        // The ranges wholly inside the table are searched directly.
        uint32_t n = u16(s, &local, classDef + 2);
        if (local == 0 && static_cast<int64_t>(classDef) + 4 + 6 * static_cast<int64_t>(n) <= s->length) {
            const uint8_t* at = s->data + classDef + 4;
            uint32_t lo = 0, hi = n;
            while (lo < hi) {
                uint32_t mid = (lo + hi) / 2;
                const uint8_t* record = at + 6 * mid;
                if (glyph < bytes::loadBe16(record))
                    hi = mid;
                else if (glyph > bytes::loadBe16(record + 2))
                    lo = mid + 1;
                else
                    return bytes::loadBe16(record + 4);
            }
            return 0;
        }
    }
    if (local == 0 && format == 1) {
        uint32_t start = u16(s, &local, classDef + 2);
        uint32_t n = u16(s, &local, classDef + 4);
        if (glyph >= start && glyph < start + n) answer = u16(s, &local, classDef + 6 + 2 * (glyph - start));
    } else if (local == 0 && format == 2) {
        uint32_t lo = 0, hi = u16(s, &local, classDef + 2);
        while (lo < hi && local == 0) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t record = classDef + 4 + 6 * mid;
            uint32_t start = u16(s, &local, record);
            uint32_t end = u16(s, &local, record + 2);
            if (glyph < start) {
                hi = mid;
            } else if (glyph > end) {
                lo = mid + 1;
            } else {
                answer = u16(s, &local, record + 4);
                break;
            }
        }
    } else if (local == 0) {
        local = static_cast<int32_t>(Code::LayoutClassFormat);
    }
    if (local != 0) {
        setFontError(err, local);
        return 0;
    }
    return answer;
}

uint32_t glyphClass(TableStream* gdef, const GdefClassCache* cache, int32_t* err, uint32_t glyph) {
    if (!gdef) return 0;
    if (cache && glyph >= cache->start && glyph <= cache->end) return cache->glyphClass;
    uint32_t classDef = u16(gdef, err, 4);
    return classDef ? classOf(gdef, err, glyph, classDef) : 0;
}

bool skipGlyph(LayoutContext* c, int32_t index) {
    if (c->buffer->removed(index)) return true;
    uint32_t flags = c->lookupFlags;
    if (!c->gdef || (flags & 0xFF1E) == 0) return false;
    uint32_t glyph = c->buffer->code(index);
    uint32_t cls;
    if (GlyphClassMemo* memo = c->classMemo) {
        uint32_t slot = glyph % GlyphClassMemo::kSlots;
        if (memo->glyphs[slot] != glyph) {
            memo->glyphs[slot] = glyph;
            uint32_t found = glyphClass(c->gdef, c->classCache, c->err, glyph);
            memo->classes[slot] = static_cast<uint8_t>(found > 255 ? 255 : found);
        }
        cls = memo->classes[slot];
    } else {
        cls = glyphClass(c->gdef, c->classCache, c->err, glyph);
    }
    if (cls == 1) return (flags & kLookupIgnoreBaseGlyphs) != 0;
    if (cls == 2) return (flags & kLookupIgnoreLigatures) != 0;
    if (cls != 3) return false;
    if (flags & kLookupIgnoreMarks) return true;
    TableStream* g = c->gdef;
    if (flags & kLookupUseMarkFilteringSet) {
        // MarkGlyphSetsDef came with GDEF 1.2; an older header has no such field.
        uint32_t sets = readU32(g, c->err, 0) >= 0x00010002 ? u16(g, c->err, 12) : 0;
        if (sets == 0) return true;
        if (u16(g, c->err, sets) != 1 || u16(g, c->err, sets + 2) <= c->markSet) {
            setFontError(c->err, Code::LayoutMarkGlyphSets);
            return true;
        }
        uint32_t coverage = readU32(g, c->err, sets + 4 + 4 * static_cast<int64_t>(c->markSet));
        if (coverage == 0 || coverageIndex(g, c->err, glyph, sets + coverage) == kNoCoverage) return true;
    }
    uint32_t attachType = flags >> 8;
    if (attachType != 0) {
        uint32_t attachClassDef = u16(g, c->err, 10);
        if (attachClassDef == 0) return true;
        return classOf(g, c->err, glyph, attachClassDef) != attachType;
    }
    return false;
}

SubtableResult applySubtable(LayoutContext* c, uint32_t type) {
    SubtableResult none{0, c->current + 1, 0};
    if (c->budget) {
        if (c->budget->exhausted) return none;
        ++c->budget->tried;
    }
    TableStream* s = c->table;
    uint32_t format = u16(s, c->err, c->subtable);
    if (isExtension(c->tableTag, type)) {
        if (format != 1) {
            setFontError(c->err, Code::LayoutUnsupportedLookup);
            return none;
        }
        type = u16(s, c->err, c->subtable + 2);
        c->subtable += readU32(s, c->err, c->subtable + 4);
        format = u16(s, c->err, c->subtable);
        // An extension of an extension is no lookup the table may hold.
        if (isExtension(c->tableTag, type)) {
            setFontError(c->err, Code::LayoutUnsupportedLookup);
            return none;
        }
    }
    if (isMarkAttachment(c->tableTag, type) && c->buffer->clusterStart(c->current)) return none;
    if (!isContextFormat3(c->tableTag, type, format)) {
        uint32_t coverage = u16(s, c->err, c->subtable + 2);
        c->coverage = coverageIndex(s, c->err, c->buffer->code(c->current), c->subtable + coverage);
        if (c->coverage == kNoCoverage) return none;
    }
    SubtableResult r =
        c->tableTag == kTagGsub ? applyGsubSubtable(c, type, format) : applyGposSubtable(c, type, format);
    // The budget counts the subtables that applied.
    if (r.applied && c->budget && --c->budget->remaining < 0) {
        setFontError(c->err, Code::LayoutSubtableBudget);
        c->budget->exhausted = true;
    }
    return r;
}

namespace {

// The glyph span of a subtable's (first) coverage: a glyph outside it
// cannot start a match, so the driver does not dispatch the subtable for it.
struct SubtableSpan {
    uint32_t offset;
    uint32_t lo, hi;
};
constexpr int32_t kSpanSlots = 64;

SubtableSpan spanOf(TableStream* s, uint32_t tableTag, uint32_t type, uint32_t subtable) {
    int32_t local = 0;
    SubtableSpan all{subtable, 0, 0xFFFF};
    uint32_t at = subtable;
    uint32_t format = u16(s, &local, at);
    if (isExtension(tableTag, type)) {
        if (format != 1) return all;
        type = u16(s, &local, at + 2);
        at += readU32(s, &local, at + 4);
        format = u16(s, &local, at);
    }
    uint32_t coverage;
    bool context = tableTag == kTagGsub ? type == 5 : type == 7;
    bool chaining = tableTag == kTagGsub ? type == 6 : type == 8;
    if (format == 3 && context) {
        coverage = at + u16(s, &local, at + 6);
    } else if (format == 3 && chaining) {
        uint32_t backtrack = u16(s, &local, at + 2);
        coverage = at + u16(s, &local, at + 4 + 2 * backtrack + 2);
    } else {
        coverage = at + u16(s, &local, at + 2);
    }
    uint32_t coverageFormat = u16(s, &local, coverage);
    uint32_t n = u16(s, &local, coverage + 2);
    SubtableSpan span = all;
    if (coverageFormat == 1) {
        span = n ? SubtableSpan{subtable, u16(s, &local, coverage + 4),
                                u16(s, &local, coverage + 4 + 2 * (n - 1))}
                 : SubtableSpan{subtable, 1, 0};
    } else if (coverageFormat == 2) {
        span = n ? SubtableSpan{subtable, u16(s, &local, coverage + 4),
                                u16(s, &local, coverage + 4 + 6 * (n - 1) + 2)}
                 : SubtableSpan{subtable, 1, 0};
    }
    return local == 0 ? span : all;
}

} // namespace

int32_t runLookups(LayoutContext* base, const LayoutLookupList* list) {
    if (!base || !list || !base->buffer || !base->table ||
        (base->tableTag != kTagGsub && base->tableTag != kTagGpos)) {
        if (base) setFontError(base->err, Code::LayoutRunBadArgument);
        return base ? base->rangeEnd : 0;
    }
    GlyphBuffer* buffer = base->buffer;
    TableStream* s = base->table;
    LayoutContext c = *base;
    // Ligatures of a GSUB pass leave their merged entries marked until the
    // lookup is done: one move of the tail a lookup, not one a ligature.
    bool deferred = buffer->deferRemovals;
    if (c.tableTag == kTagGsub) buffer->deferRemovals = true;
    auto compact = [&] {
        int32_t removed = buffer->removedCount;
        if (removed == 0) return;
        buffer->compactRemoved();
        c.rangeEnd -= removed;
        c.contextEnd -= removed;
    };
    auto finish = [&] {
        compact();
        buffer->deferRemovals = deferred;
        return c.rangeEnd;
    };
    bool marksChecked = false;
    bool skipMarkLookups = false;
    for (int32_t g = 0; g < list->count;) {
        uint32_t lookup = list->offsets[g];
        int32_t h = g + 1;
        while (h < list->count && list->offsets[h] == lookup) ++h;
        c.positions = list->positions + g;
        c.positionCount = h - g;
        g = h;
        uint32_t type = u16(s, c.err, lookup);
        c.lookupFlags = u16(s, c.err, lookup + 2);
        uint32_t subtables = u16(s, c.err, lookup + 4);
        c.markSet =
            (c.lookupFlags & kLookupUseMarkFilteringSet) ? u16(s, c.err, lookup + 6 + 2 * subtables) : 0xFFFF;
        if (isMarkAttachment(c.tableTag, type)) {
            if (!marksChecked) {
                marksChecked = true;
                skipMarkLookups = true;
                for (int32_t i = c.rangeStart; i < c.rangeEnd; ++i) {
                    if (!buffer->clusterStart(i)) {
                        skipMarkLookups = false;
                        break;
                    }
                }
            }
            if (skipMarkLookups) continue;
        }
        SubtableSpan spans[kSpanSlots];
        int32_t spanned = subtables < kSpanSlots ? static_cast<int32_t>(subtables) : kSpanSlots;
        uint32_t lo = 0xFFFF, hi = 0;
        for (int32_t t = 0; t < spanned; ++t) {
            spans[t] = spanOf(s, c.tableTag, type, lookup + u16(s, c.err, lookup + 6 + 2 * t));
            lo = spans[t].lo < lo ? spans[t].lo : lo;
            hi = spans[t].hi > hi ? spans[t].hi : hi;
        }
        if (spanned < static_cast<int32_t>(subtables)) lo = 0, hi = 0xFFFF;
        int32_t m = c.rangeStart;
        while (m < c.rangeEnd && m < buffer->length) {
            if (c.budget && c.budget->exhausted) return finish();
            uint32_t glyph = buffer->code(m);
            if (glyph < lo || glyph > hi || skipGlyph(&c, m)) {
                ++m;
                continue;
            }
            SubtableResult r{0, m + 1, 0};
            for (uint32_t t = 0; t < subtables; ++t) {
                if (static_cast<int32_t>(t) < spanned && (glyph < spans[t].lo || glyph > spans[t].hi))
                    continue;
                c.current = m;
                c.coverage = kNoCoverage;
                c.subtable = t < static_cast<uint32_t>(spanned) ? spans[t].offset
                                                                : lookup + u16(s, c.err, lookup + 6 + 2 * t);
                r = applySubtable(&c, type);
                if (r.applied) break;
            }
            if (!r.applied) {
                ++m;
                continue;
            }
            c.rangeEnd += r.change;
            c.contextEnd += r.change;
            if (r.change > 0 && grewShort(*c.err, buffer)) return finish();
            m = r.next > m ? r.next : m + 1;
        }
        compact();
    }
    return finish();
}

SubtableResult applyNestedLookups(LayoutContext* context, uint32_t records, uint32_t recordCount,
                                  const int32_t* input, int32_t inputCount) {
    int32_t last = input[inputCount - 1];
    if (context->depth + 1 > kLayoutMaxNesting) {
        setFontError(context->err, Code::LayoutNestingLimit);
        return {0, context->current + 1, 0};
    }
    LayoutContext copy = *context;
    copy.depth = context->depth + 1;
    copy.rangeStart = input[0];
    copy.rangeEnd = last + 1;
    TableStream* s = copy.table;
    uint32_t lookupList = u16(s, copy.err, 8);
    uint32_t lookupCount = u16(s, copy.err, lookupList);
    int32_t total = 0;
    for (uint32_t r = 0; r < recordCount; ++r) {
        if (copy.budget && copy.budget->exhausted) break;
        uint32_t sequenceIndex = u16(s, copy.err, records + 4 * r);
        uint32_t lookupIndex = u16(s, copy.err, records + 4 * r + 2);
        if (lookupIndex >= lookupCount) continue;
        uint32_t lookup = lookupList + u16(s, copy.err, lookupList + 2 + 2 * lookupIndex);
        uint32_t type = u16(s, copy.err, lookup);
        copy.lookupFlags = u16(s, copy.err, lookup + 2);
        uint32_t subtables = u16(s, copy.err, lookup + 4);
        copy.markSet = (copy.lookupFlags & kLookupUseMarkFilteringSet)
                           ? u16(s, copy.err, lookup + 6 + 2 * subtables)
                           : 0xFFFF;
        if (sequenceIndex >= static_cast<uint32_t>(inputCount)) {
            setFontError(copy.err, Code::LayoutSequenceIndex);
            break;
        }
        int32_t at = input[sequenceIndex];
        // Earlier records may have shortened the input under the matched indices.
        if (at >= copy.rangeEnd || at >= copy.buffer->length) continue;
        if (skipGlyph(&copy, at)) continue;
        SubtableResult one{0, at + 1, 0};
        for (uint32_t t = 0; t < subtables; ++t) {
            copy.current = at;
            copy.coverage = kNoCoverage;
            copy.subtable = lookup + u16(s, copy.err, lookup + 6 + 2 * t);
            one = applySubtable(&copy, type);
            if (one.applied) break;
        }
        if (!one.applied) continue;
        if (one.change > 0 && grewShort(*copy.err, copy.buffer)) {
            total += one.change;
            break;
        }
        total += one.change;
        copy.rangeEnd += one.change;
        copy.contextEnd += one.change;
    }
    return {1, last + 1 + total, total};
}

// ---- the face's queries

namespace {

TableStream* layoutTable(FontFace* face, uint32_t tag) {
    return tag == kTagGsub ? faceGsubTable(face) : tag == kTagGpos ? faceGposTable(face) : nullptr;
}

bool wantsVertical(FontFace* face, uint32_t tag, const uint32_t* features, int32_t count) {
    if (tag != kTagGsub || !face->glyphLocator) return false;
    for (int32_t i = 0; i < count; ++i)
        if (features[i] == kTagVert) return true;
    return false;
}

} // namespace

int32_t faceHasLayoutScript(int32_t* err, FontFace* face, bool isGsub, uint32_t script) {
    TableStream* table = isGsub ? faceGsubTable(face) : faceGposTable(face);
    if (!table || streamLength(table) == 0) return 0;
    return findScriptTable(table, err, u16(table, err, 4), script, false) != 0 ? 1 : 0;
}

int32_t faceHasLayoutLookups(FontFace* face, int32_t* err, uint32_t tableTag, uint32_t script,
                             uint32_t language, const uint32_t* features, int32_t count) {
    if ((tableTag != kTagGsub && tableTag != kTagGpos) || count <= 0 || !features) {
        setFontError(err, Code::LayoutLookupsBadArgument);
        return 0;
    }
    TableStream* table = layoutTable(face, tableTag);
    if (!table) return 0;
    LayoutFeatureSet* set = buildFeatureSet(face->allocator, err, table, script, language,
                                            wantsVertical(face, tableTag, features, count));
    LayoutLookupList* list =
        set ? buildLookupList(face->allocator, err, table, set, features, count) : nullptr;
    int32_t answer = list && list->count > 0 ? 1 : 0;
    destroyLookupList(list);
    destroyFeatureSet(set);
    return answer;
}

int32_t faceApplyLayoutFeatures(FontFace* face, uint32_t tableTag, uint32_t script, uint32_t language,
                                const uint32_t* features, int32_t count, GlyphBuffer* buffer,
                                int32_t contextStart, int32_t contextEnd, int32_t rangeStart,
                                int32_t rangeEnd, LayoutFilter* filter) {
    if (!face || !buffer || !features || count <= 0) return rangeEnd;
    TableStream* table = layoutTable(face, tableTag);
    if (!table) return rangeEnd;
    // Bounds outside the buffer are clipped to it.
    if (rangeEnd > buffer->length) rangeEnd = buffer->length;
    if (contextEnd > buffer->length) contextEnd = buffer->length;
    if (rangeStart < 0) rangeStart = 0;
    if (contextStart < 0) contextStart = 0;
    if (rangeStart >= rangeEnd) return rangeEnd;
    int32_t err = 0;
    FontAllocator* allocator = buffer->allocator;
    LayoutFeatureSet* set = buildFeatureSet(allocator, &err, table, script, language,
                                            wantsVertical(face, tableTag, features, count));
    LayoutLookupList* list = set ? buildLookupList(allocator, &err, table, set, features, count) : nullptr;
    int32_t end = rangeEnd;
    if (list && list->count > 0) {
        int64_t limit = kLayoutSubtableBudget * (static_cast<int64_t>(buffer->length) + 16);
        LayoutBudget budget{limit, false, limit, 0};
        LayoutContext c{};
        c.buffer = buffer;
        c.filter = filter;
        c.tableTag = tableTag;
        c.table = table;
        c.err = &err;
        c.gdef = faceGdefTable(face);
        c.classCache = face->gdefClassCache;
        if (tableTag == kTagGsub) {
            c.quirkFace = face;
            c.quirk = isFontCompilerQuirkFont;
        }
        c.coverage = kNoCoverage;
        c.contextStart = contextStart;
        c.contextEnd = contextEnd;
        c.rangeStart = rangeStart;
        c.rangeEnd = rangeEnd;
        c.markSet = 0xFFFF;
        c.allocator = allocator;
        c.budget = &budget;
        GlyphClassMemo memo;
        c.classMemo = &memo;
        end = runLookups(&c, list);
    }
    destroyLookupList(list);
    destroyFeatureSet(set);
    if (err != 0) buffer->setError(err);
    return end;
}

int32_t faceLigatureCarets(int32_t* err, FontFace* face, uint32_t glyph, int32_t* out, int32_t capacity) {
    TableStream* gdef = faceGdefTable(face);
    if (!gdef || *err != 0) return 0;
    uint32_t list = u16(gdef, err, 8);
    if (list == 0 || *err != 0 || u16(gdef, err, list + 2) == 0) return 0;
    uint32_t index = coverageIndex(gdef, err, glyph, list + u16(gdef, err, list));
    if (index == kNoCoverage) return 0;
    uint32_t ligGlyph = list + u16(gdef, err, list + 4 + 2 * index);
    int32_t n = static_cast<int32_t>(u16(gdef, err, ligGlyph));
    if (capacity < n) return *err != 0 ? -1 : n;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t caret = ligGlyph + u16(gdef, err, ligGlyph + 2 + 2 * i);
        uint32_t format = u16(gdef, err, caret);
        if (format == 1 || format == 3) {
            out[i] = static_cast<int32_t>(u16(gdef, err, caret + 2));
        } else {
            setFontError(err, Code::LayoutCaretFormat);
            out[i] = 0;
        }
    }
    return *err != 0 ? -1 : n;
}

} // namespace fonts
