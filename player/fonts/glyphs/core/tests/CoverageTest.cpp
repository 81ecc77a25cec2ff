// Coverage mapping and the render entry: the ramp between the cutoffs, gray
// and LCD images, strokes, and the modes that write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "player/fonts/glyphs/core/GlyphRender.h"
#include "player/fonts/glyphs/core/tests/CoreTestSupport.h"

namespace cinnabar {
namespace {

using test::polygon;
using test::rawImp;
using test::settingsFor;

struct Image {
    CinnabarImage* image;
    Image(int32_t kind, int32_t w, int32_t h) : image(cinnabarNewImage(nullptr, kind, w, h, 0)) {
        std::memset(image->pixels, 0x5A, cinnabarImagePixelBytes(image));
    }
    ~Image() { cinnabarFreeImage(nullptr, image); }
    uint8_t gray(int i, int j) const { return image->pixels[j * image->width + i]; }
    uint32_t lcd(int i, int j) const {
        return reinterpret_cast<uint32_t*>(image->pixels)[j * image->width + i];
    }
    bool cleared() const {
        for (size_t i = 0; i < cinnabarImagePixelBytes(image); ++i)
            if (image->pixels[i]) return false;
        return true;
    }
};

TEST(CoverageTest, RampBetweenTheCutoffs) {
    CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f);
    CoverageRamp ramp = coverageRamp(&s);
    struct Case {
        double distance;
        int32_t coverage;
    } cases[] = {{0, 127}, {0.25, 191}, {-0.5, 0}, {0.5, 255}, {-3, 0}, {128, 255}, {-0.25, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(coverageOf(ramp, Fixed(c.distance * 65536)), c.coverage) << c.distance;
    // Cutoffs within two units are a threshold at their mean.
    CinnabarRenderSettings hard = settingsFor(0.25f, 0.25f);
    CoverageRamp step = coverageRamp(&hard);
    EXPECT_EQ(coverageOf(step, 0x4000), 0);
    EXPECT_EQ(coverageOf(step, 0x4001), 255);
    // A gamma other than 1 bends the ramp.
    CinnabarRenderSettings bent = settingsFor(-0.5f, 0.5f);
    bent.gamma = 2.0f;
    EXPECT_NEAR(coverageOf(coverageRamp(&bent), 0), 63, 1);
    EXPECT_EQ(coverageOf(coverageRamp(&bent), 0x8000), 255);
}

TEST(CoverageTest, GrayImageOfASquare) {
    // Rows far from the outline are 0 outside and 255 inside.
    auto imp = rawImp(polygon({{2.5f, 2.5f}, {9.5f, 2.5f}, {9.5f, 9.5f}, {2.5f, 9.5f}}));
    CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f);
    Image img(0, 12, 12);
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(img.gray(i, 0), 0) << i;
        EXPECT_EQ(img.gray(i, 6), i >= 3 && i <= 9 ? 255 : 0) << i;
    }
    // Half a pixel from the edge: on the ramp's ends; the edge itself the middle.
    auto edge = rawImp(polygon({{2, 2}, {9, 2}, {9, 9}, {2, 9}}));
    cinnabarRenderGlyph(nullptr, edge.get(), &s, img.image);
    EXPECT_EQ(img.gray(5, 9), 127);
    EXPECT_EQ(img.gray(5, 8), 255);
    EXPECT_EQ(img.gray(5, 10), 0);
}

TEST(CoverageTest, LcdWordsAndTheirFilter) {
    // A vertical edge a third of a pixel right of pixel 3's centre.
    auto imp = rawImp(polygon({{-4, 1}, {3.3333f, 1}, {3.3333f, 5}, {-4, 5}}));
    CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f, kRenderLcd);
    Image img(1, 8, 6);
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    uint32_t word = img.lcd(3, 3);
    uint32_t red = word >> 16 & 255, green = word >> 8 & 255, blue = word & 255, alpha = word >> 24;
    // Samples at 2.667, 3 and 3.333: distances 0.667, 0.333 and 0.
    EXPECT_EQ(red, 255u);
    EXPECT_EQ(green, 212u);
    EXPECT_EQ(blue, 127u);
    EXPECT_EQ(alpha, 255u);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(img.lcd(0, j) >> 16 & 255, 0u) << j; // red of a row's first pixel
    EXPECT_EQ(img.lcd(1, 3), 0xFFFFFFFFu);
    EXPECT_EQ(img.lcd(6, 3), 0u);

    // At strength 1.0 every channel of a coloured pixel is its luminance.
    s.lcdFilter = 1;
    s.lcdStrength = 1.0f;
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    uint32_t y = 255 * 299 / 1000 + 212 * 587 / 1000 + 127 * 114 / 1000;
    EXPECT_EQ(img.lcd(3, 3), y * 0x01010101u);
    // At 0.5 the deviations from it add up to at most 32.
    s.lcdStrength = 0.5f;
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    uint32_t w = img.lcd(3, 3);
    int32_t sum = 0;
    for (int shift : {0, 8, 16}) sum += std::abs(int32_t(w >> shift & 255) - int32_t(y));
    EXPECT_LE(sum, 33);
    EXPECT_GT(sum, 20);
}

TEST(CoverageTest, StrokeOfFourPixels) {
    auto imp = rawImp({{kPathMove, 2, 5, 0, 0}, {kPathLine, 12, 5, 0, 0}}, kStrokeOutline, 4);
    CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f);
    Image img(0, 15, 11);
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    EXPECT_EQ(img.gray(7, 5), 255);
    EXPECT_EQ(img.gray(7, 7), 127);
    EXPECT_EQ(img.gray(7, 3), 127);
    EXPECT_EQ(img.gray(7, 9), 0);
    EXPECT_EQ(img.gray(0, 5), 127); // the round end, 2 pixels from the start
    // The caller's cutoffs are left as they were.
    EXPECT_EQ(s.lowCutoff, -0.5f);
    EXPECT_EQ(s.highCutoff, 0.5f);
}

TEST(CoverageTest, ModesThatWriteNothingAndRejectedOutlines) {
    auto imp = rawImp(polygon({{1, 1}, {5, 1}, {5, 5}, {1, 5}}));
    for (int32_t mode : {2, 3, 4, 9, -1}) {
        CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f, mode);
        Image img(1, 6, 6);
        cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
        EXPECT_TRUE(img.cleared()) << mode;
    }
    CinnabarRenderSettings s = settingsFor(-0.5f, 0.5f);
    Image img(0, 6, 6);
    imp->magic = 0x31504D49;
    cinnabarRenderGlyph(nullptr, imp.get(), &s, img.image);
    EXPECT_TRUE(img.cleared());
    Image lcdShaped(1, 6, 6); // a gray render into a four-byte image is not written
    imp->magic = kImpMagic;
    cinnabarRenderGlyph(nullptr, imp.get(), &s, lcdShaped.image);
    EXPECT_TRUE(lcdShaped.cleared());
    // An empty image is left untouched.
    CinnabarImage* empty = cinnabarNewImage(nullptr, 0, 0, 4, 0);
    cinnabarRenderGlyph(nullptr, imp.get(), &s, empty);
    cinnabarFreeImage(nullptr, empty);
}

} // namespace
} // namespace cinnabar
