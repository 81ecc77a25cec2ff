// Bytes as UTF-16 text (lone surrogates, controls, embeddings and long
// clusters included) through the glyph buffer, the analysis, the control
// folding and both break functions. The first byte picks the base level and
// whether a run of the text becomes a group.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/UnicodeData.h"

namespace {

struct Classes {
    const fonts::GlyphBuffer* buffer;
    bool words;
    static int32_t at(const void* data, int32_t i) {
        const Classes* c = static_cast<const Classes*>(data);
        if (!c->buffer->isText(i)) return c->words ? int32_t{fonts::kWbOther} : int32_t{fonts::kLbAL};
        uint32_t code = c->buffer->code(i);
        return c->words ? fonts::wordBreakClass(code) : fonts::lineBreakClass(code);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    if (size < 1) return 0;
    uint8_t mode = data[0];
    std::vector<uint16_t> text((size - 1) / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(heapFontAllocator(), &err, mode & 1);
    if (!b) return 0;
    int32_t n = static_cast<int32_t>(text.size());
    b->appendText(text.data(), 0, n, decodeUtf16Text, 0);
    if (b->error != 0) {
        // Text that does not decode appends nothing; what decodes alone still goes in.
        b->error = 0;
        for (int32_t at = 0; at < n;) {
            int32_t start = at;
            int32_t code = decodeUtf16(text.data(), &at, n);
            if (code >= 0) b->appendText(text.data(), start, at, decodeUtf16Text, start);
        }
    }
    if ((mode & 2) && b->length > 4) b->makeGroup(1, b->length / 2);
    b->embeddedRuns = (mode >> 2) & 1;
    analyseText(b, 0, b->length);
    for (int32_t words = 0; words < 2; ++words) {
        Classes classes{b, words != 0};
        BreakClassSource source{Classes::at, &classes};
        for (int32_t at = 0; at < b->length;) {
            int32_t result = 0;
            int32_t next = words ? nextWordBoundary(at, b->length, source)
                                 : nextLineBreak(at, b->length, source, &result);
            if (next <= at || next > b->length) __builtin_trap();
            at = next;
        }
    }
    for (int32_t i = 0; i < b->length; ++i) {
        if (b->resolvedLevel(i) > kMaxBidiLevel + 1) __builtin_trap();
    }
    applyAutoRotation(b, 0, b->length, 1, 0);
    int32_t end = foldControlsAndMirror(b, 0, b->length, 15, 0);
    if (end > b->length) __builtin_trap();
    b->nextStop(0, false);
    b->previousStop(1 << 20, true);
    b->undoReplacementsFrom(0);
    b->destroy();
    return 0;
}
