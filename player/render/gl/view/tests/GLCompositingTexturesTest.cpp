// Textures in the compositing context: the format table and its row
// converters, texture storage and uploads on Mesa, bitmap stores drawn as
// fills beside the software renderer, texture rectangles, projective
// polygons, glyphs and buffer objects.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/core/PlayerBitmapHost.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/gl/device/GpuDevice.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/bitmap/BitmapDraw.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player::testing {
namespace {

using Rgba = std::array<uint8_t, 4>;

TEST(CompositingTextureFormats, TheTableFollowsTheDevice) {
    TextureFormatTable plain;
    EXPECT_EQ(plain[11].uses, 11);
    EXPECT_EQ(plain[7].uses, 8);
    EXPECT_TRUE(plain.formatNeedsSwizzle(11));
    // Palette layouts go up as format 11 and take its swizzle.
    EXPECT_EQ(plain[3].uses, 11);
    EXPECT_TRUE(plain.formatNeedsSwizzle(3));
    EXPECT_FALSE(plain.formatNeedsSwizzle(15));

    TextureFormatTable sixteen;
    sixteen.build(true, false);
    for (int32_t i : {0, 1, 2, 3, 11, 12}) EXPECT_EQ(sixteen[i].uses, 4) << i;
    EXPECT_EQ(sixteen[4].type, hostgl::kUnsignedShort4444);
    EXPECT_FALSE(sixteen.formatNeedsSwizzle(11));
    EXPECT_EQ(sixteen[15].uses, 15);

    TextureFormatTable bgra;
    bgra.build(false, true);
    for (int32_t i : {11, 12}) {
        EXPECT_EQ(bgra[i].internalFormat, hostgl::kBGRA) << i;
        EXPECT_EQ(bgra[i].format, hostgl::kBGRA) << i;
        EXPECT_FALSE(bgra.formatNeedsSwizzle(i)) << i;
    }
    // RGB storage of B, G, R, x bytes is left to the swap.
    EXPECT_EQ(bgra[10].internalFormat, hostgl::kRGB);
    EXPECT_TRUE(bgra.formatNeedsSwizzle(10));
    EXPECT_FALSE(bgra.formatNeedsSwizzle(0));
    // Out of range: the end marker.
    EXPECT_EQ(bgra[40].internalFormat, 0u);
}

// An upload into 4-4-4-4 texels adds the ordered dither of the pixel's
// place before keeping the high nibbles: a flat 0x78 becomes 7s and 8s by
// the matrix row, and a saturating sum stays 0xF; without the dither every
// texel is 7.
TEST(CompositingTextureFormats, UploadsInto4444AreDithered) {
    const std::vector<uint8_t> flat(16, 0x78);
    // The low nibble (alpha) of the four texels of row y.
    auto nibblesOf = [&](bool dither, int32_t y) {
        std::vector<uint8_t> texels(8 * 4, 0);
        makeUploadConverter(4, texels.data(), 8, 4, 4, dither)->writeRow(0, y, flat.data(), 4);
        std::vector<int32_t> out;
        for (int32_t x = 0; x < 4; ++x) out.push_back(texels[size_t(y) * 8 + size_t(x) * 2] & 0xF);
        return out;
    };
    // Matrix row 1 is 12, 4, 14, 6: 120 + d is 132, 124, 134, 126.
    EXPECT_EQ(nibblesOf(true, 1), (std::vector<int32_t>{8, 7, 8, 7}));
    // Row 0 is 0, 8, 2, 10.
    EXPECT_EQ(nibblesOf(true, 0), (std::vector<int32_t>{7, 8, 7, 8}));
    EXPECT_EQ(nibblesOf(false, 1), (std::vector<int32_t>{7, 7, 7, 7}));
    const uint8_t bright[4] = {250, 250, 250, 250};
    uint8_t texel[8 * 4] = {};
    makeUploadConverter(4, texel, 8, 4, 4, true)->writeRow(3, 3, bright, 1);
    EXPECT_EQ(texel[3 * 8 + 6], 0xFF);
    EXPECT_EQ(texel[3 * 8 + 7], 0xFF);
}

TEST(CompositingTextureFormats, RowConvertersReadAndWriteEachLayout) {
    struct Case {
        int32_t format;
        std::vector<uint8_t> bytes;
        Rgba rgba;
    };
    const Case cases[] = {
        {5, {0x00, 0x80}, {0, 0, 0, 255}},       // alpha in bit 15 alone
        {5, {0x00, 0x7C}, {255, 0, 0, 0}},       // red in bits 10–14
        {6, {0x1F, 0x80}, {0, 0, 255, 255}},     // blue in 0–4
        {7, {0x00, 0x80}, {0, 0, 0, 255}},       // bit 15 ignored
        {7, {0xE0, 0x03}, {0, 255, 0, 255}},     // green in 5–9
        {8, {0x00, 0xF8}, {255, 0, 0, 255}},     // 565 red
        {8, {0xE0, 0x07}, {0, 255, 0, 255}},     // six bits of green
        {8, {0x75, 0x9C}, {155, 143, 173, 255}}, // widened by replication
        {4, {0x5A, 0xF0}, {255, 0, 85, 170}},    // nibbles × 17
        {9, {1, 2, 3}, {1, 2, 3, 255}},
        {10, {3, 2, 1, 9}, {1, 2, 3, 255}},
        {11, {3, 2, 1, 9}, {1, 2, 3, 9}},
        {13, {1, 2, 3, 9}, {1, 2, 3, 255}},
        {14, {77}, {77, 77, 77, 77}},
        {15, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        auto reader = makeRowConverter(c.format, bytes.data(), int32_t(bytes.size()), 1, 1, nullptr);
        ASSERT_NE(reader, nullptr);
        Rgba got{};
        reader->readRow(0, 0, got.data(), 1);
        EXPECT_EQ(got, c.rgba) << "format " << c.format;
        // Written back and read again: the same colour.
        std::vector<uint8_t> written(bytes.size(), 0);
        auto writer = makeRowConverter(c.format, written.data(), int32_t(written.size()), 1, 1, nullptr);
        writer->writeRow(0, 0, c.rgba.data(), 1);
        Rgba again{};
        writer->readRow(0, 0, again.data(), 1);
        EXPECT_EQ(again, c.rgba) << "format " << c.format;
    }

    // Palette indices, the leftmost pixel in the high bits, through ARGB words.
    const uint32_t palette[4] = {0xFF000000, 0x80402010, 0xFFFF0000, 0xFF00FF00};
    uint8_t oneBit[1] = {0xA0};
    uint8_t twoBit[1] = {0xE4};
    std::vector<Rgba> row(4);
    makeRowConverter(0, oneBit, 1, 4, 1, palette)->readRow(0, 0, row[0].data(), 3);
    EXPECT_EQ(row[0], (Rgba{0x40, 0x20, 0x10, 0x80}));
    EXPECT_EQ(row[1], (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(row[2], (Rgba{0x40, 0x20, 0x10, 0x80}));
    makeRowConverter(1, twoBit, 1, 4, 1, palette)->readRow(0, 0, row[0].data(), 4);
    EXPECT_EQ(row[0], (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(row[1], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(row[3], (Rgba{0, 0, 0, 255}));

    // What formats 5 and 6 are uploaded as: red at the top, alpha in bit 0.
    uint16_t gpu[2] = {0, 0};
    auto upload = makeUploadConverter(5, reinterpret_cast<uint8_t*>(gpu), 4, 2, 1);
    const Rgba pair[2] = {{255, 0, 0, 255}, {0, 0, 255, 0}};
    upload->writeRow(0, 0, pair[0].data(), 2);
    EXPECT_EQ(gpu[0], 0xF801);
    EXPECT_EQ(gpu[1], 0x003E);
    EXPECT_EQ(makeRowConverter(16, reinterpret_cast<uint8_t*>(gpu), 4, 2, 1, nullptr), nullptr);
    // Formats 10 and 13 go up as RGBA: their unused byte becomes opaque.
    for (int32_t format : {10, 13}) {
        uint8_t texel[4] = {9, 9, 9, 9};
        const Rgba colour{10, 20, 30, 0};
        makeUploadConverter(format, texel, 4, 1, 1)->writeRow(0, 0, colour.data(), 1);
        EXPECT_EQ(texel[3], 255) << format;
    }
}

// Premultiplied ARGB of a pattern whose neighbours differ moderately, with
// a translucent band.
uint32_t patternAt(int32_t x, int32_t y) {
    const uint32_t a = y >= 12 ? 0x80 : 0xFF;
    const uint32_t r = uint32_t(x * 15), g = uint32_t(y * 15), b = uint32_t((x + y) * 7);
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

void fillStore(SBitmapCore& store, int32_t w, int32_t h, bool levels) {
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, w, h, nullptr, false, !levels));
    store.setHasAlpha(true);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(store.bits() + int64_t(y) * store.rowBytes())[x] = patternAt(x, y);
}

int32_t channelDifference(uint32_t p, uint32_t q) {
    int32_t d = 0;
    for (int32_t shift : {0, 8, 16, 24})
        d = std::max(d, std::abs(int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF)));
    return d;
}

// The bilinear sample of the premultiplied pattern at (u, v) in texels of a
// w × h bitmap, clamped at its edges, over black.
uint32_t bilinearPattern(float u, float v, int32_t w, int32_t h) {
    u -= 0.5f;
    v -= 0.5f;
    const int32_t x0 = int32_t(std::floor(u)), y0 = int32_t(std::floor(v));
    const float fx = u - float(x0), fy = v - float(y0);
    uint32_t out = 0xFF000000;
    for (int32_t shift : {0, 8, 16}) {
        float sum = 0;
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i) {
                const uint32_t p = patternAt(std::clamp(x0 + i, 0, w - 1), std::clamp(y0 + j, 0, h - 1));
                sum += float((p >> shift) & 0xFF) * (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            }
        out |= uint32_t(std::lround(sum)) << shift;
    }
    return out;
}

// A texture of the test's own with a content size below its allocation.
class PaddedTexture : public GPUTextureSource {
public:
    PaddedTexture(GLTexture& texture, int32_t cw, int32_t ch, uint32_t extra = 0)
        : texture_(texture), cw_(cw), ch_(ch), extra_(extra) {}
    bool bind(GLCompositingContext& context, int32_t unit, int32_t, int32_t filter) override {
        return texture_.bind(context, unit, filter);
    }
    void unbind(GLCompositingContext& context, int32_t unit) override { texture_.unbind(context, unit); }
    int32_t width() const override { return texture_.width(); }
    int32_t height() const override { return texture_.height(); }
    uint32_t flags(const GLCompositingContext&) const override {
        return kHasAlpha | (cw_ < width() || ch_ < height() ? kPadded : 0u) | extra_;
    }
    int32_t contentWidth() const override { return cw_; }
    int32_t contentHeight() const override { return ch_; }

private:
    GLTexture& texture_;
    int32_t cw_, ch_;
    uint32_t extra_;
};

class GLTexturesTest : public GLViewTest {
protected:
    GLCompositingContext* start(const char* background = "#000000") {
        load(background, kRenderingEngineGPU, {64, 48});
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        EXPECT_NE(gpu, nullptr);
        if (!gpu) return nullptr;
        EXPECT_TRUE(gpu->makeCurrent());
        GLCompositingContext* c = gpu->compositingContext();
        if (c) {
            gpu->compositingSwitches_.fullClears = 0;
            c->setAntiAliasFactor(1);
        }
        return c;
    }
    GpuDevice& device(GLCompositingContext* c) { return *c->owner()->compositingDevice(); }
    void record() {
        recorder.clear();
        gl().setRecorder(&recorder);
    }
    void stopRecording() { gl().setRecorder(nullptr); }
    std::vector<std::string> argumentsOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const hostgl::GlCall& call : recorder.calls())
            if (call.name == name) out.push_back(call.arguments);
        return out;
    }
    uint32_t presented(int32_t x, int32_t y) {
        gpu->presentFrame();
        return shown(x, y);
    }
    // The whole window after a present, rows from the top.
    std::vector<uint32_t> presentedPixels() {
        gpu->presentFrame();
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) out.push_back(shown(x, y));
        return out;
    }
    // A frame over black of fill on the quad of the bitmap's w × h pixels
    // through map.
    void drawBitmapQuad(GLCompositingContext* c, GPUBitmapFill& fill, const FMATRIX& map, int32_t w,
                        int32_t h, const ColorTransform& ct) {
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GpuRenderState state;
        state.matrix.setIdentity(false);
        state.colorTransform = ct;
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
        auto corner = [&](float u, float v) {
            return std::array<float, 2>{map.a * u + map.c * v + map.tx, map.b * u + map.d * v + map.ty};
        };
        std::array<float, 2> p[4] = {corner(0, 0), corner(float(w), 0), corner(float(w), float(h)),
                                     corner(0, float(h))};
        const float positions[8] = {p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        c->drawMeshTriangles(positions, nullptr, 4, indices, 6);
        c->endGpuFrame();
    }

    GPUDisplayContext* gpu = nullptr;
    hostgl::GlCallRecorder recorder;
};

TEST_F(GLTexturesTest, StorageIsClampedAndUploadsScaleIntoIt) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    device(c).caps.maxTextureSize = 2048;
    c->initialize();
    GLTexture texture;
    ASSERT_TRUE(texture.allocate(*c, 4096, 4096, 15));
    EXPECT_EQ(texture.width(), 4096);
    EXPECT_EQ(texture.allocatedWidth(), 2048);
    EXPECT_EQ(texture.allocatedHeight(), 2048);
    // Rows 100 to 199 land on rows 50 to 99 at half width.
    std::vector<uint8_t> rows(size_t(4096) * 100 * 4, 0x80);
    record();
    ASSERT_TRUE(texture.upload(*c, 0, 100, 4096, 100, rows.data(), 4096 * 4, 15, nullptr));
    stopRecording();
    EXPECT_EQ(argumentsOf("glTexSubImage2D"),
              (std::vector<std::string>{"0xDE1, 0, 0, 50, 2048, 50, 0x1908, 0x1401, ptr"}));
    // Bad arguments free the texture.
    EXPECT_FALSE(texture.allocate(*c, 0, 10, 15));
    EXPECT_EQ(texture.glName(), 0u);
    EXPECT_FALSE(texture.allocate(*c, 4, 4, 16));
    EXPECT_FALSE(texture.upload(*c, 0, 0, 4, 4, rows.data(), 16, 15, nullptr));

    // Rows running upwards in memory (a bottom-up surface): the first row
    // given is still the top one.
    const uint32_t bottomUp[2] = {0xFF0000FF /* lower row: blue */, 0xFF00FF00 /* top row: green */};
    GLTexture flipped;
    ASSERT_TRUE(flipped.allocate(*c, 1, 2, 11));
    ASSERT_TRUE(
        flipped.upload(*c, 0, 0, 1, 2, reinterpret_cast<const uint8_t*>(bottomUp + 1), -4, 11, nullptr));
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    PaddedTexture shown(flipped, 1, 2, GPUTextureSource::kSwizzled);
    GpuRenderState state;
    state.matrix.setIdentity(false);
    ASSERT_TRUE(c->drawTextureRect(state, shown, 8, false));
    c->endGpuFrame();
    EXPECT_EQ(presented(4, 2), 0xFF00FF00u);
    EXPECT_EQ(presented(4, 13), 0xFF0000FFu);
    // The textured quad shows the same swizzled texture in its colours too
    // (reading its rows as a target's, bottom row first: upside down).
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    ASSERT_TRUE(c->drawTexture(shown, SRECT{0, 1, 0, 2}, SRECT{0, 8, 0, 16}, nullptr, 0));
    c->drawUnitQuad();
    c->endGpuFrame();
    EXPECT_EQ(presented(4, 2), 0xFF0000FFu);
    EXPECT_EQ(presented(4, 13), 0xFF00FF00u);
    flipped.release(c, false);
}

TEST_F(GLTexturesTest, SixteenBitAndBgraDevicesStoreBitmapsTheirWay) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // Two pixels of B, G, R, A bytes in padded rows.
    const uint8_t pixels[2 * 12] = {0x20, 0x40, 0xF0, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0, 0, 0, 0,
                                    0x20, 0x40, 0xF0, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0, 0, 0, 0};
    auto drawn = [&](GLTexture& texture) {
        const SRECT whole{0, 64, 0, 48};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GLTextureRef ref(texture.glName(), 2, 2);
        GpuRenderState state;
        state.matrix.setIdentity(false);
        EXPECT_TRUE(c->drawTextureRect(state, ref, 8, false));
        c->endGpuFrame();
        return std::pair<uint32_t, uint32_t>{presented(3, 3), presented(12, 3)};
    };

    // The 16-bit preference keeps format 11 as 4444, converted.
    device(c).settings.preferRGBA4 = 1;
    c->initialize();
    EXPECT_EQ(c->textureFlags(11), 0u);
    {
        GLTexture texture;
        record();
        ASSERT_TRUE(texture.allocate(*c, 2, 2, 11));
        ASSERT_TRUE(texture.upload(*c, 0, 0, 2, 2, pixels, 12, 11, nullptr));
        stopRecording();
        EXPECT_EQ(texture.format(), 4);
        for (const std::string& call : argumentsOf("glTexImage2D"))
            EXPECT_NE(call.find("0x1908, 0x8033"), std::string::npos) << call;
        const auto [left, right] = drawn(texture);
        EXPECT_LE(channelDifference(left, 0xFFF04020), 17);
        EXPECT_EQ(right, 0xFF00FF00u);
        texture.release(c, false);
    }
    // With BGRA uploads format 11 goes up as it is, the padded rows by their
    // row length, and needs no swap.
    device(c).settings.preferRGBA4 = 0;
    device(c).caps.bgraTextureFormat = 1;
    device(c).caps.unpackSubimage = 1;
    c->initialize();
    EXPECT_EQ(c->textureFlags(11), 0u);
    EXPECT_EQ(c->textureFlags(12), 0u);
    {
        GLTexture texture;
        record();
        ASSERT_TRUE(texture.allocate(*c, 2, 2, 11));
        ASSERT_TRUE(texture.upload(*c, 0, 0, 2, 2, pixels, 12, 11, nullptr));
        stopRecording();
        EXPECT_EQ(texture.format(), 11);
        EXPECT_EQ(argumentsOf("glTexImage2D").back(), "0xDE1, 0, 32993, 2, 2, 0, 0x80E1, 0x1401, ptr");
        EXPECT_EQ(argumentsOf("glPixelStorei"),
                  (std::vector<std::string>{"0xCF2, 3", "0xCF5, 4", "0xCF2, 0"}));
        const auto [left, right] = drawn(texture);
        EXPECT_EQ(left, 0xFFF04020u);
        EXPECT_EQ(right, 0xFF00FF00u);
        texture.release(c, false);
    }
    // Without it the texels are swapped by the program.
    device(c).caps.bgraTextureFormat = 0;
    c->initialize();
    EXPECT_EQ(c->textureFlags(11), GPUTextureSource::kSwizzled);
}

TEST_F(GLTexturesTest, SixteenBitAlphaLayoutsUploadInTheGpuLayout) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // Opaque red and blue, transparent: alpha in bit 15 as bitmaps keep it.
    const uint16_t pixels[4] = {0xFC00, 0x801F, 0x0000, 0};
    GLTexture texture;
    ASSERT_TRUE(texture.allocate(*c, 3, 1, 5));
    ASSERT_TRUE(texture.upload(*c, 0, 0, 3, 1, reinterpret_cast<const uint8_t*>(pixels), 8, 5, nullptr));
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF336699));
    GLTextureRef ref(texture.glName(), 3, 1);
    GpuRenderState state;
    state.matrix.setIdentity(false);
    ASSERT_TRUE(c->drawTextureRect(state, ref, 16, false));
    c->endGpuFrame();
    EXPECT_EQ(presented(3, 4), 0xFFFF0000u);
    // Smoothed: a little of the transparent neighbour.
    EXPECT_LE(channelDifference(presented(24, 4), 0xFF0000FFu), 12);
    // Transparent: the background shows.
    EXPECT_EQ(presented(44, 4), 0xFF336699u);
    texture.release(c, false);
}

