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
// the node) its glyphs go into, the placing of one advanced glyph, and the
// measuring of one, which text layout uses to advance as drawing will.
class TextGlyphRenderer {
public:
    // What measuring one glyph reports, in device pixels: its advance at the
    // text's scale before fitting (reference), after the glyph is fitted to
    // the pixel grid (hinted), and the spacing the fitting moves the glyph
    // by, which the pen carries on (extra).
    struct GlyphAdvance {
        float reference = 0;
        float hinted = 0;
        float extra = 0;
    };

    virtual ~TextGlyphRenderer() = default;
    virtual bool usesAdvanced() = 0;
    virtual int32_t gridFit() = 0;
    virtual void setGridFit(int32_t value) = 0;
    virtual RColor* prepare(bool boundsOnly, bool forceGrey, bool reuse) = 0;
    virtual bool placeGlyph(CharacterRecord* font, RColor* record, int32_t fontId, uint16_t code,
                            uint32_t color, int32_t heightTwips, int32_t px, int32_t py,
                            bool measureOnly) = 0;
    // Lays out one advanced glyph of font at (px, py) text twips, height in
    // twips, without placing it, and reports its advances; advanceTwips is
    // the font's advance of the glyph in text twips. False when the glyph
    // cannot be laid out (no content, table or outline): its advance stands.
    virtual bool measureGlyph(CharacterRecord* font, int32_t fontId, uint16_t code, int32_t heightTwips,
                              float advanceTwips, float px, float py, GlyphAdvance& out) = 0;
};

} // namespace player
