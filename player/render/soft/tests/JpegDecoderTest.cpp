#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/tests/JpegTestSupport.h"

namespace player {
namespace {

std::vector<uint32_t> wordsOf(SBitmapCore& store) {
    std::vector<uint32_t> out;
    for (int y = 0; y < store.height(); ++y)
        for (int x = 0; x < store.width(); ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(store.bits() + y * store.rowBytes())[x]);
    return out;
}

bool decode(const Bytes& file, SBitmapCore& store, int scale, TagReader* reader = nullptr) {
    TagReader own;
    if (!reader) reader = &own;
    reader->attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
    JpegDecoder decoder;
    bool fatal = false;
    return decoder.open(reader, &fatal) && decoder.decodeInto(&store, &fatal, 0, scale);
}

TEST(JpegDecoder, DecodesEqualTheLibrarysOwnAtEveryScale) {
    EncodeSettings colour, grey, progressive, restarts;
    grey.space = JCS_GRAYSCALE;
    grey.components = 1;
    progressive.progressive = true;
    restarts.restartRows = 1;
    struct Case {
        const char* what;
        EncodeSettings settings;
    };
    const Case cases[] = {
        {"baseline", colour}, {"greyscale", grey}, {"progressive", progressive}, {"restarts", restarts}};
    for (const Case& c : cases) {
        const Bytes file = encode(c.settings, testPixels(c.settings));
        ASSERT_FALSE(file.empty()) << c.what;
        for (int scale : {1, 2, 4, 8}) {
            int w = 0, h = 0;
            const std::vector<uint32_t> expected = referenceDecode(file, scale, &w, &h);
            SBitmapCore store;
            ASSERT_TRUE(decode(file, store, scale)) << c.what << " 1/" << scale;
            EXPECT_EQ(store.width(), w);
            EXPECT_EQ(store.height(), h);
            EXPECT_EQ(wordsOf(store), expected) << c.what << " 1/" << scale;
        }
    }
}

TEST(JpegDecoder, CmykPixelsAreMultipliedByTheirBlack) {
    EncodeSettings cmyk;
    cmyk.space = JCS_CMYK;
    cmyk.components = 4;
    cmyk.quality = 100;
    cmyk.width = cmyk.height = 16;
    for (auto [pixel, expected] :
         {std::pair<std::array<uint8_t, 4>, uint32_t>{{255, 255, 255, 255}, 0xFFFFFFFF},
          {{255, 0, 0, 128}, 0xFF800000}}) {
        Bytes pixels;
        for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        SBitmapCore store;
        ASSERT_TRUE(decode(encode(cmyk, pixels), store, 1));
        EXPECT_EQ(wordsOf(store)[17], expected);
    }
}

TEST(JpegDecoder, HeaderSizeLimitsAndDamagedData) {
    EncodeSettings colour;
    const Bytes file = encode(colour, testPixels(colour));
    TagReader reader;
    reader.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
    JpegDecoder decoder;
    bool fatal = true;
    ASSERT_TRUE(decoder.open(&reader, &fatal));
    EXPECT_FALSE(fatal);
    SBitmapCore header;
    ASSERT_TRUE(decoder.readHeader(&header));
    EXPECT_EQ(header.width(), 37);
    EXPECT_EQ(header.rowBytes(), 4 * 37);
    EXPECT_EQ(header.bits(), nullptr);

    // A frame 65,501 pixels wide fails before any pixel is allocated.
    Bytes wide = file;
    for (size_t i = 0; i + 9 < wide.size(); ++i)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
            wide[i + 7] = 0xFF;
            wide[i + 8] = 0xDD;
            break;
        }
    SBitmapCore wideStore;
    EXPECT_FALSE(decode(wide, wideStore, 1));
    EXPECT_EQ(wideStore.bits(), nullptr);

    // Not JPEG data at all; and a stream cut short still completes.
    SBitmapCore garbage;
    EXPECT_FALSE(decode(Bytes(64, 0x55), garbage, 1));
    Bytes cut(file.begin(), file.begin() + file.size() * 2 / 3);
    SBitmapCore partial;
    EXPECT_TRUE(decode(cut, partial, 1));
    EXPECT_NE(partial.bits(), nullptr);