TEST_F(GLTexturesTest, BitmapFillsMatchTheSoftwareRenderer) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    RenderHost* host = bitmapHostOf(player());
    SBitmapCore store(host), levels(host);
    fillStore(store, 16, 16, false);
    fillStore(levels, 64, 64, true);
    ColorTransform tinted;
    tinted.rMul = 128;
    tinted.bAdd = 40;
    tinted.aMul = 200;
    tinted.updateFlags();
    const float cs = 2 * std::cos(0.5236f), sn = 2 * std::sin(0.5236f);
    struct Case {
        const char* name;
        SBitmapCore* store;
        FMATRIX map;
        bool smoothing;
        ColorTransform ct;
        // Texels kept from the bitmap's edges.
        float margin;
        // Within ±2 of the software renderer; else of the exact bilinear
        // sample, the software's difference reported.
        bool software;
    };
    const Case cases[] = {
        {"scaled by 2, unsmoothed", &store, {2, 0, 0, 2, 8, 4}, false, {}, 1, true},
        {"scaled by 2.5, smoothed", &store, {2.5f, 0, 0, 2.5f, 6, 3}, true, {}, 1, true},
        {"turned by 30 degrees, smoothed", &store, {cs, sn, -sn, cs, 30, 2}, true, {}, 1, false},
        {"colour transform", &store, {2, 0, 0, 2, 8, 4}, false, tinted, 1, true},
        {"minified to a quarter through mip levels",
         &levels,
         {0.25f, 0, 0, 0.25f, 20, 10},
         true,
         {},
         8,
         true},
    };
    for (const Case& k : cases) {
        const int32_t w = k.store->width(), h = k.store->height();
        GPUBitmapFill fill;
        fill.texture = k.store;
        fill.smoothing = k.smoothing ? 1 : 0;
        fill.translucent = 1;
        fill.setMatrix(k.map);
        drawBitmapQuad(c, fill, k.map, w, h, k.ct);
        const std::vector<uint32_t> gpuPixels = presentedPixels();

        CpuBitmapSurface cpu(host, 64, 48, kSurfaceArgb32);
        ASSERT_TRUE(cpu.lock(nullptr, 1));
        for (int32_t y = 0; y < 48; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(cpu.storageRow(y)), 64, 0xFF000000u);
        cpu.unlock(0);
        DrawRecord record;
        record.matrix = MATRIX::floating(k.map.a, k.map.b, k.map.c, k.map.d, int32_t(k.map.tx * 20),
                                         int32_t(k.map.ty * 20));
        record.colorTransform = k.ct;
        record.blend = 1;
        drawStoreIntoSurface(cpu, *k.store, record, SRECT{0, 64, 0, 48}, k.smoothing, 1);

        // Pixels whose centre lies a texel inside the bitmap.
        AffineMap inverse;
        FMATRIX::invert(k.map, inverse);
        const float margin = k.margin;
        int32_t compared = 0, worst = 0, over = 0, exact = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float u = inverse.a * px + inverse.c * py + inverse.tx;
                const float v = inverse.b * px + inverse.d * py + inverse.ty;
                if (u < margin || v < margin || u > float(w) - margin || v > float(h) - margin) continue;
                const uint32_t want = reinterpret_cast<const uint32_t*>(cpu.storageRow(y))[x];
                const int32_t d = channelDifference(gpuPixels[size_t(y * 64 + x)], want);
                worst = std::max(worst, d);
                over += d > 2;
                exact = std::max(
                    exact, channelDifference(gpuPixels[size_t(y * 64 + x)], bilinearPattern(u, v, w, h)));
                ++compared;
            }
        EXPECT_GT(compared, 20) << k.name;
        if (k.software) {
            EXPECT_EQ(over, 0) << k.name << ": largest difference " << worst << " over " << compared
                               << " pixels";
        } else {
            std::printf("%s: largest difference from the software renderer %d over %d pixels\n", k.name,
                        worst, compared);
            EXPECT_LE(exact, 3) << k.name;
        }
    }
    // The quarter-size drawing sampled the level two halvings down.
    SBitmapCore* half = levels.existingNextLevel();
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->existingNextLevel(), nullptr);
    EXPECT_NE(dynamic_cast<StoreGLTexture*>(half->existingNextLevel()->texture()), nullptr);
    EXPECT_EQ(levels.texture(), nullptr);
}

