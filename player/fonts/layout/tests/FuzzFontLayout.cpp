// Bytes as an sfnt font whose GSUB, GPOS and GDEF drive the layout lookups
// over a buffer of glyphs drawn from the input: the first two bytes seed the
// glyph codes, the mark clusters and the levels, the rest is the font. Every
// pass must end within its subtable budget with a consistent buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LayoutLookups.h"

namespace {

uint32_t nextRandom(uint32_t* state) {
    *state = *state * 1103515245u + 12345u;
    return *state >> 16;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    if (size < 3) return 0;
    uint32_t seed = data[0] | (data[1] << 8);
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source =
        createMemoryFontSource(allocator, &err, data + 2, static_cast<int64_t>(size - 2), 0, nullptr);
    if (!source) return 0;
    FontFace* face = openFontFace(allocator, &err, source, 0);
    if (face) {
        GlyphBuffer* b = GlyphBuffer::create(allocator, &err, static_cast<int32_t>(seed & 1));
        const uint16_t text[48] = {};
        int32_t length = 1 + static_cast<int32_t>(seed % 47);
        if (b) b->appendText(text, 0, length, decodeUtf16Text, 0);
        if (b && b->error == 0) {
            uint32_t state = seed;
            for (int32_t i = 0; i < b->length; ++i) {
                b->entry(i).code = nextRandom(&state) % 24;
                b->entry(i).flags = (b->entry(i).flags & ~7u) | kGlyphMapped;
                b->setLevels(i, static_cast<int32_t>(seed & 1), static_cast<int32_t>((seed >> 1) & 1));
                b->entry(i).xAdvance = 500;
                if (i == 0 || nextRandom(&state) % 3 != 0) b->boundary(i).word1 |= kBoundaryCluster;
            }
            const uint32_t gsub[] = {fontTag('c', 'c', 'm', 'p'), fontTag('l', 'i', 'g', 'a'),
                                     fontTag('c', 'a', 'l', 't'), fontTag('s', 'a', 'l', 't'),
                                     fontTag('v', 'e', 'r', 't'), fontTag('v', 'r', 't', '2')};
            const uint32_t gpos[] = {fontTag('k', 'e', 'r', 'n'), fontTag('m', 'a', 'r', 'k'),
                                     fontTag('m', 'k', 'm', 'k'), fontTag('c', 'u', 'r', 's'),
                                     fontTag('d', 'i', 's', 't')};
            const uint32_t scripts[] = {fontTag('l', 'a', 't', 'n'), fontTag('h', 'e', 'b', 'r'), kTagDflt};
            uint32_t script = scripts[(seed >> 2) % 3];
            int32_t end = faceApplyLayoutFeatures(face, kTagGsub, script, kTagDfltLanguage, gsub, 6, b, 0,
                                                  b->length, 0, b->length, nullptr);
            check(end >= 0 && end <= b->length);
            end = faceApplyLayoutFeatures(face, kTagGpos, script, kTagDfltLanguage, gpos, 5, b, 0, end, 0,
                                          end, nullptr);
            check(end >= 0 && end <= b->length);
            // The growth is bounded by the subtable budget.
            check(b->length <= kLayoutSubtableBudget * (length + 16));
            int32_t carets[8];
            for (uint32_t g = 0; g < 24; ++g) {
                int32_t local = 0;
                faceLigatureCarets(&local, face, g, carets, 8);
            }
            faceHasLayoutScript(&err, face, true, script);
            faceHasLayoutLookups(face, &err, kTagGpos, script, kTagDfltLanguage, gpos, 5);
        }
        if (b) b->destroy();
        destroyFontFace(face);
    }
    destroyFontSource(source);
    return 0;
}
