// Helpers of the glyph images: the seven gamma class tables that map the
// coverage of engine glyph images drawn for the GPU, and the identity of a
// font's glyph data that the image and outline caches key fonts by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class GlyphContent;
struct CharacterRecord;

// The table of gamma class 1 to 7 (class 1 the darkest text); null for 0
// and any other class.
const uint8_t* gammaClassTable(int32_t gammaClass);

// The 32-bit hash of bytes as the caches key font data by.
uint32_t glyphDataHash(const uint8_t* data, size_t length);

// A font's identity in the cache keys, computed once and kept in the font:
// engine fonts hash their whole font data, shape fonts their glyph shapes
// (between the code table offset and the code table). Malformed offsets
// flag a content error on content and give 0.
uint32_t fontShapeHash(CharacterRecord* font, GlyphContent* content);

// True for fonts served by the font engine.
bool isEngineFont(const CharacterRecord* font);

} // namespace player
