// Bitmap filters as GL passes on Mesa, against the software filters on the
// same pixels: the colour matrix within 2 per channel, the blur by PSNR
// (the GPU's Gaussian taps and the software's box passes differ by design),
// and the pass plans, tap texts and program reuse.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/core/PlayerBitmapHost.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/filters/GPUBlurFilters.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/gl/tests/GlProgramTestSupport.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player::testing {
namespace {

constexpr int32_t kWidth = 96, kHeight = 80;

// A texture of premultiplied 0xAARRGGBB pixels, rows from the top.
class PixelTexture : public GPUTextureSource {
public:
    PixelTexture(GLCompositingContext& c, const std::vector<uint32_t>& argb, int32_t w, int32_t h) {
        std::vector<uint8_t> bytes(argb.size() * 4);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint32_t p = argb[i];
            bytes[i * 4] = uint8_t(p >> 16);
            bytes[i * 4 + 1] = uint8_t(p >> 8);
            bytes[i * 4 + 2] = uint8_t(p);
            bytes[i * 4 + 3] = uint8_t(p >> 24);
        }
        ok = texture.allocate(c, w, h, TextureFormatTable::kRgba) &&
             texture.upload(c, 0, 0, w, h, bytes.data(), w * 4, TextureFormatTable::kRgba, nullptr);
    }
    bool bind(GLCompositingContext& c, int32_t unit, int32_t, int32_t filter) override {
        return texture.bind(c, unit, filter);
    }
    void unbind(GLCompositingContext& c, int32_t unit) override { texture.unbind(c, unit); }
    int32_t width() const override { return texture.width(); }
    int32_t height() const override { return texture.height(); }
    uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }
    GLTexture texture;
    bool ok = false;
};

// An image with transparent, translucent and opaque parts.
std::vector<uint32_t> testImage(int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t a = 0, r = 0, g = 0, b = 0;
            if (x >= 4 && x < w - 4 && y >= 4 && y < h - 4) {
                a = (x < w / 2) ? 255 : 160;
                r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), b = 200;
                if ((x / 4 + y / 4) % 2) r = 255 - r;
                r = r * a / 255, g = g * a / 255, b = b * a / 255;
            }
            out[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return out;
}

class GLFiltersTest : public GLViewTest {
protected:
    GLCompositingContext* start() {
        load("#000000", kRenderingEngineGPU, {kWidth, kHeight});
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        if (!gpu) return nullptr;
        EXPECT_TRUE(gpu->makeCurrent());
        GLCompositingContext* c = gpu->compositingContext();
        if (c) {
            gpu->compositingSwitches_.fullClears = 0;
            c->setAntiAliasFactor(1);
        }
        return c;
    }
    // The filter chain from first over the image placed at (x, y) (GL rows)
    // on black; the window's rows from the top.
    // inset: where the image lies inside a larger texture.
    std::vector<uint32_t> filtered(GLCompositingContext* c, PixelTexture& source, int32_t w, int32_t h,
                                   int32_t x, int32_t y, BitmapFilterCore* first, bool* ran = nullptr,
                                   int32_t inset = 0) {
        const SRECT whole{0, kWidth, 0, kHeight};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        // The texture's first row is its lowest GL row, as in a target that
        // is not flipped: offsets then follow the image's rows.
        const bool flip = c->flipY();
        c->setFlipY(false);
        const bool done = c->applyFilters(source, SRECT{inset, inset + w, inset, inset + h},
                                          SRECT{x, x + w, y, y + h}, first, FilterDrawState{}, FilterScale{});
        c->setFlipY(flip);
        if (ran) *ran = done;
        c->endGpuFrame();
        gpu->presentFrame();
        std::vector<uint32_t> out;
        for (int32_t row = 0; row < kHeight; ++row)
            for (int32_t col = 0; col < kWidth; ++col) out.push_back(shown(col, row));
        return out;
    }
    // The software filter's output over the image: premultiplied pixels of
    // the output rectangle, whose corner is returned in origin.
    std::vector<uint32_t> software(BitmapFilterCore& filter, const std::vector<uint32_t>& image, int32_t w,
                                   int32_t h, SRECT& out) {
        const SRECT bounds{0, w, 0, h};
        filter.generateRect(bounds, bounds, out, 1, FilterScale{});
        const int32_t ow = out.xmax - out.xmin, oh = out.ymax - out.ymin;
        RenderHost* host = bitmapHostOf(player());
        CpuBitmapSurface source(host, w, h, 2), destination(host, ow, oh, 2);
        {
            SurfaceLock lock(source);
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(source.pixels() + y * source.rowBytes(), &image[size_t(y) * w], size_t(w) * 4);
        }
        const SRECT all{0, ow, 0, oh};
        destination.fillRect(&all, 0);
        EXPECT_EQ(filter.apply(&source, bounds, &destination, out, bounds, FilterScale{}), 1);
        std::vector<uint32_t> pixels(size_t(ow) * oh);
        SurfaceLock lock(destination);
        for (int32_t y = 0; y < oh; ++y)
            std::memcpy(&pixels[size_t(y) * ow], destination.pixels() + y * destination.rowBytes(),
                        size_t(ow) * 4);
        return pixels;
    }
    // The window pixel showing the filter output at image coordinates
    // (ix, iy) for an image placed at (x, y) in GL rows.
    static uint32_t at(const std::vector<uint32_t>& window, int32_t x, int32_t y, int32_t ix, int32_t iy) {
        const int32_t col = x + ix, row = kHeight - 1 - (y + iy);
        if (col < 0 || col >= kWidth || row < 0 || row >= kHeight) return 0;
        return window[size_t(row) * kWidth + col];
    }
    static int32_t channel(uint32_t p, int32_t shift) { return int32_t((p >> shift) & 0xFF); }

