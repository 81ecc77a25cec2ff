// The glyph buffer's storage, copy-on-write attributes, replacements,
// ligatures, groups and stops.
#include "player/fonts/layout/GlyphBuffer.h"

#include <cstring>
#include <new>

#include "player/fonts/layout/UnicodeData.h"

namespace fonts {
namespace {

constexpr int32_t kBufferModule = 29;
constexpr int32_t bufferNoMemory(int32_t site) {
    return (site << 16) | (kBufferModule << 8) | FontErrOutOfMemory;
}
constexpr int32_t kDecodeFailed = 0x2351D03;
constexpr int32_t kLigatureNoMemory = bufferNoMemory(1309);
constexpr int32_t kBadRange = (0x240 << 16) | (kBufferModule << 8) | FontErrRange;

GlyphAttributes gDefaultAttributes;

GlyphEntry templateEntry() {
    GlyphEntry e{};
    e.code = 32;
    e.attributes = &gDefaultAttributes;
    e.fontSize = 2048;
    e.flags2 = kEntryDefaultFlags2;
    return e;
}

} // namespace

int32_t decodeUtf16Text(const void* text, int32_t* position, int32_t end) {
    return decodeUtf16(static_cast<const uint16_t*>(text), position, end);
}

GlyphAttributes* GlyphBuffer::defaultAttributes() {
    return &gDefaultAttributes;
}

GlyphBuffer* GlyphBuffer::create(FontAllocator* allocator, int32_t* err, int32_t baseLevel) {
    GlyphBuffer* b = fontAllocZeroed<GlyphBuffer>(allocator, err, FontErrorCode{bufferNoMemory(0x5A)});
    if (!b) return nullptr;
    b->allocator = allocator;
    b->baseLevel = baseLevel;
    b->lastReplaced = -1;
    b->reserve(1);
    if (b->error != 0 || !b->boundaries) {
        setFontError(err, b->error ? b->error : bufferNoMemory(0x5B));
        b->destroy();
        return nullptr;
    }
    b->boundaries[0] = {0, kBoundaryDefaultWord2};
    return b;
}

void GlyphBuffer::freeEntryContents(GlyphEntry& e) {
    uint32_t k = e.flags & 7;
    if (k == kGlyphGroup) {
        if (e.payload) static_cast<GlyphBuffer*>(e.payload)->destroy();
        fontFree(allocator, e.font); // the group's positioning block
        e.font = nullptr;
    } else if (k == kGlyphGraphic) {
        fontFree(allocator, e.payload);
    }
    e.payload = nullptr;
    if (e.attributes && e.attributes != &gDefaultAttributes) {
        if (e.attributes->savedEntries) e.attributes->savedEntries->destroy();
        fontFree(allocator, e.attributes->componentList);
        fontFree(allocator, e.attributes);
    }
    e.attributes = &gDefaultAttributes;
}

void GlyphBuffer::destroy() {
    for (int32_t i = 0; i < length; ++i) freeEntryContents(entries[i]);
    fontFree(allocator, entries);
    fontFree(allocator, boundaries);
    fontFree(allocator, stops);
    fontFree(allocator, this);
}

bool GlyphBuffer::grow(int32_t n, int32_t site) {
    if (n <= capacity) return true;
    if (n < 0 || static_cast<size_t>(n) > (SIZE_MAX / sizeof(GlyphEntry)) - 1) {
        setError(bufferNoMemory(site));
        return false;
    }
    void* newEntries = allocator->realloc(allocator, entries, sizeof(GlyphEntry) * static_cast<size_t>(n));
    if (!newEntries) {
        setError(bufferNoMemory(site));
        return false;
    }
    entries = static_cast<GlyphEntry*>(newEntries);
    void* newBoundaries =
        allocator->realloc(allocator, boundaries, sizeof(GlyphBoundary) * (static_cast<size_t>(n) + 1));
    if (!newBoundaries) {
        // The entries grew; the capacity stays that of the boundaries.
        setError(bufferNoMemory(site + 1));
        return false;
    }
    if (!boundaries) static_cast<GlyphBoundary*>(newBoundaries)[0] = {0, kBoundaryDefaultWord2};
    boundaries = static_cast<GlyphBoundary*>(newBoundaries);
    capacity = n;
    return true;
}

void GlyphBuffer::reserve(int32_t n) {
    grow(n, 0x70);
}

void GlyphBuffer::invalidateStops() {
    fontFree(allocator, stops);
    stops = nullptr;
    stopCount = 0;
}

void GlyphBuffer::openSlots(int32_t at, int32_t count) {
    std::memmove(entries + at + count, entries + at, sizeof(GlyphEntry) * static_cast<size_t>(length - at));
    std::memmove(boundaries + at + count, boundaries + at,
                 sizeof(GlyphBoundary) * static_cast<size_t>(length - at + 1));
    length += count;
    invalidateStops();
}

void GlyphBuffer::closeSlots(int32_t at, int32_t count) {
    if (count <= 0) return;
    std::memmove(entries + at, entries + at + count,
                 sizeof(GlyphEntry) * static_cast<size_t>(length - at - count));
    std::memmove(boundaries + at, boundaries + at + count,
                 sizeof(GlyphBoundary) * static_cast<size_t>(length - at - count + 1));
    length -= count;
    invalidateStops();
}

void GlyphBuffer::appendText(const void* text, int32_t start, int32_t end, TextDecoder decode,
                             int32_t sourceOffset) {
    if (start >= end || !decode) return;
    // At most one entry a text unit; decoded once, undone when a unit does
    // not decode, so that nothing is appended then.
    if (!grow(length + (end - start), 0x80)) return;
    const int32_t oldLength = length;
    const GlyphBoundary oldEnd = boundaries[length];
    uint32_t offset = static_cast<uint32_t>(sourceOffset);
    for (int32_t position = start; position < end;) {
        int32_t before = position;
        int32_t code = decode(text, &position, end);
        if (code < 0 || position <= before || position > end) {
            length = oldLength;
            boundaries[length] = oldEnd;
            setError(kDecodeFailed);
            return;
        }
        GlyphEntry& e = entries[length];
        e = templateEntry();
        e.code = static_cast<uint32_t>(code);
        boundaries[length].word1 = (offset & kBoundaryOffsetMask) | kBoundaryCaret;
        boundaries[length + 1] = {0, kBoundaryDefaultWord2};
        offset += static_cast<uint32_t>(position - before);
        ++length;
    }
    invalidateStops();
    boundaries[length].word1 = (offset & kBoundaryOffsetMask) | kBoundaryCaret;
}

bool GlyphBuffer::ownsAttributes(int32_t i) const {
    return entries[i].attributes != &gDefaultAttributes;
}

GlyphAttributes* GlyphBuffer::copyAttributes(const GlyphAttributes& from) {
    GlyphAttributes* a = static_cast<GlyphAttributes*>(allocator->alloc(allocator, sizeof(GlyphAttributes)));
    if (!a) {
        setError(bufferNoMemory(0x100));
        return nullptr;
    }
    *a = from;
    a->componentList = nullptr;
    a->savedEntries = nullptr;
    a->insertedCount = 0;
    return a;
}

void GlyphBuffer::ownAttributes(int32_t index) {
    if (index < 0 || index >= length || ownsAttributes(index)) return;
    GlyphAttributes* a = copyAttributes(gDefaultAttributes);
    if (a) entries[index].attributes = a;
}

GlyphAttributes* GlyphBuffer::writableAttributes(int32_t i) {
    ownAttributes(i);
    return ownsAttributes(i) ? entries[i].attributes : nullptr;
}

void GlyphBuffer::releaseAttributes(int32_t index, bool deep) {
    if (index < 0 || index >= length || !ownsAttributes(index)) return;
    GlyphAttributes* a = entries[index].attributes;
    if (deep && a->savedEntries) a->savedEntries->destroy();
    fontFree(allocator, a->componentList);
    fontFree(allocator, a);
    entries[index].attributes = &gDefaultAttributes;
}

void GlyphBuffer::setBaselineShift(int32_t i, int32_t shift, uint32_t baselines) {
    const GlyphAttributes& a = attributes(i);
    if (a.baselineShift == shift && a.baselines == baselines) return;
    if (GlyphAttributes* w = writableAttributes(i)) {
        w->baselineShift = shift;
        w->baselines = baselines;
    }
}

void GlyphBuffer::setTracking(int32_t i, int32_t left, int32_t right) {
    const GlyphAttributes& a = attributes(i);
    if (a.trackingLeft == left && a.trackingRight == right) return;
    if (GlyphAttributes* w = writableAttributes(i)) {
        w->trackingLeft = left;
        w->trackingRight = right;
        if (left != 0 || right != 0) tracking = 1;
    }
}

void GlyphBuffer::setPlacement(int32_t i, int32_t xPlacement, int32_t yPlacement, int32_t xAdvance,
                               int32_t yAdvance) {
    entries[i].xAdvance = xAdvance;
    const GlyphAttributes& a = attributes(i);
    if (a.xPlacement == xPlacement && a.yPlacement == yPlacement && a.yAdvance == yAdvance) return;
    if (GlyphAttributes* w = writableAttributes(i)) {
        w->xPlacement = xPlacement;
        w->yPlacement = yPlacement;
        w->yAdvance = yAdvance;
    }
}

void GlyphBuffer::setVerticalBaselineOffset(int32_t i, int32_t offset) {
    if (attributes(i).verticalBaselineOffset == offset) return;
    if (GlyphAttributes* w = writableAttributes(i)) w->verticalBaselineOffset = offset;
}

void GlyphBuffer::addPlacement(int32_t i, int32_t dxPlacement, int32_t dyPlacement, int32_t dxAdvance,
                               int32_t dyAdvance) {
    const GlyphAttributes& a = attributes(i);
    setPlacement(i, a.xPlacement + dxPlacement, a.yPlacement + dyPlacement, entries[i].xAdvance + dxAdvance,
                 a.yAdvance + dyAdvance);
    if (dyPlacement != 0) setCursiveRoot(i, false);
}

void GlyphBuffer::setLigatureComponent(int32_t i, int32_t component) {
    uint32_t value =
        (attributes(i).ligatureComponents & 0xFFFF0000u) | (static_cast<uint32_t>(component) & 0xFFFF);
    if (value == attributes(i).ligatureComponents) return;
    if (GlyphAttributes* w = writableAttributes(i)) w->ligatureComponents = value;
}

void GlyphBuffer::setLigatureComponentCount(int32_t i, int32_t count) {
    uint32_t value = (attributes(i).ligatureComponents & 0xFFFF) | (static_cast<uint32_t>(count) << 16);
    if (value == attributes(i).ligatureComponents) return;
    if (GlyphAttributes* w = writableAttributes(i)) w->ligatureComponents = value;
}

void GlyphBuffer::setSpaceBefore(int32_t i, int32_t space) {
    if (attributes(i).spaceBefore == space) return;
    if (GlyphAttributes* w = writableAttributes(i)) w->spaceBefore = space;
}

void GlyphBuffer::replaceOne(int32_t index, const uint32_t* codes, int32_t n) {
    if (index < 0 || index >= length || !codes || n < 1) return;
    if (n == 1) {
        entries[index].code = codes[0];
        return;
    }
    // The copies' attributes first, so that a failure leaves the buffer as it was.
    const int32_t extra = n - 1;
    GlyphAttributes** copies = static_cast<GlyphAttributes**>(
        allocator->alloc(allocator, sizeof(GlyphAttributes*) * static_cast<size_t>(extra)));
    if (!copies) {
        setError(bufferNoMemory(0x120));
        return;
    }
    int32_t made = 0;
    for (; made < extra; ++made) {
        copies[made] = copyAttributes(attributes(index));
        if (!copies[made]) break;
    }
    if (made < extra || !grow(length + extra, 0x124)) {
        for (int32_t i = 0; i < made; ++i) fontFree(allocator, copies[i]);
        fontFree(allocator, copies);
        return;
    }
    uint32_t word2 = boundaries[index].word2;
    word2 = (word2 & ~(0x30u | 0x40u | 0xFu | 0x200u | 0x180u)) | (1u << 4) | 0xFu | (1u << 7);
    openSlots(index + 1, extra);
    entries[index].code = codes[0];
    for (int32_t i = 0; i < extra; ++i) {
        GlyphEntry& e = entries[index + 1 + i];
        e = entries[index];
        e.attributes = copies[i];
        e.code = codes[i + 1];
        boundaries[index + 1 + i] = {0, word2};
    }
    fontFree(allocator, copies);
}

GlyphBuffer* GlyphBuffer::ligateEntries(const int32_t* indices, int32_t n, uint32_t glyph) {
    if (!indices || n < 1) return this;
    for (int32_t k = 0; k < n; ++k) {
        if (indices[k] < 0 || indices[k] >= length || (k > 0 && indices[k] <= indices[k - 1])) {
            setError(kBadRange);
            return this;
        }
    }
    const int32_t first = indices[0];
    // Count the stops: boundaries of cluster or word starts before every
    // merged entry after the first, and the stops of merged lists.
    int32_t stopsCount = 0;
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = indices[k];
        if (k > 0 && (boundaries[i].word1 & (kBoundaryCluster | kBoundaryWord))) ++stopsCount;
        stopsCount += componentCount(i);
    }
    uint32_t* list = nullptr;
    if (stopsCount > 0) {
        list = static_cast<uint32_t*>(allocator->alloc(allocator, static_cast<size_t>(stopsCount) * 8 + 8));
        GlyphAttributes* own = list ? writableAttributes(first) : nullptr;
        if (!list || !own) {
            fontFree(allocator, list);
            setError(kLigatureNoMemory);
            return this;
        }
        list[0] = static_cast<uint32_t>(stopsCount);
        int32_t at = 1;
        uint32_t visibility = 0;
        for (int32_t k = 0; k < n; ++k) {
            int32_t i = indices[k];
            if (k > 0 && (boundaries[i].word1 & (kBoundaryCluster | kBoundaryWord))) {
                list[at++] = visibility;
                list[at++] = boundaries[i].word1;
                visibility = 0;
            }
            if (!(entries[i].flags & kEntryControlAsSpace)) visibility |= 1;
            if (const uint32_t* old = componentList(i)) {
                visibility |= old[1];
                for (uint32_t s = 0; s < old[0]; ++s) {
                    list[at++] = visibility;
                    list[at++] = old[2 + s * 2];
                    visibility = old[3 + s * 2];
                }
            }
        }
        list[at] = visibility;
    }
    bool invisible = true;
    for (int32_t k = 0; k < n; ++k) invisible = invisible && (entries[indices[k]].flags & kEntryInvisible);
    entries[first].code = glyph;
    entries[first].flags = (entries[first].flags & ~kEntryInvisible) | (invisible ? kEntryInvisible : 0);
    if (list || componentList(first)) {
        GlyphAttributes* own = writableAttributes(first);
        if (own) {
            fontFree(allocator, own->componentList);
            own->componentList = list;
        }
    }
    for (int32_t k = n - 1; k > 0; --k) {
        int32_t i = indices[k];
        releaseAttributes(i, true);
        freeEntryContents(entries[i]);
    }
    if (deferRemovals) {
        for (int32_t k = 1; k < n; ++k) {
            GlyphEntry& e = entries[indices[k]];
            e.flags = kEntryRemoved | kGlyphMapped;
            e.code = 0;
            e.payload = nullptr;
            e.font = nullptr;
            e.fallbackList = nullptr;
        }
        removedCount += n - 1;
        invalidateStops();
        return this;
    }
    // Consecutive merged entries leave in one move.
    for (int32_t k = n - 1; k > 0;) {
        int32_t j = k;
        while (j > 1 && indices[j - 1] == indices[j] - 1) --j;
        closeSlots(indices[j], k - j + 1);
        k = j - 1;
    }
    invalidateStops();
    return this;
}

