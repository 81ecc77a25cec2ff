// Bytes as a whole TrueType font: opened, then the outline of every glyph
// (the first 300) requested hinted and unhinted at two sizes and a rotated
// transform, in the normal and the oversampled mode. Every request must end
// with a code; the sanitizers catch any read or write outside the tables
// and the work memory.
#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TrueTypeGlyphs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source = createMemoryFontSource(allocator, &err, data, size, 0, nullptr);
    FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
    TrueTypeInstance* instance = nullptr;
    void* blocks[2] = {nullptr, nullptr};
    if (face && openTrueTypeFont(allocator, face, &instance) == 0 &&
        allocateTrueTypeWorkBlocks(instance, allocator, &blocks[0], &blocks[1]) == 0) {
        const HintMatrix transforms[] = {{kFixedOne, 0, 0, kFixedOne}, {56756, 32768, -32768, 56756}};
        for (int round = 0; round < 4; ++round) {
            HintModeSettings mode{};
            mode.mode = round & 1 ? 7 : 0;
            mode.xFactor = mode.largerFactor = mode.oversampling = round & 1 ? 8 : 1;
            mode.yFactor = 1;
            setTrueTypeTransform(instance, transforms[round >> 1], (round & 2 ? 9 : 17) << 16, 72, 72, mode);
            uint32_t count = instance->maxp.numGlyphs < 300 ? instance->maxp.numGlyphs : 300;
            for (uint32_t glyph = 0; glyph < count; ++glyph) {
                if (selectTrueTypeGlyph(instance, glyph) != 0) continue;
                TrueTypeGlyphResult result;
                trueTypeOutlineHinted(instance, nullptr, &result);
                trueTypeOutlineUnhinted(instance, nullptr, &result);
            }
        }
    }
    closeTrueTypeFont(instance);
    fontFree(allocator, blocks[0]);
    fontFree(allocator, blocks[1]);
    destroyFontFace(face);
    destroyFontSource(source);
    return 0;
}
