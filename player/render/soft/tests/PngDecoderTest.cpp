#include <gtest/gtest.h>

#include <cmath>

#include "player/render/soft/codecs/PngDecoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/tests/PngTestSupport.h"

namespace player {
namespace {

// Deterministic sample bytes.
uint8_t sampleByte(uint32_t i) {
    i = i * 2654435761u + 12345u;
    return uint8_t(i >> 13);
}

PngImage makeImage(int color, int depth, int interlace, int w, int h) {
    PngImage image;
    image.width = w;
    image.height = h;
    image.depth = depth;
    image.color = color;
    image.interlace = interlace;
    const int channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(w) * depth * channels + 7) / 8;
    for (int y = 0; y < h; ++y) {
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) row[i] = sampleByte(uint32_t(y * 1000 + i));
        image.rows.push_back(row);
    }
    if (color == 3) {
        for (int i = 0; i < (1 << depth); ++i)
            image.palette.push_back(png_color{sampleByte(i), sampleByte(i + 300), sampleByte(i + 600)});
        image.paletteAlpha = {0, 128, 255, 7};
    }
    if (color == 0 || color == 2) {
        // A key equal to one of the image's pixels: the first one.
        image.hasKey = true;
        const Bytes& r = image.rows[0];
        if (color == 0) {
            const int v = depth == 16 ? (r[0] << 8 | r[1]) : depth == 8 ? r[0] : r[0] >> (8 - depth);
            image.key.gray = png_uint_16(v);
        } else if (depth == 8) {
            image.key = png_color_16{0, r[0], r[1], r[2], 0};
        } else {
            image.key = png_color_16{0, png_uint_16(r[0] << 8 | r[1]), png_uint_16(r[2] << 8 | r[3]),
                                     png_uint_16(r[4] << 8 | r[5]), 0};
        }
    }
    return image;
}

std::vector<uint32_t> decodeWithUs(const Bytes& file, TestRenderHost& host, bool* ok) {
    SBitmapCore store(&host);
    PngDecoder decoder(file.data(), uint32_t(file.size()), &store, &host);
    *ok = decoder.readHeader() && decoder.decode();
    std::vector<uint32_t> out;
    if (!store.bits()) return out;
    for (int y = 0; y < store.height(); ++y)
        for (int x = 0; x < store.width(); ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(store.bits() + y * store.rowBytes())[x]);
    return out;
}

