#include "host/coregraphics/Image.h"
#include "bytes/ByteOrder.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace hostcg {

std::optional<Image> Image::fromPixels(const uint8_t* rows, int width, int height, int64_t stride,
                                       uint32_t bitmapInfo) {
    if (!rows || bitmapInfo != kBitmapInfoPremultipliedFirst32Little || width <= 0 || height <= 0 ||
        int64_t(width) * height > (int64_t(1) << 28) || (stride < 0 ? -stride : stride) < int64_t(width) * 4)
        return std::nullopt;
    BitmapContext pixels(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * width, rows + stride * y, size_t(width) * 4);
    return Image(std::move(pixels));
}

namespace {

struct ReadState {
    std::span<const uint8_t> data;
    size_t at = 0;
    std::string error;
};

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
    if (st->data.size() - st->at < length) png_error(png, "truncated PNG data");
    std::memcpy(out, st->data.data() + st->at, length);
    st->at += length;
}

void onError(png_structp png, png_const_charp message) {
    auto* st = static_cast<ReadState*>(png_get_error_ptr(png));
    if (st) st->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeData(png_structp png, png_bytep in, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + length);
}

void flushData(png_structp) {}

// The libpng part of decoding, in a frame of its own: libpng reports errors
// by longjmp back here, so nothing in this frame is changed after setjmp but
// through the caller's objects.
bool decodeRGBA(ReadState& st, std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows, png_uint_32& w,
                png_uint_32& h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        st.error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (st.error.empty()) st.error = "bad PNG data";
        return false;
    }
    png_set_read_fn(png, &st, readData);
    png_set_user_limits(png, 1 << 15, 1 << 15);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.resize(size_t(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

std::optional<Image> Image::fromPNG(std::span<const uint8_t> data, std::string* error) {
    ReadState st{data, 0, {}};
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
        if (error) *error = "not PNG data";
        return std::nullopt;
    }
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    if (!decodeRGBA(st, rgba, rows, w, h)) {
        if (error) *error = st.error;
        return std::nullopt;
    }
    BitmapContext ctx{int(w), int(h)};
    const uint8_t* p = rgba.data();
    for (png_uint_32 y = 0; y < h; ++y) {
        for (png_uint_32 x = 0; x < w; ++x, p += 4) {
            // Stored R, G, B, A: A in the top byte, then R, G, B.
            uint32_t straight = bytes::loadBe24(p) | uint32_t(p[3]) << 24;
            ctx.setPixel(int(x), int(y), premultiply(straight));
        }
    }
    return Image(std::move(ctx));
}

std::optional<Image> Image::fromPNGFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromPNG(bytes, error);
}

std::vector<uint8_t> Image::pngRepresentation() const {
    return encodePNG(pixels_.data(), pixels_.width(), pixels_.height(), pixels_.stride());
}

std::vector<uint8_t> encodePNG(const uint32_t* pixels, int width, int height, size_t stride) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(size_t(width) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, writeData, flushData);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto* base = reinterpret_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t s = unpremultiply(src[x]);
            row[size_t(x) * 4 + 0] = uint8_t(s >> 16);
            row[size_t(x) * 4 + 1] = uint8_t(s >> 8);
            row[size_t(x) * 4 + 2] = uint8_t(s);
            row[size_t(x) * 4 + 3] = uint8_t(s >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace hostcg
