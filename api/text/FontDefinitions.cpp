#include "api/text/FontDefinitions.h"

#include "player/display/CharacterRecord.h"

namespace player {

namespace {
constexpr uint16_t kForm1Tag = 10;
constexpr uint16_t kForm2Tag = 48;
constexpr uint16_t kForm3Tag = 75;
constexpr uint8_t kCompactHasData = 0x04;
constexpr const char* kNotdefName = "Builtin-Notdef";

bool isClassicForm(uint16_t tag) {
    return tag == kForm1Tag || tag == kForm2Tag || tag == kForm3Tag;
}

// Form 1 keeps no count: its offset table's first entry is the table's
// own length.
int32_t classicGlyphCount(const CharacterRecord* font) {
    if (font->tagCode != kForm1Tag) return font->glyphCount;
    if (!font->fontData || font->fontDataLength < 2) return 0;
    return int32_t(font->fontData[0] | font->fontData[1] << 8) / 2;
}
} // namespace

bool describeFontDefinition(const CharacterRecord* font, FontDescription& out) {
    out = FontDescription{};
    if (!font || font->kind != kFontChar) return false;
    if (font->tagCode == CharacterRecord::kCompactFontTag) {
        if (!(font->fontFlags & kCompactHasData)) return false;
        out.compact = true;
        out.name = font->form4Name.empty() ? kNotdefName : font->form4Name;
        out.style = font->fontFlags & 3;
        return true;
    }
    if (!isClassicForm(font->tagCode)) return false;
    if (font->tagCode == kForm1Tag) {
        // The name and style come with the font information.
        if (!font->fontInfo || font->fontInfoLength < 2) return false;
        const size_t flagsAt = size_t(font->fontInfo[0]) + 1;
        if (flagsAt >= size_t(font->fontInfoLength)) return false;
        out.style = (font->fontInfo[flagsAt] >> 1) & 3;
    } else {
        out.style = font->fontFlags & 3;
    }
    return font->fontName(out.name);
}

const char* fontStyleName(int32_t style) {
    static const char* const kNames[4] = {"regular", "bold", "italic", "boldItalic"};
    return kNames[style & 3];
}

std::string fontKey(const FontDescription& font) {
    return font.name + " " + fontStyleName(font.style);
}

bool fontHasGlyphTable(CharacterRecord* font) {
    if (!font || font->kind != kFontChar) return false;
    if (font->tagCode == CharacterRecord::kCompactFontTag) return font->engineFont() != nullptr;
    const int32_t count = isClassicForm(font->tagCode) ? classicGlyphCount(font) : 0;
    if (count == 0) return false;
    if (font->tagCode == kForm1Tag) {
        uint16_t code = 0;
        return font->glyphCode(uint16_t(count - 1), code);
    }
    const int32_t m = font->codeTableOffset();
    return m >= 0 && size_t(m) <= font->fontDataLength;
}

bool fontHasGlyph(CharacterRecord* font, char16_t unit) {
    if (!fontHasGlyphTable(font)) return false;
    if (font->tagCode == CharacterRecord::kCompactFontTag)
        return font->glyphForChar(unit) != CharacterRecord::kNoGlyph;
    // The codes are sorted: a binary search over the glyph indexes.
    int32_t low = 0, high = classicGlyphCount(font) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        uint16_t code = 0;
        if (!font->glyphCode(uint16_t(mid), code)) return false;
        if (code == unit) return true;
        if (code < unit)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return false;
}

} // namespace player
