// Bytes as an sfnt file or collection: every font of it opened as a face
// and every query asked, over a range of codes and glyphs.
#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/FontFace.h"

namespace {

int32_t takeName(fonts::FamilyNameSink*, const uint16_t*, uint32_t, int32_t, int32_t) {
    return 1;
}

void askEverything(fonts::FontFace* f) {
    using namespace fonts;
    int32_t err = 0;
    const uint32_t codes[] = {0,      0x20,   0x41,   0x7F,   0x80,    0xA0,    0xE9,     0xFF,      0x100,
                              0x2014, 0x4E00, 0xF041, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0xFFFFFFFF};
    for (uint32_t c : codes) {
        faceGlyphForChar(&err, f, c);
        faceSymbolCharRemap(&err, f, c);
        faceGlyphForVariation(&err, f, c, 0xFE00);
        faceGlyphForVariation(&err, f, c, 0xE0100);
        err = 0;
    }
    for (uint32_t g = 0; g < 40; ++g) {
        faceAdvanceWidth(&err, f, g);
        faceLeftSideBearing(&err, f, g);
        faceTopSideBearing(&err, f, g);
        faceAdvanceHeight(&err, f, g);
        faceVerticalOrigin(&err, f, g);
        faceDeviceAdvance(&err, f, g, 12);
        faceDeviceAdvance(&err, f, g, 0);
        int32_t dx, dy;
        faceKerning(&err, f, g, g + 1, &dx, &dy);
        if (f->glyphLocator) {
            int32_t b[4];
            glyphBounds(&err, f->glyphLocator, faceIndexToLocFormat(f) != 0, g, &b[0], &b[1], &b[2], &b[3]);
        }
        err = 0;
    }
    for (uint32_t i = 0; i < 7; ++i) faceBaseline(&err, f, i, i & 1);
    int32_t a, b, c, d;
    faceIdeographicEmBox(nullptr, f, &a, &b, &c, &d);
    faceBoundingBox(f, &a, &b, &c, &d);
    faceLineMetrics(f, &a, &b, &c);
    faceSubscript(f, &a, &b, &c, &d);
    faceSuperscript(f, &a, &b, &c, &d);
    faceUnderline(f, &a, &b);
    faceStrikeout(f, &a, &b);
    FamilyNameSink sink{takeName};
    faceEnumerateFamilyNames(&err, f, &sink);
    isFontCompilerQuirkFont(f);
    faceBoldAdvanceExtra(f);
    faceBoldStrokeWidth(f);
    purgeFaceTableData(f);
    faceGlyphForChar(&err, f, 0x4E00);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    int32_t err = 0;
    uint32_t count = 0;
    FontSource* source = createMemoryFontSource(heapFontAllocator(), &err, data, size, 0, &count);
    if (!source) return 0;
    FaceOptions options{nullptr, 0, 1, 1};
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        err = 0;
        FontFace* face = createFontFace(heapFontAllocator(), &err, source, i, i & 1 ? &options : nullptr);
        if (face) askEverything(face);
        destroyFontFace(face);
    }
    destroyFontSource(source);
    return 0;
}
