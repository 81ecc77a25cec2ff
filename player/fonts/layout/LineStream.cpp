#include "player/fonts/layout/LineStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/layout/LayoutLookups.h"

namespace fonts {

namespace {

// Operation codes.
enum : uint8_t {
    kOpEnd = 0,
    kOpFont = 1,
    kOpSize = 2,
    kOpY = 3,
    kOpRotation = 4,
    kOpFormat = 5,
    kOpLeft = 6,
    kOpCenter = 7,
    kOpRight = 8,
    kOpClusterStart = 9,
    kOpClusterEnd = 10,
    kOpClusterFlags = 11,
    kOpGraphic = 12,
    kOpRunBegin = 13,
    kOpRunEnd = 14,
    kOpCluster = 15,
    kOpFlag0 = 16,
    kOpFlag1 = 17,
    kOpWideGlyph = 18,
    kOpGlyph = 19,
};
constexpr uint32_t kShortGlyphs = 256 - kOpGlyph; // 0..236 fit in the operation byte

// ---- emitting

// What the emitter calls: the callbacks of a LineCallbacks, or the
// recorder's own operations (called directly, so that building a stream
// costs no call a glyph through a pointer).
struct CallbackSink {
    const LineCallbacks& cb;
    bool clusters() const { return cb.cluster != nullptr; }
    bool runs() const { return cb.runBegin != nullptr; }
    void glyph(void* font, uint32_t code, int32_t size, const uint32_t* format, int32_t x, int32_t y,
               int32_t rotation) const {
        if (cb.glyph) cb.glyph(cb.self, font, code, size, format, x, y, rotation);
    }
    void graphic(uint32_t code, const uint32_t* format, int32_t x, int32_t y, int32_t rotation) const {
        if (cb.graphic) cb.graphic(cb.self, code, format, x, y, rotation);
    }
    void runBegin(const int32_t* run, int32_t x, int32_t y, int32_t rotation) const {
        cb.runBegin(cb.self, run, x, y, rotation, 0, 0);
    }
    void runEnd() const {
        if (cb.runEnd) cb.runEnd(cb.self);
    }
    void flag(int32_t which) const {
        if (cb.flag) cb.flag(cb.self, which);
    }
    void cluster(int32_t left, int32_t center, int32_t right, int32_t start, int32_t end, int32_t d,
                 int32_t h, int32_t bits) const {
        cb.cluster(cb.self, left, center, right, start, end, d, h, bits);
    }
    void group(GlyphBuffer* g) const { emitRange(g, 0, g->length, 0, cb); }
};

template <class Sink>
struct Emitter {
    GlyphBuffer* b;
    const Sink& sink;
    bool havePending = false;
    int32_t boxLeft = 0, boxRight = 0;
    uint32_t boxStart = 0;
    bool boxWord = false;
};

template <class Sink>
[[gnu::always_inline]] inline void flushCluster(Emitter<Sink>& em, uint32_t endOffset, bool endWord) {
    if (!em.havePending) return;
    em.havePending = false;
    if (!em.sink.clusters()) return;
    const int32_t left = std::min(em.boxLeft, em.boxRight), right = std::max(em.boxLeft, em.boxRight);
    em.sink.cluster(left, int32_t(left + (int64_t(right) - left) / 2), right,
                    static_cast<int32_t>(em.boxStart), static_cast<int32_t>(endOffset), em.boxWord ? 1 : 0,
                    endWord ? 1 : 0, 3);
}

template <class Sink>
void extendCluster(Emitter<Sink>& em, int32_t left, int32_t right, uint32_t startOffset, bool word) {
    if (!em.havePending) {
        em.havePending = true;
        em.boxLeft = left;
        em.boxRight = right;
        em.boxStart = startOffset;
        em.boxWord = word;
        return;
    }
    em.boxLeft = std::min(em.boxLeft, left);
    em.boxRight = std::max(em.boxRight, right);
}

int32_t entryWidth(const GlyphBuffer* b, int32_t i) {
    return b->attributes(i).spaceBefore + b->entries[i].xAdvance + b->entries[i].spaceAfter;
}

// Splits a ligature's box at its component stops (carets from the face
// when it has exactly one fewer than the components, else even parts).
template <class Sink>
[[gnu::noinline]] void emitLigatureClusters(Emitter<Sink>& em, int32_t i, int32_t left, int32_t right,
                                            bool rtl) {
    GlyphBuffer* b = em.b;
    const uint32_t* list = b->componentList(i);
    const int32_t stops = static_cast<int32_t>(list[0]);
    const int32_t parts = stops + 1;
    std::vector<int32_t> edges(parts + 1);
    edges[0] = left;
    edges[parts] = right;
    std::vector<int32_t> carets(parts, 0);
    int32_t found = -1;
    auto* face = static_cast<FontFace*>(b->entries[i].font);
    if (face && b->kind(i) == kGlyphMapped && parts >= 2) {
        int32_t err = 0;
        found = faceLigatureCarets(&err, face, b->code(i), carets.data(), parts);
    }
    const int32_t unitsPerEm = face ? faceUnitsPerEm(nullptr, face) : 0;
    for (int32_t k = 1; k < parts; ++k) {
        if (found == parts - 1 && unitsPerEm > 0)
            edges[k] = left + longMulDiv(carets[k - 1], b->entries[i].fontSize, unitsPerEm);
        else
            edges[k] = left + static_cast<int32_t>(int64_t(right - left) * k / parts);
    }
    for (int32_t k = 0; k < parts; ++k) {
        const int32_t part = rtl ? parts - 1 - k : k;
        const uint32_t start = part == 0 ? b->offset(i) : list[2 * part] & kBoundaryOffsetMask;
        const bool visible = list[1 + 2 * part] != 0;
        const uint32_t next =
            part + 1 < parts ? list[2 * (part + 1)] & kBoundaryOffsetMask : b->offset(i + 1);
        if (!visible) continue; // a hidden component only moves the boundary
        flushCluster(em, start, false);
        extendCluster(em, edges[rtl ? parts - 1 - part : part], edges[rtl ? parts - part : part + 1], start,
                      part == 0 && b->wordStart(i));
        flushCluster(em, next, false);
    }
}

// An embedded run: its box joins the cluster, its glyphs are emitted
// between the run's begin and end.
template <class Sink>
[[gnu::noinline]] void emitGroup(Emitter<Sink>& em, int32_t i, GlyphBuffer* g, int32_t x, int32_t y,
                                 int32_t rotation, int32_t boxLeft, int32_t boxRight) {
    GlyphBuffer* b = em.b;
    extendCluster(em, boxLeft, boxRight, b->offset(i), b->wordStart(i));
    if (!em.sink.runs()) return;
    flushCluster(em, b->offset(i + 1), false);
    em.sink.runBegin(reinterpret_cast<const int32_t*>(b->entries[i].format), x, y, rotation);
    em.sink.group(g);
    em.sink.runEnd();
}

template <class Sink>
void emitEntry(Emitter<Sink>& em, int32_t i, int32_t penX, int32_t penY, bool rtl) {
    GlyphBuffer* b = em.b;
    const GlyphEntry& e = b->entries[i];
    const GlyphAttributes& a = b->attributes(i);
    const int32_t y = penY + a.yPlacement + a.verticalBaselineOffset;
    const int32_t boxLeft = penX + a.xPlacement - a.extentBefore;
    const int32_t boxRight = penX + a.xPlacement + a.spaceBefore + e.extentAfter + e.spaceAfter;
    const int32_t rotation = b->rotation(i) & 3;
    const uint32_t kind = b->kind(i);
    if (kind == kGlyphUnmapped) {
        b->setError(static_cast<int32_t>(FontErrorCode::LineStreamUnmappedCharacter));
        return;
    }
    if (b->clusterStart(i)) flushCluster(em, b->offset(i), b->wordStart(i));
    if (GlyphBuffer* g = b->group(i)) {
        emitGroup(em, i, g, penX + a.spaceBefore, y, rotation, boxLeft, boxRight);
        return;
    }
    if (kind == kGlyphGraphic) {
        extendCluster(em, boxLeft, boxRight, b->offset(i), b->wordStart(i));
        em.sink.graphic(e.code, e.format, penX + a.spaceBefore, y, rotation);
        return;
    }
    if (kind == kGlyphRunOpen || kind == kGlyphRunClose) return;
    em.sink.glyph(e.font, e.code, e.fontSize, e.format, penX + a.spaceBefore + a.xPlacement, y, rotation);
    if (em.sink.clusters() && b->componentCount(i) > 0) {
        flushCluster(em, b->offset(i), b->wordStart(i));
        emitLigatureClusters(em, i, boxLeft, boxRight, rtl);
        return;
    }
    extendCluster(em, boxLeft, boxRight, b->offset(i), b->wordStart(i));
}

// The visual order of [first, end): runs above each level reversed, from
// the highest level down to the lowest odd one. Where no entry has an odd
// level nothing is reversed and the order is the logical one, walked in
// place without a list.
struct VisualOrder {
    int32_t first = 0, end = 0;
    bool logical = true;
    std::vector<int32_t> order;

