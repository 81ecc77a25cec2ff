// The Type 2 charstring interpreter: one glyph's charstring (with its local
// and global subroutines) into outline builder calls, stem hints, hint masks
// and the advance width. Subroutines nest at most 10 deep below the glyph,
// a glyph may run at most 19,999,999 tokens, and a font whose glyph ran out
// of either refuses its later glyphs at once with the same code.
#pragma once

#include <cstdint>

#include "player/fonts/engine/CffFont.h"
#include "player/fonts/engine/CffOutlineBuilder.h"
#include "player/fonts/engine/FontArray.h"

namespace fonts {

constexpr int32_t kCharstringTokenBudget = 19999999;
constexpr int32_t kCharstringMaxDepth = 10;
constexpr uint32_t kHintMaskMaxStems = 96;

// The bytes of one charstring or subroutine, locked in the table.
struct CharstringReader {
    TableStream* stream;
    int32_t* err;
    TableRange range;
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* cursor;
};

bool openCharstring(CharstringReader* r, int32_t* err, TableStream* stream, int64_t offset, int64_t length);
void closeCharstring(CharstringReader* r);
uint32_t readCharstringByte(CharstringReader* r);
inline bool charstringAtEnd(const CharstringReader* r) {
    return r->cursor >= r->end;
}

void readHintMask(HintMask* mask, CharstringReader* reader, uint32_t n);

// Interprets one charstring from (xStart, yStart) into the builder; the
// advance width (font units) goes to `width`, errors to `err`.
void runCharstring(CffFont* font, int32_t* err, OutlineBuilder* builder, Fixed* width, int64_t offset,
                   int64_t length, Fixed xStart, Fixed yStart);

// A glyph's outline through the builder into the sink, and its advance
// vector through the transform (glyph ids beyond the font draw glyph 0).
// The caller has made the glyph's Font DICT current (selectFontDict).
void cffGlyphAdvance(CffFont* font, int32_t* err, uint32_t glyph, const CffGlyphTransform* transform,
                     OutlineSink* sink, Fixed advance[2], const CffGlyphStyle* style = nullptr);

} // namespace fonts
