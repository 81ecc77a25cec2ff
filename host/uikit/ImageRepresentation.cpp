#include "host/uikit/ImageRepresentation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <jpeglib.h>

#include "bytes/ByteOrder.h"
#include "host/uikit/Application.h"
#include "host/uikit/JpegDecode.h"

namespace hostuikit {

namespace {
std::atomic<bool> memoryShortAtNextEncoding{false};
} // namespace

void warnOfMemoryAtNextJPEGEncoding() {
    memoryShortAtNextEncoding = true;
}

std::optional<hostcg::Image> imageFromJPEG(std::span<const uint8_t> data) {
    uint8_t* rgb = nullptr;
    int w = 0, h = 0;
    if (hostuikit_decode_jpeg(data.data(), data.size(), &rgb, &w, &h) != 0) return std::nullopt;
    hostcg::BitmapContext pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = rgb + (size_t(y) * w + x) * 3;
            pixels.setPixel(x, y, 0xFF000000u | bytes::loadBe24(p));
        }
    std::free(rgb);
    return hostcg::Image(std::move(pixels));
}

std::optional<hostcg::Image> imageFromJPEGFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return imageFromJPEG(data);
}

std::vector<uint8_t> jpegRepresentation(const hostcg::Image& image, double quality) {
    if (memoryShortAtNextEncoding.exchange(false)) Application::shared().simulateMemoryWarning();
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return {};
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    // A failing library call ends the process through its default handler;
    // what is given here (whole rows of a valid size) never fails.
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5), TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    const hostcg::BitmapContext& pixels = image.bitmap();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Premultiplied: the colour as it shows over black.
            const uint32_t p = pixels.pixel(x, y);
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

std::vector<uint8_t> pngRepresentation(const hostcg::Image& image) {
    return image.pngRepresentation();
}

} // namespace hostuikit