    GPUDisplayContext* gpu = nullptr;
};

TEST_F(GLFiltersTest, ColourMatricesMatchTheSoftwareFilter) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 40, h = 32;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    struct Case {
        const char* name;
        float m[20];
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"red and blue exchanged, green halved",
         {0, 0, 1, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"grey from all three, alpha scaled",
         {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 0.6f, 0}},
        {"offsets, red 255", {1, 0, 0, 0, 255, 0, 1, 0, 0, -40, 0, 0, 1, 0, 30, 0, 0, 0, 1, 0}},
        {"alpha from red", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ColorMatrixFilterCore filter;
        std::copy(k.m, k.m + 20, filter.m);
        SRECT out;
        const std::vector<uint32_t> expected = software(filter, image, w, h, out);
        ASSERT_EQ(out, (SRECT{0, w, 0, h}));
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, 20, 16, &filter, &ran);
        ASSERT_TRUE(ran);
        int32_t worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Over black the window shows the premultiplied colour.
                const uint32_t e = expected[size_t(y) * w + x], g = at(window, 20, 16, x, y);
                for (int32_t shift : {16, 8, 0})
                    worst = std::max(worst, std::abs(channel(e, shift) - channel(g, shift)));
            }
        EXPECT_LE(worst, 2);
        filter.releaseGpuResources();
    }
    // A transparent texel stays transparent under the identity.
    EXPECT_EQ(image[0], 0u);
}

TEST_F(GLFiltersTest, BlurPlansFollowRadiusQualityAndTaps) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    struct Case {
        double blurX, blurY;
        int32_t quality, width;
        float radiusX;
        int32_t halvingsX, tapsX, passes;
    };
    const Case cases[] = {
        {4, 4, 0, 64, 0, 0, 0, 1},       // quality 0: one copy pass
        {1, 1, 1, 64, 0, 0, 0, 4},       // radius 0.5 becomes 0: no taps
        {2, 2, 1, 64, 1.0f, 0, 3, 4},    // radius 1 still blurs: 3 taps
        {4, 4, 1, 64, 2.0f, 0, 3, 4},    // radius 2, no halving, 3 taps
        {32, 32, 3, 64, 43.2f, 4, 5, 8}, // four halvings, eight passes
        {12, 12, 2, 64, 12.6f, 2, 5, 6}, // 12.6 halved twice to 3.15
        {6, 6, 3, 512, 8.1f, 2, 5, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.blurX);
        BlurFilterCore record;
        record.blurX = k.blurX;
        record.blurY = k.blurY;
        record.quality = k.quality;
        GPUBlurFilter blur(*c, record);
        const SRECT input{0, k.width, 0, k.width};
        EXPECT_EQ(blur.passCount(input, FilterQuad::of(input)), k.passes);
        EXPECT_NEAR(blur.radiusX, k.radiusX, 1e-4);
        EXPECT_EQ(blur.halvingsX, k.halvingsX);
        EXPECT_EQ(blur.tapsX, k.tapsX);
    }
    // An empty input: no pass.
    BlurFilterCore record;
    GPUBlurFilter blur(*c, record);
    EXPECT_EQ(blur.passCount(SRECT{0, 0, 0, 10}, FilterQuad{}), 0);

    // Nine taps: weight[5], offset[4] and eight varyings in each stage.
    ProgramText text;
    emitBlurTaps(9, text);
    const std::string& fragment = text.stages[ProgramText::kFragment].declarations;
    const std::string& vertex = text.stages[ProgramText::kVertex].declarations;
    EXPECT_NE(fragment.find("uniform float weight[5];\n"), std::string::npos);
    EXPECT_NE(vertex.find("uniform vec2 offset[4];\n"), std::string::npos);
    for (const std::string* stage : {&fragment, &vertex}) {
        EXPECT_NE(stage->find("varying vec2 v_tapCoord7;\n"), std::string::npos);
        EXPECT_EQ(stage->find("v_tapCoord8"), std::string::npos);
    }
    ProgramText none;
    emitBlurTaps(0, none);
    EXPECT_TRUE(none.stages[0].declarations.empty() && none.stages[1].body.empty());

    // Weights sum to one over both sides; the box keeps equal weights
    // inside its half width; paired taps keep the sum.
    for (bool box : {false, true}) {
        float w[9] = {}, weight[5] = {}, distance[4] = {};
        blurWeights(9, 7.5f, 1.0f, box, w);
        float sum = w[0];
        for (int32_t i = 1; i < 9; ++i) sum += 2 * w[i];
        EXPECT_NEAR(sum, 1.0f, 1e-5);
        pairTaps(9, w, weight, distance);
        float paired = weight[0];
        for (int32_t j = 1; j < 5; ++j) paired += 2 * weight[j];
        EXPECT_NEAR(paired, 1.0f, 1e-5);
        if (box) {
            EXPECT_FLOAT_EQ(w[1], w[0]);
            EXPECT_FLOAT_EQ(w[7], w[0]);
            EXPECT_NEAR(w[8], w[0] * 0.0f, 1e-6);
        }
        for (int32_t j = 0; j < 4; ++j) {
            EXPECT_GE(distance[j], float(2 * j + 1));
            EXPECT_LE(distance[j], float(2 * j + 2));
        }
    }
}