GlyphBuffer* GlyphBuffer::ligate(int32_t first, int32_t end, uint32_t glyph) {
    if (first < 0 || end > length || end - first < 1) {
        setError(kBadRange);
        return this;
    }
    int32_t small[16];
    int32_t n = end - first;
    int32_t* indices =
        n <= 16
            ? small
            : static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * static_cast<size_t>(n)));
    if (!indices) {
        setError(kLigatureNoMemory);
        return this;
    }
    int32_t live = 0;
    for (int32_t k = 0; k < n; ++k)
        if (k == 0 || !removed(first + k)) indices[live++] = first + k;
    ligateEntries(indices, live, glyph);
    if (indices != small) fontFree(allocator, indices);
    return this;
}

GlyphBuffer* GlyphBuffer::ligateList(const int32_t* indices, int32_t n, uint32_t glyph) {
    return ligateEntries(indices, n, glyph);
}

void GlyphBuffer::compactRemoved() {
    if (removedCount == 0) return;
    int32_t w = 0;
    for (int32_t r = 0; r < length; ++r) {
        if (removed(r) && r > 0) continue;
        entries[w] = entries[r];
        boundaries[w] = boundaries[r];
        ++w;
    }
    boundaries[w] = boundaries[length];
    length = w;
    removedCount = 0;
    invalidateStops();
}

