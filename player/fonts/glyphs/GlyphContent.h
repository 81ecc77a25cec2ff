// What the glyph renderer reads of the content file that defined a font or
// a text: its versions, the anti-alias type its TextRenderer settings force,
// its own advanced anti-aliasing tables, the alignment zones of its fonts,
// and its content-error flag. The content file implements it beside the
// character records it hands the display list.
#pragma once

#include <cstdint>

namespace player {

struct CharacterRecord;
class CsmTableSet;

class GlyphContent {
public:
    // The TextRenderer anti-alias settings: "off", "on", "default".
    static constexpr int32_t kAntiAliasOff = 0;
    static constexpr int32_t kAntiAliasOn = 1;
    static constexpr int32_t kAntiAliasDefault = 999;

    virtual ~GlyphContent() = default;
    virtual int32_t glyphContentVersion() const = 0;
    virtual int32_t rootContentVersion() const = 0;
    // 0, 1 or 999 (the root file's setting for every file).
    virtual int32_t textAntiAliasType() const = 0;
    // The file's own tables, made on first use.
    virtual CsmTableSet& csmTables() = 0;
    virtual void flagContentError() = 0;
    // The alignment zones of a character of font: four compact values and
    // their flags; false when the file holds none for it.
    virtual bool fontZones(const CharacterRecord* font, uint16_t code, uint16_t values[4], uint32_t& flags) {
        (void)font;
        (void)code;
        (void)values;
        (void)flags;
        return false;
    }
    // The 2-bit table hint of the font's alignment-zone data (0 thin, 1
    // medium, 2 thick); 0 without such data.
    virtual int32_t fontTableHint(const CharacterRecord* font) {
        (void)font;
        return 0;
    }
    // The display the file shows in draws through a GPU interface.
    virtual bool drawsThroughGpu() const { return false; }
};

// The glyph content of the file that defined record; null when it has none.
GlyphContent* glyphContentOf(const CharacterRecord* record);

} // namespace player