TEST_F(GLTexturesTest, RepeatedAndClampedFillsBeyondTheBitmap) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    SBitmapCore store(bitmapHostOf(player()));
    fillStore(store, 16, 16, false);
    const FMATRIX map{2, 0, 0, 2, 0, 0};
    for (int32_t repeat : {1, 0}) {
        GPUBitmapFill fill;
        fill.texture = &store;
        fill.repeat = repeat;
        fill.translucent = 1;
        fill.setMatrix(map);
        // Over twice the bitmap's width and a half of its height.
        drawBitmapQuad(c, fill, map, 32, 24, ColorTransform{});
        const std::vector<uint32_t> pixels = presentedPixels();
        auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y * 64 + x)]; };
        for (int32_t y : {1, 9, 30}) {
            for (int32_t x : {1, 7, 20, 31}) {
                // Unsmoothed: the texel the centre falls in, over black.
                const uint32_t texel = patternAt(x / 2, y / 2);
                const uint32_t a = texel >> 24;
                EXPECT_LE(channelDifference(at(x, y), texel | 0xFF000000u), 1) << x << ", " << y << " " << a;
                if (repeat)
                    EXPECT_EQ(at(x + 32, y), at(x, y)) << x << ", " << y;
                else
                    EXPECT_EQ(at(x + 32, y), at(31, y)) << "the edge column holds, " << x << ", " << y;
            }
        }
        // Below the bitmap: its first rows again, or its last row.
        EXPECT_EQ(at(5, 40), repeat ? at(5, 8) : at(5, 31));
    }
}