// The PSNR of the GPU chain from filter against the software filter over
// the software's output rectangle, the image placed at (x, y).
double GLFiltersTestPsnr(const std::vector<uint32_t>& expected, const SRECT& out,
                         const std::vector<uint32_t>& window, int32_t x, int32_t y);

TEST_F(GLFiltersTest, BlursAgreeWithTheSoftwareBlurByPsnr) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 40, h = 32, x = 28, y = 24;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    struct Case {
        double blurX, blurY;
        int32_t quality;
    };
    // Blurs of 2 blur as the software's do (radius 1, three taps).
    for (const Case& k : {Case{4, 4, 1}, Case{6, 3, 2}, Case{8, 8, 3}, Case{24, 24, 3}, Case{5, 5, 0},
                          Case{2, 2, 1}, Case{2, 1, 1}}) {
        SCOPED_TRACE(::testing::Message() << k.blurX << " " << k.blurY << " q" << k.quality);
        BlurFilterCore filter;
        filter.blurX = k.blurX;
        filter.blurY = k.blurY;
        filter.quality = k.quality;
        SRECT out;
        const std::vector<uint32_t> expected = software(filter, image, w, h, out);
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, x, y, &filter, &ran);
        ASSERT_TRUE(ran);
        double squares = 0;
        int64_t count = 0;
        const int32_t ow = out.xmax - out.xmin;
        for (int32_t iy = out.ymin; iy < out.ymax; ++iy)
            for (int32_t ix = out.xmin; ix < out.xmax; ++ix) {
                const uint32_t e = expected[size_t(iy - out.ymin) * ow + (ix - out.xmin)];
                const uint32_t g = at(window, x, y, ix, iy);
                for (int32_t shift : {16, 8, 0}) {
                    const double d = channel(e, shift) - channel(g, shift);
                    squares += d * d;
                    ++count;
                }
            }
        const double mse = squares / double(count);
        const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
        std::printf("blur %g x %g quality %d: PSNR %.1f dB against the software blur\n", k.blurX, k.blurY,
                    k.quality, psnr);
        EXPECT_GE(psnr, 30.0);
        filter.releaseGpuResources();
    }
}

TEST_F(GLFiltersTest, ASteadyFilterBuildsNoProgramAndKindsWithoutAClassAreLeftOut) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 24, h = 20;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    BlurFilterCore blur;
    blur.blurX = blur.blurY = 10;
    blur.quality = 2;
    ColorMatrixFilterCore matrix;
    const float grey[20] = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0,
                            0.3f, 0.59f, 0.11f, 0, 0, 0,    0,     0,     1, 0};
    std::copy(grey, grey + 20, matrix.m);
    // A chain: the blur into the swap targets, the matrix drawn directly.
    blur.next = &matrix;
    matrix.prev = &blur;
    bool ran = false;
    filtered(c, source, w, h, 30, 30, &blur, &ran);
    ASSERT_TRUE(ran);
    const int32_t built = c->programBuilds();
    const std::vector<uint32_t> again = filtered(c, source, w, h, 30, 30, &blur, &ran);
    ASSERT_TRUE(ran);
    EXPECT_EQ(c->programBuilds(), built) << "a steady frame builds no filter program";
    // Grey: the three channels agree.
    const uint32_t p = at(again, 30, 30, 8, 8);
    EXPECT_NEAR(channel(p, 16), channel(p, 8), 2);
    EXPECT_NEAR(channel(p, 8), channel(p, 0), 2);
    blur.next = nullptr;
    matrix.prev = nullptr;
    blur.releaseGpuResources();
    matrix.releaseGpuResources();
}

