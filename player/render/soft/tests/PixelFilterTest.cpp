#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/BandPool.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

struct Images {
    BitmapTestHost host;
    std::unique_ptr<CpuBitmapSurface> make(int32_t w, int32_t h, uint32_t fill = 0, int32_t format = 2) {
        auto s = std::make_unique<CpuBitmapSurface>(&host, w, h, format);
        const SRECT all{0, w, 0, h};
        s->fillRect(&all, fill);
        return s;
    }
    template <typename F>
    std::unique_ptr<CpuBitmapSurface> pattern(int32_t w, int32_t h, int32_t format, F f) {
        auto s = make(w, h, 0, format);
        SurfaceLock lock(*s, nullptr, 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = f(x, y);
                std::memcpy(s->pixels() + y * s->rowBytes() + x * 4, &v, 4);
            }
        return s;
    }
    std::unique_ptr<CpuBitmapSurface> random(int32_t w, int32_t h, int32_t format, uint32_t seed) {
        std::mt19937 rng(seed);
        return pattern(w, h, format, [&](int32_t, int32_t) {
            const uint32_t p = 0xFF000000u | (rng() & 0xFFFFFF);
            return format == 1 ? p : premultiplyWithAlpha(p, rng() & 0xFF);
        });
    }
    static uint32_t at(BitmapSurface& s, int32_t x, int32_t y) {
        SurfaceLock lock(s);
        uint32_t v;
        std::memcpy(&v, s.pixels() + y * s.rowBytes() + x * 4, 4);
        return v;
    }
    static std::vector<uint32_t> words(BitmapSurface& s) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < s.height(); ++y)
            for (int32_t x = 0; x < s.width(); ++x) out.push_back(at(s, x, y));
        return out;
    }
    // Runs the filter over the whole source into a new surface of the
    // output's size; result receives apply's answer.
    std::unique_ptr<CpuBitmapSurface> run(BitmapFilterCore& filter, BitmapSurface& source, int32_t format = 2,
                                          int32_t* result = nullptr) {
        const SRECT bounds{0, source.width(), 0, source.height()};
        SRECT out;
        filter.generateRect(bounds, bounds, out, 1, FilterScale{});
        auto destination = make(out.xmax - out.xmin, out.ymax - out.ymin, 0x55555555, format);
        const int32_t r = filter.apply(&source, bounds, destination.get(), out, bounds, FilterScale{});
        if (result) *result = r;
        return destination;
    }
};

// (A, R, G, B) of a stored word.
std::vector<uint32_t> argb(uint32_t p) {
    return {p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
}

void setMatrix(ConvolutionFilterCore& f, int32_t x, int32_t y, const std::vector<float>& values) {
    f.setMatrixSize(x, y);
    for (size_t i = 0; i < values.size(); ++i) f.matrix[i] = values[i];
}

// ---- Colour matrix

TEST(ColorMatrixFilter, PreparePicksThePath) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> changes;
        bool alphaOnly, fixedValid;
    } cases[] = {
        {"identity", {}, true, false},
        {"half alpha", {{18, 0.5f}}, true, false},
        {"alpha above one", {{18, 1.5f}}, false, true},
        {"alpha offset", {{19, 10}}, false, true},
        {"red from green", {{1, 0.5f}}, false, true},
        // 2048 × 16 = 32768 is past the fixed-point limit.
        {"coefficient 16", {{0, 16}}, false, false},
        {"negative sum", {{5, -8}, {7, -8}}, false, false},
        {"large offset", {{4, 8001}}, false, false},
        {"NaN", {{2, NAN}}, false, false},
    };
    for (const Case& c : cases) {
        ColorMatrixFilterCore f;
        for (auto [k, v] : c.changes) f.m[k] = v;
        f.prepare();
        EXPECT_EQ(f.alphaOnly, c.alphaOnly) << c.name;
        EXPECT_EQ(f.fixedValid, c.fixedValid) << c.name;
    }
    ColorMatrixFilterCore f;
    f.m[1] = 0.3f;
    f.m[4] = -2.6f;
    f.prepare();
    EXPECT_EQ(f.fixed[1], 614);
    EXPECT_EQ(f.fixed[4], -5325);
}

