#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "player/render/soft/tests/PngTestSupport.h"

namespace player {
namespace {

uint32_t readBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
    std::string type;
    Bytes data;
    bool crcOk;
};

std::vector<Chunk> chunksOf(const Bytes& file) {
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = readBe32(&file[at]);
        if (at + 12 + length > file.size()) break;
        Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
                Bytes(file.begin() + at + 8, file.begin() + at + 8 + length), false};
        c.crcOk = uint32_t(crc32(0, &file[at + 4], 4 + length)) == readBe32(&file[at + 8 + length]);
        out.push_back(c);
        at += 12 + length;
    }
    return out;
}

// libpng's reading of the file as unpremultiplied RGBA bytes.
Bytes libpngRgba(const Bytes& file, int* colorType) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw std::runtime_error("libpng");
    *colorType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 6 : 2;
    image.format = PNG_FORMAT_RGBA;
    Bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) throw std::runtime_error("libpng");
    return out;
}

class PngEncoderTest : public ::testing::Test {
protected:
    // Premultiplied pixels of every alpha class.
    void fill(CpuBitmapSurface& surface) {
        ASSERT_TRUE(surface.lock(nullptr, 1));
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x) {
                const uint32_t a = (x * 53 + y * 31) % 256;
                const uint32_t r = a * ((x * 7) % 256) / 255, g = a * ((y * 11) % 256) / 255, b = a / 2;
                reinterpret_cast<uint32_t*>(surface.pixels() + y * surface.rowBytes())[x] =
                    a << 24 | r << 16 | g << 8 | b;
            }
        surface.unlock(0);
    }
    uint32_t pixel(CpuBitmapSurface& surface, int x, int y) {
        return reinterpret_cast<const uint32_t*>(surface.storageRow(y))[x];
    }
    TestRenderHost host;
};

TEST_F(PngEncoderTest, EncodedImagesRoundTripThroughLibpngUnpremultiplied) {
    CpuBitmapSurface surface(&host, 9, 6, 2);
    fill(surface);
    const SRECT rect{1, 8, 1, 6}; // 7 × 5 from (1, 1)
    for (bool fast : {false, true}) {
        MemoryEncodeWriter writer;
        const int64_t result = PngEncoder::encode(&surface, rect, &writer, fast);
        ASSERT_EQ(result, int64_t(writer.bytes().size())) << fast;
        EXPECT_EQ(surface.lockCount(), 0);
        int colorType = 0;
        const Bytes rgba = libpngRgba(writer.bytes(), &colorType);
        EXPECT_EQ(colorType, 6);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint32_t p = pixel(surface, x + 1, y + 1), a = p >> 24;
                auto un = [a](uint32_t c) {
                    return a == 0 || a == 255 ? c : std::min<uint32_t>(255, c * 256 / a);
                };
                const uint8_t* q = &rgba[(y * 7 + x) * 4];
                EXPECT_EQ(q[0], un((p >> 16) & 0xFF)) << x << "," << y;
                EXPECT_EQ(q[1], un((p >> 8) & 0xFF));
                EXPECT_EQ(q[2], un(p & 0xFF));
                EXPECT_EQ(q[3], a);
            }
        // One IDAT whose length is what lies between its header and CRC.
        const std::vector<Chunk> chunks = chunksOf(writer.bytes());
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[1].type, "IDAT");
        for (const Chunk& c : chunks) EXPECT_TRUE(c.crcOk) << c.type;
        EXPECT_EQ(chunks[2].type, "IEND");
        EXPECT_EQ(8 + 25 + 12 + chunks[1].data.size() + 12, writer.bytes().size());
    }
}

