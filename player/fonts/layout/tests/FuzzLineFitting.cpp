// Random text, widths (zero, negative, huge), tab stops, policies and
// replacement answers through line fitting, the line glyph stream, its
// playback and the dump. Byte 0 picks the policy and mode, bytes 1-4 the
// width, byte 5 the tab stops, byte 6 the replacement answers; then code
// points of two bytes each (a block and an offset in it). Every block must
// be laid out in at most one line an entry, every stream must play to its
// end, and nothing may leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/fonts/layout/LineFitting.h"
#include "player/fonts/layout/LineStream.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace {

using namespace fonts;

const uint32_t kBlocks[] = {0x0000, 0x0020, 0x0080, 0x0590, 0x0600, 0x0E00, 0x0E80,
                            0x2000, 0x3000, 0x4E00, 0xFF00, 0x0009, 0x002E};

struct Heap : FontAllocator {
    long live = 0;
    Heap()
        : FontAllocator{[](FontAllocator* self, size_t n) -> void* {
                            ++static_cast<Heap*>(self)->live;
                            return std::malloc(n ? n : 1);
                        },
                        [](FontAllocator* self, void* block, size_t n) -> void* {
                            if (!block) ++static_cast<Heap*>(self)->live;
                            return std::realloc(block, n ? n : 1);
                        },
                        [](FontAllocator* self, void* block) {
                            if (!block) return;
                            --static_cast<Heap*>(self)->live;
                            std::free(block);
                        }} {}
};

struct Stops {
    uint8_t pattern;
    static bool next(void* self, Fixed11 natural, TabStop* stop) {
        const uint8_t p = static_cast<Stops*>(self)->pattern;
        if (p & 0x80) return false;
        const int64_t step = int64_t((p & 0x0F) + 1) * 16 * 2048;
        const int64_t at = (int64_t(natural) / step + 1) * step;
        if (at > INT32_MAX) return false;
        *stop = {Fixed11(at), 1 + ((p >> 4) & 3), U'.'};
        return true;
    }
};

bool decimalAt(void* self, uint32_t offset, uint32_t decimal) {
    const auto* text = static_cast<const std::u16string*>(self);
    return offset < text->size() && (*text)[offset] == decimal;
}

// Offers up to three forms of a word: its first half with a hyphen, or
// (by the answer bits) nothing, or a form that reports an error.
struct Forms {
    Heap* heap;
    uint8_t answers;
    int32_t offered = 0;
    GlyphBuffer* form = nullptr;
    int32_t error = 0;
    static bool begin(void* self, uint32_t, uint32_t) {
        auto* f = static_cast<Forms*>(self);
        f->offered = 0;
        return (f->answers & 1) != 0;
    }
    static bool next(void* self) {
        auto* f = static_cast<Forms*>(self);
        return f->offered++ < ((f->answers >> 1) & 3);
    }
    static GlyphBuffer* current(void* self, int32_t* first, int32_t* end) {
        auto* f = static_cast<Forms*>(self);
        if (f->form) f->form->destroy();
        int32_t err = 0;
        f->form = GlyphBuffer::create(f->heap, &err, 0);
        if (!f->form) return nullptr;
        const uint16_t text[] = {u'a', u'b', u'-', u' ', u'c'};
        f->form->appendText(text, 0, 2 + f->offered % 3, decodeUtf16Text, 0);
        analyseText(f->form, 0, f->form->length);
        for (int32_t i = 0; i < f->form->length; ++i) {
            f->form->entry(i).flags = (f->form->entry(i).flags & ~7u) | kGlyphMapped;
            f->form->entry(i).xAdvance = f->form->entry(i).extentAfter = 7 * 2048;
        }
        *first = 0;
        *end = f->form->length;
        return f->form;
    }
    static void produce(void*) {}
    static void release(void* self) {
        auto* f = static_cast<Forms*>(self);
        if (f->form) f->form->destroy();
        f->form = nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    Heap heap;
    std::u16string text;
    for (size_t k = 7; k + 1 < size && text.size() < 400; k += 2) {
        const uint32_t c = kBlocks[data[k] % (sizeof(kBlocks) / sizeof(kBlocks[0]))] + (data[k + 1] & 0x7F);
        if (c >= 0xD800 && c < 0xE000) continue;
        text.push_back(static_cast<char16_t>(c));
    }
    if (text.empty()) return 0;
    const uint8_t mode = data[0];
    int32_t width = int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                            uint32_t(data[4]) << 24);
    if ((mode & 0xC0) == 0x40) width = 0;
    if ((mode & 0xC0) == 0x80) width = kUnlimitedWidth;
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(&heap, &err, (mode >> 5) & 1);
    b->appendText(text.data(), 0, static_cast<int32_t>(text.size()), decodeUtf16Text, 0);
    analyseText(b, 0, b->length);
    for (int32_t i = 0; i < b->length; ++i) {
        GlyphEntry& e = b->entry(i);
        e.flags = (e.flags & ~7u) | kGlyphMapped;
        e.xAdvance = e.extentAfter = int32_t(b->code(i) % 23) * 2048;
        e.fontSize = 12 * 2048;
    }
    JustificationPolicy* policy =
        (mode & 1) ? createEastAsianPolicy(&heap, &err)
                   : createSpacePolicy(&heap, &err, localeRecord((mode >> 1) % kLocaleCount));
    setLineJustification(policy, (mode >> 2) & 3);
    prepareLineBreaking(b, 0, b->length, policy);
    Stops stops{data[5]};
    TabProvider tabs{&stops, Stops::next, (data[5] & 0x40) != 0};
    DecimalProvider decimal{&text, decimalAt};
    Forms forms{&heap, data[6]};
    ReplacementProvider replacements{
        &forms, Forms::begin, Forms::next, Forms::current, Forms::produce, Forms::release, 0};
    int32_t start = 0, lines = 0;
    while (start < b->length) {
        LineResult r;
        const int32_t end = fitLine(b, start, b->length, width, true, false, policy, &tabs, &decimal,
                                    (data[6] & 0x80) ? &replacements : nullptr, &r);
        if (end <= start || end > b->length) abort();
        if (++lines > b->length) abort();
        LineStream* s = buildLineStream(b, start, end, end, nullptr);
        if (!s) abort();
        if (!playLineStream(s, LineCallbacks{})) abort();
        TextDumpWriter w;
        w.init(0);
        w.dumpLine(s, 2048, 0, data[0] & 3);
        if (w.text.empty()) abort();
        freeLineStream(&heap, s);
        start = end;
    }
    Forms::release(&forms);
    releasePolicy(policy);
    b->destroy();
    if (heap.live != 0) abort();
    return 0;
}