TEST(PngDecoder, EveryColourTypeDepthAndInterlaceEqualsLibpng) {
    TestRenderHost host;
    const std::pair<int, int> kinds[] = {{0, 1}, {0, 2}, {0, 4},  {0, 8}, {0, 16}, {3, 1}, {3, 2}, {3, 4},
                                         {3, 8}, {2, 8}, {2, 16}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (auto [color, depth] : kinds)
        for (int interlace : {0, 1}) {
            const Bytes file = libpngWrite(makeImage(color, depth, interlace, 13, 11));
            int w = 0, h = 0;
            const std::vector<uint32_t> expected = libpngDecode(file, &w, &h);
            bool ok = false;
            const std::vector<uint32_t> ours = decodeWithUs(file, host, &ok);
            EXPECT_TRUE(ok) << color << "/" << depth << "/" << interlace;
            EXPECT_EQ(ours, expected)
                << "colour type " << color << " depth " << depth << " interlace " << interlace;
        }
}

// Each row filter alone, over pixels of one to eight bytes (the three- and
// four-byte ones take the whole-pixel path), with and without interlace so
// that every pass starts with a row that has nothing above it.
TEST(PngDecoder, EveryRowFilterEqualsLibpng) {
    TestRenderHost host;
    const std::pair<int, int> kinds[] = {{0, 8}, {4, 8}, {2, 8}, {6, 8}, {2, 16}, {6, 16}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    for (auto [color, depth] : kinds)
        for (int filter : filters)
            for (int interlace : {0, 1}) {
                PngImage image = makeImage(color, depth, interlace, 17, 9);
                image.hasKey = false;
                image.filters = filter;
                const Bytes file = libpngWrite(image);
                int w = 0, h = 0;
                const std::vector<uint32_t> expected = libpngDecode(file, &w, &h);
                bool ok = false;
                EXPECT_EQ(decodeWithUs(file, host, &ok), expected)
                    << "colour type " << color << " depth " << depth << " filter " << filter << " interlace "
                    << interlace;
                EXPECT_TRUE(ok);
            }
}

// Paeth rows unfilter two at a time where two follow each other: runs of
// one, two and three Paeth rows between other filters, a Paeth first row,
// and a stream that ends just after a Paeth row (the rest read as zero
// bytes); rows converted as they inflate and, with a tRNS after the image
// data (a key that no pixel has), after the whole image has inflated.
TEST(PngDecoder, RunsOfPaethRowsAmongOtherFiltersEqualLibpng) {
    TestRenderHost host;
    const uint8_t filters[] = {4, 4, 1, 4, 2, 4, 4, 4, 0, 3, 4, 4, 4, 4, 2, 4, 4};
    constexpr int kRows = int(sizeof filters), kWidth = 23;
    for (int color : {2, 6}) {
        const int rowBytes = kWidth * (color == 6 ? 4 : 3);
        Bytes raw;
        for (int y = 0; y < kRows; ++y) {
            raw.push_back(filters[y]);
            for (int i = 0; i < rowBytes; ++i) raw.push_back(sampleByte(uint32_t(y * 4099 + i * 7 + color)));
        }
        const Bytes header = pngChunk("IHDR", pngHeaderData(kWidth, kRows, 8, uint8_t(color)));
        const Bytes iend = pngChunk("IEND", {});
        // Ends after row 12, the second of a run of four Paeth rows.
        constexpr int kKept = 12;
        Bytes truncated(raw.begin(), raw.begin() + kKept * (rowBytes + 1));
        Bytes zeroFilled = truncated;
        zeroFilled.resize(raw.size(), 0);
        int w = 0, h = 0;
        const std::vector<uint32_t> whole =
            libpngDecode(pngFile({header, pngChunk("IDAT", zlibCompress(raw)), iend}), &w, &h);
        const std::vector<uint32_t> shortened =
            libpngDecode(pngFile({header, pngChunk("IDAT", zlibCompress(zeroFilled)), iend}), &w, &h);
        ASSERT_EQ(whole.size(), size_t(kWidth * kRows));
        const Bytes key = pngChunk("tRNS", {0, 1, 0, 2, 0, 3});
        struct Case {
            const char* what;
            Bytes file;
            const std::vector<uint32_t>& expected;
        };
        const Case cases[] = {
            {"streamed", pngFile({header, pngChunk("IDAT", zlibCompress(raw)), iend}), whole},
            {"whole image", pngFile({header, pngChunk("IDAT", zlibCompress(raw)), key, iend}), whole},
            {"short stream, streamed", pngFile({header, pngChunk("IDAT", zlibCompress(truncated)), iend}),
             shortened},
            {"short stream, whole image",
             pngFile({header, pngChunk("IDAT", zlibCompress(truncated)), key, iend}), shortened},
        };
        for (const Case& c : cases) {
            bool ok = false;
            EXPECT_EQ(decodeWithUs(c.file, host, &ok), c.expected) << c.what << ", colour type " << color;
            EXPECT_TRUE(ok) << c.what;
        }
    }
}

// 8-bit RGBA premultiplies four pixels at a time and the rest one by one:
// alphas 0, 1, 127, 128, 254 and 255 land in both, over colours at both
// ends of the range.
TEST(PngDecoder, RgbaAlphaEdgesPremultiplyAsLibpng) {
    TestRenderHost host;
    const uint8_t alphas[] = {0, 1, 127, 128, 254, 255, 255, 0, 128, 1, 254};
    constexpr int kWidth = int(sizeof alphas);
    PngImage image;
    image.width = kWidth;
    image.height = 3;
    image.color = 6;
    for (int y = 0; y < image.height; ++y) {
        Bytes row;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t a = alphas[(x + y) % kWidth];
            row.insert(row.end(), {uint8_t(255 - y), uint8_t(x * 23), uint8_t(y == 1 ? 0 : 255), a});
        }
        image.rows.push_back(row);
    }
    const Bytes file = libpngWrite(image);
    int w = 0, h = 0;
    const std::vector<uint32_t> expected = libpngDecode(file, &w, &h);
    bool ok = false;
    EXPECT_EQ(decodeWithUs(file, host, &ok), expected);
    EXPECT_TRUE(ok);
}

TEST(PngDecoder, HeaderGivesSizeAndAlphaAndRefusesBadHeaders) {
    TestRenderHost host;
    const Bytes rgb = libpngWrite(makeImage(2, 8, 0, 5, 3));
    SBitmapCore store(&host);
    PngDecoder decoder(rgb.data(), uint32_t(rgb.size()), &store, &host);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_EQ(decoder.width(), 5);
    EXPECT_EQ(decoder.height(), 3);
    EXPECT_TRUE(decoder.hasAlpha()) << "its tRNS";
    EXPECT_EQ(store.bits(), nullptr) << "the header decodes nothing";

    struct Case {
        const char* what;
        Bytes file;
    };
    const Bytes idat = pngChunk("IDAT", zlibCompress(Bytes(4, 0)));
    const Bytes iend = pngChunk("IEND", {});
    const Case refused[] = {
        {"grey depth 3", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 3, 0)), idat, iend})},
        {"palette depth 16", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 16, 3)), idat, iend})},
        {"RGB depth 4", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 4, 2)), idat, iend})},
        {"colour type 5", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 5)), idat, iend})},
        {"interlace 2", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 0, 2)), idat, iend})},
        {"width 0", pngFile({pngChunk("IHDR", pngHeaderData(0, 1, 8, 0)), idat, iend})},
        {"larger than the player allows",
         pngFile({pngChunk("IHDR", pngHeaderData(5000, 5000, 8, 0)), idat, iend})},
        {"bad IHDR CRC", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 0), true), idat, iend})},
        {"IHDR ending the data", pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 0))})},
        {"no signature", Bytes(40, 0)},
    };
    for (const Case& c : refused) {
        PngDecoder d(c.file.data(), uint32_t(c.file.size()), &store, &host);
        EXPECT_FALSE(d.readHeader()) << c.what;
    }
}