TEST_F(PngEncoderTest, ColourTypeUnpremultiplyAndFilterChoice) {
    CpuBitmapSurface opaque(&host, 4, 3, 2), opaque32(&host, 4, 3, 1);
    for (CpuBitmapSurface* s : {&opaque, &opaque32}) {
        ASSERT_TRUE(s->lock(nullptr, 1));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(s->pixels() + y * s->rowBytes())[x] = 0xFF204060;
        s->unlock(0);
    }
    struct Case {
        CpuBitmapSurface* surface;
        bool fast;
        uint8_t colorType;
    };
    const Case cases[] = {
        {&opaque, false, 2}, {&opaque, true, 6}, {&opaque32, false, 2}, {&opaque32, true, 2}};
    for (const Case& c : cases) {
        MemoryEncodeWriter writer;
        ASSERT_GT(PngEncoder::encode(c.surface, SRECT{0, 4, 0, 3}, &writer, c.fast), 0);
        EXPECT_EQ(writer.bytes()[25], c.colorType) << c.surface->format() << " fast " << c.fast;
        // A constant image: Sub for the first row, Up (all zero) below it;
        // fast rows are unfiltered.
        const std::vector<Chunk> chunks = chunksOf(writer.bytes());
        Bytes raw(3 * (1 + 4 * 4));
        uLongf length = uLongf(raw.size());
        ASSERT_EQ(uncompress(raw.data(), &length, chunks[1].data.data(), uLong(chunks[1].data.size())), Z_OK);
        const size_t stride = 1 + 4 * (c.colorType == 6 ? 4 : 3);
        ASSERT_EQ(length, 3 * stride);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(raw[row * stride], c.fast ? 0 : row == 0 ? 1 : 2) << row;
    }

    // Alpha 128 with red 64 is written as red 128; alpha 1 with red 1 as 255.
    CpuBitmapSurface translucent(&host, 2, 1, 2);
    ASSERT_TRUE(translucent.lock(nullptr, 1));
    reinterpret_cast<uint32_t*>(translucent.pixels())[0] = 0x80400000;
    reinterpret_cast<uint32_t*>(translucent.pixels())[1] = 0x01010000;
    translucent.unlock(0);
    MemoryEncodeWriter writer;
    ASSERT_GT(PngEncoder::encode(&translucent, SRECT{0, 2, 0, 1}, &writer, false), 0);
    int colorType = 0;
    const Bytes rgba = libpngRgba(writer.bytes(), &colorType);
    EXPECT_EQ((Bytes{rgba[0], rgba[3], rgba[4], rgba[7]}), (Bytes{128, 128, 255, 1}));
}

// Each row's filter is the one whose bytes, as signed bytes made positive,
// sum the least (the lowest filter winning ties), as the rows that libpng
// reads back give it; the rows of this image choose each filter somewhere.
TEST_F(PngEncoderTest, AdaptiveRowsTakeTheFilterOfTheSmallestSum) {
    constexpr int kW = 37, kH = 40;
    CpuBitmapSurface surface(&host, kW, kH, 2);
    ASSERT_TRUE(surface.lock(nullptr, 1));
    uint32_t seed = 178;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1103515245 + 12345;
            const uint32_t noise = (seed >> 16) & 0xFF;
            // Bands of noise, of horizontal, vertical and diagonal ramps and
            // of smooth curves, opaque and translucent.
            uint32_t v;
            switch ((y / 4) % 5) {
            case 0:
                v = noise;
                break;
            case 1:
                v = x * 7;
                break;
            case 2:
                v = y * 9 + (x & 1);
                break;
            case 3:
                v = (x + y) * 5;
                break;
            default:
                v = (x * x + y * 3) / 4;
                break;
            }
            const uint32_t a = y % 8 < 4 ? 255 : 128 + (x & 63);
            const uint32_t c = (v & 0xFF) * a / 255, c2 = ((v * 3) & 0xFF) * a / 255;
            reinterpret_cast<uint32_t*>(surface.pixels() + y * surface.rowBytes())[x] =
                a << 24 | c << 16 | c2 << 8 | (noise * a / 255);
        }
    surface.unlock(0);
    MemoryEncodeWriter writer;
    ASSERT_GT(PngEncoder::encode(&surface, SRECT{0, kW, 0, kH}, &writer, false), 0);
    int colorType = 0;
    const Bytes rgba = libpngRgba(writer.bytes(), &colorType);
    ASSERT_EQ(colorType, 6);
    const std::vector<Chunk> chunks = chunksOf(writer.bytes());
    const size_t stride = 1 + kW * 4;
    Bytes filtered(kH * stride);
    uLongf length = uLongf(filtered.size());
    ASSERT_EQ(uncompress(filtered.data(), &length, chunks[1].data.data(), uLong(chunks[1].data.size())),
              Z_OK);
    ASSERT_EQ(length, filtered.size());
    std::set<int> used;
    for (int y = 0; y < kH; ++y) {
        const uint8_t* row = &rgba[size_t(y) * kW * 4];
        uint64_t best = UINT64_MAX;
        int expected = 0;
        for (int f = 0; f < 5; ++f) {
            uint64_t sum = 0;
            for (int i = 0; i < kW * 4; ++i) {
                const int a = i >= 4 ? row[i - 4] : 0, b = y ? row[i - kW * 4] : 0,
                          c = i >= 4 && y ? row[i - kW * 4 - 4] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int predictor[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
                const uint8_t v = uint8_t(row[i] - predictor[f]);
                sum += v < 128 ? v : 256 - v;
            }
            if (sum < best) {
                best = sum;
                expected = f;
            }
        }
        EXPECT_EQ(filtered[size_t(y) * stride], expected) << "row " << y;
        used.insert(expected);
    }
    EXPECT_EQ(used.size(), 5u);
}

