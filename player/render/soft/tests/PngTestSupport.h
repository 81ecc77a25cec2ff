// PNG files for the codec tests: chunks written by hand (for malformed
// files) and whole images written by libpng, which also decodes them as the
// oracle.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace player {

using Bytes = std::vector<uint8_t>;

inline void putBe32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// One chunk; badCrc stores a wrong CRC.
inline Bytes pngChunk(const char* type, const Bytes& data, bool badCrc = false) {
    Bytes out;
    putBe32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, out.data() + 4, uInt(4 + data.size())));
    putBe32(out, badCrc ? crc ^ 1 : crc);
    return out;
}

inline Bytes pngHeaderData(uint32_t w, uint32_t h, uint8_t depth, uint8_t color, uint8_t interlace = 0) {
    Bytes d;
    putBe32(d, w);
    putBe32(d, h);
    d.insert(d.end(), {depth, color, 0, 0, interlace});
    return d;
}

inline Bytes zlibCompress(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("zlib");
    out.resize(size);
    return out;
}

inline Bytes pngFile(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

struct PngImage {
    int width = 0, height = 0, depth = 8, color = 0, interlace = 0;
    std::vector<Bytes> rows; // packed as the PNG stores them
    std::vector<png_color> palette;
    Bytes paletteAlpha;
    bool hasKey = false;
    png_color_16 key{};
    int filters = 0; // PNG_FILTER_* flags for the writer; 0 leaves libpng's choice
};

inline Bytes libpngWrite(const PngImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.depth, image.color,
                 image.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (image.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, image.filters);
    if (!image.palette.empty()) png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    if (!image.paletteAlpha.empty() || image.hasKey)
        png_set_tRNS(png, info, image.paletteAlpha.empty() ? nullptr : image.paletteAlpha.data(),
                     int(image.paletteAlpha.size()), image.hasKey ? &image.key : nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const Bytes& r : image.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng's decode as premultiplied ARGB words: 16-bit samples cut to their
// high byte, colour keys and palette alphas expanded to alpha, gamma
// ignored; colours premultiplied as (c × a) >> 8.
inline std::vector<uint32_t> libpngDecode(const Bytes& file, int* width, int* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const Bytes* bytes;
        size_t at;
    } source{&file, 0};
    std::vector<uint32_t> pixels;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng read");
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->at + n > s->bytes->size()) png_error(p, "short");
        std::memcpy(data, s->bytes->data() + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    std::vector<Bytes> rows(h, Bytes(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rows[y][4 * x];
            const uint32_t a = p[3];
            uint32_t word;
            if (a == 255)
                word = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            else if (a == 0)
                word = 0;
            else
                word = a << 24 | ((p[0] * a) >> 8) << 16 | ((p[1] * a) >> 8) << 8 | ((p[2] * a) >> 8);
            pixels.push_back(word);
        }
    *width = w;
    *height = h;
    return pixels;
}

} // namespace player