void GlyphBuffer::remove(int32_t index) {
    if (index < 0 || index >= length) return;
    freeEntryContents(entries[index]);
    if (index > 0) {
        closeSlots(index, 1);
        return;
    }
    // At the start the boundary after the entry goes; boundary 0 stays.
    std::memmove(entries, entries + 1, sizeof(GlyphEntry) * static_cast<size_t>(length - 1));
    std::memmove(boundaries + 1, boundaries + 2, sizeof(GlyphBoundary) * static_cast<size_t>(length - 1));
    --length;
    invalidateStops();
}

void GlyphBuffer::move(int32_t first, int32_t end, int32_t to) {
    if (first < 0 || first >= length || to < 0 || to > length) return;
    if (first <= to && to <= end) return;
    int32_t count = (end - first >= 2 && first + 1 < length) ? 2 : 1;
    GlyphEntry moved[2] = {entries[first], count == 2 ? entries[first + 1] : GlyphEntry{}};
    GlyphBoundary inner = count == 2 ? boundaries[first + 1] : GlyphBoundary{};
    if (to < first) {
        std::memmove(entries + to + count, entries + to,
                     sizeof(GlyphEntry) * static_cast<size_t>(first - to));
        for (int32_t k = 0; k < count; ++k) entries[to + k] = moved[k];
        if (count == 2) {
            std::memmove(boundaries + to + 2, boundaries + to + 1,
                         sizeof(GlyphBoundary) * static_cast<size_t>(first - to));
            boundaries[to + 1] = inner;
        }
    } else {
        if (to < first + count) return;
        int32_t dest = to - count;
        std::memmove(entries + first, entries + first + count,
                     sizeof(GlyphEntry) * static_cast<size_t>(dest - first));
        for (int32_t k = 0; k < count; ++k) entries[dest + k] = moved[k];
        if (count == 2) {
            std::memmove(boundaries + first + 1, boundaries + first + 2,
                         sizeof(GlyphBoundary) * static_cast<size_t>(dest - first));
            boundaries[dest + 1] = inner;
        }
    }
    invalidateStops();
}

