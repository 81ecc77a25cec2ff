// The DXT block encoder (beside the GL driver, whose library decodes its
// blocks here): its endpoint rules and refusals on small blocks
// worked out by hand, and an image encoded then
// decoded by the GL library within 32 dB of itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "gc/GCSpinLock.h"
#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/tests/DecodedByGL.h"
#include "player/3d/texture/DxtEncoder.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/tests/FoundationTestSupport.h"

namespace player {
namespace {

uint16_t word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t indices(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A 4 x 4 block of BGRA pixels, all b, g, r, a but pixel 0 and 15.
std::vector<uint8_t> block(const uint8_t first[4], const uint8_t rest[4], const uint8_t last[4]) {
    std::vector<uint8_t> p(64);
    for (int i = 0; i < 16; i++) std::memcpy(&p[size_t(i) * 4], i == 0 ? first : i == 15 ? last : rest, 4);
    return p;
}

TEST(DxtEncoder, OnePixelIsOneBlockOfItsColour) {
    const uint8_t pixel[4] = {0x40, 0x80, 0xC0, 0x99};
    std::unique_ptr<uint8_t[]> out;
    size_t length = 0;
    ASSERT_TRUE(encodeDxtBlocks(pixel, 1, 1, 4, 1, &out, &length, nullptr));
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(word(&out[0]), (0xC0 >> 3) << 11 | (0x80 >> 2) << 5 | (0x40 >> 3));
    EXPECT_EQ(word(&out[2]), 0);
    EXPECT_EQ(indices(&out[4]), 0u);
    ASSERT_TRUE(encodeDxtBlocks(pixel, 1, 1, 4, 5, &out, &length, nullptr));
    ASSERT_EQ(length, 16u);
    EXPECT_EQ(out[0], 0x99);
    EXPECT_EQ(out[1], 0x99);
    EXPECT_EQ(word(&out[8]), (0xC0 >> 3) << 11 | (0x80 >> 2) << 5 | (0x40 >> 3));
}

TEST(DxtEncoder, EndpointsByTheWidestRange) {
    uint8_t out[8];
    // Red ranges over 2 (100..102): the maxima and minima, which quantise
    // alike (colour 1 = 0, indices 0).
    const uint8_t a[4] = {10, 20, 100, 255}, b[4] = {10, 20, 101, 255}, c[4] = {10, 20, 102, 255};
    auto near = block(a, b, c);
    encodeDxt1Block(near.data(), 16, out);
    EXPECT_EQ(word(out), (102 >> 3) << 11 | (20 >> 2) << 5 | (10 >> 3));
    EXPECT_EQ(word(out + 2), 0);
    EXPECT_EQ(indices(out + 4), 0u);
    // Blue over 0..60 (below 65), pixel 0 at 0, 15 at 60, the rest at 30
    // (the lower group): the lower group's minima and the upper group's
    // maxima, P = (0, 50, 50) and Q = (60, 50, 50).
    const uint8_t dark[4] = {0, 50, 50, 255}, middle[4] = {30, 50, 50, 255}, bright[4] = {60, 50, 50, 255};
    auto spread = block(dark, middle, bright);
    encodeDxt1Block(spread.data(), 16, out);
    const uint16_t cP = (50 >> 3) << 11 | (50 >> 2) << 5, cQ = uint16_t(cP | (60 >> 3));
    // cQ > cP: colour 0 is Q's and the indices are exchanged.
    EXPECT_EQ(word(out), cQ);
    EXPECT_EQ(word(out + 2), cP);
    // Pixel 0 at P (t 0: index 0, then 1), the middle ones at t 1 (index 2,
    // then 3), pixel 15 at Q (t 3: index 1, then 0).
    uint32_t w = indices(out + 4);
    EXPECT_EQ(w & 3, 1u);
    EXPECT_EQ((w >> 2) & 3, 3u);
    EXPECT_EQ(w >> 30, 0u);
    // Over 0..200 the groups' means: P blue (0 + 14 x 100) / 15 = 93, Q 200.
    const uint8_t black[4] = {0, 0, 0, 255}, grey[4] = {100, 0, 0, 255}, blue[4] = {200, 0, 0, 255};
    auto wide = block(black, grey, blue);
    encodeDxt1Block(wide.data(), 16, out);
    EXPECT_EQ(word(out), 200 >> 3);
    EXPECT_EQ(word(out + 2), 93 >> 3);
    w = indices(out + 4);
    EXPECT_EQ(w & 3, 1u);
    EXPECT_EQ((w >> 2) & 3, 1u);
    EXPECT_EQ(w >> 30, 0u);
}

TEST(DxtEncoder, Dxt5AlphaExtremes) {
    const uint8_t clear[4] = {0, 0, 0, 0}, solid[4] = {0, 0, 0, 255};
    auto p = block(clear, solid, clear);
    uint8_t out[16];
    encodeDxt5Block(p.data(), 16, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(out[2 + i]) << (8 * i);
    EXPECT_EQ(bits & 7, 1u);         // alpha 0: index 1
    EXPECT_EQ((bits >> 3) & 7, 0u);  // alpha 255: index 0
    EXPECT_EQ((bits >> 45) & 7, 1u); // pixel 15, alpha 0
}

TEST(DxtEncoder, RefusesBadArguments) {
    std::vector<uint8_t> pixels(64 * 4);
    std::unique_ptr<uint8_t[]> out;
    size_t length = 0;
    EXPECT_FALSE(encodeDxtBlocks(pixels.data(), 8, 8, 8 * 4 - 1, 1, &out, &length, nullptr));
    EXPECT_FALSE(encodeDxtBlocks(pixels.data(), 8, 8, 32, 3, &out, &length, nullptr));
    EXPECT_FALSE(encodeDxtBlocks(pixels.data(), 8, 8, 32, 4, &out, &length, nullptr));
    EXPECT_FALSE(encodeDxtBlocks(nullptr, 8, 8, 32, 1, &out, &length, nullptr));
    EXPECT_FALSE(encodeDxtBlocks(pixels.data(), 0, 8, 32, 1, &out, &length, nullptr));
    EXPECT_TRUE(encodeDxtBlocks(pixels.data(), 8, 8, 32, 2, &out, &length, nullptr));
}

// A smooth picture with some noise, BGRA.
std::vector<uint8_t> picture(int32_t w, int32_t h) {
    std::mt19937 rng(7);
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(128 + 100 * std::sin(x * 0.05) + rng() % 5);
            q[1] = uint8_t(128 + 100 * std::cos(y * 0.07) + rng() % 5);
            q[2] = uint8_t((x + y) / 2 % 256);
            q[3] = uint8_t(255 - (x * 3) % 256);
        }
    return p;
}

// Bands on the background pool give the bytes of one pass on the calling
// thread: 2 bands (an image two block rows tall), 4 (a pool of two
// threads) and 15 (the most), each mode, an unaligned width among them.
class DxtEncoderBands : public testing::HeapFixture {
protected:
    HXgc::GCSpinLock lock;
};

TEST_F(DxtEncoderBands, GiveTheBytesOfOnePass) {
    BackgroundThreadManager two(lock, 2), sixteen(lock, 16);
    for (BackgroundThreadManager* pool : {&two, &sixteen})
        for (int i = 0; i < pool->count(); ++i)
            for (int tries = 0; tries < 2000 && !pool->thread(i)->isRunning(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::mt19937 random(7);
    struct Case {
        int32_t width, height;
        BackgroundThreadManager* pool;
    } cases[] = {{64, 8, &two}, {256, 200, &two}, {250, 200, &sixteen}, {256, 256, &sixteen}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t((i / 4 % 7) * 30 + random() % 40);
        for (int32_t mode : {1, 5}) {
            std::unique_ptr<uint8_t[]> alone, banded;
            size_t aloneLength = 0, bandedLength = 0;
            ASSERT_TRUE(encodeDxtBlocks(pixels.data(), c.width, c.height, c.width * 4, mode, &alone,
                                        &aloneLength, nullptr));
            ASSERT_TRUE(encodeDxtBlocks(pixels.data(), c.width, c.height, c.width * 4, mode, &banded,
                                        &bandedLength, c.pool));
            ASSERT_EQ(aloneLength, bandedLength);
            EXPECT_EQ(std::memcmp(alone.get(), banded.get(), aloneLength), 0)
                << c.width << " x " << c.height << " mode " << mode;
        }
    }
}

// Encoded, then decoded by the GL library (a compressed upload sampled into
// a framebuffer of the same size): at least 32 dB in colour.
TEST(DxtEncoder, DecodedByTheGLLibraryKeepsThePicture) {
    std::string error;
    auto gl = hostgl::GlContext::createHeadless(&error);
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_TRUE(gl->makeCurrent());
    ASSERT_TRUE(gl->hasExtension("GL_EXT_texture_compression_s3tc"));
    hostgl::GlContext& g = *gl;
    using namespace hostgl;
    const int32_t w = 64, h = 64;
    const auto p = picture(w, h);
    for (int32_t mode : {1, 5}) {
        std::unique_ptr<uint8_t[]> blocks;
        size_t length = 0;
        ASSERT_TRUE(encodeDxtBlocks(p.data(), w, h, w * 4, mode, &blocks, &length, nullptr));
        // GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT.
        const std::vector<uint8_t> back =
            testing::decodedByGL(g, mode == 5 ? 0x83F3 : 0x83F0, w, h, blocks.get(), length);
        // Texture row 0 was drawn at the framebuffer's row 0.
        double squared = 0;
        for (size_t i = 0; i < size_t(w) * h; i++)
            for (int c = 0; c < 3; c++) {
                const double d = double(back[i * 4 + c]) - double(p[i * 4 + 2 - c]);
                squared += d * d;
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (double(w) * h * 3)));
        EXPECT_GE(psnr, 32.0) << "mode " << mode;
        std::printf("mode %d: %.1f dB\n", mode, psnr);
    }
}

} // namespace
} // namespace player