TEST(ColorMatrixFilter, PixelsOfEachPath) {
    Images im;
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> changes;
        uint32_t in, out;
        int32_t format;
    } cases[] = {
        {"alpha only", {{18, 0.5f}}, 0xFF804020, 0x7F402010, 2},
        {"offsets on transparent", {{4, 10}, {9, 20}, {14, 30}, {19, 255}}, 0x00000000, 0xFF0A141E, 2},
        {"swap red and blue (fixed)", {{0, 0}, {2, 1}, {10, 1}, {12, 0}}, 0xFF102030, 0xFF302010, 1},
        // The double path: 16 × 16 saturates red, the others stay.
        {"coefficient 16", {{0, 16}}, 0xFF10FF01, 0xFFFFFF01, 1},
        // An alpha result below 255 premultiplies a transparent output.
        {"alpha halved (fixed)",
         {{18, 0.5f}, {1, 0.0001f}},
         0xFFFF0000,
         premultiplyWithAlpha(0xFFFF0000, 127),
         2},
    };
    for (const Case& c : cases) {
        ColorMatrixFilterCore f;
        for (auto [k, v] : c.changes) f.m[k] = v;
        f.prepare();
        auto src = im.make(3, 2, c.in, c.format);
        auto dst = im.run(f, *src, c.format);
        EXPECT_EQ(argb(Images::at(*dst, 2, 1)), argb(c.out)) << c.name;
    }
}

TEST(ColorMatrixFilter, FixedAndDoublePathsAgreeWithinRounding) {
    // A matrix under the limit, run through both paths on random pixels.
    Images im;
    const float values[20] = {0.6f,  0.3f, 0.1f, 0, 12, 0.2f, 0.7f, 0.1f, 0,    -5,
                              -0.2f, 0.4f, 0.9f, 0, 3,  0,    0,    0,    0.8f, 20};
    ColorMatrixFilterCore fixed, exact;
    std::memcpy(fixed.m, values, sizeof values);
    std::memcpy(exact.m, values, sizeof values);
    fixed.prepare();
    ASSERT_TRUE(fixed.fixedValid);
    exact.prepare();
    exact.fixedValid = 0;
    auto src = im.random(40, 30, 2, 3);
    const std::vector<uint32_t> a = Images::words(*im.run(fixed, *src)),
                                b = Images::words(*im.run(exact, *src));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            ASSERT_LE(std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)), 2) << i;
    // Bands on the pool give the pixels of one thread.
    BandPool pool(im.host.globals());
    fixed.forcedBands = 6;
    EXPECT_EQ(Images::words(*im.run(fixed, *src)), a);
}

// ---- Convolution

TEST(ConvolutionFilter, MatrixSizeAndRecord) {
    ConvolutionFilterCore f;
    f.setMatrixSize(2, 2);
    f.matrix[3] = 5;
    f.setMatrixSize(3, 3);
    EXPECT_EQ(f.count, 9);
    EXPECT_EQ(f.matrix[3], 5) << "old elements kept in order";
    EXPECT_EQ(f.matrix[8], 0);
    f.setMatrixSize(1, 1);
    EXPECT_EQ(f.count, 9) << "a smaller size keeps the matrix";
    SRECT out;
    f.setMatrixSize(5, 3);
    f.generateRect(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, out, 2, FilterScale{});
    EXPECT_EQ(out, (SRECT{-4, 14, -2, 12}));
    std::unique_ptr<BitmapFilterCore> copy(f.clone());
    EXPECT_TRUE(copy->equals(f));
    static_cast<ConvolutionFilterCore&>(*copy).matrix[14] = 1;
    EXPECT_FALSE(copy->equals(f));
    EXPECT_STREQ(f.className(), "vantel.filters.ConvolutionFilter");
}