void GlyphBuffer::makeGroup(int32_t first, int32_t end) {
    if (first < 0 || end > length || end - first < 1) {
        setError(kBadRange);
        return;
    }
    int32_t n = end - first;
    int32_t err = 0;
    GlyphBuffer* nested = create(allocator, &err, baseLevel);
    if (!nested) {
        setError(err);
        return;
    }
    nested->tracking = tracking;
    nested->reserve(n);
    GlyphAttributes* groupAttributes = nullptr;
    if (ownsAttributes(first)) groupAttributes = copyAttributes(attributes(first));
    if (nested->error != 0 || (ownsAttributes(first) && !groupAttributes)) {
        setError(nested->error ? nested->error : bufferNoMemory(0x140));
        fontFree(allocator, groupAttributes);
        nested->destroy();
        return;
    }
    std::memcpy(nested->entries, entries + first, sizeof(GlyphEntry) * static_cast<size_t>(n));
    std::memcpy(nested->boundaries, boundaries + first, sizeof(GlyphBoundary) * static_cast<size_t>(n + 1));
    nested->length = n;
    for (int32_t i = first; i < end; ++i) entries[i].attributes = &gDefaultAttributes;
    closeSlots(first + 1, n - 1);
    GlyphEntry& g = entries[first];
    g.flags = (g.flags & ~7u) | kGlyphGroup;
    g.payload = nested;
    g.font = nullptr;
    g.attributes = groupAttributes ? groupAttributes : &gDefaultAttributes;
    invalidateStops();
}

