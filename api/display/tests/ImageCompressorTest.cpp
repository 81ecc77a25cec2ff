// The C wrappers behind BitmapData.encode on their own: a picture goes out
// as one well-formed stream in blocks; a failure inside the JPEG library
// (its error exit jumps back into the wrapper) or a sink that stops the
// compression ends it with 0 (the sanitizer build finds no leak there).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/display/JpegCompressor.h"
#include "api/display/JpegXrCompressor.h"

namespace {

struct Collected {
    std::vector<unsigned char> bytes;
    std::vector<size_t> blocks;
    // Calls the sink accepts before it refuses one; -1: all.
    int accept = -1;
};

extern "C" int collectEncoded(void* context, const unsigned char* bytes, size_t count) {
    auto* c = static_cast<Collected*>(context);
    if (c->accept == 0) return 0;
    if (c->accept > 0) --c->accept;
    c->bytes.insert(c->bytes.end(), bytes, bytes + count);
    c->blocks.push_back(count);
    return 1;
}

// A noisy picture, so that a JPEG of it takes several blocks.
std::vector<uint32_t> picture(int w, int h) {
    std::vector<uint32_t> p(size_t(w) * h);
    uint32_t s = 12345;
    for (uint32_t& v : p) {
        s = s * 1103515245u + 12345u;
        v = 0xFF000000u | (s >> 8);
    }
    return p;
}

TEST(ImageCompressors, JpegStreamsGoOutInWholeBlocks) {
    const std::vector<uint32_t> p = picture(200, 150);
    Collected out;
    ASSERT_EQ(nimbra_jpeg_compress_rows(reinterpret_cast<const unsigned char*>(p.data()), 200 * 4, 200, 150,
                                        90, collectEncoded, &out),
              1);
    ASSERT_GE(out.blocks.size(), 3u);
    for (size_t i = 0; i + 1 < out.blocks.size(); ++i) EXPECT_EQ(out.blocks[i], 4096u) << i;
    EXPECT_LE(out.blocks.back(), 4096u);
    EXPECT_EQ(out.bytes[0], 0xFF);
    EXPECT_EQ(out.bytes[1], 0xD8);
    EXPECT_EQ(out.bytes[out.bytes.size() - 2], 0xFF);
    EXPECT_EQ(out.bytes.back(), 0xD9);
}

TEST(ImageCompressors, FailuresEndTheCompressionWithZero) {
    const std::vector<uint32_t> p = picture(200, 150);
    const auto* first = reinterpret_cast<const unsigned char*>(p.data());
    const struct {
        const char* what;
        int width, height, accept;
    } cases[] = {
        {"the library refuses an empty image", 0, 150, -1},
        {"the library refuses an image without rows", 200, 0, -1},
        {"the sink refuses the first block", 200, 150, 0},
        {"the sink refuses a later block", 200, 150, 2},
    };
    for (const auto& c : cases) {
        Collected out;
        out.accept = c.accept;
        EXPECT_EQ(nimbra_jpeg_compress_rows(first, 200 * 4, c.width, c.height, 80, collectEncoded, &out), 0)
            << c.what;
    }
    Collected refused;
    refused.accept = 0;
    EXPECT_EQ(nimbra_jpegxr_compress_rows(first, 200 * 4, 200, 150, 0, 3, 0, 20, collectEncoded, &refused),
              0);
    Collected whole;
    EXPECT_EQ(nimbra_jpegxr_compress_rows(first, 200 * 4, 200, 150, 1, 3, 0, 0, collectEncoded, &whole), 1);
    ASSERT_GE(whole.bytes.size(), 4u);
    EXPECT_EQ(whole.bytes[0], 'I');
    EXPECT_EQ(whole.bytes[1], 'I');
    EXPECT_EQ(whole.blocks.size(), 1u) << "the finished stream goes out at once";
}

} // namespace