// Fails its n-th write.
class FailingWriter : public MemoryEncodeWriter {
public:
    explicit FailingWriter(int n) : failAt_(n) {}
    bool write(const uint8_t* bytes, size_t count) override {
        return ++writes_ != failAt_ && MemoryEncodeWriter::write(bytes, count);
    }
    int writes() const { return writes_; }

private:
    int failAt_;
    int writes_ = 0;
};

TEST_F(PngEncoderTest, RefusalsAndFailedWritesAnswerZeroAndUnlock) {
    CpuBitmapSurface rgb16(&host, 4, 4, 0);
    MemoryEncodeWriter writer;
    EXPECT_EQ(PngEncoder::encode(&rgb16, SRECT{0, 4, 0, 4}, &writer, false), 0);
    EXPECT_EQ(rgb16.lockCount(), 0);
    CpuBitmapSurface surface(&host, 64, 64, 2);
    fill(surface);
    EXPECT_EQ(PngEncoder::encode(&surface, SRECT{0, 65, 0, 4}, &writer, false), 0) << "outside the surface";
    // Every write of the stream matters: the signature, IHDR, image data,
    // the patched header and IEND.
    FailingWriter counter(-1);
    ASSERT_GT(PngEncoder::encode(&surface, SRECT{0, 64, 0, 64}, &counter, false), 0);
    for (int n = 1; n <= counter.writes(); ++n) {
        FailingWriter failing(n);
        EXPECT_EQ(PngEncoder::encode(&surface, SRECT{0, 64, 0, 64}, &failing, false), 0) << "write " << n;
        EXPECT_EQ(surface.lockCount(), 0);
    }
}

TEST_F(PngEncoderTest, TheFileWriterMakesFilesThatPngcheckAccepts) {
    CpuBitmapSurface surface(&host, 33, 17, 2);
    fill(surface);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("png-encoder-" + std::to_string(::getpid()) + ".png"))
            .string();
    FileEncodeWriter writer(path);
    ASSERT_EQ(PngEncoder::encode(&surface, SRECT{0, 33, 0, 17}, &writer, false), 1);
    if (std::filesystem::exists("/usr/bin/pngcheck")) {
        EXPECT_EQ(std::system(("/usr/bin/pngcheck -q " + path + " > /dev/null").c_str()), 0);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes file;
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(uint8_t(c));
    std::fclose(f);
    std::filesystem::remove(path);
    int colorType = 0;
    EXPECT_EQ(libpngRgba(file, &colorType).size(), 33u * 17 * 4);
    FileEncodeWriter nowhere("/nonexistent-folder/x.png");
    EXPECT_EQ(PngEncoder::encode(&surface, SRECT{0, 33, 0, 17}, &nowhere, false), 0);
}

} // namespace
} // namespace player
