#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/codecs/JpegTagSource.h"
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

// A source at the 512-byte unit over a reader of its own copy of the given
// data (the reader keeps a pointer into it).
struct SourceFixture {
    Bytes bytes;
    TagReader reader;
    JpegTagSource source{};
    jpeg_decompress_struct cinfo{};
    explicit SourceFixture(const Bytes& data, int32_t tagEnd = -1) : bytes(data) {
        reader.attach(bytes.data(), 0, tagEnd < 0 ? int32_t(bytes.size()) : tagEnd, int32_t(bytes.size()));
        source.reader = &reader;
        source.largestRefill = JpegTagSource::kBlock;
        source.install(&cinfo);
    }
    size_t fill() {
        EXPECT_TRUE(JpegTagSource::fillInputBuffer(&cinfo));
        return source.pub.bytes_in_buffer;
    }
};

TEST(JpegTagSource, RefillsInBlocksThenSuppliesTheEndMarker) {
    Bytes data(1200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    SourceFixture f(data);
    EXPECT_EQ(f.fill(), 512u);
    EXPECT_EQ(f.fill(), 512u);
    EXPECT_EQ(f.fill(), 176u);
    EXPECT_EQ(f.source.pub.next_input_byte[175], data[1199]);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(f.fill(), 2u);
        EXPECT_EQ(f.source.pub.next_input_byte[0], 0xFF);
        EXPECT_EQ(f.source.pub.next_input_byte[1], 0xD9);
    }
    SourceFixture empty(Bytes{});
    EXPECT_EQ(empty.fill(), 2u);

    // The reader's data ends before its tag end: nothing is delivered.
    const Bytes held(100, 1);
    SourceFixture shortData(held, 1000);
    EXPECT_EQ(shortData.fill(), 2u);
    EXPECT_TRUE(shortData.reader.overflow());
}

TEST(JpegTagSource, SkipsAcrossRefills) {
    SourceFixture f(Bytes(600, 3));
    f.fill();
    JpegTagSource::skipInputData(&f.cinfo, 10);
    EXPECT_EQ(f.source.pub.bytes_in_buffer, 502u);
    EXPECT_EQ(f.reader.position(), 512);
    JpegTagSource::skipInputData(&f.cinfo, 510);
    EXPECT_EQ(f.source.pub.bytes_in_buffer, 80u);

    SourceFixture done(Bytes{});
    JpegTagSource::skipInputData(&done.cinfo, 5);
    ASSERT_EQ(done.source.pub.bytes_in_buffer, 1u);
    EXPECT_EQ(done.source.pub.next_input_byte[0], 0xD9);
}