int32_t GlyphBuffer::replaceRange(int32_t index, int32_t end, GlyphBuffer* source, int32_t sourceFirst,
                                  int32_t sourceEnd) {
    if (!source || source == this || index < 0 || end > length || end < index || sourceFirst < 0 ||
        sourceEnd > source->length || sourceEnd <= sourceFirst) {
        setError(kBadRange);
        return 0;
    }
    int32_t removed = end - index;
    int32_t inserted = sourceEnd - sourceFirst;
    int32_t err = 0;
    GlyphBuffer* saved = create(allocator, &err, 0);
    if (!saved) {
        setError(err);
        return 0;
    }
    saved->reserve(removed);
    if (saved->error != 0 || !grow(length + inserted - removed, 0x160)) {
        setError(saved->error);
        saved->destroy();
        return 0;
    }
    std::memcpy(saved->entries, entries + index, sizeof(GlyphEntry) * static_cast<size_t>(removed));
    std::memcpy(saved->boundaries, boundaries + index,
                sizeof(GlyphBoundary) * static_cast<size_t>(removed + 1));
    saved->length = removed;
    // Room for the new entries, keeping the boundary before index and the end one.
    int32_t delta = inserted - removed;
    if (delta > 0) {
        openSlots(end, delta);
    } else if (delta < 0) {
        closeSlots(index + inserted, -delta);
    }
    std::memcpy(entries + index, source->entries + sourceFirst,
                sizeof(GlyphEntry) * static_cast<size_t>(inserted));
    for (int32_t k = 1; k < inserted; ++k) boundaries[index + k] = source->boundaries[sourceFirst + k];
    // The source gives its pointers up.
    for (int32_t k = sourceFirst; k < sourceEnd; ++k) {
        GlyphEntry& e = source->entries[k];
        e.attributes = &gDefaultAttributes;
        uint32_t kind = e.flags & 7;
        if (kind == kGlyphGroup || kind == kGlyphGraphic) e.payload = nullptr;
        if (kind == kGlyphGroup) e.font = nullptr;
    }
    source->invalidateStops();
    GlyphAttributes* own = writableAttributes(index);
    if (!own) {
        // The displaced entries cannot be kept: they go, and the error stays.
        saved->destroy();
    } else {
        if (own->savedEntries) own->savedEntries->destroy();
        own->savedEntries = saved;
        own->insertedCount = inserted;
    }
    if (lastReplaced < end)
        lastReplaced = index;
    else
        lastReplaced += delta;
    invalidateStops();
    return delta;
}