    // A size the player refuses.
    TestRenderHost host;
    host.maxPixels = 100;
    TagReader limited;
    limited.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
    JpegDecoder small(&host);
    SBitmapCore refused;
    ASSERT_TRUE(small.open(&limited, &fatal));
    EXPECT_FALSE(small.decodeInto(&refused, &fatal, 0, 1));
    EXPECT_EQ(refused.bits(), nullptr);
}

// The peak resident memory of this process so far, in MB.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

Bytes readInput(const std::string& name) {
    std::ifstream in(std::string(FUZZ_REGRESSIONS) + "/jpeg/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Inputs the fuzzer saved: progressive images of a few hundred bytes whose
// frames declare 63,991 x 64,007 pixels, once 8 GB of coefficients that the
// library allocated before the size was judged. The size rule refuses them
// before the library takes anything; without a player to ask, the
// library's memory ceiling fails them at any scale.
TEST(JpegDecoder, AHugeDeclaredFrameIsRefusedBeforeTheLibraryAllocates) {
    for (const char* name :
         {"progressive-grey-declares-63991x64007", "progressive-colour-declares-63991x64007"}) {
        SCOPED_TRACE(name);
        const Bytes input = readInput(name);
        ASSERT_GT(input.size(), 100u);
        const Bytes file(input.begin() + 1, input.end());
        TestRenderHost host;
        host.maxPixels = 1 << 20;
        for (int scale : {1, 4}) {
            TagReader reader;
            reader.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
            JpegDecoder decoder(&host);
            SBitmapCore store(&host);
            bool fatal = false;
            ASSERT_TRUE(decoder.open(&reader, &fatal));
            EXPECT_FALSE(decoder.decodeInto(&store, &fatal, 0, scale));
            EXPECT_EQ(store.bits(), nullptr);
        }
        // No player: every size is allowed, and 1/8 is within the side limit.
        SBitmapCore unbounded;
        EXPECT_FALSE(decode(file, unbounded, 8));
        EXPECT_EQ(unbounded.bits(), nullptr);
    }
    EXPECT_LT(peakMegabytes(), 512);
}

TEST(JpegDecoder, TheReaderStepsOverAnApp1SegmentAfterTheImage) {
    EncodeSettings colour;
    Bytes file = encode(colour, testPixels(colour));
    const size_t imageEnd = file.size();
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x06, 'a', 'b', 'c', 'd'};
    file.insert(file.end(), app1.begin(), app1.end());
    file.insert(file.end(), 600, 0x11); // other data after it
    TagReader reader;
    SBitmapCore store;
    ASSERT_TRUE(decode(file, store, 1, &reader));
    EXPECT_EQ(reader.position(), int32_t(imageEnd + app1.size()));
}

TEST(JpegDecoder, TheDeblockingStrengthCombinesTheStreamsAndTheTags) {
    bool wanted = false;
    EXPECT_EQ(JpegDecoder::deblockingStrength(true, 0x0200, 0x0100, &wanted), 0x0200u);
    EXPECT_TRUE(wanted);
    EXPECT_EQ(JpegDecoder::deblockingStrength(true, 0x0300, 0x8000, &wanted), 0xFFFFu);
    EXPECT_EQ(JpegDecoder::deblockingStrength(false, 0, 0, &wanted), 256u);
    EXPECT_FALSE(wanted);
    EXPECT_EQ(JpegDecoder::deblockingStrength(false, 0, 0x80, &wanted), 128u);
    EXPECT_TRUE(wanted);
}

bool decodeDeblocked(const Bytes& file, SBitmapCore& store, uint16_t deblocking, JpegDecoder* decoder) {
    TagReader reader;
    reader.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
    bool fatal = false;
    return decoder->open(&reader, &fatal) && decoder->decodeInto(&store, &fatal, deblocking, 1);
}

TEST(JpegDeblocking, FlatBlocksMeetingAtAStepAreLowPassed) {
    EncodeSettings grey;
    grey.space = JCS_GRAYSCALE;
    grey.components = 1;
    grey.quality = 100;
    grey.width = 16;
    grey.height = 8;
    Bytes step;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) step.push_back(x < 8 ? 50 : 200);
    const Bytes file = encode(grey, step);
    SBitmapCore plain, smoothed;
    JpegDecoder a, b;
    ASSERT_TRUE(decodeDeblocked(file, plain, 0, &a));
    ASSERT_TRUE(decodeDeblocked(file, smoothed, 0x100, &b));
    const std::vector<uint32_t> before = wordsOf(plain), after = wordsOf(smoothed);
    EXPECT_EQ(before[3 * 16 + 7] & 0xFF, 50u);
    // (5 × 50 + 3 × 200 + 4) >> 3 and (3 × 50 + 5 × 200 + 4) >> 3.
    EXPECT_EQ(after[3 * 16 + 7] & 0xFF, 106u);
    EXPECT_EQ(after[3 * 16 + 8] & 0xFF, 144u);
    EXPECT_EQ(after[3 * 16 + 0] & 0xFF, 50u) << "far from the boundary";
}

TEST(JpegDeblocking, ABoundaryWithDetailIsLeftAloneBelowThresholdFour) {
    EncodeSettings grey;
    grey.space = JCS_GRAYSCALE;
    grey.components = 1;
    grey.quality = 100; // quantiser 1 everywhere: threshold (64 × 256) >> 14 = 1
    grey.width = 24;
    grey.height = 16;
    Bytes noise;
    for (int i = 0; i < 24 * 16; ++i) noise.push_back(uint8_t((i * 2654435761u) >> 24));
    const Bytes file = encode(grey, noise);
    SBitmapCore plain, smoothed;
    JpegDecoder a, b;
    ASSERT_TRUE(decodeDeblocked(file, plain, 0, &a));
    ASSERT_TRUE(decodeDeblocked(file, smoothed, 0x100, &b));
    EXPECT_EQ(wordsOf(smoothed), wordsOf(plain));
}

TEST(JpegDeblocking, TheStreamMarkerGivesTheStrength) {
    EncodeSettings colour;
    Bytes file = encode(colour, testPixels(colour));
    const Bytes marker = {0xFF, 0xEE, 0x00, 0x0B, 'N', 'M', 'D', 'B', 'K', 0, 0, 0x02, 0x00};
    file.insert(file.begin() + 2, marker.begin(), marker.end());
    JpegDecoder decoder;
    SBitmapCore store;
    ASSERT_TRUE(decodeDeblocked(file, store, 0x100, &decoder));
    EXPECT_TRUE(decoder.hasStreamDeblocking());
    EXPECT_EQ(decoder.streamDeblocking(), 0x0200);
    // A colour image deblocked decodes close to the plain one.
    SBitmapCore plain;
    ASSERT_TRUE(decode(file, plain, 1));
    const std::vector<uint32_t> a = wordsOf(store), b = wordsOf(plain);
    ASSERT_EQ(a.size(), b.size());
    int far = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            far += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > 40;
    EXPECT_LT(far, int(a.size()) / 10);
}

} // namespace
} // namespace player