TEST_F(GLTexturesTest, AStoreUploadsOnceUntilItsPixelsChangeOrTheDeviceIsLost) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    SBitmapCore store(bitmapHostOf(player()));
    fillStore(store, 8, 8, false);
    GPUBitmapFill fill;
    fill.texture = &store;
    fill.translucent = 1;
    const FMATRIX map{4, 0, 0, 4, 0, 0};
    fill.setMatrix(map);
    drawBitmapQuad(c, fill, map, 8, 8, ColorTransform{});
    drawBitmapQuad(c, fill, map, 8, 8, ColorTransform{});
    auto* texture = dynamic_cast<StoreGLTexture*>(store.texture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(store.textureOwner(), static_cast<TextureOwner*>(c));
    EXPECT_EQ(texture->uploads(), 1);
    EXPECT_EQ(c->textureStores(), 1u);
    EXPECT_EQ(presented(1, 1), patternAt(0, 0));

    // A pixel written: uploaded again at the next draw.
    store.lockBits(1);
    reinterpret_cast<uint32_t*>(store.data())[0] = 0xFF00FF00;
    store.unlockBits();
    drawBitmapQuad(c, fill, map, 8, 8, ColorTransform{});
    EXPECT_EQ(texture->uploads(), 2);
    EXPECT_EQ(presented(1, 1), 0xFF00FF00u);

    // The device lost and set up again: the context is made anew and the
    // store's texture with it, at its next bind.
    contexts.window()->description.force = 1;
    EXPECT_EQ(headless->drawFrame(), 1);
    contexts.window()->description.force = 0;
    EXPECT_EQ(store.textureOwner(), nullptr);
    EXPECT_FALSE(texture->isResident());
    ASSERT_TRUE(gpu->makeCurrent());
    GLCompositingContext* again = gpu->compositingContext();
    ASSERT_NE(again, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    again->setAntiAliasFactor(1);
    drawBitmapQuad(again, fill, map, 8, 8, ColorTransform{});
    EXPECT_EQ(store.texture(), texture);
    EXPECT_EQ(store.textureOwner(), static_cast<TextureOwner*>(again));
    EXPECT_EQ(texture->uploads(), 3);
    EXPECT_EQ(presented(1, 1), 0xFF00FF00u);
    EXPECT_EQ(presented(5, 1), patternAt(1, 0));
}

TEST_F(GLTexturesTest, ContentSmallerThanItsTextureEndsInsideIt) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // 40 × 20 of red in 64 × 32, the rest green: a rectangle of the content
    // shows no green, though the last column samples at (40 − 0.5) / 64.
    std::vector<uint32_t> texels(64 * 32, 0xFF00FF00);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) texels[size_t(y * 64 + x)] = 0xFFFF0000;
    std::vector<uint8_t> rgba(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        rgba[4 * i] = uint8_t(texels[i] >> 16);
        rgba[4 * i + 1] = uint8_t(texels[i] >> 8);
        rgba[4 * i + 2] = uint8_t(texels[i]);
        rgba[4 * i + 3] = 0xFF;
    }
    GLTexture texture;
    ASSERT_TRUE(texture.allocate(*c, 64, 32, 15));
    ASSERT_TRUE(texture.upload(*c, 0, 0, 64, 32, rgba.data(), 256, 15, nullptr));
    PaddedTexture padded(texture, 40, 20);
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    GpuRenderState state;
    state.matrix.setIdentity(false);
    ASSERT_TRUE(c->drawTextureRect(state, padded, 1, false));
    c->endGpuFrame();
    for (int32_t x : {0, 20, 39}) {
        EXPECT_EQ(presented(x, 19), 0xFFFF0000u) << x;
        EXPECT_EQ(presented(x, 10), 0xFFFF0000u) << x;
    }
    EXPECT_EQ(presented(40, 10), 0xFF000000u);
    EXPECT_EQ(presented(10, 20), 0xFF000000u);
    texture.release(c, false);
}