int32_t GlyphBuffer::undoReplacement(int32_t index, bool all) {
    int32_t total = 0;
    while (index >= 0 && index < length && ownsAttributes(index) && entries[index].attributes->savedEntries) {
        GlyphAttributes* own = entries[index].attributes;
        GlyphBuffer* saved = own->savedEntries;
        int32_t inserted = own->insertedCount;
        if (inserted < 1 || index + inserted > length) inserted = 1;
        own->savedEntries = nullptr;
        own->insertedCount = 0;
        int32_t restored = saved->length;
        if (restored > 0 && !grow(length + restored - inserted, 0x180)) {
            own->savedEntries = saved;
            own->insertedCount = inserted;
            break;
        }
        for (int32_t k = index; k < index + inserted; ++k) freeEntryContents(entries[k]);
        int32_t delta = restored - inserted;
        if (delta > 0)
            openSlots(index + inserted, delta);
        else if (delta < 0)
            closeSlots(index + restored, -delta);
        std::memcpy(entries + index, saved->entries, sizeof(GlyphEntry) * static_cast<size_t>(restored));
        for (int32_t k = 1; k < restored; ++k) boundaries[index + k] = saved->boundaries[k];
        saved->length = 0;
        saved->destroy();
        total += delta;
        invalidateStops();
        if (!all) break;
    }
    int32_t last = -1;
    for (int32_t k = (index < length ? index : length) - 1; k >= 0; --k) {
        if (ownsAttributes(k) && entries[k].attributes->savedEntries) {
            last = k;
            break;
        }
    }
    lastReplaced = last;
    return total;
}