TEST_F(GLFiltersTest, TheShadowFamilyAgreesWithTheSoftwareFiltersByPsnr) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 32, h = 28, x = 30, y = 26;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    struct Case {
        const char* name;
        int32_t kind, quality;
        uint8_t inner, knockout, compositeSource, onTop;
        // Wide enough to be halved: the first halving takes the mask.
        double blur = 5;
    };
    const Case cases[] = {
        {"drop shadow", kFilterDropShadow, 1, 0, 0, 1, 0},
        {"wide drop shadow", kFilterDropShadow, 3, 0, 0, 1, 0, 14},
        {"wide inner glow", kFilterGlow, 2, 1, 0, 1, 0, 12},
        {"drop shadow q3", kFilterDropShadow, 3, 0, 0, 1, 0},
        {"drop shadow hidden object", kFilterDropShadow, 2, 0, 0, 0, 0},
        {"knockout drop shadow", kFilterDropShadow, 2, 0, 1, 1, 0},
        {"inner drop shadow", kFilterDropShadow, 2, 1, 0, 1, 0},
        {"glow", kFilterGlow, 2, 0, 0, 1, 0},
        {"inner glow", kFilterGlow, 1, 1, 0, 1, 0},
        {"knockout inner glow", kFilterGlow, 3, 1, 1, 1, 0},
        {"bevel inner", kFilterBevel, 2, 1, 0, 1, 0},
        {"bevel full", kFilterBevel, 2, 0, 0, 1, 1},
        {"gradient glow outer", kFilterGradientGlow, 2, 0, 0, 1, 0},
        {"gradient glow inner", kFilterGradientGlow, 2, 1, 0, 1, 0},
        {"gradient bevel inner", kFilterGradientBevel, 2, 1, 0, 1, 0},
        // The forms at the other qualities.
        {"bevel full q1", kFilterBevel, 1, 0, 0, 1, 1},
        {"knockout bevel q3", kFilterBevel, 3, 0, 1, 1, 0},
        {"bevel hidden object q1", kFilterBevel, 1, 0, 0, 0, 0},
        {"full gradient bevel hidden object q1", kFilterGradientBevel, 1, 0, 0, 0, 1},
        {"knockout gradient glow q1", kFilterGradientGlow, 1, 0, 1, 1, 0},
        {"gradient glow hidden object q3", kFilterGradientGlow, 3, 0, 0, 0, 0},
        {"gradient bevel full q3", kFilterGradientBevel, 3, 0, 0, 1, 1},
        {"knockout gradient bevel q1", kFilterGradientBevel, 1, 0, 1, 1, 0},
        {"gradient bevel hidden object q2", kFilterGradientBevel, 2, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<ShadowFilterCore> filter;
        if (k.kind == kFilterDropShadow) filter = std::make_unique<DropShadowFilterCore>();
        if (k.kind == kFilterGlow) filter = std::make_unique<GlowFilterCore>();
        if (k.kind == kFilterBevel) filter = std::make_unique<BevelFilterCore>();
        if (k.kind == kFilterGradientGlow || k.kind == kFilterGradientBevel) {
            auto g = std::make_unique<GradientFilterCore>(k.kind == kFilterGradientBevel);
            g->gradient.count = 3;
            g->gradient.ratios[0] = 0, g->gradient.ratios[1] = 128, g->gradient.ratios[2] = 255;
            g->gradient.colors[0] = 0x00FFFFFF, g->gradient.colors[1] = 0xFFFF8000,
            g->gradient.colors[2] = 0xFF20C040;
            g->rebuildRamp();
            filter = std::move(g);
        }
        filter->color = k.kind == kFilterBevel ? 0xFFFFFFFF : 0xFFF0E020;
        filter->color2 = 0xFF202080;
        filter->blurX = k.blur;
        filter->blurY = k.blur;
        filter->quality = k.quality;
        filter->distance = k.kind == kFilterGlow || k.kind == kFilterGradientGlow ? 0 : 4;
        filter->angle = 0.785398163;
        filter->inner = k.inner;
        filter->knockout = k.knockout;
        filter->compositeSource = k.compositeSource;
        filter->onTop = k.onTop;
        SRECT out;
        const std::vector<uint32_t> expected = software(*filter, image, w, h, out);
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, x, y, filter.get(), &ran);
        ASSERT_TRUE(ran);
        const double psnr = GLFiltersTestPsnr(expected, out, window, x, y);
        std::printf("%s quality %d: PSNR %.1f dB against the software filter\n", k.name, k.quality, psnr);
        EXPECT_GE(psnr, 30.0);
        if (k.kind == kFilterDropShadow && k.knockout && !k.inner) {
            // Only the shadow, where the object is transparent: over the
            // black window nothing shows where the object is opaque but
            // what the linear reads of its edge texels let through.
            int32_t underObject = 0, shadow = 0;
            for (int32_t iy = 0; iy < h; ++iy)
                for (int32_t ix = 0; ix < w; ++ix) {
                    const uint32_t shown = at(window, x, y, ix, iy);
                    int32_t most = 0;
                    for (int32_t shift : {16, 8, 0}) most = std::max(most, channel(shown, shift));
                    const uint32_t alpha = image[size_t(iy) * w + ix] >> 24;
                    if (alpha == 255) underObject = std::max(underObject, most);
                    if (alpha == 0) shadow = std::max(shadow, most);
                }
            EXPECT_LE(underObject, 8);
            EXPECT_GE(shadow, 128);
        }
        filter->releaseGpuResources();
    }
}