TEST_F(GLTexturesTest, ProjectivePolygonsOfThreeToSixteenPoints) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    SBitmapCore store(bitmapHostOf(player()));
    fillStore(store, 16, 16, false);
    StoreTextureSource source(&store);
    // (x, y) to the texture's unit square, divided by a w growing with x.
    float m[16] = {};
    m[0] = 1.0f / 32;
    m[12] = -8.0f / 32;
    m[5] = 1.0f / 32;
    m[13] = -4.0f / 32;
    m[2] = 0.01f;
    m[14] = 1;
    m[15] = 1;
    GpuRenderState state;
    const float square[4 * 4] = {10, 6, 0, 0, 44, 6, 0, 0, 44, 40, 0, 0, 10, 40, 0, 0};
    EXPECT_FALSE(c->drawPolygon(source, state, 2, square, m));
    EXPECT_FALSE(c->drawPolygon(source, state, 17, square, m));
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    ASSERT_TRUE(c->drawPolygon(source, state, 4, square, m));
    c->endGpuFrame();
    const std::vector<uint32_t> pixels = presentedPixels();
    int32_t compared = 0, worst = 0;
    for (int32_t y = 7; y < 40; ++y)
        for (int32_t x = 11; x < 44; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float w = m[2] * px + m[14];
            const float s = (m[0] * px + m[12]) / w, t = (m[5] * py + m[13]) / w;
            if (s < 0.05f || t < 0.05f || s > 0.95f || t > 0.95f) continue;
            worst = std::max(worst, channelDifference(pixels[size_t(y * 64 + x)],
                                                      bilinearPattern(s * 16, t * 16, 16, 16)));
            ++compared;
        }
    EXPECT_GT(compared, 300);
    EXPECT_LE(worst, 3);
    // Three points: only the triangle.
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    ASSERT_TRUE(c->drawPolygon(source, state, 3, square, m));
    c->endGpuFrame();
    EXPECT_NE(presented(40, 8), 0xFF000000u);
    EXPECT_EQ(presented(12, 38), 0xFF000000u);
}

TEST_F(GLTexturesTest, GlyphsAndBufferObjects) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // A 2 × 1 alpha mask, full and half.
    const uint8_t mask[2] = {255, 128};
    GLTexture glyphs;
    ASSERT_TRUE(glyphs.allocate(*c, 2, 1, 14));
    ASSERT_TRUE(glyphs.upload(*c, 0, 0, 2, 1, mask, 2, 14, nullptr));
    PaddedTexture source(glyphs, 2, 1);
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    GpuRenderState state;
    state.matrix.setIdentity(false);
    ASSERT_TRUE(c->setGlyphFill(state, source));
    // Two quads of texel coordinates, coloured white (B, G, R, A).
    const float positions[16] = {0, 0, 8, 0, 8, 8, 0, 8, 8, 0, 16, 0, 16, 8, 8, 8};
    const float texCoords[16] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 2, 0, 2, 1, 1, 1};
    const uint8_t colours[32] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_TRUE(c->drawGlyphTriangles(positions, texCoords, colours, indices, 12));
    c->endGpuFrame();
    EXPECT_EQ(presented(4, 4), 0xFFFFFFFFu);
    EXPECT_LE(channelDifference(presented(12, 4), 0xFF808080u), 1);

    // A red rectangle from buffer objects.
    auto points = c->createVertexBuffer();
    auto triangles = c->createVertexBuffer();
    ASSERT_TRUE(points->hasName());
    const float corners[8] = {20, 20, 40, 20, 40, 40, 20, 40};
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    points->setVertices(4, 2, 4, corners);
    triangles->setIndices(6, order);
    EXPECT_EQ(triangles->count(), 6);
    EXPECT_EQ(triangles->kind(), VertexBuffer::kIndices);
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    GPUSolidFill red(0xFFFF0000);
    ASSERT_TRUE(c->setFill(state, 0, red, nullptr, 1));
    ASSERT_TRUE(c->drawVertexBuffers(*points, nullptr, nullptr, *triangles));
    c->endGpuFrame();
    EXPECT_EQ(presented(30, 30), 0xFFFF0000u);
    EXPECT_EQ(presented(45, 30), 0xFF000000u);

    // A released buffer's name is taken by the next buffer, with no new name.
    const uint32_t name = points->name();
    points.reset();
    EXPECT_EQ(c->freeBufferNames(), 1u);
    record();
    auto reused = c->createVertexBuffer();
    stopRecording();
    EXPECT_EQ(reused->name(), name);
    EXPECT_TRUE(argumentsOf("glGenBuffers").empty());
    c->releaseResources();
    EXPECT_FALSE(reused->hasName());
    EXPECT_EQ(c->freeBufferNames(), 0u);
    glyphs.release(c, false);
}

// The software renderer painting fill over the polygon (pixels) into
// surface; prepare sets the fill up after the fill is made.
template <typename Prepare>
void paintSoftware(RenderHost& host, CpuBitmapSurface& surface, const std::vector<SPOINT>& polygon,
                   Prepare&& prepare) {
    SurfaceLock lock(surface, nullptr, 1);
    ASSERT_TRUE(lock);
    const SRECT clip{0, 64, 0, 48};
    RasterContext context(host.globals(), &host);
    if (!host.rasterTablesReady()) initRasterTables(host);
    context.player = &host;
    context.setup(&surface, &clip, 1);
    RRunAllocator* runs;
    TempAlloc* temp;
    RActiveEdgeAllocator* edges;
    host.bandAllocators(0, runs, temp, edges, 1);
    context.useAllocators(runs, edges, temp);
    context.reset();
    context.composite = 1;
    RColor fill;
    prepare(fill);
    fill.orderKey = 0;
    fill.setup(&context);
    REdge* head = nullptr;
    EdgeSink sink(&host, nullptr, &head);
    sink.fill1 = &fill;
    sink.rule = REdge::kRuleEvenOdd;
    for (size_t i = 0; i < polygon.size(); ++i) {
        SCURVE segment;
        segment.setLine(polygon[i], polygon[(i + 1) % polygon.size()]);
        REdge::add(sink, segment);
    }
    context.addShape(head, &fill, nullptr, nullptr);
    context.paint();
    context.reset();
    fill.releasePaint();
    REdge::freeList(head);
}

