// Glyph scaler bitmaps against FreeType's: DejaVu Sans (TrueType) and
// FreeSans (CFF) at 9-48 px and fractional origins, gray hinted, gray
// unhinted, monochrome and LCD.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_LCD_FILTER_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> pixels; // one value a pixel (a subpixel in LCD mode)
    int channels = 1;
    long sum() const {
        long s = 0;
        for (int v : pixels) s += v;
        return s;
    }
    int at(int x, int y) const { // device coordinates, 0 outside
        int i = x - left * channels, j = y - top;
        if (i < 0 || j < 0 || i >= width * channels || j >= height) return 0;
        return pixels[size_t(j) * width * channels + i];
    }
};

struct OracleFont {
    test::CountingAllocator allocator;
    std::vector<uint8_t> bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;

    OracleFont(const std::string& family, const char* package, bool darkening, FT_UInt interpreter = 40) {
        test::InstalledFont f = test::findInstalledFont(family, package);
        if (f.path.empty()) return;
        bytes = test::readFileBytes(f.path);
        source = createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        face = source ? openFontFace(&allocator, &err, source, f.index) : nullptr;
        FT_Init_FreeType(&library);
        FT_Bool noDarkening = darkening ? 0 : 1;
        FT_Property_Set(library, "cff", "no-stem-darkening", &noDarkening);
        FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), FT_Long(f.index), &ftFace);
    }
    ~OracleFont() {
        if (ftFace) FT_Done_Face(ftFace);
        if (library) FT_Done_FreeType(library);
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }

    Image freetype(uint32_t glyph, int ppem, double tx, double ty, FT_Int32 load, FT_Render_Mode mode) {
        Image image;
        FT_Set_Pixel_Sizes(ftFace, 0, FT_UInt(ppem));
        FT_Vector delta{FT_Pos(std::lround(tx * 64)), FT_Pos(std::lround(-ty * 64))};
        FT_Set_Transform(ftFace, nullptr, &delta);
        if (FT_Load_Glyph(ftFace, glyph, load) != 0 || FT_Render_Glyph(ftFace->glyph, mode) != 0)
            return image;
        const FT_Bitmap& b = ftFace->glyph->bitmap;
        image.channels = b.pixel_mode == FT_PIXEL_MODE_LCD ? 3 : 1;
        image.width = int(b.width) / image.channels;
        image.height = int(b.rows);
        image.left = ftFace->glyph->bitmap_left;
        image.top = -ftFace->glyph->bitmap_top;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width * image.channels; ++x) {
                const uint8_t* row = b.buffer + y * b.pitch;
                int v = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
                image.pixels.push_back(v);
            }
        return image;
    }

    Image ours(GlyphScaler* s, uint32_t glyph, int ppem, double tx, double ty, GlyphBitmap* bitmap) {
        Image image;
        const Fixed m[6] = {
            ppem << 16, 0, 0, -(ppem << 16), Fixed(std::lround(tx * 65536)), Fixed(std::lround(ty * 65536))};
        int32_t e = 0;
        getGlyphBitmap(s, &e, glyph, m, bitmap);
        EXPECT_EQ(e, 0) << "glyph " << glyph << " at " << ppem;
        image.channels = s->renderMode == 2 ? 3 : 1;
        image.width = bitmap->width;
        image.height = bitmap->height;
        image.left = bitmap->left;
        image.top = bitmap->top;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width * image.channels; ++x) {
                const uint8_t* row = bitmap->buffer + y * bitmap->rowBytes;
                int v = s->renderMode == 0 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
                image.pixels.push_back(v);
            }
        return image;
    }

    // The glyph's name in the font (its index where the font names none).
    std::string name(uint32_t glyph) {
        char buffer[64] = "";
        if (FT_HAS_GLYPH_NAMES(ftFace) && FT_Get_Glyph_Name(ftFace, glyph, buffer, sizeof buffer) == 0 &&
            buffer[0])
            return buffer;
        return "#" + std::to_string(glyph);
    }

    std::vector<uint32_t> glyphs() {
        std::vector<uint32_t> out;
        for (uint32_t c = 0x21; c < 0x7F; ++c) {
            int32_t e = 0;
            uint32_t g = faceGlyphForChar(&e, face, c);
            if (g) out.push_back(g);
        }
        return out;
    }
};