    template <class F>
    void forEach(const GlyphBuffer* b, F&& f) const {
        if (logical) {
            for (int32_t i = first; i < end; ++i)
                if (!b->removed(i)) f(i);
        } else {
            for (int32_t i : order) f(i);
        }
    }
};

VisualOrder visualOrder(const GlyphBuffer* b, int32_t first, int32_t end) {
    VisualOrder v;
    v.first = first;
    v.end = end;
    bool odd = false;
    for (int32_t i = first; i < end && !odd; ++i) odd = !b->removed(i) && (b->effectiveLevel(i) & 1);
    if (!odd) return v;
    v.logical = false;
    std::vector<int32_t>& order = v.order;
    for (int32_t i = first; i < end; ++i)
        if (!b->removed(i)) order.push_back(i);
    int32_t high = 0, lowOdd = 127;
    for (int32_t i : order) {
        const int32_t level = b->effectiveLevel(i);
        high = std::max(high, level);
        if (level & 1) lowOdd = std::min(lowOdd, level);
    }
    for (int32_t level = high; level >= lowOdd && level > 0; --level) {
        for (size_t k = 0; k < order.size();) {
            if (b->effectiveLevel(order[k]) < level) {
                ++k;
                continue;
            }
            size_t j = k;
            while (j < order.size() && b->effectiveLevel(order[j]) >= level) ++j;
            std::reverse(order.begin() + static_cast<long>(k), order.begin() + static_cast<long>(j));
            k = j;
        }
    }
    return v;
}

template <class Sink>
int32_t emitOrdered(Emitter<Sink>& em, const VisualOrder& order, int32_t penX) {
    GlyphBuffer* b = em.b;
    int32_t penY = 0;
    order.forEach(b, [&](int32_t i) {
        emitEntry(em, i, penX, penY, (b->effectiveLevel(i) & 1) != 0);
        penX += entryWidth(b, i);
        penY += b->attributes(i).yAdvance;
    });
    return penX;
}

void markBaseLevel(GlyphBuffer* b, int32_t first, int32_t end, bool on) {
    for (int32_t i = first; i < end; ++i) {
        if (on)
            b->entries[i].flags |= kEntryUseBaseLevel;
        else
            b->entries[i].flags &= ~kEntryUseBaseLevel;
        if (GlyphBuffer* g = b->group(i)) markBaseLevel(g, 0, g->length, on);
    }
}

template <class Sink>
int32_t emitRangeTo(GlyphBuffer* b, int32_t first, int32_t end, int32_t penX, const Sink& sink) {
    if (!b) return penX;
    first = std::max(first, 0);
    end = std::min(end, b->length);
    Emitter<Sink> em{b, sink};
    const int32_t pen = emitOrdered(em, visualOrder(b, first, end), penX);
    flushCluster(em, end < b->length ? b->offset(end) : b->offset(b->length),
                 end < b->length && b->wordStart(end));
    return pen;
}

template <class Sink>
void emitLineTo(GlyphBuffer* b, int32_t start, int32_t trailingStart, int32_t end, const Sink& sink) {
    if (!b) return;
    start = std::max(start, 0);
    end = std::min(end, b->length);
    trailingStart = std::clamp(trailingStart, start, end);
    markBaseLevel(b, start, trailingStart, false);
    markBaseLevel(b, trailingStart, end, true);
    if (end > start) sink.flag(0);
    Emitter<Sink> em{b, sink};
    const bool rtl = (b->baseLevel & 1) != 0;
    const VisualOrder body = visualOrder(b, start, trailingStart);
    const VisualOrder trailing = visualOrder(b, trailingStart, end);
    if (rtl) {
        int32_t trailingWidth = 0;
        trailing.forEach(b, [&](int32_t i) { trailingWidth += entryWidth(b, i); });
        const int32_t pen = emitOrdered(em, trailing, -trailingWidth);
        emitOrdered(em, body, pen);
    } else {
        const int32_t pen = emitOrdered(em, body, 0);
        emitOrdered(em, trailing, pen);
    }
    const bool word = end < b->length && b->wordStart(end);
    flushCluster(em, b->offset(end), word);
}

} // namespace

int32_t emitRange(GlyphBuffer* b, int32_t first, int32_t end, int32_t penX, const LineCallbacks& sink) {
    return emitRangeTo(b, first, end, penX, CallbackSink{sink});
}

void emitLine(GlyphBuffer* b, int32_t start, int32_t trailingStart, int32_t end, const LineCallbacks& sink) {
    emitLineTo(b, start, trailingStart, end, CallbackSink{sink});
}

// ---- recording

namespace {

struct Recorder {
    LineStream* s;
    int32_t entries; // n, for the growth estimate
    int32_t processed = 0;
    bool failed = false;
    // The last value of each register as playback will hold it.
    void* font = nullptr;
    int32_t size = 0, y = 0, rotation = 0;
    int32_t format = -1;          // pointer index of the current format copy
    uint32_t formatWords[4] = {}; // and its words
    int32_t left = 0, center = 0, right = 0, c = 0, i = 0, flags = 0x000001;
};

bool growOps(Recorder& r, int32_t more) {
    LineStream* s = r.s;
    if (s->opCount + more <= s->opCapacity) return true;
    const int64_t n = r.entries, k = r.processed, count = s->opCount;
    int64_t estimate = k > 0 ? (n * (11 * count - 88)) / (10 * k) + 8 : (n * 16 - 16) / 10 + 8;
    // At least half again, so that a poor estimate near the end of a line
    // does not grow the array a few bytes at a time.
    const int64_t capacity = std::min<int64_t>(
        std::max<int64_t>({count + 6, count + count / 2, estimate, count + more}), INT32_MAX / 2);
    void* grown = s->allocator->realloc(s->allocator, s->ops, static_cast<size_t>(capacity));
    if (!grown) return !(r.failed = true);
    s->ops = static_cast<uint8_t*>(grown);
    s->opCapacity = static_cast<int32_t>(capacity);
    return true;
}

bool growOperands(Recorder& r, int32_t more) {
    LineStream* s = r.s;
    if (s->operandCount + more <= s->operandCapacity) return true;
    const int64_t n = r.entries, k = r.processed, count = s->operandCount;
    int64_t estimate = k > 0 ? 4 + (n * (5 * count - 20)) / (10 * k) : 4;
    const int64_t capacity = std::min<int64_t>(
        std::max<int64_t>({count + 6, count + count / 2, estimate, count + more}), INT32_MAX / 8);
    void* grown =
        s->allocator->realloc(s->allocator, s->operands, static_cast<size_t>(capacity) * sizeof(int32_t));
    if (!grown) return !(r.failed = true);
    s->operands = static_cast<int32_t*>(grown);
    s->operandCapacity = static_cast<int32_t>(capacity);
    return true;
}

// Room for `ops` more operations with `values` more operands; false once
// the stream has failed.
[[gnu::always_inline]] inline bool reserve(Recorder& r, int32_t ops, int32_t values) {
    if (r.failed) return false;
    const LineStream* s = r.s;
    if (s->opCount + ops <= s->opCapacity && s->operandCount + values <= s->operandCapacity) return true;
    return growOps(r, ops) && growOperands(r, values);
}

// Writes operations into room reserved before: the write positions are
// held here rather than in the stream, so that the byte stores, which may
// alias anything, do not make every later store reload them.
struct OpWriter {
    LineStream* s;
    uint8_t* op;
    int32_t* value;
    explicit OpWriter(LineStream* stream)
        : s(stream), op(stream->ops + stream->opCount), value(stream->operands + stream->operandCount) {}
    void put(uint8_t code) { *op++ = code; }
    void put(uint8_t code, int32_t v) {
        *op++ = code;
        *value++ = v;
    }
    void operand(int32_t v) { *value++ = v; }
    ~OpWriter() {
        s->opCount = static_cast<int32_t>(op - s->ops);
        s->operandCount = static_cast<int32_t>(value - s->operands);
    }
};

void op(Recorder& r, uint8_t code, std::initializer_list<int32_t> values) {
    if (!reserve(r, 1, static_cast<int32_t>(values.size()))) return;
    OpWriter w(r.s);
    w.put(code);
    for (int32_t v : values) w.operand(v);
}

bool addPointer(Recorder& r, void*** array, int32_t* count, int32_t* capacity, void* p, int32_t* index) {
    if (*count == *capacity) {
        const int32_t grown = *capacity ? *capacity * 2 : 8;
        void* block = r.s->allocator->realloc(r.s->allocator, *array, sizeof(void*) * size_t(grown));
        if (!block) return !(r.failed = true);
        *array = static_cast<void**>(block);
        *capacity = grown;
    }
    (*array)[*count] = p;
    *index = (*count)++;
    return true;
}

// A 16-byte copy owned by the stream; -1 when out of memory.
int32_t addCopy(Recorder& r, const void* bytes) {
    void* copy = r.s->allocator->alloc(r.s->allocator, 16);
    if (!copy) {
        r.failed = true;
        return -1;
    }
    std::memcpy(copy, bytes, 16);
    int32_t index = -1;
    if (!addPointer(r, &r.s->copies, &r.s->copyCount, &r.s->copyCapacity, copy, &index)) {
        fontFree(r.s->allocator, copy);
        return -1;
    }
    return index;
}

// The index of a new format copy when `format` differs from the current
// one, else -1 (r.failed tells an allocation that failed).
int32_t newFormat(Recorder& r, const uint32_t* format) {
    const int32_t index = addCopy(r, format);
    if (index < 0) return -1;
    r.format = index;
    std::memcpy(r.formatWords, format, 16);
    return index;
}

[[gnu::always_inline]] inline int32_t formatChange(Recorder& r, const uint32_t* format) {
    static constexpr uint32_t kNoFormat[4] = {0, 0, 0, 0};
    if (!format) format = kNoFormat;
    if (r.format >= 0 && std::memcmp(r.formatWords, format, 16) == 0) return -1;
    return newFormat(r, format);
}

void writeFormat(Recorder& r, const uint32_t* format) {
    const int32_t index = formatChange(r, format);
    if (index >= 0) op(r, kOpFormat, {index});
}

void writePlacement(Recorder& r, int32_t y, int32_t rotation) {
    if (y != r.y) op(r, kOpY, {r.y = y});
    if (rotation != r.rotation) op(r, kOpRotation, {r.rotation = rotation});
}

void recGlyph(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format, int32_t x,
              int32_t y, int32_t rotation) {
    auto& r = *static_cast<Recorder*>(self);
    ++r.processed;
    // The copies first (they allocate), then the operations in one go.
    int32_t fontIndex = -1;
    if (font != r.font) {
        if (!addPointer(r, &r.s->fonts, &r.s->fontCount, &r.s->fontCapacity, font, &fontIndex)) return;
        r.font = font;
    }
    const int32_t formatIndex = formatChange(r, format);
    if (!reserve(r, 6, 7)) return;
    const bool newSize = size != r.size, newY = y != r.y, newRotation = rotation != r.rotation;
    r.size = size;
    r.y = y;
    r.rotation = rotation;
    OpWriter w(r.s);
    if (fontIndex >= 0) w.put(kOpFont, fontIndex);
    if (newSize) w.put(kOpSize, size);
    if (newY) w.put(kOpY, y);
    if (newRotation) w.put(kOpRotation, rotation);
    if (formatIndex >= 0) w.put(kOpFormat, formatIndex);
    if (glyph < kShortGlyphs) {
        w.put(static_cast<uint8_t>(kOpGlyph + glyph), x);
    } else {
        w.put(kOpWideGlyph, static_cast<int32_t>(glyph));
        w.operand(x);
    }
}

void recGraphic(void* self, uint32_t code, const uint32_t* format, int32_t x, int32_t y, int32_t rotation) {
    auto& r = *static_cast<Recorder*>(self);
    ++r.processed;
    writePlacement(r, y, rotation);
    writeFormat(r, format);
    op(r, kOpGraphic, {x, static_cast<int32_t>(code)});
}

void recRunBegin(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation, int32_t e,
                 int32_t f) {
    auto& r = *static_cast<Recorder*>(self);
    ++r.processed;
    writePlacement(r, y, rotation);
    // The run's positioning block is copied like a format block.
    static constexpr int32_t kNoRun[4] = {0, 0, 0, 0};
    const int32_t index = addCopy(r, run ? run : kNoRun);
    if (index >= 0) op(r, kOpRunBegin, {x, e, f, index});
}

void recRunEnd(void* self) {
    op(*static_cast<Recorder*>(self), kOpRunEnd, {});
}

void recFlag(void* self, int32_t which) {
    op(*static_cast<Recorder*>(self), which ? kOpFlag1 : kOpFlag0, {});
}

void recCluster(void* self, int32_t left, int32_t center, int32_t right, int32_t c, int32_t i, int32_t d,
                int32_t h, int32_t bits) {
    auto& r = *static_cast<Recorder*>(self);
    if (!reserve(r, 7, 6)) return;
    const int32_t flags = ((d & 0xFF) << 16) | ((h & 0xFF) << 8) | (bits & 0xFF);
    const bool newLeft = left != r.left, newRight = right != r.right, newC = c != r.c, newI = i != r.i,
               newFlags = flags != r.flags;
    // What playback does after a cluster.
    r.left = right;
    r.right = right;
    r.c = i;
    r.i = i + 1;
    r.flags = (flags & 0xFFFF) | (((flags >> 8) & 0xFF) << 16);
    OpWriter w(r.s);
    if (newLeft) w.put(kOpLeft, left);
    if (newRight) w.put(kOpRight, right);
    // Playback takes the centre as the midpoint of the edges (in 64 bits:
    // positions reach both ends of the range) unless the stream says.
    if (center != int32_t((int64_t(left) + right) / 2)) w.put(kOpCenter, center);
    if (newC) w.put(kOpClusterStart, c);
    if (newI) w.put(kOpClusterEnd, i);
    if (newFlags) w.put(kOpClusterFlags, flags);
    w.put(kOpCluster);
}

// The recorder as the emitter's sink.
struct RecorderSink {
    Recorder* r;
    static bool clusters() { return true; }
    static bool runs() { return true; }
    void glyph(void* font, uint32_t code, int32_t size, const uint32_t* format, int32_t x, int32_t y,
               int32_t rotation) const {
        recGlyph(r, font, code, size, format, x, y, rotation);
    }
    void graphic(uint32_t code, const uint32_t* format, int32_t x, int32_t y, int32_t rotation) const {
        recGraphic(r, code, format, x, y, rotation);
    }
    void runBegin(const int32_t* run, int32_t x, int32_t y, int32_t rotation) const {
        recRunBegin(r, run, x, y, rotation, 0, 0);
    }
    void runEnd() const { recRunEnd(r); }
    void flag(int32_t which) const { recFlag(r, which); }
    void cluster(int32_t left, int32_t center, int32_t right, int32_t start, int32_t end, int32_t d,
                 int32_t h, int32_t bits) const {
        recCluster(r, left, center, right, start, end, d, h, bits);
    }
    void group(GlyphBuffer* g) const { emitRangeTo(g, 0, g->length, 0, *this); }
};

} // namespace

LineStream* buildLineStream(GlyphBuffer* b, int32_t start, int32_t trailingStart, int32_t end,
                            const uint32_t lineWords[2]) {
    if (!b) return nullptr;
    auto* s = static_cast<LineStream*>(b->allocator->alloc(b->allocator, sizeof(LineStream)));
    if (!s) {
        b->setError(static_cast<int32_t>(FontErrorCode::LineStreamNoMemory));
        return nullptr;
    }
    std::memset(static_cast<void*>(s), 0, sizeof(LineStream));
    s->allocator = b->allocator;
    if (lineWords) {
        s->lineWords[0] = lineWords[0];
        s->lineWords[1] = lineWords[1];
    }
    Recorder r{s, std::max(end - start, 0)};
    // Room for what lines of text commonly need (about four operations and
    // five operands an entry), so that most streams are made without
    // growing; the arrays grow by the estimate from there.
    const int64_t entries = std::min(r.entries, 1 << 16);
    s->ops = static_cast<uint8_t*>(s->allocator->alloc(s->allocator, size_t(4 * entries + 8)));
    s->operands =
        static_cast<int32_t*>(s->allocator->alloc(s->allocator, size_t(5 * entries + 8) * sizeof(int32_t)));
    if (s->ops) s->opCapacity = int32_t(4 * entries + 8);
    if (s->operands) s->operandCapacity = int32_t(5 * entries + 8);
    r.failed = !s->ops || !s->operands;
    if (!r.failed) emitLineTo(b, start, trailingStart, end, RecorderSink{&r});
    op(r, kOpEnd, {});
    if (r.failed) {
        b->setError(static_cast<int32_t>(FontErrorCode::LineStreamNoMemory));
        freeLineStream(s->allocator, s);
        return nullptr;
    }
    return s;
}

bool playLineStream(const LineStream* s, const LineCallbacks& cb) {
    if (!s || !s->ops) return false;
    int32_t at = 0;
    auto next = [&]() -> int32_t { return at < s->operandCount ? s->operands[at++] : 0; };
    auto fontAt = [&](int32_t index) -> void* {
        return index >= 0 && index < s->fontCount ? s->fonts[index] : nullptr;
    };
    auto copyAt = [&](int32_t index) -> void* {
        return index >= 0 && index < s->copyCount ? s->copies[index] : nullptr;
    };
    void* font = nullptr;
    int32_t size = 0, y = 0, rotation = 0, left = 0, center = 0, right = 0, c = 0, i = 0, flags = 0x000001;
    const uint32_t* format = nullptr;
    for (int32_t k = 0; k < s->opCount; ++k) {
        const uint8_t code = s->ops[k];
        switch (code) {
        case kOpEnd:
            return at == s->operandCount;
        case kOpFont:
            font = fontAt(next());
            break;
        case kOpSize:
            size = next();
            break;
        case kOpY:
            y = next();
            break;
        case kOpRotation:
            rotation = next();
            break;
        case kOpFormat:
            format = static_cast<const uint32_t*>(copyAt(next()));
            break;
        case kOpLeft:
            left = next();
            break;
        case kOpCenter:
            center = next();
            break;
        case kOpRight:
            right = next();
            center = int32_t((int64_t(right) + left) / 2);
            break;
        case kOpClusterStart:
            c = next();
            break;
        case kOpClusterEnd:
            i = next();
            break;
        case kOpClusterFlags:
            flags = next();
            break;
        case kOpGraphic: {
            const int32_t x = next();
            const int32_t a = next();
            if (cb.graphic) cb.graphic(cb.self, static_cast<uint32_t>(a), format, x, y, rotation);
            break;
        }
        case kOpRunBegin: {
            const int32_t x = next(), e = next(), f = next();
            const auto* run = static_cast<const int32_t*>(copyAt(next()));
            static constexpr int32_t kNoRun[4] = {0, 0, 0, 0};
            if (cb.runBegin) cb.runBegin(cb.self, run ? run : kNoRun, x, y, rotation, e, f);
            break;
        }
        case kOpRunEnd:
            if (cb.runEnd) cb.runEnd(cb.self);
            break;
        case kOpCluster:
            if (cb.cluster)
                cb.cluster(cb.self, left, center, right, c, i, (flags >> 16) & 0xFF, (flags >> 8) & 0xFF,
                           flags & 0xFF);
            c = i;
            i = i + 1;
            left = right;
            flags = (flags & 0xFFFF) | (((flags >> 8) & 0xFF) << 16);
            break;
        case kOpFlag0:
        case kOpFlag1:
            if (cb.flag) cb.flag(cb.self, code - kOpFlag0);
            break;
        case kOpWideGlyph: {
            const int32_t glyph = next();
            const int32_t x = next();
            if (cb.glyph) cb.glyph(cb.self, font, static_cast<uint32_t>(glyph), size, format, x, y, rotation);
            break;
        }
        default: {
            const int32_t x = next();
            if (cb.glyph) cb.glyph(cb.self, font, code - kOpGlyph, size, format, x, y, rotation);
            break;
        }
        }
    }
    return false;
}

void freeLineStream(FontAllocator* allocator, LineStream* s) {
    if (!s) return;
    if (!allocator) allocator = s->allocator;
    for (int32_t k = 0; k < s->copyCount; ++k) fontFree(allocator, s->copies[k]);
    fontFree(allocator, s->copies);
    fontFree(allocator, s->fonts);
    fontFree(allocator, s->ops);
    fontFree(allocator, s->operands);
    fontFree(allocator, s);
}

} // namespace fonts
