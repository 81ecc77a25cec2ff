// Bytes as a CFF table alone and, when they start like one, as a whole
// OpenType font: opened, then every glyph's outline and advance drawn into
// the stream sink and the scan converter.
#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/ScanConverter.h"

namespace {

void drawEveryGlyph(fonts::FontAllocator* allocator, fonts::TableStream* stream) {
    using namespace fonts;
    int32_t err = 0;
    CffCursor cursor{stream, &err, 0};
    CffFont* font = openCffFont(allocator, &err, &cursor);
    if (!font) return;
    OutlineSink sink;
    int32_t glyphErr = 0;
    initStreamSink(&sink, allocator, &glyphErr);
    GlyphOutline outline{};
    ScanConverter converter;
    initScanConverter(&converter, allocator, &glyphErr);
    GlyphBitmap bitmap{};
    const CffGlyphTransform transform{0x8000, 0x1000, 0x8000, 0xB505, 0xB505, 0x30000, -0x20000, 0, 0, 0, 0};
    uint32_t count = cffGlyphCount(font) < 512 ? cffGlyphCount(font) : 512;
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        glyphErr = 0;
        font->err = &glyphErr;
        font->cursor.err = &glyphErr;
        selectFontDict(font, glyph);
        beginStreamSink(&sink, &outline, static_cast<int32_t>(glyph % 4));
        Fixed advance[2];
        cffGlyphAdvance(font, &glyphErr, glyph, &transform, &sink, advance);
        finishStreamSink(&sink, allocator, &outline);
        glyphErr = 0;
        // Every other glyph's coverage by accumulated cells.
        converter.accumulate = (glyph & 1) != 0;
        resetScanConverter(&converter);
        cffGlyphAdvance(font, &glyphErr, glyph, &transform, &converter.sink, advance);
        finishScanConverter(&converter);
        int32_t box[4];
        coverageBox(&converter, 1, 0, box);
        uint32_t area = coverageArea(&converter);
        if (area > 0 && area <= (1u << 22)) {
            if (bitmap.bufferSize < area) {
                fontFree(allocator, bitmap.buffer);
                bitmap.buffer = static_cast<uint8_t*>(allocator->alloc(allocator, area));
                bitmap.bufferSize = bitmap.buffer ? area : 0;
            }
            renderCoverage(&converter, &bitmap);
        }
    }
    releaseScanConverter(&converter);
    fontFree(allocator, bitmap.buffer);
    releaseStreamSink(&sink);
    fontFree(allocator, outline.buffer);
    destroyCffFont(font);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    TableStream* stream = createMemoryStream(allocator, &err, data, static_cast<int64_t>(size));
    if (stream) drawEveryGlyph(allocator, stream);
    destroyStream(stream);
    if (size >= 4 && data[0] == 'O' && data[1] == 'T' && data[2] == 'T' && data[3] == 'O') {
        err = 0;
        FontSource* source =
            createMemoryFontSource(allocator, &err, data, static_cast<int64_t>(size), 0, nullptr);
        FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
        if (face && faceHasCff(face)) drawEveryGlyph(allocator, faceCffTable(face));
        destroyFontFace(face);
        destroyFontSource(source);
    }
    return 0;
}
