// Upload resampling through row adapters, the ordered dither, the frame
// queries of a decoded video source and the two codecs' key-frame rules.
#include <gtest/gtest.h>

#include <vector>

#include "player/render/gl/device/TextureUpload.h"

namespace player {
namespace {

// An image of width × height pixels whose value names its position, and
// the runs it was read and written in.
struct Image : PixelRowAdapter {
    Image(int32_t w, int32_t h) : w(w), h(h), pixels(size_t(w) * size_t(h)) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixels[size_t(y * w + x)] = uint32_t(y) << 16 | uint32_t(x);
    }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    void readRun(int32_t x, int32_t y, int32_t count, uint32_t* out) override {
        for (int32_t i = 0; i < count; ++i) out[i] = pixels[size_t(y * w + x + i)];
    }
    void writeRun(int32_t x, int32_t y, int32_t count, const uint32_t* in) override {
        writes.push_back(count);
        for (int32_t i = 0; i < count; ++i) pixels[size_t(y * w + x + i)] = in[i];
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y * w + x)]; }
    int32_t w, h;
    std::vector<uint32_t> pixels;
    std::vector<int32_t> writes;
};

TEST(TextureUploadTest, ResamplingTakesTheNearestSourcePixel) {
    // 300 columns into 150: every second column.
    Image wide(300, 2), narrow(150, 2);
    EXPECT_EQ(resampleRows(wide, narrow), 1);
    for (int32_t x = 0; x < 150; ++x) ASSERT_EQ(narrow.at(x, 1), (1u << 16) | uint32_t(2 * x)) << x;

    // 100 rows into 300: each source row three times.
    Image shortImage(4, 100), tall(4, 300);
    resampleRows(shortImage, tall);
    for (int32_t y = 0; y < 300; ++y) ASSERT_EQ(tall.at(3, y) >> 16, uint32_t(y / 3)) << y;

    // Equal widths: runs of 256, 256 and 88.
    Image from(600, 1), to(600, 1);
    to.writes.clear();
    resampleRows(from, to);
    EXPECT_EQ(to.writes, (std::vector<int32_t>{256, 256, 88}));
    EXPECT_EQ(to.pixels, from.pixels);

    // Nothing to or from an empty image.
    Image empty(0, 0);
    EXPECT_EQ(resampleRows(from, empty), 1);
    EXPECT_EQ(resampleRows(empty, to), 1);
}

TEST(TextureUploadTest, DitherAddsTheMatrixAndSaturates) {
    uint32_t full = 0xFAFAFAFA; // 250 in every byte
    ditherPixels(&full, 3, 3, 1);
    EXPECT_EQ(full, 0xFFFFFFFFu); // 250 + 5 saturates
    // Row 1 from column 2: 14, 6, 12, 4.
    uint32_t row[4] = {0, 0, 0, 0x10101010};
    ditherPixels(row, 2, 1, 4);
    EXPECT_EQ(row[0], 0x0E0E0E0Eu);
    EXPECT_EQ(row[1], 0x06060606u);
    EXPECT_EQ(row[2], 0x0C0C0C0Cu);
    EXPECT_EQ(row[3], 0x14141414u);
}

TEST(TextureUploadTest, FrameQueries) {
    struct Source : DecodedFrameSource {
        const DecodedVideoFrame* decodedFrame() const override { return frame; }
        const DecodedVideoFrame* frame = nullptr;
    } source;
    EXPECT_EQ(videoFrameWidth(&source), 0);
    EXPECT_EQ(currentVideoFrame(nullptr), nullptr);
    DecodedVideoFrame frame;
    frame.width = 320;
    frame.height = 240;
    source.frame = &frame;
    EXPECT_EQ(videoFrameWidth(&source), 320);
    EXPECT_EQ(videoFrameHeight(&source), 240);
    // A frame without pixels is no current frame.
    EXPECT_EQ(currentVideoFrame(&source), nullptr);
    const uint8_t luma[1] = {0};
    frame.planes[0] = luma;
    EXPECT_EQ(currentVideoFrame(&source), &frame);
}

TEST(TextureUploadTest, KeyFrameRulesOfTheTwoCodecs) {
    struct Case {
        int32_t codec;
        std::vector<uint8_t> data;
        int32_t key;
    };
    const Case cases[] = {
        {kVideoCodecPlanar, {0x80}, 0},
        {kVideoCodecPlanar, {0x7F}, 1},
        {kVideoCodecPlanar, {}, 0},
        {kVideoCodecScreen, {0, 0, 0, 0}, 0},        // under 5 bytes
        {kVideoCodecScreen, {9, 9, 9, 0x00, 31}, 1}, // s 0: bytes 3 and 4
        {kVideoCodecScreen, {9, 9, 9, 0x00, 40}, 0},
        {kVideoCodecScreen, {9, 9, 9, 0x20, 9, 0, 31}, 1}, // s 1: bytes 5 and 6
        {kVideoCodecScreen, {9, 9, 9, 0x20, 9, 0, 32}, 0},
        {kVideoCodecScreen, {9, 0, 12, 0x40, 9}, 1},   // s 2: bytes 1 and 2
        {kVideoCodecScreen, {9, 9, 9, 0x20, 9, 0}, 0}, // s 1 needs byte 6
        {7, {0xFF}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isVideoKeyFrame(c.codec, c.data.data(), c.data.size()), c.key)
            << c.codec << " " << c.data.size() << " bytes";
}

} // namespace
} // namespace player