TEST_F(GLFiltersTest, ConvolutionsMatchTheSoftwareFilter) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 30, h = 24, x = 30, y = 26;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    struct Case {
        const char* name;
        int32_t mx, my;
        std::vector<float> m;
        float divisor, bias;
        uint8_t preserveAlpha, clamp;
        uint32_t colour;
    };
    const std::vector<float> box(9, 1.0f);
    std::vector<float> many(36, 0.0f);
    many[14] = 1;
    const Case cases[] = {
        {"3 x 3 box, divisor 9, clamped", 3, 3, box, 9, 0, 0, 1, 0},
        {"3 x 3 box, divisor 9, opaque blue frame", 3, 3, box, 9, 0, 0, 0, 0xFF0000FF},
        {"1 x 5 row", 5, 1, {1, 0, 2, 0, 1}, 4, 0, 1, 1, 0},
        {"divisor 0", 3, 1, {0.25f, 0.5f, 0.25f}, 0, 0, 1, 1, 0},
        {"bias 255", 3, 3, {0, 0, 0, 0, 0.5f, 0, 0, 0, 0}, 1, 255, 0, 1, 0},
        {"sharpened, alpha preserved", 3, 3, {0, -0.25f, 0, -0.25f, 2, -0.25f, 0, -0.25f, 0}, 1, 0, 1, 1, 0},
        {"more than 35 elements", 6, 6, many, 1, 0, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ConvolutionFilterCore filter;
        filter.setMatrixSize(k.mx, k.my);
        for (int32_t i = 0; i < k.mx * k.my; ++i) filter.matrix[i] = k.m[size_t(i)];
        filter.divisor = k.divisor;
        filter.bias = k.bias;
        filter.preserveAlpha = k.preserveAlpha;
        filter.clamp = k.clamp;
        filter.color = k.colour;
        SRECT out;
        const std::vector<uint32_t> expected = software(filter, image, w, h, out);
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, x, y, &filter, &ran);
        ASSERT_TRUE(ran);
        // Over the image: the software grows its output by the kernel's
        // reach without clamp or with a bias, the GPU result keeps the
        // image's size. Past 35 elements the GPU leaves the image as it is.
        const bool applied = k.mx * k.my <= 35;
        int32_t worst = 0;
        const int32_t ow = out.xmax - out.xmin;
        for (int32_t iy = 0; iy < h; ++iy)
            for (int32_t ix = 0; ix < w; ++ix) {
                const uint32_t e = applied ? expected[size_t(iy - out.ymin) * ow + (ix - out.xmin)]
                                           : image[size_t(iy) * w + ix];
                const uint32_t g = at(window, x, y, ix, iy);
                for (int32_t shift : {16, 8, 0})
                    worst = std::max(worst, std::abs(channel(e, shift) - channel(g, shift)));
            }
        EXPECT_LE(worst, 2);
        filter.releaseGpuResources();
    }
}

// Every pass program of every kind (blur taps 3 to 9, each shadow kind and
// flag, the convolution's forms), as a run sets them up, passes
// glslangValidator and links on Mesa.
TEST_F(GLFiltersTest, EveryPassProgramPassesTheValidator) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    std::vector<std::unique_ptr<BitmapFilterCore>> records;
    auto matrix = std::make_unique<ColorMatrixFilterCore>();
    matrix->m[0] = matrix->m[6] = matrix->m[12] = matrix->m[18] = 1;
    records.push_back(std::move(matrix));
    for (double amount : {1.0, 4.0, 9.0, 14.0, 30.0})
        for (int32_t quality : {0, 1, 2, 3}) {
            auto blur = std::make_unique<BlurFilterCore>();
            blur->blurX = amount;
            blur->blurY = amount / 2;
            blur->quality = quality;
            records.push_back(std::move(blur));
        }
    for (int32_t kind :
         {kFilterDropShadow, kFilterGlow, kFilterBevel, kFilterGradientGlow, kFilterGradientBevel})
        for (int32_t flags = 0; flags < 16; ++flags) {
            std::unique_ptr<ShadowFilterCore> f;
            if (kind == kFilterDropShadow) f = std::make_unique<DropShadowFilterCore>();
            if (kind == kFilterGlow) f = std::make_unique<GlowFilterCore>();
            if (kind == kFilterBevel) f = std::make_unique<BevelFilterCore>();
            if (kind == kFilterGradientGlow) f = std::make_unique<GradientFilterCore>(false);
            if (kind == kFilterGradientBevel) f = std::make_unique<GradientFilterCore>(true);
            f->inner = flags & 1;
            f->knockout = (flags >> 1) & 1;
            f->compositeSource = (flags >> 2) & 1;
            f->onTop = (flags >> 3) & 1;
            f->quality = 2;
            records.push_back(std::move(f));
        }
    for (int32_t form = 0; form < 6; ++form) {
        auto f = std::make_unique<ConvolutionFilterCore>();
        const int32_t side = form == 5 ? 7 : 3;
        f->setMatrixSize(side, side);
        for (int32_t i = 0; i < side * side; ++i) f->matrix[i] = 1;
        f->bias = form & 1 ? 10.0f : 0.0f;
        f->clamp = (form >> 1) & 1;
        f->preserveAlpha = form == 4;
        records.push_back(std::move(f));
    }
    records.push_back(std::make_unique<ConvolutionFilterCore>());
    BitmapDataCore* map = new BitmapDataCore(bitmapHostOf(player()), 16, 16, true, 0x80808080, false);
    for (int32_t mode = 0; mode < 4; ++mode)
        for (int32_t components : {0x12, 0x84, 0x30}) {
            auto f = std::make_unique<DisplacementMapFilterCore>();
            f->setMapBitmap(map);
            f->mode = mode;
            f->componentX = components >> 4;
            f->componentY = components & 0xF;
            f->scaleX = f->scaleY = 8;
            records.push_back(std::move(f));
        }
    std::set<std::pair<std::string, std::string>> seen;
    size_t linked = 0;
    const ColorTransform tint = [] {
        ColorTransform t;
        t.flags = 1;
        t.rMul = 128;
        return t;
    }();
    for (const auto& record : records) {
        std::unique_ptr<GPUFilter> filter(createGpuFilterFor(*c, *record));
        ASSERT_NE(filter, nullptr);
        SRECT input{0, 60, 0, 40};
        const FilterQuad bounds = FilterQuad::of(input);
        const int32_t n = filter->passCount(input, bounds);
        for (int32_t i = 0; i < n; ++i) {
            FilterPass pass;
            filter->setupPass(i, input, pass);
            for (const ColorTransform* ct : {static_cast<const ColorTransform*>(nullptr), &tint}) {
                FilterDrawState state;
                state.colorTransform = ct;
                const ProgramText text = filter->programText(i, i == n - 1, pass, state);
                const std::string vertex = text.source(ProgramText::kVertex);
                const std::string fragment = text.source(ProgramText::kFragment);
                if (!seen.insert({vertex, fragment}).second) continue;
                SCOPED_TRACE(::testing::Message() << record->className() << " pass " << i);
                EXPECT_TRUE(programtest::validGlslEs100(vertex, "vert"));
                EXPECT_TRUE(programtest::validGlslEs100(fragment, "frag"));
                // And it links on Mesa.
                GLProgram* program = filter->buildProgram(i, i == n - 1, pass, state);
                ASSERT_NE(program, nullptr);
                EXPECT_EQ(program->linkFailure(), GLProgram::LinkFailure::None);
                ++linked;
            }
            input = pass.outputRect;
        }
    }
    EXPECT_GT(seen.size(), 60u);
    EXPECT_EQ(linked, seen.size());
    records.clear();
    map->release(nullptr);
}