// A gradient painted by the software renderer over the whole 64 × 48
// surface: the gradient square's centre at (cx, cy), k gradient units per
// pixel, sampled (as the GPU does) at pixel centres.
void paintSoftwareGradient(RenderHost& host, CpuBitmapSurface& surface, const GPUGradient& g, float k,
                           float cx, float cy) {
    paintSoftware(host, surface, {{0, 0}, {64, 0}, {64, 48}, {0, 48}}, [&](RColor& fill) {
        GradientRecord record;
        record.count = g.count;
        std::copy(g.ratios, g.ratios + g.count, record.ratios);
        std::copy(g.colors, g.colors + g.count, record.colors);
        // Its spreads are numbered pad, reflect, repeat.
        const uint8_t spread = g.spread == 1 ? 2 : g.spread == 2 ? 1 : 0;
        fill.setGradient(nullptr, g.type == 0, uint8_t((g.linearRGB ? 1 : 0) | spread << 2),
                         g.type == 2 ? int32_t(std::lround(g.focal * 256)) & 0x1FF : 0, MATRIX(), record);
        // Device positions in 1/256 pixel to gradient units × 256; the
        // software samples pixel corners, so its centre moves half a pixel.
        const int32_t a = int32_t(std::lround(k * 65536));
        fill.gradient()->inverse =
            MATRIX::fixed(a, 0, 0, g.type == 0 ? 0 : a, int32_t(std::lround(-256 * k * (cx - 0.5f))),
                          g.type == 0 ? 0 : int32_t(std::lround(-256 * k * (cy - 0.5f))));
    });
}

TEST_F(GLTexturesTest, SolidPolygonsUnderColourTransformsMatchTheSoftwareRenderer) {
    GLCompositingContext* c = start("#336699");
    ASSERT_NE(c, nullptr);
    RenderHost* host = bitmapHostOf(player());
    ColorTransform halfAlpha, tinted, inverted;
    halfAlpha.aMul = 128;
    tinted.rMul = 64;
    tinted.gAdd = 90;
    tinted.aMul = 220;
    inverted.rMul = inverted.gMul = inverted.bMul = -256;
    inverted.rAdd = inverted.gAdd = inverted.bAdd = 255;
    for (ColorTransform* t : {&halfAlpha, &tinted, &inverted}) t->updateFlags();
    struct Case {
        const char* name;
        uint32_t argb;
        ColorTransform ct;
        std::vector<SPOINT> polygon;
    };
    const std::vector<SPOINT> pentagon = {{32, 2}, {60, 20}, {50, 46}, {14, 46}, {4, 20}};
    const std::vector<SPOINT> turned = {{32, 4}, {56, 24}, {32, 44}, {8, 24}};
    const Case cases[] = {
        {"opaque", 0xFFC08040, {}, pentagon},
        {"translucent", 0x80C08040, {}, pentagon},
        {"alpha scaled", 0xFFC08040, halfAlpha, turned},
        {"tinted", 0xC0C08040, tinted, turned},
        {"inverted", 0xFF2050F0, inverted, pentagon},
    };
    for (const Case& k : cases) {
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF336699));
        GpuRenderState state;
        state.matrix.setIdentity(false);
        state.colorTransform = k.ct;
        GPUSolidFill fill(k.argb);
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        for (size_t i = 0; i < k.polygon.size(); ++i) {
            positions.push_back(float(k.polygon[i].x));
            positions.push_back(float(k.polygon[i].y));
            if (i >= 2) indices.insert(indices.end(), {0, uint32_t(i - 1), uint32_t(i)});
        }
        c->drawMeshTriangles(positions.data(), nullptr, int32_t(k.polygon.size()), indices.data(),
                             int32_t(indices.size()));
        c->endGpuFrame();
        const std::vector<uint32_t> gpuPixels = presentedPixels();

        CpuBitmapSurface cpu(host, 64, 48, kSurfaceArgb32);
        {
            SurfaceLock lock(cpu, nullptr, 1);
            for (int32_t y = 0; y < 48; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(cpu.storageRow(y)), 64, 0xFF336699u);
        }
        paintSoftware(*host, cpu, k.polygon, [&](RColor& f) {
            f.setSolid(&k.ct, uint8_t(k.argb >> 16), uint8_t(k.argb >> 8), uint8_t(k.argb),
                       uint8_t(k.argb >> 24));
        });
        // Inside: the pixels the GPU covered that are no edge pixels of the
        // software's (all four neighbours painted alike).
        int32_t worst = 0, compared = 0;
        auto cpuAt = [&](int32_t x, int32_t y) {
            return reinterpret_cast<const uint32_t*>(cpu.storageRow(y))[x];
        };
        for (int32_t y = 1; y < 47; ++y)
            for (int32_t x = 1; x < 63; ++x) {
                const uint32_t want = cpuAt(x, y);
                if (want == 0xFF336699u || cpuAt(x - 1, y) != want || cpuAt(x + 1, y) != want ||
                    cpuAt(x, y - 1) != want || cpuAt(x, y + 1) != want)
                    continue;
                worst = std::max(worst, channelDifference(gpuPixels[size_t(y * 64 + x)], want));
                ++compared;
            }
        EXPECT_GT(compared, 400) << k.name;
        EXPECT_LE(worst, 2) << k.name;
    }
}

TEST_F(GLTexturesTest, GradientsMatchTheSoftwareRenderer) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    RenderHost* host = bitmapHostOf(player());
    struct Case {
        int32_t type, spread;
        bool linearRGB;
        float focal;
    };
    std::vector<Case> cases;
    for (int32_t type : {0, 1, 2})
        for (int32_t spread : {0, 1, 2}) cases.push_back({type, spread, false, type == 2 ? 0.5f : 0.0f});
    cases.push_back({0, 0, true, 0});
    cases.push_back({1, 1, true, 0});
    cases.push_back({2, 2, true, -0.75f});
    // 20 pixels from the centre to the square's edge.
    const float k = 16384.0f / 20, cx = 32, cy = 24;
    uint32_t hash = 1;
    for (const Case& k0 : cases) {
        const std::string name = "type " + std::to_string(k0.type) + " spread " + std::to_string(k0.spread) +
                                 (k0.linearRGB ? " linear RGB" : "");
        GPUGradientFill fill;
        GPUGradient& g = fill.gradient;
        g.type = uint8_t(k0.type);
        g.spread = uint8_t(k0.spread);
        g.linearRGB = k0.linearRGB ? 1 : 0;
        g.focal = k0.focal;
        g.count = 3;
        const uint8_t ratios[3] = {0, 100, 255};
        const uint32_t colors[3] = {0xFFFF2000, 0xFF20C040, 0xFF0030FF};
        std::copy(ratios, ratios + 3, g.ratios);
        std::copy(colors, colors + 3, g.colors);
        g.hash = hash++;
        // The square to pixels.
        fill.matrix = FMATRIX{1 / k, 0, 0, 1 / k, cx, cy};
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        GpuRenderState state;
        state.matrix.setIdentity(false);
        ASSERT_TRUE(c->setFill(state, 0, fill, nullptr, 1));
        c->drawRect(0, 0, 64, 48);
        c->endGpuFrame();
        const std::vector<uint32_t> gpuPixels = presentedPixels();

        CpuBitmapSurface cpu(host, 64, 48, kSurfaceArgb32);
        paintSoftwareGradient(*host, cpu, g, k, cx, cy);
        // The error of a 256-step ramp: its largest step between texels.
        uint8_t texels[1024];
        GradientRamp::buildTexels(g, ColorTransform{}, texels);
        int32_t step = 0;
        for (int32_t i = 0; i + 1 < 256; ++i)
            for (int32_t ch = 0; ch < 3; ++ch)
                step =
                    std::max(step, std::abs(int32_t(texels[4 * i + 4 + ch]) - int32_t(texels[4 * i + ch])));
        int32_t worst = 0, compared = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The ramp position, away from the seams of repeat and
                // reflect, where the GPU's filter meets the other end.
                const float gx = (float(x) + 0.5f - cx) / 20, gy = (float(y) + 0.5f - cy) / 20;
                float t = k0.type == 0 ? (gx + 1) / 2 : std::sqrt(gx * gx + gy * gy);
                if (k0.type == 2) {
                    const float r = k0.focal, dx = gx - r;
                    t = (dx * r + std::sqrt(dx * dx + gy * gy * (1 - r * r))) / (1 - r * r);
                }
                const float nearest = std::round(t);
                if (k0.spread != 0 && std::fabs(t - nearest) < 0.02f && nearest != 0) continue;
                const uint32_t want = reinterpret_cast<const uint32_t*>(cpu.storageRow(y))[x];
                worst = std::max(worst, channelDifference(gpuPixels[size_t(y * 64 + x)], want));
                ++compared;
            }
        EXPECT_GT(compared, 2000) << name;
        EXPECT_LE(worst, step + 2) << name << ": a ramp step is " << step;
    }
}