TEST(PngDecoder, PassesPlaceTheirPixelsOnTheAdam7Grid) {
    PngImage image = makeImage(0, 8, 1, 8, 8);
    image.hasKey = false;
    const Bytes file = libpngWrite(image);
    TestRenderHost host;
    PngDecoder decoder(file.data(), uint32_t(file.size()), nullptr, &host);
    ASSERT_TRUE(decoder.readHeader());
    // Columns × rows of passes 1 to 4 of an 8 × 8 image: (0, 0); (4, 0);
    // (0, 4) and (4, 4); (2, 0), (6, 0), (2, 4) and (6, 4).
    const int32_t expected[][2] = {{1, 1}, {1, 1}, {2, 1}, {2, 2}};
    for (int pass = 1; pass <= 4; ++pass) {
        int32_t rowBytes = 0, rows = 0;
        decoder.passSize(pass, &rowBytes, &rows);
        EXPECT_EQ(rowBytes - 1, expected[pass - 1][0]) << pass;
        EXPECT_EQ(rows, expected[pass - 1][1]) << pass;
    }
    bool ok = false;
    const std::vector<uint32_t> pixels = decodeWithUs(file, host, &ok);
    ASSERT_EQ(pixels.size(), 64u);
    for (int y : {0, 4})
        for (int x : {0, 2, 4, 6}) EXPECT_EQ(pixels[y * 8 + x] & 0xFF, image.rows[y][x]) << x << "," << y;
}