// The final pass of a shadow reads two textures: the unfiltered image on
// unit 0 and the blurred mask on unit 1. The image is read where it lies:
// an input of its own in its own texture (no copy is made), the result of
// a filter before it in target A, which the swap target holding it
// becomes, so that the shadow's passes leave it as it is.
TEST_F(GLFiltersTest, AShadowReadsItsUnfilteredImageOnUnitZero) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 24, h = 20, x = 30, y = 30;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    hostgl::GlCallRecorder recorder;
    // The texture name of a source as it binds.
    auto nameOf = [&](GPUTextureSource& texture) {
        recorder.clear();
        gl().setRecorder(&recorder);
        texture.bind(*c, 0, 0, 1);
        gl().setRecorder(nullptr);
        texture.unbind(*c, 0);
        std::string name;
        for (const hostgl::GlCall& call : recorder.calls())
            if (call.name == "glBindTexture") name = call.arguments;
        return name;
    };
    // The textures on units 0 and 1 at the run's last draw.
    auto lastDrawUnits = [](const std::vector<hostgl::GlCall>& run) {
        std::string unit = "0x84C0", onZero, onOne;
        size_t lastDraw = 0;
        for (size_t i = 0; i < run.size(); ++i)
            if (run[i].name == "glDrawArrays") lastDraw = i;
        for (size_t i = 0; i < lastDraw; ++i) {
            if (run[i].name == "glActiveTexture") unit = run[i].arguments;
            if (run[i].name == "glBindTexture" &&
                run[i].arguments.find(", 0") != run[i].arguments.size() - 3) {
                if (unit == "0x84C0") onZero = run[i].arguments;
                if (unit == "0x84C1") onOne = run[i].arguments;
            }
        }
        return std::make_pair(onZero, onOne);
    };
    DropShadowFilterCore shadow;
    shadow.blurX = shadow.blurY = 5;
    shadow.quality = 2;
    shadow.color = 0xFFF0E020;
    recorder.clear();
    gl().setRecorder(&recorder);
    bool ran = false;
    filtered(c, source, w, h, x, y, &shadow, &ran);
    gl().setRecorder(nullptr);
    ASSERT_TRUE(ran);
    auto [alone0, alone1] = lastDrawUnits(recorder.calls());
    const std::string sourceName = nameOf(source);
    ASSERT_FALSE(sourceName.empty());
    EXPECT_EQ(alone0, sourceName);
    EXPECT_FALSE(alone1.empty());
    EXPECT_NE(alone1, sourceName);

    // A blur, then the shadow: against the software's two filters in turn.
    BlurFilterCore blur;
    blur.blurX = blur.blurY = 4;
    blur.quality = 1;
    blur.next = &shadow;
    recorder.clear();
    gl().setRecorder(&recorder);
    const std::vector<uint32_t> window = filtered(c, source, w, h, x, y, &blur, &ran);
    gl().setRecorder(nullptr);
    blur.next = nullptr;
    ASSERT_TRUE(ran);
    auto [chained0, chained1] = lastDrawUnits(recorder.calls());
    const std::string nameA = nameOf(*c->filterTarget(0));
    ASSERT_FALSE(nameA.empty());
    EXPECT_EQ(chained0, nameA);
    EXPECT_NE(chained1, nameA);
    SRECT blurred, shadowed;
    const std::vector<uint32_t> once = software(blur, image, w, h, blurred);
    const std::vector<uint32_t> twice =
        software(shadow, once, blurred.xmax - blurred.xmin, blurred.ymax - blurred.ymin, shadowed);
    const SRECT out{shadowed.xmin + blurred.xmin, shadowed.xmax + blurred.xmin, shadowed.ymin + blurred.ymin,
                    shadowed.ymax + blurred.ymin};
    const double psnr = GLFiltersTestPsnr(twice, out, window, x, y);
    std::printf("blur then drop shadow: PSNR %.1f dB against the software filters\n", psnr);
    EXPECT_GE(psnr, 30.0);
    shadow.releaseGpuResources();
    blur.releaseGpuResources();
}