TEST(JpegTagSource, TerminationStepsOverApplicationSegments) {
    // Bytes after an end-of-image marker at offset 10, the library having
    // consumed everything up to it.
    struct Case {
        const char* what;
        Bytes after;
        int32_t expected;   // reader position, relative to the marker's end
        int32_t tagCut = 0; // bytes of after outside the tag
    };
    Bytes app1 = {0xFF, 0xE1, 0x00, 0x10};
    app1.resize(18, 0x22);
    Bytes two = app1;
    two.insert(two.end(), {0xFF, 0xE2, 0x00, 0x04, 9, 9, 0xFF, 0xFE, 0, 4});
    const Case cases[] = {
        {"nothing after", {}, 0},
        {"one segment", app1, 18},
        {"two, then a comment", two, 24},
        {"past the tag end", app1, 0, 1},
        {"second past the tag end", two, 18, 5},
        {"not a segment", {0xFF, 0xD8, 0, 0, 0}, 0},
        {"zeros", Bytes(8, 0), 0},
        {"under four bytes", {0xFF, 0xE1, 0}, 0},
        {"length 0", {0xFF, 0xE0, 0x00, 0x00, 7, 7}, 2},
        {"length 1", {0xFF, 0xE0, 0x00, 0x01, 7, 7}, 3},
        {"length 2", {0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xE3, 0x00, 0x02, 5}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(8, 0x55);
        data.push_back(0xFF);
        data.push_back(0xD9);
        data.insert(data.end(), c.after.begin(), c.after.end());
        SourceFixture f(data, int32_t(data.size()) - c.tagCut);
        const size_t got = f.fill();
        // The library stopped right after the marker.
        f.source.pub.next_input_byte += 10;
        f.source.pub.bytes_in_buffer = got - 10;
        JpegTagSource::termSource(&f.cinfo);
        const int32_t blockEnd = int32_t(got);
        EXPECT_EQ(f.reader.position(), c.expected ? 10 + c.expected : blockEnd);
    }
}

// The reader's tag end set past the data it holds: the scan stops at the
// data's end.
TEST(JpegTagSource, TerminationStaysInsideTheDataHeld) {
    Bytes data = {0xFF, 0xD9, 0xFF, 0xE1, 0x00, 0x08, 1, 2};
    TagReader reader;
    reader.attach(data.data(), 0, int32_t(data.size()), int32_t(data.size()));
    JpegTagSource source{};
    jpeg_decompress_struct cinfo{};
    source.reader = &reader;
    source.largestRefill = JpegTagSource::kBlock;
    source.install(&cinfo);
    JpegTagSource::fillInputBuffer(&cinfo);
    source.pub.next_input_byte += 2;
    source.pub.bytes_in_buffer -= 2;
    reader.setTagEnd(4096);
    JpegTagSource::termSource(&cinfo);
    EXPECT_EQ(reader.position(), 8);
}

// The PPM or PGM djpeg writes, as 32-bit opaque pixels.
std::vector<uint32_t> djpegDecode(const Bytes& file, int* width, int* height) {
    char path[] = "/tmp/nimbra-djpeg-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    FILE* out = fdopen(fd, "wb");
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
    const std::string command = std::string("djpeg -pnm ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<uint32_t> pixels;
    if (pipe) {
        char magic[3] = {};
        int maxValue = 0;
        if (fscanf(pipe, "%2s %d %d %d", magic, width, height, &maxValue) == 4 && maxValue == 255) {
            fgetc(pipe);
            const bool grey = std::string(magic) == "P5";
            for (int i = 0; i < *width * *height; ++i) {
                uint32_t p = 0xFF000000u;
                if (grey) {
                    p |= uint32_t(fgetc(pipe) & 0xFF) * 0x010101u;
                } else {
                    const uint32_t r = fgetc(pipe) & 0xFF, g = fgetc(pipe) & 0xFF, b = fgetc(pipe) & 0xFF;
                    p |= r << 16 | g << 8 | b;
                }
                pixels.push_back(p);
            }
        }
        pclose(pipe);
    }
    unlink(path);
    return pixels;
}

TEST(JpegTagSource, DecodesAtTheBlockUnitEqualDjpegs) {
    EncodeSettings colour, grey, progressive;
    grey.space = JCS_GRAYSCALE;
    grey.components = 1;
    progressive.progressive = true;
    colour.width = progressive.width = 300; // several blocks of data
    colour.height = progressive.height = 90;
    for (const EncodeSettings& settings : {colour, grey, progressive}) {
        const Bytes file = encode(settings, testPixels(settings));
        int w = 0, h = 0;
        const std::vector<uint32_t> expected = djpegDecode(file, &w, &h);
        ASSERT_FALSE(expected.empty()) << "djpeg (scripts/install-deps installs it) gave no image";
        for (int32_t refill : {JpegTagSource::kBlock, JpegTagSource::kLargestRefill}) {
            TagReader reader;
            reader.attach(file.data(), 0, int32_t(file.size()), int32_t(file.size()));
            JpegDecoder decoder;
            decoder.setLargestRefill(refill);
            bool fatal = false;
            SBitmapCore store;
            ASSERT_TRUE(decoder.open(&reader, &fatal) && decoder.decodeInto(&store, &fatal, 0, 1));
            ASSERT_EQ(store.width(), w);
            ASSERT_EQ(store.height(), h);
            EXPECT_EQ(wordsOf(store), expected) << refill;
            EXPECT_EQ(reader.position(), int32_t(file.size()));
        }
    }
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
