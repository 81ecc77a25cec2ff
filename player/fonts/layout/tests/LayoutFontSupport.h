// What the layout lookup tests share: the micro fonts written by
// make-layout-fonts.py, a face over a font file, the shaping of a text
// through the face's GSUB and GPOS features (code points mapped, advances
// from hmtx after substitution, positions in font units), and the same text
// through hb-shape.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/layout/GlyphBuffer.h"
#include "player/fonts/layout/LayoutLookups.h"
#include "player/fonts/layout/TextAnalysis.h"
#include "player/fonts/layout/tests/LayoutTestSupport.h"

namespace fonts::test {

inline std::string layoutFontPath(const std::string& name) {
    return std::string(LAYOUT_FONT_DIR) + "/fonts/" + name;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct TestFace {
    CountingAllocator allocator;
    std::vector<uint8_t> bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;

    explicit TestFace(const std::string& path) {
        bytes = fileBytes(path);
        EXPECT_FALSE(bytes.empty()) << "missing font " << path;
        if (bytes.empty()) return;
        source = createMemoryFontSource(&allocator, &err, bytes.data(), static_cast<int64_t>(bytes.size()), 0,
                                        nullptr);
        if (source) face = openFontFace(&allocator, &err, source, 0);
    }
    ~TestFace() {
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
};

struct ShapedGlyph {
    uint32_t glyph;
    uint32_t cluster;
    int32_t xAdvance;
    int32_t xOffset;
    int32_t yOffset; // from the baseline: the pen's y plus the y placement

    bool operator==(const ShapedGlyph& o) const {
        return glyph == o.glyph && cluster == o.cluster && xAdvance == o.xAdvance && xOffset == o.xOffset &&
               yOffset == o.yOffset;
    }
};

inline std::string describe(const std::vector<ShapedGlyph>& glyphs) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph& g = glyphs[i];
        out << (i ? "|" : "") << g.glyph << "=" << g.cluster;
        if (g.xOffset || g.yOffset) out << "@" << g.xOffset << "," << g.yOffset;
        out << "+" << g.xAdvance;
    }
    return out.str() + "]";
}

inline std::vector<uint32_t> tagList(const std::string& features) {
    std::vector<uint32_t> tags;
    std::stringstream in(features);
    std::string tag;
    while (std::getline(in, tag, ','))
        if (tag.size() == 4) tags.push_back(fontTag(tag[0], tag[1], tag[2], tag[3]));
    return tags;
}

// A buffer of the text with its code points mapped to the face's glyphs
// (clusters marked, all levels 1 when right to left).
inline GlyphBuffer* mappedBuffer(TestFace& f, const std::u32string& text, bool rightToLeft) {
    GlyphBuffer* b = bufferOf(&f.allocator, text, rightToLeft ? 1 : 0);
    if (!b) return nullptr;
    markClusters(b, 0, b->length);
    int32_t err = 0;
    for (int32_t i = 0; i < b->length; ++i) {
        b->entry(i).code = faceGlyphForChar(&err, f.face, b->code(i));
        b->entry(i).flags = (b->entry(i).flags & ~7u) | kGlyphMapped;
        if (rightToLeft) b->setLevels(i, 1, 1);
        b->setCursiveRoot(i, true);
    }
    return b;
}

inline void setAdvances(TestFace& f, GlyphBuffer* b) {
    int32_t err = 0;
    for (int32_t i = 0; i < b->length; ++i) b->entry(i).xAdvance = faceAdvanceWidth(&err, f.face, b->code(i));
}

inline std::vector<ShapedGlyph> glyphsOf(const GlyphBuffer* b, bool rightToLeft) {
    std::vector<ShapedGlyph> out;
    uint32_t cluster = 0;
    for (int32_t i = 0; i < b->length; ++i) {
        // Boundaries made inside a split carry no offset: such entries keep the cluster before them.
        if (i == 0 || b->boundary(i).word1 != 0) cluster = b->offset(i);
        const GlyphAttributes& a = b->attributes(i);
        out.push_back({b->code(i), cluster, b->entry(i).xAdvance, a.xPlacement, a.yPlacement});
    }
    if (rightToLeft) {
        std::vector<ShapedGlyph> visual(out.rbegin(), out.rend());
        out = visual;
    }
    // The pen's y moves by the y advances, in visual order.
    int32_t pen = 0;
    std::vector<int32_t> advances;
    for (int32_t i = 0; i < b->length; ++i) advances.push_back(b->attributes(i).yAdvance);
    if (rightToLeft) advances.assign(advances.rbegin(), advances.rend());
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].yOffset += pen;
        pen += advances[i];
    }
    return out;
}

