#include <gtest/gtest.h>

#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/codecs/JpegDecoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jumpOut(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

struct EncodeSettings {
    int width = 37, height = 29;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    int quality = 75;
    bool progressive = false;
    int restartRows = 0;
};

// Pixels of a smooth picture with edges, in the settings' components.
Bytes testPixels(const EncodeSettings& s) {
    Bytes pixels;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                pixels.push_back(
                    uint8_t((x * (7 + c * 3) + y * (5 - c) + ((x / 8 + y / 8) % 2) * 60) & 0xFF));
    return pixels;
}

// Compressed by libjpeg itself.
Bytes encode(const EncodeSettings& s, const Bytes& pixels) {
    jpeg_compress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpOut;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = s.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(cinfo.next_scanline) * s.width * s.components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + size);
    free(out);
    return file;
}

// A bare libjpeg decode at 1/scale as ARGB words (RGB or grey output).
std::vector<uint32_t> referenceDecode(const Bytes& file, int scale, int* width, int* height) {
    jpeg_decompress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpOut;
    std::vector<uint32_t> out;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale);
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    Bytes row(size_t(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (unsigned x = 0; x < cinfo.output_width; ++x) {
            if (cinfo.output_components == 1)
                out.push_back(0xFF000000u | row[x] * 0x010101u);
            else
                out.push_back(0xFF000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 |
                              row[3 * x + 2]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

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

} // namespace
} // namespace player