TEST(PngDecoder, SamplesPalettesAndColourKeysConvertAsStored) {
    TestRenderHost host;
    struct Case {
        const char* what;
        Bytes file;
        uint32_t pixel;
    };
    // Depth-2 grey value 2, an RGBA pixel, palette index 3 past a 2-entry
    // PLTE, and a grey colour key.
    const Case cases[] = {
        {"grey 2 of depth 2",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 2, 0)), pngChunk("IDAT", zlibCompress({0, 0x80})),
                  pngChunk("IEND", {})}),
         0xFFAAAAAA},
        {"RGBA (255, 128, 0, 128)",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 6)),
                  pngChunk("IDAT", zlibCompress({0, 255, 128, 0, 128})), pngChunk("IEND", {})}),
         0x807F4000},
        {"index past PLTE",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 3)), pngChunk("PLTE", {1, 2, 3, 4, 5, 6}),
                  pngChunk("IDAT", zlibCompress({0, 3})), pngChunk("IEND", {})}),
         0},
        {"grey key",
         pngFile({pngChunk("IHDR", pngHeaderData(2, 1, 8, 0)), pngChunk("tRNS", {0, 9}),
                  pngChunk("IDAT", zlibCompress({0, 9, 10})), pngChunk("IEND", {})}),
         0},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::vector<uint32_t> pixels = decodeWithUs(c.file, host, &ok);
        EXPECT_TRUE(ok) << c.what;
        ASSERT_FALSE(pixels.empty()) << c.what;
        EXPECT_EQ(pixels[0], c.pixel) << c.what;
    }
}

// Rows convert as they inflate unless a palette, transparency or gamma
// chunk follows the image data; either way the chunk applies to every row,
// and a stream that breaks after some rows leaves no pixels.
TEST(PngDecoder, ChunksAfterTheImageDataApplyAndABrokenStreamLeavesNoPixels) {
    TestRenderHost host;
    const Bytes index1 = zlibCompress({0, 1});
    const Bytes twoGreys = zlibCompress({0, 9, 10});
    // A stored block with the first row, then a stored block whose length
    // check fails.
    const Bytes firstRow = {0x78, 0x01, 0x00, 0x04, 0x00, 0xFB, 0xFF, 0, 10, 20, 30};
    const Bytes broken = {0x00, 0x04, 0x00, 0x00, 0x00};
    struct Case {
        const char* what;
        Bytes file;
        bool result;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        {"PLTE after IDAT",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 3)), pngChunk("IDAT", index1),
                  pngChunk("PLTE", {1, 2, 3, 4, 5, 6}), pngChunk("IEND", {})}),
         true,
         {0xFF040506}},
        {"grey key after IDAT",
         pngFile({pngChunk("IHDR", pngHeaderData(2, 1, 8, 0)), pngChunk("IDAT", twoGreys),
                  pngChunk("tRNS", {0, 9}), pngChunk("IEND", {})}),
         true,
         {0, 0xFF0A0A0A}},
        {"second block broken",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 2, 8, 2)), pngChunk("IDAT", firstRow),
                  pngChunk("IDAT", broken), pngChunk("IEND", {})}),
         false,
         {}},
    };
    for (const Case& c : cases) {
        bool ok = !c.result;
        EXPECT_EQ(decodeWithUs(c.file, host, &ok), c.pixels) << c.what;
        EXPECT_EQ(ok, c.result) << c.what;
    }
}

TEST(PngDecoder, GammaFollowsTheContentVersionRule) {
    Bytes gama;
    putBe32(gama, 45455); // 1 / 2.2
    const Bytes file =
        pngFile({pngChunk("IHDR", pngHeaderData(2, 1, 8, 2)), pngChunk("gAMA", gama),
                 pngChunk("IDAT", zlibCompress({0, 255, 255, 255, 100, 50, 0})), pngChunk("IEND", {})});
    TestRenderHost host;
    host.version = 13;
    bool ok = false;
    std::vector<uint32_t> pixels = decodeWithUs(file, host, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "taken as exactly 1";
    EXPECT_EQ(pixels[1], 0xFF643200u);
    host.version = 12;
    pixels = decodeWithUs(file, host, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pixels[0], 0xFFFEFEFEu) << "i / 256: 255 maps to 254";
    // A strong gamma bends the middle.
    Bytes strong;
    putBe32(strong, 100000);
    SBitmapCore store(&host);
    const Bytes bent = pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 0)), pngChunk("gAMA", strong),
                                pngChunk("IDAT", zlibCompress({0, 128})), pngChunk("IEND", {})});
    PngDecoder decoder(bent.data(), uint32_t(bent.size()), &store, &host);
    ASSERT_TRUE(decoder.readHeader() && decoder.decode());
    EXPECT_EQ(decoder.gammaTable()[128], uint8_t(std::pow(128 / 256.0, 1 / 2.2) * 255));
}

