// The outline record of one character of one font, as the rasterizer core
// takes it: from a shape font's glyph shape records (tag 75 fonts on a grid
// twenty times finer) or from an engine font's glyph path at a pixel size,
// with the glyph's alignment zones copied from its content file.
#pragma once

#include <cstdint>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"

namespace player {

class Cinnabar;
class DisplayHost;
class GlyphContent;
struct CharacterRecord;

// In a namespace of its own: the software renderer's GPU glyph path has an
// outline-streaming interface of the same name in player.
namespace fonts {

class GlyphOutlineSource {
public:
    // Codes from this one name an engine font's glyph by its index (code
    // minus this): a glyph no character maps to, such as a ligature.
    static constexpr uint32_t kGlyphIndexCode = 0x10000;

    GlyphOutlineSource(Cinnabar* renderer, CharacterRecord* font, uint32_t code)
        : renderer_(renderer), font_(font), code_(code) {}
    virtual ~GlyphOutlineSource() = default;
    GlyphOutlineSource(const GlyphOutlineSource&) = delete;
    GlyphOutlineSource& operator=(const GlyphOutlineSource&) = delete;

    // The engine font's glyph at size pixels an em (its path through the
    // font engine, under the engine's lock). False without a path.
    bool fromEngine(float size);
    // The shape font's glyph; malformed data flags a content error on
    // content and fails. False also when the font does not map the code or
    // the glyph has fewer than two path records.
    bool fromShape(GlyphContent* content);

    // The built record, valid after a successful build.
    cinnabar::CinnabarOutline* outline() { return built_ ? &outline_ : nullptr; }

private:
    void finish(float xMin, float yMin, float xMax, float yMax, int32_t moves);

    Cinnabar* renderer_;
    CharacterRecord* font_;
    uint32_t code_;
    bool built_ = false;
    cinnabar::CinnabarOutline outline_{};
    std::vector<cinnabar::CinnabarPathRecord> records_;
};

} // namespace fonts

// Copies the character's zone values and flags from its content file into
// the record, or clears them.
void applyZones(GlyphContent* content, const CharacterRecord* font, cinnabar::CinnabarOutline& outline);

} // namespace player
