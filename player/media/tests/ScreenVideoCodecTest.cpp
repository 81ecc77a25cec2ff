// The screen video codec of video nodes: grid sizing from the packet, the
// packets it refuses, the palette block, priming without plain data, and
// what blocks never received or not expanded show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "player/media/ScreenVideoCodec.h"

namespace player {
namespace {

std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// A message: frame byte, 64 x 64 blocks over width x height, then body.
std::vector<uint8_t> message(uint8_t frameByte, int width, int height, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m{frameByte, uint8_t(0x30 | width >> 8), uint8_t(width), uint8_t(0x30 | height >> 8),
                           uint8_t(height)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

void appendBlock(std::vector<uint8_t>& body, const std::vector<uint8_t>& block) {
    body.push_back(uint8_t(block.size() >> 8));
    body.push_back(uint8_t(block.size()));
    body.insert(body.end(), block.begin(), block.end());
}

TEST(ScreenVideoCodec, GridAndRefusedPackets) {
    ScreenVideoCodec codec(nullptr, nullptr, 0);
    EXPECT_EQ(codec.codecId(0), 3);
    EXPECT_EQ(codec.codecId(1), 6);
    EXPECT_EQ(codec.codecId(2), -1);
    // 100 x 70 in 64 x 64 blocks: 2 x 2, right blocks 36 wide, top ones
    // (the second table row) 6 high.
    const std::vector<uint8_t> unchanged(8, 0);
    ASSERT_TRUE(codec.decodeMessage(nullptr, message(0x13, 100, 70, unchanged).data(), 13, false));
    const ScreenVideoGrid& grid = codec.grid();
    EXPECT_EQ(grid.columns(), 2);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.block(1, 0).width, 36);
    EXPECT_EQ(grid.block(0, 0).height, 64);
    EXPECT_EQ(grid.block(0, 1).height, 6);
    EXPECT_EQ(grid.block(0, 1).width, 64);

    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    };
    std::vector<uint8_t> pastEnd = unchanged;
    pastEnd[6] = 0x00;
    pastEnd[7] = 0x09; // the last block claims 9 bytes, none follow
    const Case refused[] = {
        {"six bytes", {0x13, 0x30, 100, 0x30, 70, 0}},
        {"frame type 0", message(0x03, 100, 70, unchanged)},
        {"width 0", message(0x13, 0, 70, unchanged)},
        {"height 0", message(0x13, 100, 0, unchanged)},
        {"a size past the packet", message(0x13, 100, 70, pastEnd)},
        {"a truncated block list", message(0x13, 100, 70, std::vector<uint8_t>(5, 0))},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(codec.decodeMessage(nullptr, c.packet.data(), int32_t(c.packet.size()), false))
            << c.what;
    EXPECT_EQ(codec.decodedFrames(), 1);
}

TEST(ScreenVideoCodec, PaletteBlockAndPriming) {
    ScreenVideoCodec codec(nullptr, nullptr, 0);
    auto withPalette = [](size_t paletteBytes, uint8_t fill) {
        std::vector<uint8_t> body{0x01};
        appendBlock(body, deflated(std::vector<uint8_t>(paletteBytes, fill)));
        body.resize(body.size() + 4 * 2, 0);
        return message(0x16, 100, 70, body);
    };
    // A palette of 384 bytes replaces the default; one of 383 is ignored.
    auto m = withPalette(384, 0x40);
    ASSERT_TRUE(codec.decodeMessage(nullptr, m.data(), int32_t(m.size()), false));
    EXPECT_EQ(codec.grid().paletteEntry(0), 0x404040u);
    EXPECT_EQ(codec.grid().paletteEntry(127), 0x404040u);
    m = withPalette(383, 0x80);
    ASSERT_TRUE(codec.decodeMessage(nullptr, m.data(), int32_t(m.size()), false));
    EXPECT_EQ(codec.grid().paletteEntry(5), 0x404040u);

    // A block primed with previous contents that it never had fails.
    std::vector<uint8_t> body{0x00};
    std::vector<uint8_t> primed{0x01};
    const auto data = deflated(std::vector<uint8_t>(64 * 64 * 3, 7));
    primed.insert(primed.end(), data.begin(), data.end());
    appendBlock(body, primed);
    body.resize(body.size() + 3 * 2, 0);
    m = message(0x26, 100, 70, body);
    EXPECT_FALSE(codec.decodeMessage(nullptr, m.data(), int32_t(m.size()), false));
}

TEST(ScreenVideoCodec, UnreceivedAndUnexpandedBlocksAreOpaqueBlack) {
    ScreenVideoCodec codec(nullptr, nullptr, 0);
    // The bottom-left block plain 24-bit, the bottom-right of colour
    // depth 1 (not expanded), the top row never sent.
    std::vector<uint8_t> body{0x00};
    std::vector<uint8_t> plain{0x00};
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i) pixels.insert(pixels.end(), {0xFF, 0x00, 0x00});
    const auto bluePixels = deflated(pixels);
    plain.insert(plain.end(), bluePixels.begin(), bluePixels.end());
    appendBlock(body, plain);
    std::vector<uint8_t> depth1{0x08};
    const auto coded = deflated(std::vector<uint8_t>(36 * 64, 3));
    depth1.insert(depth1.end(), coded.begin(), coded.end());
    appendBlock(body, depth1);
    body.resize(body.size() + 2 * 2, 0);
    const auto m = message(0x16, 100, 70, body);
    ASSERT_TRUE(codec.decodeMessage(nullptr, m.data(), int32_t(m.size()), false));
    std::vector<uint32_t> out(100 * 70, 0x12345678u);
    codec.grid().render(out.data(), 100);
    EXPECT_EQ(out[69 * 100 + 0], 0xFF0000FFu);  // bottom left: blue
    EXPECT_EQ(out[69 * 100 + 99], 0xFF000000u); // depth 1: black
    EXPECT_EQ(out[0], 0xFF000000u);             // never received
    EXPECT_EQ(out[99], 0xFF000000u);
    // An embedded frame (no frame byte) is a key frame when it carries
    // every block; one with a block left out is not.
    std::vector<uint8_t> every, partial;
    for (int i = 0; i < 4; ++i) {
        appendBlock(every, bluePixels);
        appendBlock(partial, i == 2 ? std::vector<uint8_t>{} : bluePixels);
    }
    auto key = message(0x13, 100, 70, every);
    key.erase(key.begin());
    EXPECT_TRUE(codec.isKeyFrame(nullptr, key.data(), int32_t(key.size())));
    auto inter = message(0x23, 100, 70, partial);
    inter.erase(inter.begin());
    EXPECT_FALSE(codec.isKeyFrame(nullptr, inter.data(), int32_t(inter.size())));
}

} // namespace
} // namespace player