struct Placement {
    int ppem;
    double tx, ty;
};
const Placement kPlacements[] = {{9, 0, 0},      {10, 0.5, 0},  {12, 0.25, 0.5},  {14, 0.75, 0.25},
                                 {16, 0, 0},     {18, 0.5, 0},  {21, 0.125, 0.5}, {24, 0, 0},
                                 {33, 0.375, 0}, {48, 0.5, 0.5}};

// Per glyph: the box within a pixel and the summed coverage within 3 %.
struct BoxAndInk {
    long glyphs = 0, boxes = 0, inks = 0;
    double worstInk = 0;
    test::GlyphMisses boxMisses, inkMisses;
    void add(const Image& a, const Image& b, const std::string& name) {
        ++glyphs;
        bool box = std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 &&
                   std::abs(a.left + a.width - b.left - b.width) <= 1 &&
                   std::abs(a.top + a.height - b.top - b.height) <= 1;
        boxes += box;
        if (!box) boxMisses.add(name);
        const double sa = double(a.sum()), sb = double(b.sum());
        const double d = sb > 0 ? std::abs(sa - sb) / sb : (sa > 0 ? 1 : 0);
        inks += d <= 0.03;
        if (d > 0.03) inkMisses.add(name);
        worstInk = std::max(worstInk, d);
    }
    void print() const {
        std::printf("  boxes apart: %s\n  ink apart (placements of 10): %s\n", boxMisses.list().c_str(),
                    inkMisses.list().c_str());
    }
};

TEST(ScalerOracle, GrayBitmapsOfDejaVuSansHintedLight) {
    OracleFont f("DejaVu Sans", "fonts-dejavu-core", false);
    ASSERT_NE(f.face, nullptr);
    GlyphScaler* s = createGlyphScaler(&f.allocator, &f.err, f.face, &f.allocator, 1, 1);
    ASSERT_NE(s, nullptr);
    GlyphBitmap bitmap{};
    BoxAndInk stats;
    for (const Placement& p : kPlacements)
        for (uint32_t g : f.glyphs())
            stats.add(f.ours(s, g, p.ppem, p.tx, p.ty, &bitmap),
                      f.freetype(g, p.ppem, p.tx, p.ty, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_AUTOHINT,
                                 FT_RENDER_MODE_NORMAL),
                      f.name(g));
    std::printf(
        "DejaVu Sans gray hinted: %ld glyphs, boxes within a pixel %ld, ink within 3%% %ld (worst %.1f%%)\n",
        stats.glyphs, stats.boxes, stats.inks, 100 * stats.worstInk);
    stats.print();
    // The oversampled mode fits x at an eighth of a pixel, which the
    // reference's light mode leaves alone: the boxes agree, the ink of half
    // the glyphs (stems a fraction of a pixel thicker or thinner) does not.
    // The hinted outline is placed by whole pixels along y, where the
    // reference keeps the origin's fraction: at half-pixel origins two boxes
    // (of 940) lie a pixel and a half off.
    // The figures reached: no fewer may agree.
    EXPECT_EQ(stats.glyphs, 940);
    EXPECT_GE(stats.boxes, 938);
    EXPECT_GE(stats.inks, 497);
    EXPECT_LT(stats.worstInk, 0.36);
    fontFree(&f.allocator, bitmap.buffer);
    destroyGlyphScaler(s);
}

