// Unhinted CFF outlines and advances of real fonts against FreeType's
// (FT_LOAD_NO_SCALE), point for point: every glyph of FreeFont's CFF faces
// and a sample of every Font DICT of a Noto CJK face.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <sstream>
#include <vector>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

struct OutlinePoint {
    long x, y;
    bool on;
    bool operator==(const OutlinePoint& o) const { return x == o.x && y == o.y && on == o.on; }
};
using Contours = std::vector<std::vector<OutlinePoint>>;

std::string describe(const Contours& c) {
    std::ostringstream out;
    for (const auto& contour : c) {
        out << "[";
        for (const auto& p : contour) out << " " << p.x << "," << p.y << (p.on ? "" : "c");
        out << " ]";
    }
    return out.str();
}

long roundUnits(uint32_t word) {
    return (static_cast<int64_t>(static_cast<int32_t>(word)) + 0x8000) >> 16;
}

// The record stream as closed contours: a closing point equal to the start is dropped.
Contours streamContours(const GlyphOutline& o) {
    Contours out;
    for (uint32_t i = 0; i < o.wordCount;) {
        uint32_t kind = o.buffer[i++];
        uint32_t points = kind == 4 ? 3 : kind == 3 ? 2 : 1;
        if (kind == 1) out.emplace_back();
        for (uint32_t k = 0; k < points; ++k, i += 2)
            out.back().push_back({roundUnits(o.buffer[i]), roundUnits(o.buffer[i + 1]), k + 1 == points});
    }
    for (auto& contour : out) {
        if (contour.size() > 1 && contour.back() == contour.front()) contour.pop_back();
    }
    return out;
}

Contours freetypeContours(const FT_Outline& o) {
    Contours out;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        out.emplace_back();
        for (int i = first; i <= o.contours[c]; ++i)
            out.back().push_back({o.points[i].x, o.points[i].y, FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON});
        first = o.contours[c] + 1;
    }
    return out;
}

struct OracleFace {
    CountingAllocator allocator;
    int32_t err = 0;
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    CffFont* font = nullptr;
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;

    OracleFace(const std::string& path, uint32_t index) : bytes(test::readFileBytes(path)) {
        EXPECT_FALSE(bytes.empty()) << path;
        source = createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        face = openFontFace(&allocator, &err, source, index);
        if (face && faceHasCff(face)) {
            CffCursor cursor{faceCffTable(face), &err, 0};
            font = openCffFont(&allocator, &err, &cursor);
        }
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), FT_Long(index), &ftFace);
    }
    ~OracleFace() {
        FT_Done_Face(ftFace);
        FT_Done_FreeType(library);
        destroyCffFont(font);
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }

    // Empty when the glyph agrees, else what differs.
    std::string compare(uint32_t glyph) {
        int32_t glyphErr = 0;
        font->err = &glyphErr;
        font->cursor.err = &glyphErr;
        selectFontDict(font, glyph);
        OutlineSink sink;
        initStreamSink(&sink, &allocator, &glyphErr);
        GlyphOutline outline{};
        beginStreamSink(&sink, &outline, 0);
        CffGlyphTransform identity{kFixedOne, 0, kFixedOne, kFixedOne, 0, 0, 0, 0, 0, 0, 0};
        Fixed advance[2];
        cffGlyphAdvance(font, &glyphErr, glyph, &identity, &sink, advance);
        finishStreamSink(&sink, &allocator, &outline);
        releaseStreamSink(&sink);
        Contours ours = streamContours(outline);
        fontFree(&allocator, outline.buffer);
        std::ostringstream why;
        if (glyphErr) why << "error 0x" << std::hex << glyphErr << std::dec << "; ";
        if (FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_SCALE) != 0) return "FreeType cannot load it";
        Contours theirs = freetypeContours(ftFace->glyph->outline);
        long ourAdvance = roundUnits(static_cast<uint32_t>(advance[0]));
        if (ourAdvance != ftFace->glyph->metrics.horiAdvance)
            why << "advance " << ourAdvance << " vs " << ftFace->glyph->metrics.horiAdvance << "; ";
        if (ours != theirs) why << "ours" << describe(ours) << " FreeType" << describe(theirs);
        return why.str();
    }
};

std::string cffFontPath(const std::string& family, uint32_t* index) {
    std::string answer =
        test::commandOutput("fc-match -f '%{family}\\n%{file}\\n%{index}' '" + family + ":fontformat=CFF'");
    size_t a = answer.find('\n'), b = answer.find('\n', a + 1);
    if (a == std::string::npos || b == std::string::npos ||
        answer.substr(0, a).find(family) == std::string::npos) {
        ADD_FAILURE() << "no CFF face of " << family << " is installed (scripts/install-deps installs it)";
        return {};
    }
    *index = static_cast<uint32_t>(std::stoul(answer.substr(b + 1)));
    return answer.substr(a + 1, b - a - 1);
}

class CffOracleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CffOracleTest, EveryGlyphAgreesWithFreeType) {
    uint32_t index = 0;
    std::string path = cffFontPath(GetParam(), &index);
    ASSERT_FALSE(path.empty());
    OracleFace f(path, index);
    ASSERT_NE(f.font, nullptr) << std::hex << f.err;
    ASSERT_NE(f.ftFace, nullptr);
    ASSERT_EQ(cffGlyphCount(f.font), uint32_t(f.ftFace->num_glyphs));
    int failures = 0;
    for (uint32_t g = 0; g < cffGlyphCount(f.font); ++g) {
        std::string why = f.compare(g);
        if (!why.empty() && ++failures <= 5) ADD_FAILURE() << GetParam() << " glyph " << g << ": " << why;
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(FreeFont, CffOracleTest, ::testing::Values("FreeSans", "FreeSerif"));

TEST(CffOracleCidTest, EveryFontDictAgreesWithFreeType) {
    uint32_t index = 0;
    std::string path = cffFontPath("Noto Sans CJK JP", &index);
    ASSERT_FALSE(path.empty());
    OracleFace f(path, index);
    ASSERT_NE(f.font, nullptr) << std::hex << f.err;
    ASSERT_TRUE(f.font->isCid);
    uint32_t fdCount = f.font->fdArray.count;
    ASSERT_GT(fdCount, 1u);
    std::vector<int> sampled(fdCount, 0);
    int failures = 0;
    for (uint32_t g = 0; g < cffGlyphCount(f.font); g += 3) {
        int32_t err = 0;
        f.font->err = &err;
        f.font->cursor.err = &err;
        uint32_t fd = fdSelectLookup(f.font, g);
        ASSERT_EQ(err, 0);
        ASSERT_LT(fd, fdCount);
        if (sampled[fd] >= 40) continue;
        ++sampled[fd];
        std::string why = f.compare(g);
        if (!why.empty() && ++failures <= 5)
            ADD_FAILURE() << "glyph " << g << " (Font DICT " << fd << "): " << why;
    }
    EXPECT_EQ(failures, 0);
    for (uint32_t fd = 0; fd < fdCount; ++fd)
        EXPECT_GT(sampled[fd], 0) << "Font DICT " << fd << " never sampled";
}

} // namespace
} // namespace fonts
