// qvfbuild's font and static-text tags: the glyph shapes it takes from font
// files against FreeType's unhinted outlines of the same glyphs, the shape
// records of a path, and the bytes of the tags.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/qvfbuild/FontTags.h"
#include "tools/qvfbuild/Manifest.h"

namespace qvfbuild {
namespace {

std::string fontPath(const char* family) {
    std::string out;
    const std::string command = std::string("fc-match -f '%{file}' '") + family + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

struct Point {
    double x, y;
};

// Points along each segment of a path of move, line and quadratic commands.
// Each contour is closed, as the shape records close it.
std::vector<Point> samplePath(const std::vector<int32_t>& path) {
    std::vector<Point> out;
    double x = 0, y = 0, startX = 0, startY = 0;
    bool open = false;
    auto lineTo = [&](double nx, double ny) {
        if (!open) return;
        for (int k = 1; k <= 16; ++k) out.push_back({x + (nx - x) * k / 16, y + (ny - y) * k / 16});
    };
    for (size_t i = 0; i < path.size();) {
        const int32_t kind = path[i];
        if (kind == 1) {
            lineTo(startX, startY);
            startX = path[i + 1], startY = path[i + 2];
            open = true;
        }
        if (kind == 1 || kind == 2) {
            const double nx = path[i + 1], ny = path[i + 2];
            if (kind == 2)
                for (int k = 1; k <= 16; ++k) out.push_back({x + (nx - x) * k / 16, y + (ny - y) * k / 16});
            x = nx, y = ny;
            out.push_back({x, y});
            i += 3;
        } else {
            const double cx = path[i + 1], cy = path[i + 2], ex = path[i + 3], ey = path[i + 4];
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                out.push_back(
                    {u * u * x + 2 * u * t * cx + t * t * ex, u * u * y + 2 * u * t * cy + t * t * ey});
            }
            x = ex, y = ey;
            i += 5;
        }
    }
    lineTo(startX, startY);
    return out;
}

// FreeType's unhinted outline in font units, scaled to em units, y down.
struct Sampler {
    std::vector<Point> points;
    double scale;
    Point at{0, 0};
    // A contour of one point draws nothing: its move is kept until a
    // segment follows.
    bool pending = false;
    Point map(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
    void begin() {
        if (pending) points.push_back(at);
        pending = false;
    }
    static int move(const FT_Vector* to, void* user) {
        auto* s = static_cast<Sampler*>(user);
        s->at = s->map(to);
        s->pending = true;
        return 0;
    }
    static int line(const FT_Vector* to, void* user) {
        auto* s = static_cast<Sampler*>(user);
        const Point e = s->map(to);
        if (s->pending && e.x == s->at.x && e.y == s->at.y) return 0;
        s->begin();
        for (int k = 1; k <= 16; ++k)
            s->points.push_back({s->at.x + (e.x - s->at.x) * k / 16, s->at.y + (e.y - s->at.y) * k / 16});
        s->at = e;
        return 0;
    }
    static int conic(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sampler*>(user);
        s->begin();
        const Point p = s->map(c), e = s->map(to);
        for (int k = 1; k <= 16; ++k) {
            const double t = k / 16.0, u = 1 - t;
            s->points.push_back({u * u * s->at.x + 2 * u * t * p.x + t * t * e.x,
                                 u * u * s->at.y + 2 * u * t * p.y + t * t * e.y});
        }
        s->at = e;
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sampler*>(user);
        s->begin();
        const Point p = s->map(c1), q = s->map(c2), e = s->map(to);
        for (int k = 1; k <= 32; ++k) {
            const double t = k / 32.0, u = 1 - t;
            s->points.push_back(
                {u * u * u * s->at.x + 3 * u * u * t * p.x + 3 * u * t * t * q.x + t * t * t * e.x,
                 u * u * u * s->at.y + 3 * u * u * t * p.y + 3 * u * t * t * q.y + t * t * t * e.y});
        }
        s->at = e;
        return 0;
    }
};

// The larger of the two directed distances between the point sets.
double hausdorff(const std::vector<Point>& a, const std::vector<Point>& b) {
    auto directed = [](const std::vector<Point>& p, const std::vector<Point>& q) {
        double worst = 0;
        for (const Point& u : p) {
            double best = 1e300;
            for (const Point& v : q)
                best = std::min(best, (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y));
            worst = std::max(worst, best);
        }
        return std::sqrt(worst);
    };
    return std::max(directed(a, b), directed(b, a));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    return readFileBytes(path);
}

TEST(FontTags, GlyphShapesFollowFreeTypesUnhintedOutlines) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    struct Case {
        const char* family;
        // Em units of the outlines' largest distance: rounding to whole
        // units for quadratic fonts; for CFF the engine's conversion of
        // cubics into quadratics, which keeps within 9 units of a 1024 em.
        double bound;
    };
    const std::u32string chars = U"Hamburgefonstiv@&8Q";
    for (const Case& c : {Case{"DejaVu Sans", 0.75}, Case{"FreeSans", 10}}) {
        const std::string path = fontPath(c.family);
        ASSERT_FALSE(path.empty()) << c.family;
        const std::vector<uint8_t> bytes = readBytes(path);
        const FontTags::Font font = FontTags::readFontFile(
            bytes, chars, 1024, false, [](const std::string& m) { throw std::runtime_error(m); });
        FT_Face face;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        const double scale = 1024.0 / face->units_per_EM;
        ASSERT_EQ(font.glyphs.size(), 19u);
        double worst = 0;
        for (const FontTags::Glyph& g : font.glyphs) {
            ASSERT_EQ(FT_Load_Char(face, g.code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            Sampler s;
            s.scale = scale;
            FT_Outline_Funcs funcs{Sampler::move, Sampler::line, Sampler::conic, Sampler::cubic, 0, 0};
            ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &s), 0);
            const double d = hausdorff(samplePath(g.path), s.points);
            worst = std::max(worst, d);
            std::string head;
            for (size_t i = 0; i < g.path.size() && i < 24; ++i) head += std::to_string(g.path[i]) + " ";
            EXPECT_LE(d, c.bound) << c.family << " U+" << std::hex << g.code << ": " << head;
            EXPECT_NEAR(g.advance, face->glyph->metrics.horiAdvance * scale, 0.5)
                << c.family << " " << g.code;
        }
        std::printf("%s: glyph shapes within %.3f em units of FreeType's outlines\n", c.family, worst);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

// Bold asked of a regular font: each glyph grows sideways by the advance
// extra (3 % of the em, half on each side), its top rises by the stroke
// (2 % of the em) and its baseline stays; its advance widens by the extra.
// A font that is bold itself is read as is.
TEST(FontTags, BoldOfARegularFontEmboldensItsGlyphs) {
    const auto fail = [](const std::string& m) { throw std::runtime_error(m); };
    struct Case {
        const char* family;
        double extra; // the advance extra in units of a 1024-unit em
    };
    for (const Case& c : {Case{"DejaVu Sans", 61 * 1024.0 / 2048}, Case{"FreeSans", 30 * 1024.0 / 1000}}) {
        const std::vector<uint8_t> bytes = readBytes(fontPath(c.family));
        const FontTags::Font plain = FontTags::readFontFile(bytes, U"HIl", 1024, false, fail);
        const FontTags::Font bold = FontTags::readFontFile(bytes, U"HIl", 1024, false, fail, true);
        ASSERT_EQ(plain.glyphs.size(), 3u);
        ASSERT_EQ(bold.glyphs.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const FontTags::Glyph &p = plain.glyphs[i], &b = bold.glyphs[i];
            SCOPED_TRACE(std::string(c.family) + " U+" + std::to_string(p.code));
            EXPECT_NEAR(b.advance - p.advance, c.extra, 1.0);
            EXPECT_NEAR((b.xMax - b.xMin) - (p.xMax - p.xMin), c.extra, 2.0);
            EXPECT_NEAR((b.xMin + b.xMax) - (p.xMin + p.xMax), 0, 2.0) << "grown on both sides alike";
            // y runs down: the baseline is yMax, the top yMin.
            EXPECT_NEAR(b.yMax, p.yMax, 1.0) << "the baseline kept";
            EXPECT_NEAR(p.yMin - b.yMin, 2 * 1024 / 100.0, 1.5) << "the top raised by the stroke";
            EXPECT_NE(b.path, p.path);
        }
    }
    const std::vector<uint8_t> boldFile = readBytes(fontPath("DejaVu Sans:bold"));
    const FontTags::Font asIs = FontTags::readFontFile(boldFile, U"HIl", 1024, false, fail);
    const FontTags::Font asked = FontTags::readFontFile(boldFile, U"HIl", 1024, false, fail, true);
    ASSERT_EQ(asIs.glyphs.size(), asked.glyphs.size());
    for (size_t i = 0; i < asIs.glyphs.size(); ++i) {
        EXPECT_EQ(asIs.glyphs[i].path, asked.glyphs[i].path);
        EXPECT_EQ(asIs.glyphs[i].advance, asked.glyphs[i].advance);
    }
}

TEST(FontTags, ManifestFaults) {
    auto build = [](const std::string& tags) { return buildFromManifest("{\"tags\":[" + tags + "]}", "."); };
    EXPECT_THROW(build(R"({"type":"text","id":2,"records":[{"font":1,"text":"A"}]})"), BuildError)
        << "a string needs a written font";
    EXPECT_THROW(build(R"({"type":"font","id":1,"form":2,"file":"/dev/null","chars":"A"})"), BuildError);
    const std::string dejavu = fontPath("DejaVu Sans");
    EXPECT_THROW(build(R"({"type":"font","id":1,"form":2,"file":")" + dejavu + R"(","chars":"\uE123"})"),
                 BuildError)
        << "a character the font lacks";
    EXPECT_THROW(build(R"({"type":"textSettings","id":1,"antiAlias":"sharp"})"), BuildError);
    // The same manifest gives the same bytes.
    const std::string tags = R"({"type":"font","id":1,"form":3,"file":")" + dejavu +
                             R"(","chars":"AV","name":"DejaVu Sans"},)"
                             R"({"type":"text","id":2,"records":[{"font":1,"height":240,"text":"AVA"}]})";
    EXPECT_EQ(build(tags), build(tags));
}

} // namespace
} // namespace qvfbuild