TEST(ScalerOracle, GrayBitmapsOfFreeSansDarkened) {
    OracleFont f("FreeSans", "fonts-freefont-otf", true);
    ASSERT_NE(f.face, nullptr);
    ASSERT_TRUE(faceHasCff(f.face));
    GlyphScaler* s = createGlyphScaler(&f.allocator, &f.err, f.face, &f.allocator, 1, 3);
    ASSERT_NE(s, nullptr);
    GlyphBitmap bitmap{};
    BoxAndInk stats;
    for (const Placement& p : kPlacements)
        for (uint32_t g : f.glyphs())
            stats.add(f.ours(s, g, p.ppem, p.tx, p.ty, &bitmap),
                      f.freetype(g, p.ppem, p.tx, p.ty, FT_LOAD_TARGET_LIGHT, FT_RENDER_MODE_NORMAL),
                      f.name(g));
    std::printf(
        "FreeSans gray darkened: %ld glyphs, boxes within a pixel %ld, ink within 3%% %ld (worst %.1f%%)\n",
        stats.glyphs, stats.boxes, stats.inks, 100 * stats.worstInk);
    stats.print();
    // The CFF hinter and darkening differ from the reference by design (a
    // different join and zone rounding): a few small glyphs fall outside 3 %.
    EXPECT_EQ(stats.glyphs, 940);
    EXPECT_EQ(stats.boxes, stats.glyphs);
    EXPECT_GE(stats.inks, 929);
    EXPECT_LT(stats.worstInk, 0.06);
    fontFree(&f.allocator, bitmap.buffer);
    destroyGlyphScaler(s);
}

TEST(ScalerOracle, UnhintedGrayBitmapsPixelByPixel) {
    for (const char* family : {"DejaVu Sans", "FreeSans"}) {
        OracleFont f(family, family[0] == 'D' ? "fonts-dejavu-core" : "fonts-freefont-otf", false);
        ASSERT_NE(f.face, nullptr);
        GlyphScaler* s = createGlyphScaler(&f.allocator, &f.err, f.face, &f.allocator, 1, 0);
        ASSERT_NE(s, nullptr);
        GlyphBitmap bitmap{};
        long pixels = 0, within = 0, glyphs = 0;
        int worst = 0;
        test::GlyphMisses misses;
        for (const Placement& p : kPlacements)
            for (uint32_t g : f.glyphs()) {
                Image a = f.ours(s, g, p.ppem, p.tx, p.ty, &bitmap);
                Image b = f.freetype(g, p.ppem, p.tx, p.ty, FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
                ++glyphs;
                int x0 = std::min(a.left, b.left), y0 = std::min(a.top, b.top);
                int x1 = std::max(a.left + a.width, b.left + b.width),
                    y1 = std::max(a.top + a.height, b.top + b.height);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        int d = std::abs(a.at(x, y) - b.at(x, y));
                        ++pixels;
                        within += d <= 1;
                        if (d > 1) misses.add(f.name(g));
                        worst = std::max(worst, d);
                    }
            }
        std::printf("%s unhinted gray: %ld glyphs, %ld of %ld pixels within 1 (worst %d)\n", family, glyphs,
                    within, pixels, worst);
        std::printf("  pixels apart by more than 1 (over the placements): %s\n", misses.list().c_str());
        // The scan converter flattens curves to within about a fifth of a
        // pixel; the reference far finer: pixels on curves differ by more.
        // The figures reached: no fewer pixels may agree.
        const bool dejaVu = family[0] == 'D';
        EXPECT_GE(within, dejaVu ? 167140 : 152133) << family;
        EXPECT_LE(worst, dejaVu ? 55 : 51) << family;
        fontFree(&f.allocator, bitmap.buffer);
        destroyGlyphScaler(s);
    }
}