int32_t GlyphBuffer::undoReplacementsFrom(int32_t index) {
    int32_t total = 0;
    int32_t from = lastReplaced < length - 1 ? lastReplaced : length - 1;
    for (int32_t i = from; i >= index && i >= 0; --i) {
        if (i < length && ownsAttributes(i) && entries[i].attributes->savedEntries)
            total += undoReplacement(i, true);
    }
    return total;
}

void GlyphBuffer::appendStops(uint32_t* out, int32_t* count) const {
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && kind(i) == kGlyphGroup && entries[i].payload) {
            // The nested stops stand for the group's own start stop; the
            // nested end is dropped.
            const GlyphBuffer* nested = static_cast<const GlyphBuffer*>(entries[i].payload);
            int32_t before = *count;
            nested->appendStops(out, count);
            if (*count > before) --*count;
            continue;
        }
        if (boundaries[i].word1 & kBoundaryCluster) {
            if (out) out[*count] = boundaries[i].word1;
            ++*count;
        }
        if (i < length) {
            if (const uint32_t* list = entries[i].attributes->componentList) {
                for (uint32_t s = 0; s < list[0]; ++s) {
                    if (out) out[*count] = list[2 + s * 2];
                    ++*count;
                }
            }
        }
    }
}

bool GlyphBuffer::buildStops() {
    if (stopCount > 0) return true;
    int32_t count = 0;
    appendStops(nullptr, &count);
    if (count == 0) return false;
    stops =
        static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * static_cast<size_t>(count)));
    if (!stops) {
        setError(bufferNoMemory(0x1A0));
        return false;
    }
    int32_t filled = 0;
    appendStops(stops, &filled);
    stopCount = filled;
    return true;
}

int32_t GlyphBuffer::nextStop(int32_t offset, bool words) {
    if (!buildStops()) return -1;
    uint32_t bit = words ? kBoundaryWord : kBoundaryCluster;
    // The stop holding the offset: the last one at or before it.
    int32_t lo = 0, hi = stopCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (static_cast<int32_t>(stops[mid] & kBoundaryOffsetMask) <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int32_t i = lo; i < stopCount; ++i) {
        if (stops[i] & bit) return static_cast<int32_t>(stops[i] & kBoundaryOffsetMask);
    }
    return -1;
}

int32_t GlyphBuffer::previousStop(int32_t offset, bool words) {
    if (!buildStops()) return -1;
    uint32_t bit = words ? kBoundaryWord : kBoundaryCluster;
    int32_t lo = 0, hi = stopCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (static_cast<int32_t>(stops[mid] & kBoundaryOffsetMask) < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int32_t i = lo - 1; i >= 0; --i) {
        if (stops[i] & bit) return static_cast<int32_t>(stops[i] & kBoundaryOffsetMask);
    }
    return -1;
}

} // namespace fonts