// A luminance plane and a luminance-alpha chrominance plane (Cb, Cr) of
// the same size, as a two-plane video frame gives them.
class TwoPlaneTexture : public GPUTextureSource {
public:
    TwoPlaneTexture(hostgl::GlContext& gl, int32_t w, int32_t h, const uint8_t* luma, const uint8_t* chroma,
                    uint32_t flags)
        : gl_(gl), w_(w), h_(h), flags_(flags) {
        gl.GenTextures(2, names_);
        upload(names_[0], hostgl::kLuminance, luma);
        upload(names_[1], hostgl::kLuminanceAlpha, chroma);
    }
    ~TwoPlaneTexture() override { gl_.DeleteTextures(2, names_); }
    bool bind(GLCompositingContext&, int32_t unit, int32_t, int32_t) override {
        for (int32_t i = 0; i < 2; ++i) {
            gl_.ActiveTexture(hostgl::kTexture0 + uint32_t(unit + i));
            gl_.BindTexture(hostgl::kTexture2D, names_[i]);
        }
        return true;
    }
    void unbind(GLCompositingContext&, int32_t) override {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    uint32_t flags(const GLCompositingContext&) const override { return flags_; }

private:
    void upload(uint32_t name, uint32_t format, const uint8_t* pixels) {
        gl_.BindTexture(hostgl::kTexture2D, name);
        gl_.PixelStorei(hostgl::kUnpackAlignment, 1);
        gl_.TexImage2D(hostgl::kTexture2D, 0, int32_t(format), w_, h_, 0, format, hostgl::kUnsignedByte,
                       pixels);
        for (uint32_t p : {hostgl::kTextureMinFilter, hostgl::kTextureMagFilter})
            gl_.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kNearest));
        for (uint32_t p : {hostgl::kTextureWrapS, hostgl::kTextureWrapT})
            gl_.TexParameteri(hostgl::kTexture2D, p, int32_t(hostgl::kClampToEdge));
    }
    hostgl::GlContext& gl_;
    uint32_t names_[2] = {0, 0};
    int32_t w_, h_;
    uint32_t flags_;
};

TEST_F(GLTexturesTest, TwoPlaneVideoTexturesConvertByColourSpaceAndRange) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // Video-range BT.601 white, red, green and blue, and black, by the
    // standard's formulas: R = 1.164 (Y − 16) + 1.596 (Cr − 128) and so on;
    // in full range the luma is taken as it is.
    const uint8_t luma[5] = {235, 81, 145, 41, 16};
    const uint8_t chroma[10] = {128, 128, 90, 240, 54, 34, 240, 110, 128, 128};
    auto convert = [](bool full, int32_t y, int32_t cb, int32_t cr) {
        auto clamp = [](double v) { return uint32_t(std::clamp<long>(std::lround(v), 0, 255)); };
        const double l = full ? y : 1.164383 * (y - 16);
        return 0xFF000000u | clamp(l + 1.596027 * (cr - 128)) << 16 |
               clamp(l - 0.391762 * (cb - 128) - 0.812967 * (cr - 128)) << 8 |
               clamp(l + 2.01723 * (cb - 128));
    };
    EXPECT_EQ(convert(false, 235, 128, 128), 0xFFFFFFFFu);
    EXPECT_LE(channelDifference(convert(false, 81, 90, 240), 0xFFFF0000u), 1);
    for (bool full : {false, true}) {
        TwoPlaneTexture planes(gl(), 5, 1, luma, chroma,
                               GPUTextureSource::kTwoPlanes | (full ? GPUTextureSource::kFullRange : 0u));
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF336699));
        GpuRenderState state;
        state.matrix.setIdentity(false);
        ASSERT_TRUE(c->drawTextureRect(state, planes, 8, false));
        c->endGpuFrame();
        for (int32_t i = 0; i < 5; ++i) {
            const uint32_t got = presented(i * 8 + 4, 4);
            const uint32_t want = convert(full, luma[i], chroma[2 * i], chroma[2 * i + 1]);
            EXPECT_LE(channelDifference(got, want), 2)
                << (full ? "full range " : "video range ") << i << ": " << std::hex << got << " for " << want;
        }
    }
}