TEST(PngDecoder, MalformedChunksFailOrEndTheWalkAsSpecified) {
    TestRenderHost host;
    const Bytes ihdrRgb = pngChunk("IHDR", pngHeaderData(1, 2, 8, 2));
    const Bytes rows = zlibCompress({0, 1, 2, 3, 0, 4, 5, 6});
    struct Case {
        const char* what;
        Bytes file;
        bool result;
        bool pixels;
    };
    const Case cases[] = {
        {"tRNS of 3 bytes in RGB",
         pngFile({ihdrRgb, pngChunk("tRNS", {0, 0, 0}), pngChunk("IDAT", rows), pngChunk("IEND", {})}), false,
         false},
        {"PLTE not a multiple of 3",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 3)), pngChunk("PLTE", {1, 2, 3, 4}),
                  pngChunk("IDAT", zlibCompress({0, 0})), pngChunk("IEND", {})}),
         false, false},
        {"palette image without PLTE",
         pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 3)), pngChunk("IDAT", zlibCompress({0, 0})),
                  pngChunk("IEND", {})}),
         false, false},
        {"gAMA of 2 bytes",
         pngFile({ihdrRgb, pngChunk("gAMA", {0, 1}), pngChunk("IDAT", rows), pngChunk("IEND", {})}), false,
         false},
        {"IDAT that is not zlib", pngFile({ihdrRgb, pngChunk("IDAT", {1, 2, 3, 4}), pngChunk("IEND", {})}),
         false, false},
        {"IHDR then IEND", pngFile({ihdrRgb, pngChunk("IEND", {})}), true, false},
        {"no IDAT", pngFile({ihdrRgb, pngChunk("tEXt", {'a', 0, 'b'}), pngChunk("IEND", {})}), true, false},
    };
    for (const Case& c : cases) {
        bool ok = true;
        const std::vector<uint32_t> pixels = decodeWithUs(c.file, host, &ok);
        EXPECT_EQ(ok, c.result) << c.what;
        EXPECT_EQ(!pixels.empty(), c.pixels) << c.what;
    }
}

TEST(PngDecoder, ACrcErrorEndsTheWalkAndKeepsThePartialImage) {
    TestRenderHost host;
    // Two rows in two IDAT chunks; the second chunk is damaged.
    const Bytes stream = zlibCompress({0, 10, 20, 30, 0, 40, 50, 60});
    const size_t half = stream.size() / 2;
    const Bytes first(stream.begin(), stream.begin() + half), second(stream.begin() + half, stream.end());
    const Bytes file = pngFile({pngChunk("IHDR", pngHeaderData(1, 2, 8, 2)), pngChunk("IDAT", first),
                                pngChunk("IDAT", second, true), pngChunk("IEND", {})});
    bool ok = false;
    const std::vector<uint32_t> whole =
        decodeWithUs(pngFile({pngChunk("IHDR", pngHeaderData(1, 2, 8, 2)), pngChunk("IDAT", stream),
                              pngChunk("IEND", {})}),
                     host, &ok);
    ASSERT_EQ(whole, (std::vector<uint32_t>{0xFF0A141E, 0xFF28323C}));
    const std::vector<uint32_t> pixels = decodeWithUs(file, host, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(pixels.size(), 2u);
    // What the first half inflated to stays; the rest is zero rows.
    EXPECT_NE(pixels, whole);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != whole[i]) {
            EXPECT_EQ(pixels[i], 0xFF000000u) << i;
        }
}

} // namespace
} // namespace player