TEST(ConvolutionFilter, RoundingClampAndBorder) {
    Images im;
    auto grey = im.make(6, 6, 0xFF808080, 2);
    {
        // 128 − 0.499 rounds to 128.
        ConvolutionFilterCore f;
        setMatrix(f, 3, 3, std::vector<float>(9, 1));
        f.divisor = 9;
        auto out = im.run(f, *grey);
        ASSERT_EQ(out->width(), 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(Images::at(*out, x, y), 0xFF808080u) << x << "," << y;
    }
    {
        // 256 − 0.499 rounds to 256 and is clamped.
        ConvolutionFilterCore f;
        setMatrix(f, 1, 1, {2});
        auto out = im.run(f, *grey);
        EXPECT_EQ(Images::at(*out, 3, 3), 0xFFFFFFFFu);
    }
    {
        // Without clamp the border colour (opaque blue) comes in at the edge.
        ConvolutionFilterCore f;
        setMatrix(f, 3, 1, {1, 1, 1});
        f.divisor = 3;
        f.clamp = 0;
        f.color = 0xFF0000FF;
        auto out = im.run(f, *grey);
        // Output column 1 is source column 0: two grey, one blue.
        EXPECT_EQ(argb(Images::at(*out, 1, 2)), argb(0xFF5555AA));
        EXPECT_EQ(argb(Images::at(*out, 3, 2)), argb(0xFF808080));
        // Column 0 lies outside: two blue samples and one grey.
        EXPECT_EQ(argb(Images::at(*out, 0, 2)), argb(0xFF2A2AD4));
    }
    {
        // preserveAlpha keeps the centre's alpha; without it the alpha is
        // convolved too. Straight colour comes back premultiplied.
        auto half = im.make(4, 4, premultiplyWithAlpha(0xFFFF0000, 0x80), 2);
        ConvolutionFilterCore f;
        setMatrix(f, 1, 1, {1});
        auto kept = im.run(f, *half);
        EXPECT_EQ(Images::at(*kept, 1, 1), Images::at(*half, 1, 1));
        f.matrix[0] = 0.5f;
        f.preserveAlpha = 0;
        auto halved = im.run(f, *half);
        EXPECT_EQ(argb(Images::at(*halved, 1, 1))[0], 0x40u);
    }
    {
        // No matrix: the source is copied; unsupported formats refuse.
        ConvolutionFilterCore f;
        auto src = im.random(5, 5, 2, 9);
        auto out = im.run(f, *src);
        EXPECT_EQ(Images::words(*out), Images::words(*src));
        auto sixteen = im.make(4, 4, 0, 0);
        int32_t result = 1;
        setMatrix(f, 1, 1, {1});
        im.run(f, *sixteen, 2, &result);
        EXPECT_EQ(result, 0);
    }
}

TEST(ConvolutionFilter, InPlaceAndBandsEqualOneThread) {
    Images im;
    BandPool pool(im.host.globals());
    auto src = im.random(90, 80, 2, 4);
    ConvolutionFilterCore f;
    setMatrix(f, 5, 3, {1, -2, 3, 0, 1, 2, 5, -1, 0, 2, 1, 1, 0, 3, -1});
    f.divisor = 7;
    f.bias = 3;
    f.preserveAlpha = 0;
    im.host.threaded = false;
    const std::vector<uint32_t> single = Images::words(*im.run(f, *src));
    im.host.threaded = true;
    f.forcedBands = 7;
    EXPECT_EQ(Images::words(*im.run(f, *src)), single);
    // The same surface as source and destination reads a copy: a 1 × 3
    // matrix written over its own source matches the two-surface result.
    ConvolutionFilterCore column;
    setMatrix(column, 1, 3, {1, 1, 1});
    column.divisor = 3;
    auto inPlace = im.random(20, 20, 1, 5);
    auto separate = im.make(20, 22, 0, 1);
    const SRECT bounds{0, 20, 0, 20};
    ASSERT_EQ(
        column.apply(inPlace.get(), bounds, separate.get(), SRECT{0, 20, -1, 21}, bounds, FilterScale{}), 1);
    ASSERT_EQ(column.apply(inPlace.get(), bounds, inPlace.get(), SRECT{0, 20, -1, 21}, bounds, FilterScale{}),
              1);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(Images::at(*inPlace, x, y), Images::at(*separate, x, y));
}

// ---- The ImageMagick oracle

bool magickHere() {
    return std::system("convert -version > /dev/null 2>&1") == 0;
}

// Runs convert on an opaque RGB image with the operator given; empty when
// it failed.
std::vector<uint8_t> magick(const std::vector<uint8_t>& rgb, int32_t w, int32_t h, const std::string& op) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "pixel-filter-oracle-" + std::to_string(::getpid());
    const std::string in = (dir / (stem + ".ppm")).string(), out = (dir / (stem + "-out.ppm")).string();
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return {};
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    const std::string command = "convert " + in + " " + op + " -depth 8 " + out + " 2>/dev/null";
    std::vector<uint8_t> result;
    if (std::system(command.c_str()) == 0 && (f = std::fopen(out.c_str(), "rb"))) {
        int rw = 0, rh = 0, max = 0;
        if (std::fscanf(f, "P6 %d %d %d", &rw, &rh, &max) == 3 && rw == w && rh == h && max == 255) {
            std::fgetc(f);
            result.resize(rgb.size());
            if (std::fread(result.data(), 1, result.size(), f) != result.size()) result.clear();
        }
        std::fclose(f);
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return result;
}

std::vector<uint8_t> rgbOf(BitmapSurface& s, int32_t dx = 0, int32_t dy = 0, int32_t w = -1, int32_t h = -1) {
    if (w < 0) w = s.width();
    if (h < 0) h = s.height();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = Images::at(s, x + dx, y + dy);
            out.push_back(uint8_t(p >> 16));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p));
        }
    return out;
}

