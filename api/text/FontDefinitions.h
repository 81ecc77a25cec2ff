// What a script font sees of a font definition of loaded content: its name,
// style and type by the font tag it came from, and whether it has a glyph
// for a UTF-16 unit.
#pragma once

#include <cstdint>
#include <string>

namespace player {

struct CharacterRecord;

struct FontDescription {
    std::string name;
    // 0 regular, 1 bold, 2 italic, 3 bold italic.
    int32_t style = 0;
    bool compact = false;
};

// The description of a usable definition: a compact font with font data
// ("Builtin-Notdef" without a name), a classic font whose name can be read
// (forms 2 and 3 carry it, form 1 with its font information); false for
// any other character.
bool describeFontDefinition(const CharacterRecord* font, FontDescription& out);
const char* fontStyleName(int32_t style);
// "name style", the key of the font tables of scripts.
std::string fontKey(const FontDescription& font);
// Compact fonts through the engine's glyph lookup; classic fonts by a
// binary search of the sorted code table. False without glyphs or when
// the table lies outside the data.
bool fontHasGlyph(CharacterRecord* font, char16_t unit);
// Whether the definition answers at all (a font with glyphs and a
// readable code table, or a compact font the engine opens).
bool fontHasGlyphTable(CharacterRecord* font);

} // namespace player