TEST_F(GLTexturesTest, TexturesAreClearedAndDrawnIntoThroughLayers) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // B, G, R, A texels, swapped by the program: a clear takes its colour
    // in that order too.
    std::vector<uint32_t> blue(64, 0xFF0000FF);
    GLTexture a;
    ASSERT_TRUE(a.allocate(*c, 8, 8, 11));
    ASSERT_TRUE(a.upload(*c, 0, 0, 8, 8, reinterpret_cast<const uint8_t*>(blue.data()), 32, 11, nullptr));
    ASSERT_TRUE(c->formatNeedsSwizzle(a.format()));
    // Between frames: rows 0 and 1 of columns 0 to 3 (as uploaded) red.
    ASSERT_TRUE(a.clearToColor(*c, SRECT{0, 4, 0, 2}, 0xFFFF0000));
    auto show = [&](GLTexture& t, uint32_t flags = GPUTextureSource::kSwizzled) {
        const SRECT whole{0, 64, 0, 48};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        PaddedTexture shown(t, 8, 8, flags);
        GpuRenderState state;
        state.matrix.setIdentity(false);
        EXPECT_TRUE(c->drawTextureRect(state, shown, 4, false));
        c->endGpuFrame();
    };
    show(a);
    EXPECT_EQ(presented(2, 2), 0xFFFF0000u);
    EXPECT_EQ(presented(13, 5), 0xFFFF0000u);
    EXPECT_EQ(presented(2, 10), 0xFF0000FFu);
    EXPECT_EQ(presented(18, 2), 0xFF0000FFu);

    // Inside a frame the frame's own target comes back.
    const SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
    RenderTargetState* screen = c->currentTarget();
    ASSERT_TRUE(a.clearToColor(*c, SRECT{0, 8, 6, 8}, 0xFF00FF00));
    EXPECT_EQ(c->currentTarget(), screen);
    GpuRenderState state;
    state.matrix.setIdentity(false);
    GPUSolidFill white(0xFFFFFFFF);
    ASSERT_TRUE(c->setFill(state, 0, white, nullptr, 1));
    c->drawRect(60, 40, 64, 48);
    c->endGpuFrame();
    EXPECT_EQ(presented(62, 44), 0xFFFFFFFFu);
    show(a);
    EXPECT_EQ(presented(2, 2), 0xFFFF0000u);
    EXPECT_EQ(presented(2, 29), 0xFF00FF00u);
    EXPECT_EQ(presented(2, 20), 0xFF0000FFu);

    // Another texture drawn into, in a frame and between frames with either
    // flip rule: a copy of one whose top rows are red (R, G, B, A texels).
    std::vector<uint32_t> rgba(64, 0xFFFF0000);
    for (size_t i = 0; i < 16; ++i) rgba[i] = 0xFF0000FF;
    GLTexture d, b;
    ASSERT_TRUE(d.allocate(*c, 8, 8, 15));
    ASSERT_TRUE(d.upload(*c, 0, 0, 8, 8, reinterpret_cast<const uint8_t*>(rgba.data()), 32, 15, nullptr));
    ASSERT_TRUE(b.allocate(*c, 8, 8, 15));
    PaddedTexture plain(d, 8, 8);
    for (bool inFrame : {true, false})
        for (bool flip : {true, false}) {
            ASSERT_TRUE(b.clearToColor(*c, SRECT{0, 8, 0, 8}, 0xFF00FF00));
            if (inFrame) {
                ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
            }
            c->setFlipY(flip);
            ASSERT_TRUE(b.drawInto(*c, plain, SRECT{0, 8, 0, 8}, SRECT{0, 8, 0, 8}, 0));
            c->setFlipY(true);
            if (inFrame) {
                EXPECT_EQ(c->currentTarget(), screen);
                c->endGpuFrame();
            }
            show(b, 0);
            const std::string how =
                std::string(inFrame ? "in a frame" : "between frames") + (flip ? ", flipped" : "");
            EXPECT_EQ(presented(2, 2), 0xFFFF0000u) << how;
            EXPECT_EQ(presented(30, 5), 0xFFFF0000u) << how;
            EXPECT_EQ(presented(2, 20), 0xFF0000FFu) << how;
            EXPECT_EQ(presented(30, 30), 0xFF0000FFu) << how;
        }
    d.release(c, false);
    b.release(c, false);
    EXPECT_EQ(c->idleLayers(true), 1u);
    // Nothing to clear: no texture, or an empty rectangle.
    GLTexture none;
    EXPECT_FALSE(none.clearToColor(*c, SRECT{0, 4, 0, 4}, 0xFFFF0000));
    EXPECT_FALSE(a.clearToColor(*c, SRECT{2, 2, 0, 4}, 0xFFFF0000));
    a.release(c, false);
}

// Rectangles of solid, gradient and bitmap fills go to the GL in batches
// (the frame's first bitmap draws upload, the later ones sample what is
// there): apart ones of one program together, overlapping ones in their
// painting order. The picture is the one that drawing each as it comes
// paints.
TEST_F(GLTexturesTest, BatchedRectanglesPaintWhatDrawingEachAsItComesPaints) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    SBitmapCore a(bitmapHostOf(player())), b(bitmapHostOf(player()));
    fillStore(a, 8, 8, false);
    fillStore(b, 8, 8, false);
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform.setIdentity();
    auto bitmap = [&](SBitmapCore& store, bool smooth, bool repeat, float x0, float y0, float x1, float y1) {
        GPUBitmapFill f;
        f.texture = &store;
        f.translucent = 1;
        f.smoothing = smooth ? 1 : 0;
        f.repeat = repeat ? 1 : 0;
        f.setMatrix(FMATRIX{2, 0, 0, 2, x0, y0});
        ASSERT_TRUE(c->setFill(state, 0, f, nullptr, 1));
        c->drawRect(x0, y0, x1, y1);
    };
    auto solid = [&](uint32_t argb, float x0, float y0, float x1, float y1) {
        const GPUSolidFill f(argb);
        ASSERT_TRUE(c->setFill(state, 0, f, nullptr, 1));
        c->drawRect(x0, y0, x1, y1);
    };
    auto picture = [&](bool batching) {
        c->setBatching(batching);
        record();
        const SRECT whole{0, 64, 0, 48};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        bitmap(a, false, false, 0, 0, 16, 16);
        solid(0xFFFF0000, 20, 0, 30, 10);
        bitmap(b, true, false, 40, 0, 60, 20);
        GPUGradientFill g;
        const uint32_t colours[2] = {0xFF00FFFF, 0xFFFFFF00};
        const uint8_t ratios[2] = {0, 255};
        g.setStops(2, colours, ratios);
        g.matrix = FMATRIX{30.0f / 32768, 0, 0, 10.0f / 32768, 15, 25};
        EXPECT_TRUE(c->setFill(state, 0, g, nullptr, 1));
        c->drawRect(0, 20, 30, 30);
        // Over the first bitmap: a solid that joins the first solid's batch,
        // the bitmap again over it, which may not join its first batch, and
        // a solid over that, which may not join its batch either.
        solid(0xFF00FF00, 4, 4, 12, 12);
        bitmap(a, false, false, 6, 6, 14, 14);
        solid(0xFF0000FF, 8, 8, 10, 10);
        // A repeated bitmap: a program of its own.
        bitmap(a, false, true, 32, 34, 56, 46);
        c->endGpuFrame();
        stopRecording();
        return presentedPixels();
    };
    auto draws = [&](const char* name) { return int32_t(argumentsOf(name).size()); };
    const std::vector<uint32_t> first = picture(true);
    const std::vector<uint32_t> plain = picture(false);
    EXPECT_EQ(draws("glDrawArrays"), 8);
    EXPECT_EQ(first, plain);
    const int64_t batched = c->batchedDraws();
    EXPECT_EQ(picture(true), plain);
    // The first two bitmaps (a texture unit each), the first two solids,
    // the gradient, the bitmap over the green square, the blue square over
    // it, the repeated bitmap.
    EXPECT_EQ(c->batchedDraws() - batched, 8);
    EXPECT_EQ(draws("glDrawElements"), 6);
    EXPECT_EQ(draws("glDrawArrays"), 0);
    EXPECT_EQ(draws("glTexImage2D"), 0);
    // Each on top where it was drawn last.
    EXPECT_EQ(plain[size_t(9 * 64 + 9)], 0xFF0000FFu);
    EXPECT_EQ(plain[size_t(11 * 64 + 11)], patternAt(2, 2));
    EXPECT_EQ(plain[size_t(5 * 64 + 5)], 0xFF00FF00u);
    EXPECT_EQ(plain[size_t(1 * 64 + 1)], patternAt(0, 0));
    EXPECT_EQ(plain[size_t(5 * 64 + 25)], 0xFFFF0000u);
    // The repeat: bitmap pixel (1, 0) again 16 pixels on.
    EXPECT_EQ(plain[size_t(34 * 64 + 34)], patternAt(1, 0));
    EXPECT_EQ(plain[size_t(34 * 64 + 50)], patternAt(1, 0));
}

} // namespace
} // namespace player::testing