// An input inside a larger texture: what lies around it in the texture is
// not part of the image, and the result is the image's alone.
TEST_F(GLFiltersTest, AShadowOfAnInputInsideALargerTextureSeesOnlyTheInput) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 28, h = 24, y = 24, inset = 12;
    const std::vector<uint32_t> image = testImage(w, h);
    // Opaque red all around the image.
    const int32_t tw = w + 2 * inset, th = h + 2 * inset;
    std::vector<uint32_t> larger(size_t(tw) * th, 0xFFFF0000u);
    for (int32_t row = 0; row < h; ++row)
        std::copy(image.begin() + size_t(row) * w, image.begin() + size_t(row + 1) * w,
                  larger.begin() + size_t(row + inset) * tw + inset);
    PixelTexture source(*c, larger, tw, th);
    ASSERT_TRUE(source.ok);
    struct Case {
        const char* name;
        int32_t kind;
        double distance;
        uint8_t knockout;
        double angle = 0.785398163;
        int32_t x = 30;
    };
    // Moved far to the left, the mask is read well past its blurred area
    // on the right, where the swap targets still hold what other filters
    // left: here opaque red, from colour matrices run in turn over all of
    // the texture.
    ColorMatrixFilterCore copies[3];
    for (ColorMatrixFilterCore& m : copies) {
        const float identity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
        std::memcpy(m.m, identity, sizeof m.m);
        m.prepare();
    }
    copies[0].next = &copies[1];
    copies[1].next = &copies[2];
    for (const Case& k : {Case{"drop shadow", kFilterDropShadow, 5, 0}, Case{"glow", kFilterGlow, 0, 0},
                          Case{"knockout bevel", kFilterBevel, 4, 1},
                          Case{"far drop shadow", kFilterDropShadow, 40, 0, 3.14159265, 60}}) {
        SCOPED_TRACE(k.name);
        filtered(c, source, tw, th, 0, 0, &copies[0]);
        std::unique_ptr<ShadowFilterCore> filter;
        if (k.kind == kFilterDropShadow) filter = std::make_unique<DropShadowFilterCore>();
        if (k.kind == kFilterGlow) filter = std::make_unique<GlowFilterCore>();
        if (k.kind == kFilterBevel) filter = std::make_unique<BevelFilterCore>();
        filter->color = 0xFF20E0F0;
        filter->blurX = filter->blurY = 6;
        filter->quality = 2;
        filter->distance = k.distance;
        filter->angle = k.angle;
        filter->knockout = k.knockout;
        SRECT out;
        const std::vector<uint32_t> expected = software(*filter, image, w, h, out);
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, k.x, y, filter.get(), &ran, inset);
        ASSERT_TRUE(ran);
        const double psnr = GLFiltersTestPsnr(expected, out, window, k.x, y);
        std::printf("%s of an input inside a larger texture: PSNR %.1f dB\n", k.name, psnr);
        EXPECT_GE(psnr, 30.0);
        filter->releaseGpuResources();
    }
    for (ColorMatrixFilterCore& m : copies) m.releaseGpuResources();
}

