// Asset inputs: PNG pixels premultiplied into tag 36 and padded into tag 20,
// WAV format bytes, MP3 sample counts; and the game-shaped manifest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "player/geometry/TagReader.h"
#include "tools/qvfbuild/AssetCodecs.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/TagLister.h"

namespace qvfbuild {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::vector<uint8_t> pngOf(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t n = 0;
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &n, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(n);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &n, 0, rgba.data(), 0, nullptr));
    out.resize(n);
    return out;
}

// A WAV file of n frames.
std::vector<uint8_t> wavOf(uint32_t rate, int channels, int bits, uint32_t n) {
    uint32_t frame = uint32_t(channels * bits / 8), data = n * frame;
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(v >> 8)); };
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    u32(36 + data);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(rate);
    u32(rate * frame);
    u16(frame);
    u16(uint32_t(bits));
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(data);
    for (uint32_t i = 0; i < data; ++i) w.push_back(uint8_t(i * 7));
    return w;
}

// n layer III frames at 128 kbit/s (MPEG-1 at 44.1 kHz, MPEG-2 at 22.05
// kHz), behind an ID3v2 tag and an information frame.
std::vector<uint8_t> mp3Of(bool mpeg1, bool stereo, int n) {
    std::vector<uint8_t> m = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    uint8_t b1 = mpeg1 ? 0xFB : 0xF3, b2 = mpeg1 ? 0x90 : 0xC0; // 128 kbit/s
    uint8_t b3 = stereo ? 0x44 : 0xC4;
    uint32_t len = mpeg1 ? 144 * 128000 / 44100 : 72 * 128000 / 22050;
    for (int i = 0; i <= n; ++i) {
        size_t at = m.size();
        m.insert(m.end(), {0xFF, b1, b2, b3});
        m.resize(at + len, 0);
        if (i == 0) std::memcpy(&m[at + 21], "Info", 4);
    }
    return m;
}