struct ShapeResult {
    std::vector<ShapedGlyph> glyphs;
    int32_t error = 0;
    int32_t gsubEnd = 0;
    int32_t gposEnd = 0;
};

inline ShapeResult shapeText(TestFace& f, const std::u32string& text, const std::string& gsub,
                             const std::string& gpos, bool rightToLeft,
                             uint32_t script = fontTag('l', 'a', 't', 'n'),
                             uint32_t language = kTagDfltLanguage) {
    ShapeResult r;
    GlyphBuffer* b = mappedBuffer(f, text, rightToLeft);
    if (!b) return r;
    std::vector<uint32_t> gsubTags = tagList(gsub), gposTags = tagList(gpos);
    int32_t end = b->length;
    if (!gsubTags.empty())
        end = faceApplyLayoutFeatures(f.face, kTagGsub, script, language, gsubTags.data(),
                                      static_cast<int32_t>(gsubTags.size()), b, 0, end, 0, end, nullptr);
    r.gsubEnd = end;
    setAdvances(f, b);
    if (!gposTags.empty())
        end = faceApplyLayoutFeatures(f.face, kTagGpos, script, language, gposTags.data(),
                                      static_cast<int32_t>(gposTags.size()), b, 0, end, 0, end, nullptr);
    r.gposEnd = end;
    r.glyphs = glyphsOf(b, rightToLeft);
    r.error = b->error;
    b->destroy();
    return r;
}

inline std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// hb-shape's glyphs in visual order: "[g=c@dx,dy+ax|...]" with glyph ids,
// character clusters and positions in font units.
inline std::vector<ShapedGlyph> parseShaperOutput(const std::string& line) {
    std::vector<ShapedGlyph> out;
    size_t at = line.find('[');
    if (at == std::string::npos) return out;
    std::string body = line.substr(at + 1, line.find(']') - at - 1);
    std::stringstream items(body);
    std::string item;
    while (std::getline(items, item, '|')) {
        ShapedGlyph g{};
        unsigned glyph = 0, cluster = 0;
        int dx = 0, dy = 0, ax = 0;
        if (item.find('@') != std::string::npos)
            std::sscanf(item.c_str(), "%u=%u@%d,%d+%d", &glyph, &cluster, &dx, &dy, &ax);
        else
            std::sscanf(item.c_str(), "%u=%u+%d", &glyph, &cluster, &ax);
        g = {glyph, cluster, ax, dx, dy};
        out.push_back(g);
    }
    return out;
}

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::vector<ShapedGlyph> referenceShape(const std::string& fontPath, const std::u32string& text,
                                               const std::string& features, bool rightToLeft,
                                               const std::string& clusters = "--cluster-level=2") {
    std::string command = "hb-shape --font-funcs=ot --no-glyph-names " + clusters;
    if (!features.empty()) command += " --features=" + shellQuote(features);
    if (rightToLeft) command += " --direction=rtl";
    command += " " + shellQuote(fontPath) + " " + shellQuote(utf8(text)) + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
        pclose(pipe);
    }
    EXPECT_NE(output.find('['), std::string::npos) << command << "\n" << output;
    return parseShaperOutput(output);
}

} // namespace fonts::test