TEST_F(GLFiltersTest, DisplacementMapsMatchTheSoftwareFilter) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const int32_t w = 32, h = 28, x = 30, y = 26;
    const std::vector<uint32_t> image = testImage(w, h);
    PixelTexture source(*c, image, w, h);
    ASSERT_TRUE(source.ok);
    RenderHost* host = bitmapHostOf(player());
    BitmapDataCore* map = new BitmapDataCore(host, 32, 32, true, 0, false);
    for (int32_t my = 0; my < 32; ++my)
        for (int32_t mx = 0; mx < 32; ++mx) {
            const uint32_t r = uint32_t(128 + 100 * std::sin(mx * 0.4)),
                           g = uint32_t(128 + 90 * std::cos(my * 0.3));
            map->setPixel32(mx, my, 0xFF000000u | r << 16 | g << 8 | uint32_t((mx * 8) & 0xFF));
        }
    // A translucent map: its pixels are held premultiplied and read back
    // unpremultiplied.
    BitmapDataCore* translucent = new BitmapDataCore(host, 32, 32, true, 0, false);
    for (int32_t my = 0; my < 32; ++my)
        for (int32_t mx = 0; mx < 32; ++mx) {
            const uint32_t a = uint32_t(140 + 110 * std::sin(mx * 0.5 + my * 0.2)),
                           r = uint32_t(128 + 100 * std::cos(my * 0.35));
            translucent->setPixel32(mx, my, a << 24 | r << 16 | 0x4020u);
        }
    struct Case {
        const char* name;
        int32_t mode, componentX, componentY;
        float scaleX, scaleY;
        int32_t pointX, pointY;
        bool translucentMap = false;
    };
    const Case cases[] = {
        {"wrap", kDisplaceWrap, 1, 2, 10, 8, 0, 0},
        {"clamp", kDisplaceClamp, 1, 2, 10, 8, 0, 0},
        {"ignore", kDisplaceIgnore, 1, 2, 10, 8, 0, 0},
        {"colour", kDisplaceColor, 1, 2, 10, 8, 0, 0},
        {"blue and green, map moved", kDisplaceClamp, 4, 2, -12, 6, 4, 3},
        {"no channel", kDisplaceClamp, 3, 0, 10, 8, 0, 0},
        {"alpha and red of a translucent map", kDisplaceWrap, 8, 1, 9, -7, 0, 0, true},
        {"colour, map moved past the image", kDisplaceColor, 8, 2, 14, 12, -6, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DisplacementMapFilterCore filter;
        filter.setMapBitmap(k.translucentMap ? translucent : map);
        filter.mode = k.mode;
        filter.componentX = k.componentX;
        filter.componentY = k.componentY;
        filter.scaleX = k.scaleX;
        filter.scaleY = k.scaleY;
        filter.mapPointX = k.pointX;
        filter.mapPointY = k.pointY;
        filter.color = 0xC00000FF;
        SRECT out;
        const std::vector<uint32_t> expected = software(filter, image, w, h, out);
        bool ran = false;
        const std::vector<uint32_t> window = filtered(c, source, w, h, x, y, &filter, &ran);
        ASSERT_TRUE(ran);
        int32_t worst = 0, off = 0;
        const int32_t ow = out.xmax - out.xmin;
        for (int32_t iy = out.ymin; iy < out.ymax; ++iy)
            for (int32_t ix = out.xmin; ix < out.xmax; ++ix) {
                const uint32_t e = expected[size_t(iy - out.ymin) * ow + (ix - out.xmin)];
                const uint32_t g = at(window, x, y, ix, iy);
                int32_t d = 0;
                for (int32_t shift : {16, 8, 0})
                    d = std::max(d, std::abs(channel(e, shift) - channel(g, shift)));
                worst = std::max(worst, d);
                off += d > 2;
            }
        // The GPU reads as the software does: displacements in 1/256 pixel,
        // whole texels weighed by truncated 8-bit weights, so the two agree
        // exactly.
        std::printf("%s: worst %d, %d of %d pixels past 2\n", k.name, worst, off, ow * (out.ymax - out.ymin));
        EXPECT_EQ(worst, 0);
        filter.releaseGpuResources();
        filter.setMapBitmap(nullptr);
    }
    map->release(nullptr);
    translucent->release(nullptr);
}

// An empty input draws nothing and fails, so the caller draws the node.
TEST_F(GLFiltersTest, AnEmptyInputHasNoPass) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    DropShadowFilterCore shadow;
    GPUShadowFilter gpuShadow(*c, shadow);
    EXPECT_EQ(gpuShadow.passCount(SRECT{0, 0, 0, 0}, FilterQuad{}), 0);
    // 45 degrees at distance 4: (3, 3), y negated on the flipped target.
    // Without halvings: the mask, two blur passes and the last.
    EXPECT_EQ(gpuShadow.passCount(SRECT{0, 20, 0, 20}, FilterQuad{0, 0, 20, 20}), 4);
    EXPECT_EQ(gpuShadow.halvingsX, 0);
    EXPECT_EQ(gpuShadow.shadowDX, 3.0f);
    EXPECT_EQ(gpuShadow.shadowDY, c->flipY() ? -3.0f : 3.0f);
    c->setFlipY(!c->flipY());
    gpuShadow.passCount(SRECT{0, 20, 0, 20}, FilterQuad{0, 0, 20, 20});
    EXPECT_EQ(gpuShadow.shadowDY, c->flipY() ? -3.0f : 3.0f);
    c->setFlipY(!c->flipY());
    // With halvings the first of them takes the mask.
    DropShadowFilterCore wide;
    wide.blurX = wide.blurY = 32;
    wide.quality = 3;
    GPUShadowFilter gpuWide(*c, wide);
    EXPECT_EQ(gpuWide.passCount(SRECT{0, 64, 0, 64}, FilterQuad{0, 0, 64, 64}), 4 + 3);
    EXPECT_EQ(gpuWide.halvingsX, 4);
    // An inner glow works on the inverted alpha; an inner gradient glow not.
    GlowFilterCore glow;
    glow.inner = 1;
    EXPECT_TRUE(GPUShadowFilter(*c, glow).solid());
    GradientFilterCore gradientGlow(false);
    gradientGlow.inner = 1;
    EXPECT_FALSE(GPUShadowFilter(*c, gradientGlow).solid());
}

double GLFiltersTestPsnr(const std::vector<uint32_t>& expected, const SRECT& out,
                         const std::vector<uint32_t>& window, int32_t x, int32_t y) {
    double squares = 0;
    int64_t count = 0;
    const int32_t ow = out.xmax - out.xmin;
    for (int32_t iy = out.ymin; iy < out.ymax; ++iy)
        for (int32_t ix = out.xmin; ix < out.xmax; ++ix) {
            const uint32_t e = expected[size_t(iy - out.ymin) * ow + (ix - out.xmin)];
            const int32_t col = x + ix, row = kHeight - 1 - (y + iy);
            const uint32_t g = col < 0 || col >= kWidth || row < 0 || row >= kHeight
                                   ? 0u
                                   : window[size_t(row) * kWidth + col];
            for (int32_t shift : {16, 8, 0}) {
                const double d = double((e >> shift) & 0xFF) - double((g >> shift) & 0xFF);
                squares += d * d;
                ++count;
            }
        }
    const double mse = squares / double(count);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace
} // namespace player::testing