void expectWithinOne(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs, const char* what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what << ": convert failed";
    int32_t worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(worst, 1) << what;
}

TEST(PixelFilterOracle, ConvolutionAgreesWithImageMagick) {
    NIMBRA_REQUIRE_PEER(magickHere(), "ImageMagick's convert (imagemagick)");
    Images im;
    constexpr int32_t kW = 37, kH = 29;
    auto src = im.random(kW, kH, 1, 21);
    const std::vector<uint8_t> rgb = rgbOf(*src);
    struct Case {
        int32_t x, y;
        std::vector<float> m;
        float divisor;
    } cases[] = {
        {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
        {3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
        {5, 5, {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1}, 256},
        {3, 1, {-1, 0, 1}, 0.5f},
    };
    for (const Case& c : cases) {
        ConvolutionFilterCore f;
        setMatrix(f, c.x, c.y, c.m);
        f.divisor = c.divisor;
        auto out = im.run(f, *src, 1);
        // ImageMagick's kernel is the matrix already divided, applied
        // unrotated (a correlation, as ours); the edge repeats, as with clamp.
        std::string kernel = std::to_string(c.x) + "x" + std::to_string(c.y) + ":";
        for (size_t i = 0; i < c.m.size(); ++i) kernel += (i ? "," : "") + std::to_string(c.m[i] / c.divisor);
        const std::vector<uint8_t> theirs =
            magick(rgb, kW, kH, "-define convolve:scale=1 -morphology Correlate '" + kernel + "'");
        const std::string what = std::to_string(c.x) + "x" + std::to_string(c.y);
        expectWithinOne(rgbOf(*out, c.x / 2, c.y / 2, kW, kH), theirs, what.c_str());
    }
}

TEST(PixelFilterOracle, ColorMatrixAgreesWithImageMagick) {
    NIMBRA_REQUIRE_PEER(magickHere(), "ImageMagick's convert (imagemagick)");
    Images im;
    constexpr int32_t kW = 31, kH = 23;
    auto src = im.random(kW, kH, 1, 22);
    const std::vector<uint8_t> rgb = rgbOf(*src);
    const float sepia[20] = {0.393f, 0.769f, 0.189f, 0, 0, 0.349f, 0.686f, 0.168f, 0, 0,
                             0.272f, 0.534f, 0.131f, 0, 0, 0,      0,      0,      1, 0};
    const float shifted[20] = {1.2f, -0.1f, 0,    0, -20, 0, 0.9f, 0.2f, 0, 35,
                               0.1f, 0.1f,  0.5f, 0, 60,  0, 0,    0,    1, 0};
    const float strong[20] = {16, 0, 0, 0, -1900, 0, 1, 0, 0, 0, 0, 0, -3, 0, 500, 0, 0, 0, 1, 0};
    for (const float* values : {sepia, shifted, strong}) {
        ColorMatrixFilterCore f;
        std::memcpy(f.m, values, sizeof f.m);
        f.prepare();
        auto out = im.run(f, *src, 1);
        // ImageMagick's 6 × 6 form: columns red, green, blue, black, alpha,
        // offset (a fraction of the full scale).
        std::string matrix = "6x6:";
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                double v = r == c ? 1 : 0;
                const int row = r < 3 ? r : r == 4 ? 3 : -1;
                const int col = c < 3 ? c : c == 4 ? 3 : c == 5 ? 4 : -1;
                if (row >= 0)
                    v = col < 0 ? 0 : col == 4 ? values[row * 5 + 4] / 255.0 : values[row * 5 + col];
                matrix += (r || c ? "," : "") + std::to_string(v);
            }
        expectWithinOne(rgbOf(*out), magick(rgb, kW, kH, "-color-matrix '" + matrix + "'"),
                        f.fixedValid ? "fixed" : "double");
    }
}

// ---- Displacement map

struct MapFixture {
    Images im;
    BitmapDataCore* map = nullptr;
    DisplacementMapFilterCore filter;
    // A map of w × h whose pixels come from f (stored words, opaque).
    template <typename F>
    void makeMap(int32_t w, int32_t h, F f) {
        map = new BitmapDataCore(&im.host, w, h, false, 0, false);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) map->topRow()[int64_t(y) * map->rowStep() + x] = f(x, y);
        filter.setMapBitmap(map);
        map->release(nullptr);
    }
};

