// The renderer a text asks for when it draws its glyphs as anti-aliased
// images.
#pragma once

#include <cstdint>

namespace player {

class RColor;
struct CharacterRecord;

// The per-text renderer a static text, text field or text line asks for
// when it draws its glyphs as anti-aliased images: whether the text uses
// advanced anti-aliasing, its grid fit, the render record (a glyph fill of
// the node) its glyphs go into, and the placing of one advanced glyph.
class TextGlyphRenderer {
public:
    virtual ~TextGlyphRenderer() = default;
    virtual bool usesAdvanced() = 0;
    virtual int32_t gridFit() = 0;
    virtual void setGridFit(int32_t value) = 0;
    virtual RColor* prepare(bool boundsOnly, bool forceGrey, bool reuse) = 0;
    virtual bool placeGlyph(CharacterRecord* font, RColor* record, int32_t fontId, uint16_t code,
                            uint32_t color, int32_t heightTwips, int32_t px, int32_t py,
                            bool measureOnly) = 0;
};

} // namespace player
