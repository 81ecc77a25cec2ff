// The font and static-text tags of a manifest: fonts of forms 1 to 4 (glyph
// shapes of chosen characters taken from a font file through the font
// engine, or given as paths), font information, alignment zones, static
// texts whose strings map to the written font's glyphs and advances, and
// text settings. What was written of each font is kept so that later
// texts can use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tools/qvfbuild/QvfBuilder.h"

namespace qvfbuild {

class FontTags {
public:
    // Reports a fault of the manifest; does not return.
    using Fail = std::function<void(const std::string&)>;

    void font(QvfBuilder& b, const nlohmann::json& t, const std::filesystem::path& base, const Fail& fail);
    void fontInfo(QvfBuilder& b, const nlohmann::json& t, const Fail& fail);
    void alignZones(QvfBuilder& b, const nlohmann::json& t, const Fail& fail);
    void text(QvfBuilder& b, const nlohmann::json& t, const Fail& fail);
    void textSettings(QvfBuilder& b, const nlohmann::json& t, const Fail& fail);

    // One glyph as written: its code, advance and box in the font's em
    // units (y down), and its outline commands (1 move, 2 line, 3 quadratic
    // with the control point first).
    struct Glyph {
        uint16_t code = 0;
        int32_t advance = 0;
        int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        std::vector<int32_t> path;
    };
    struct Font {
        int form = 2;
        int32_t em = 1024;
        int32_t ascent = 0, descent = 0;
        bool wideCodes = true;
        std::vector<Glyph> glyphs;
        std::map<uint32_t, int16_t> kerning;
    };
    const std::map<uint16_t, Font>& fonts() const { return fonts_; }

    // The glyphs of characters of a font file at em units, from the font
    // engine's unhinted outlines (cubics become quadratics). Bold asked of
    // a font that is not bold itself gives its glyphs emboldened by the
    // engine (thicker strokes, wider advances).
    static Font readFontFile(const std::vector<uint8_t>& bytes, const std::u32string& chars, int32_t em,
                             bool kerning, const Fail& fail, bool bold = false);

private:
    std::map<uint16_t, Font> fonts_;
};

// The glyph shape records of one path (em units): one fill, no lines.
std::vector<uint8_t> glyphShapeRecords(const std::vector<int32_t>& path);

} // namespace qvfbuild