TEST(DisplacementMapFilter, NeutralMapChangesNothingInAnyMode) {
    MapFixture t;
    t.makeMap(12, 10, [](int32_t, int32_t) { return 0xFF808080u; });
    t.filter.componentX = 1;
    t.filter.componentY = 2;
    t.filter.scaleX = 40;
    t.filter.scaleY = -25;
    auto src = t.im.random(12, 10, 2, 31);
    for (int32_t mode = 0; mode < 4; ++mode) {
        t.filter.mode = mode;
        t.filter.invalidateMapRange();
        auto out = t.im.run(t.filter, *src);
        EXPECT_EQ(Images::words(*out), Images::words(*src)) << t.filter.modeName();
    }
    EXPECT_EQ(t.filter.mapRangeX, 0);
}

TEST(DisplacementMapFilter, MapPointPlacesTheMap) {
    MapFixture t;
    // Red 0 with scaleX 2: (−128 × 512) >> 8 = −256, one pixel left.
    t.makeMap(2, 2, [](int32_t, int32_t) { return 0xFF008080u; });
    t.filter.componentX = 1;
    t.filter.scaleX = 2;
    t.filter.mode = kDisplaceClamp;
    t.filter.mapPointX = 3;
    t.filter.mapPointY = 1;
    auto src = t.im.pattern(6, 4, 2, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x + 10 * y); });
    auto out = t.im.run(t.filter, *src);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool underMap = x >= 3 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(Images::at(*out, x, y) & 0xFF, uint32_t(x - (underMap ? 1 : 0) + 10 * y))
                << x << "," << y;
        }
    // At scale 2 the 2 × 2 map is used through its 4 × 4 scaled copy at
    // (6, 2), and the displacement doubles to one pixel with scaleX 1.
    t.filter.scaleX = 1;
    auto wide =
        t.im.pattern(12, 8, 2, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x + 12 * y); });
    const SRECT bounds{0, 12, 0, 8};
    auto scaled = t.im.make(12, 8, 0, 2);
    ASSERT_EQ(t.filter.apply(wide.get(), bounds, scaled.get(), bounds, bounds, FilterScale{2, 2}), 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool underMap = x >= 6 && x < 10 && y >= 2 && y < 6;
            EXPECT_EQ(Images::at(*scaled, x, y) & 0xFF, uint32_t(x - (underMap ? 1 : 0) + 12 * y))
                << x << "," << y;
        }
}

