// Bytes as a whole font through the glyph scaler; the last byte (a font's
// padding) picks the transforms, flags and modes of the rounds. Outline,
// gray, LCD and monochrome requests of the first glyphs must each end with
// a code and a consistent result; the sanitizers catch any access outside
// the tables, the work memory and the caller's buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    if (size < 2) return 0;
    const uint8_t seed = data[size - 1];
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source = createMemoryFontSource(allocator, &err, data, int64_t(size), 0, nullptr);
    FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
    GlyphScaler* scaler =
        face ? createGlyphScaler(allocator, &err, face, allocator, seed % 3, (seed >> 2) & 15) : nullptr;
    if (scaler) {
        const Fixed matrices[][6] = {
            {12 << 16, 0, 0, -(12 << 16), 0, 0},
            {9 << 16, 0, 0, -(9 << 16), 0x8000, 0x4000},
            {28377, 16384 * 3, -16384 * 3, 28377, 5 << 16, -(3 << 16)}, // rotated and scaled
            {40 << 16, 0, 10 << 16, -(40 << 16), -0x1234, 0x7FFF},      // sheared
            {0, 0, 0, 0, 0, 0},                                         // degenerate
            {2000 << 16, 0, 0, -(2000 << 16), 0, 0},
        };
        GlyphOutline outline{};
        GlyphBitmap bitmap{};
        const uint32_t count = scalerGlyphCount(scaler);
        const uint32_t glyphs = count < 24 ? count + 1 : 24; // one past the end
        for (int round = 0; round < 6; ++round) {
            const Fixed* m = matrices[(seed + round) % 6];
            int32_t e = 0;
            setRenderMode(scaler, &e, (seed + round) % 3);
            setScalerFlags(scaler, &e, (seed * 7 + round) & 15);
            setOutlineType(scaler, &e, round & 3);
            for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
                int32_t code = 0;
                getGlyphOutline(scaler, &code, glyph, m, &outline);
                if (code == 0 && outline.wordCount > outline.bufferSize / 4) __builtin_trap();
                code = 0;
                if (m[0] < (100 << 16)) getGlyphBitmap(scaler, &code, glyph, m, &bitmap);
                if (code == 0 && uint64_t(bitmap.rowBytes) * uint64_t(bitmap.height) > bitmap.bufferSize)
                    __builtin_trap();
            }
        }
        allocator->free(allocator, outline.buffer);
        allocator->free(allocator, bitmap.buffer);
        destroyGlyphScaler(scaler);
    }
    destroyFontFace(face);
    destroyFontSource(source);
    return 0;
}