TEST(Assets, LosslessPixelsArePremultipliedBigEndianArgb) {
    std::vector<uint8_t> rgba = {200, 100, 50, 255, 200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 1};
    Image im = decodePng(pngOf(2, 2, rgba));
    ASSERT_EQ(im.width, 2u);
    ASSERT_EQ(im.height, 2u);
    EXPECT_EQ(im.rgba, rgba);
    EXPECT_EQ(losslessPixels(im, true),
              (std::vector<uint8_t>{255, 200, 100, 50, 128, 100, 50, 25, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(losslessPixels(im, false), (std::vector<uint8_t>{255, 200, 100, 50, 255, 200, 100, 50, 255, 255,
                                                               255, 255, 255, 10, 20, 30}));
    EXPECT_THROW(decodePng({1, 2, 3}), BuildError);
}

TEST(Assets, WavFormatBytes) {
    struct Case {
        uint32_t rate;
        int channels, bits, codec;
        uint8_t format;
    } cases[] = {
        {5512, 1, 8, 3, 0x30},   {11025, 1, 8, 3, 0x34}, {22050, 2, 16, 3, 0x3B},
        {44100, 1, 16, 0, 0x0E}, {44100, 2, 8, 0, 0x0D},
    };
    for (auto c : cases) {
        SoundData s = parseWav(wavOf(c.rate, c.channels, c.bits, 100), c.codec);
        EXPECT_EQ(s.format, c.format) << c.rate << ' ' << c.channels << ' ' << c.bits;
        EXPECT_EQ(s.sampleCount, 100u);
        EXPECT_EQ(s.data.size(), 100u * c.channels * c.bits / 8);
    }
    EXPECT_THROW(parseWav(wavOf(48000, 1, 16, 10), 3), BuildError);
    EXPECT_THROW(parseWav(wavOf(44100, 1, 24, 10), 3), BuildError);
    EXPECT_THROW(parseWav({'R', 'I', 'F', 'F'}, 3), BuildError);
}

TEST(Assets, Mp3SampleCountsFromFrameHeaders) {
    SoundData s = parseMp3(mp3Of(true, true, 10));
    EXPECT_EQ(s.format, 0x2F); // MP3, 44 kHz, 16-bit, stereo
    EXPECT_EQ(s.sampleCount, 10u * 1152);
    EXPECT_EQ(s.data.size(), 10u * 417);
    EXPECT_EQ(s.data[0], 0xFF) << "the ID3 tag and the information frame are left out";
    s = parseMp3(mp3Of(false, false, 3));
    EXPECT_EQ(s.format, 0x2A); // 22 kHz mono
    EXPECT_EQ(s.sampleCount, 3u * 576);
    EXPECT_THROW(parseMp3({0, 1, 2, 3}), BuildError);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(Assets, GameShapedManifest) {
    fs::path dir = fs::temp_directory_path() / ("qvfbuild-game-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> ref(24, 0);
    for (int i = 4; i < 24; ++i) ref[size_t(i)] = uint8_t(i * 11);
    spit(dir / "Main.ref", ref);
    std::vector<uint8_t> px(8 * 8 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 4 == 3 ? 255 : i * 3);
    spit(dir / "tiles.png", pngOf(8, 8, px));
    for (int i = 0; i < 5; ++i)
        spit(dir / ("s" + std::to_string(i) + ".mp3"), mp3Of(i % 2 == 0, i < 3, 4 + i));
    std::string m = slurp(fs::path(QVFBUILD_FIXTURES) / "game.json");

    std::vector<uint8_t> a = buildFromManifest(m, dir);
    EXPECT_EQ(a, buildFromManifest(m, dir));
    std::string l = listQvf(a);
    EXPECT_THAT(l, HasSubstr("code=69 offset="));
    EXPECT_THAT(l, HasSubstr("flags=0x8 ql3"));
    EXPECT_THAT(l, HasSubstr("block=24:00000000"
                             "2c37424d58636e79848f9aa5b0bbc6d1dce7f2fd"));
    EXPECT_THAT(l, HasSubstr("id=1 format=5 width=8 height=8"));
    EXPECT_THAT(l, HasSubstr("format=47 samples=4608"));
    EXPECT_THAT(l, HasSubstr("count=7 [0 \"Main\"] [1 \"TilesBitmap\"] [10 \"Click\"]"));
    EXPECT_THAT(l, HasSubstr("id=20 frames=2"));
    EXPECT_THAT(l, HasSubstr("id=21 frames=10"));
    EXPECT_THAT(l, HasSubstr("id=30 frames=1"));
    EXPECT_THAT(l, HasSubstr("name=\"main_mc\""));
    EXPECT_THAT(l, HasSubstr("name=\"board_mc\""));
    EXPECT_THAT(l, HasSubstr("name=\"spinner_mc\""));
    EXPECT_THAT(l, HasSubstr("1: bitmap0 id=1"));
    EXPECT_THAT(l, ::testing::Not(HasSubstr("error")));

    // The tag-36 pixels inflate to the premultiplied image.
    std::vector<uint8_t> u = decompressQvf(a);
    size_t at = l.find("code=36 offset=");
    ASSERT_NE(at, std::string::npos);
    size_t off = std::stoul(l.substr(at + 15));
    size_t zlen = uint32_t(u[off + 2]) | uint32_t(u[off + 3]) << 8 | uint32_t(u[off + 4]) << 16;
    std::vector<uint8_t> pixels(8 * 8 * 4);
    uLongf n = uLongf(pixels.size());
    ASSERT_EQ(uncompress(pixels.data(), &n, &u[off + 6 + 7], uLong(zlen - 7)), Z_OK);
    EXPECT_EQ(pixels, losslessPixels(decodePng(pngOf(8, 8, px)), true));
    fs::remove_all(dir);
}

} // namespace
} // namespace qvfbuild
