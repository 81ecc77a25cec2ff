#include "player/fonts/glyphs/GlyphImages.h"

#include "player/display/CharacterRecord.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/render/soft/glyph/GlyphGamma.h"

namespace player {

namespace {

// Each class's value at 128; class 3 is near identity, 4 to 7 raise the
// mid-tones like powers 0.91, 0.82, 0.73 and 0.66 of the coverage.
constexpr int32_t kGammaClassMid[7] = {82, 90, 120, 137, 145, 155, 163};

struct GammaClassTables {
    uint8_t tables[7][256];
    GammaClassTables() { buildContrastFamily(kGammaClassMid, tables); }
};

inline uint32_t half(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

} // namespace

const uint8_t* gammaClassTable(int32_t gammaClass) {
    static const GammaClassTables built;
    return gammaClass >= 1 && gammaClass <= 7 ? built.tables[gammaClass - 1] : nullptr;
}

uint32_t glyphDataHash(const uint8_t* data, size_t length) {
    uint32_t h = uint32_t(length);
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        h += half(data + i);
        h = (h ^ (h << 16)) ^ (half(data + i + 2) << 11);
        h += h >> 11;
    }
    switch (length - i) {
    case 3:
        h += half(data + i);
        h ^= h << 16;
        h ^= uint32_t(data[i + 2]) << 18;
        h += h >> 11;
        break;
    case 2:
        h += half(data + i);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += data[i];
        h ^= h << 10;
        h += h >> 1;
        break;
    default:
        break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    return h;
}

uint32_t fontShapeHash(CharacterRecord* font, GlyphContent* content) {
    if (!font) return 0;
    if (font->shapeHash) return font->shapeHash;
    const uint8_t* data = font->fontData;
    const size_t length = data ? font->fontDataLength : 0;
    if (isEngineFont(font)) {
        font->shapeHash = glyphDataHash(data, length);
        return font->shapeHash;
    }
    const bool wide = font->fontFlags & 0x08;
    const size_t entry = wide ? 4 : 2;
    const size_t field = size_t(font->glyphCount) * entry;
    auto bad = [&] {
        if (content) content->flagContentError();
        return 0u;
    };
    if (length < field + entry) return bad();
    const uint8_t* p = data + field;
    const uint32_t offset = wide ? half(p) | half(p + 2) << 16 : half(p);
    if (wide && (offset & 0x80000000u)) return bad();
    if (offset > length || offset < field + entry) return bad();
    font->shapeHash = glyphDataHash(data + field + entry, offset - (field + entry));
    return font->shapeHash;
}

bool isEngineFont(const CharacterRecord* font) {
    return font && (font->tagCode == CharacterRecord::kCompactFontTag || font->engine);
}

} // namespace player