TEST(ScalerOracle, MonochromeBitmapsDifferOnlyAtEdges) {
    // Against the reference's version-35 interpreter and its monochrome
    // rasterizer (centre sampling with dropout control); ours thresholds the
    // exact area.
    OracleFont f("DejaVu Sans", "fonts-dejavu-core", false, 35);
    ASSERT_NE(f.face, nullptr);
    GlyphScaler* s = createGlyphScaler(&f.allocator, &f.err, f.face, &f.allocator, 0, 1);
    ASSERT_NE(s, nullptr);
    GlyphBitmap bitmap{};
    long glyphs = 0, under = 0, ink = 0, differing = 0;
    double worst = 0;
    test::GlyphMisses misses;
    for (const Placement& p : kPlacements)
        for (uint32_t g : f.glyphs()) {
            Image a = f.ours(s, g, p.ppem, 0, 0, &bitmap);
            Image b = f.freetype(g, p.ppem, 0, 0, FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO);
            long set = b.sum(), diff = 0;
            int x0 = std::min(a.left, b.left), y0 = std::min(a.top, b.top);
            int x1 = std::max(a.left + a.width, b.left + b.width),
                y1 = std::max(a.top + a.height, b.top + b.height);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) diff += a.at(x, y) != b.at(x, y);
            ++glyphs;
            ink += set;
            differing += diff;
            const double share = set ? double(diff) / set : (diff ? 1 : 0);
            under += share < 0.02;
            if (share >= 0.02) misses.add(f.name(g));
            worst = std::max(worst, share);
        }
    std::printf(
        "DejaVu Sans monochrome: %ld glyphs, %ld under 2%% differing pixels; %ld of %ld ink pixels differ "
        "(worst glyph %.1f%%)\n",
        glyphs, under, differing, ink, 100 * worst);
    std::printf("  2%% or more apart (sizes of 10): %s\n", misses.list().c_str());
    // The figures reached: no fewer may agree.
    EXPECT_EQ(glyphs, 940);
    EXPECT_LE(differing, 1411);
    EXPECT_GE(under, 574);
    fontFree(&f.allocator, bitmap.buffer);
    destroyGlyphScaler(s);
}

TEST(ScalerOracle, LcdBitmapsWithTheSameFilterWeights) {
    for (bool light : {false, true}) {
        OracleFont f("DejaVu Sans", "fonts-dejavu-core", false);
        ASSERT_NE(f.face, nullptr);
        // Ours: (1, 11, 12, 11, 1) / 36 and (1, 1, 1) / 3, in 256ths.
        unsigned char wide[5] = {7, 78, 86, 78, 7}, three[5] = {0, 85, 86, 85, 0};
        FT_Library_SetLcdFilterWeights(f.library, light ? three : wide);
        GlyphScaler* s = createGlyphScaler(&f.allocator, &f.err, f.face, &f.allocator, 2, light ? 8 : 0);
        ASSERT_NE(s, nullptr);
        GlyphBitmap bitmap{};
        long subpixels = 0, within = 0;
        int worst = 0;
        test::GlyphMisses misses;
        for (const Placement& p : kPlacements)
            for (uint32_t g : f.glyphs()) {
                Image a = f.ours(s, g, p.ppem, 0, 0, &bitmap);
                Image b =
                    f.freetype(g, p.ppem, 0, 0, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD);
                int x0 = std::min(a.left, b.left) * 3, y0 = std::min(a.top, b.top);
                int x1 = std::max(a.left + a.width, b.left + b.width) * 3;
                int y1 = std::max(a.top + a.height, b.top + b.height);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        int d = std::abs(a.at(x, y) - b.at(x, y));
                        ++subpixels;
                        within += d <= 2;
                        if (d > 2) misses.add(f.name(g));
                        worst = std::max(worst, d);
                    }
            }
        std::printf("DejaVu Sans LCD, %s filter: %ld of %ld subpixels within 2 (worst %d)\n",
                    light ? "light" : "wide", within, subpixels, worst);
        std::printf("  subpixels apart by more than 2 (over the placements): %s\n", misses.list().c_str());
        // The figures reached: no fewer may agree.
        EXPECT_GE(within, light ? 538917 : 564304);
        EXPECT_LE(worst, 36);
        fontFree(&f.allocator, bitmap.buffer);
        destroyGlyphScaler(s);
    }
}

} // namespace
} // namespace fonts