TEST(DisplacementMapFilter, WrapClampIgnoreAndColourModes) {
    MapFixture t;
    // Red 128 − 96 = −32 with scaleX 24: (−32 × 6144) >> 8 = −768, −3 pixels.
    t.makeMap(10, 1, [](int32_t, int32_t) { return 0xFF608080u; });
    t.filter.componentX = 1;
    t.filter.scaleX = 24;
    auto src = t.im.pattern(10, 1, 2, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x); });
    struct Case {
        int32_t mode;
        std::vector<uint32_t> blue;
    } cases[] = {
        {kDisplaceWrap, {7, 8, 9, 0, 1, 2, 3, 4, 5, 6}},
        {kDisplaceClamp, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {kDisplaceIgnore, {0, 1, 2, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        t.filter.mode = c.mode;
        auto out = t.im.run(t.filter, *src);
        ASSERT_EQ(out->width(), 10) << t.filter.modeName();
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(Images::at(*out, x, 0) & 0xFF, c.blue[size_t(x)]) << t.filter.modeName() << " x " << x;
    }
    // Colour mode grows by the largest displacement (3) and fills what
    // lies outside the source.
    t.filter.mode = kDisplaceColor;
    t.filter.color = 0x80FF0000;
    SRECT out;
    const SRECT bounds{0, 10, 0, 1};
    t.filter.generateRect(bounds, bounds, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{-3, 13, 0, 1}));
    auto coloured = t.im.run(t.filter, *src);
    ASSERT_EQ(coloured->width(), 16);
    const uint32_t fill = scalePixelByAlpha(0x80FF0000, 0x80);
    EXPECT_EQ(Images::at(*coloured, 0, 0), fill);
    EXPECT_EQ(Images::at(*coloured, 15, 0), fill);
    // Source column 0 lands at 3; it reads 3 to its left, outside.
    EXPECT_EQ(Images::at(*coloured, 3, 0), fill);
    EXPECT_EQ(Images::at(*coloured, 6, 0), 0xFF000000u);
    EXPECT_EQ(Images::at(*coloured, 12, 0), 0xFF000006u);
}

TEST(DisplacementMapFilter, FractionsHugeScalesAndBands) {
    MapFixture t;
    BandPool pool(t.im.host.globals());
    // Half a pixel to the right: the average of two neighbours.
    t.makeMap(4, 1, [](int32_t, int32_t) { return 0xFF818080u; });
    t.filter.componentX = 1;
    t.filter.scaleX = 128;
    t.filter.mode = kDisplaceClamp;
    auto src = t.im.pattern(4, 1, 2, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 40); });
    auto half = t.im.run(t.filter, *src);
    EXPECT_EQ(Images::at(*half, 0, 0) & 0xFF, 20u);
    EXPECT_EQ(Images::at(*half, 0, 0) >> 24, 0xFFu);
    // Scales at the limit move far outside; every mode still reads inside.
    t.filter.scaleX = 65535;
    for (int32_t mode = 0; mode < 4; ++mode) {
        t.filter.mode = mode;
        int32_t result = 0;
        t.im.run(t.filter, *src, 2, &result);
        EXPECT_EQ(result, 1) << t.filter.modeName();
    }
    // A random map over a larger image: bands on the pool equal one thread.
    MapFixture big;
    BandPool bigPool(big.im.host.globals());
    std::mt19937 rng(8);
    big.makeMap(70, 60, [&](int32_t, int32_t) { return 0xFF000000u | (rng() & 0xFFFFFF); });
    big.filter.componentX = 1;
    big.filter.componentY = 4;
    big.filter.scaleX = 9.5f;
    big.filter.scaleY = -6.25f;
    big.filter.mode = kDisplaceWrap;
    auto image = big.im.random(70, 60, 2, 12);
    big.im.host.threaded = false;
    const std::vector<uint32_t> single = Images::words(*big.im.run(big.filter, *image));
    big.im.host.threaded = true;
    EXPECT_EQ(Images::words(*big.im.run(big.filter, *image)), single);
    // Records: the clone shares the map and scans again; scaleY counts.
    std::unique_ptr<BitmapFilterCore> copy(big.filter.clone());
    EXPECT_TRUE(copy->equals(big.filter));
    EXPECT_EQ(static_cast<DisplacementMapFilterCore&>(*copy).mapRangeValid, 0);
    EXPECT_EQ(big.map->refCount(), 2);
    static_cast<DisplacementMapFilterCore&>(*copy).scaleY = 1;
    EXPECT_FALSE(copy->equals(big.filter));
}

TEST(DisplacementMapFilter, WithoutMapCopiesAndFillsTheBorder) {
    Images im;
    DisplacementMapFilterCore f;
    auto src = im.random(6, 5, 2, 2);
    auto out = im.run(f, *src);
    EXPECT_EQ(Images::words(*out), Images::words(*src));
    int32_t result = 1;
    EXPECT_EQ(
        f.apply(nullptr, SRECT{0, 1, 0, 1}, src.get(), SRECT{0, 1, 0, 1}, SRECT{0, 1, 0, 1}, FilterScale{}),
        0);
    (void)result;
}

} // namespace
} // namespace player
