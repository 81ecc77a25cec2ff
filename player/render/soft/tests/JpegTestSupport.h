// JPEG files for the codec tests, compressed by libjpeg itself, and the
// library's own decode as the oracle.
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace player {

using Bytes = std::vector<uint8_t>;

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void jumpOut(j_common_ptr cinfo) {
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
inline Bytes testPixels(const EncodeSettings& s) {
    Bytes pixels;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                pixels.push_back(
                    uint8_t((x * (7 + c * 3) + y * (5 - c) + ((x / 8 + y / 8) % 2) * 60) & 0xFF));
    return pixels;
}

// Compressed by libjpeg itself.
inline Bytes encode(const EncodeSettings& s, const Bytes& pixels) {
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
inline std::vector<uint32_t> referenceDecode(const Bytes& file, int scale, int* width, int* height) {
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

// An abbreviated image and the tables-only stream it needs.
inline Bytes encodeAbbreviated(const EncodeSettings& s, const Bytes& pixels, Bytes* tables) {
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
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    jpeg_mem_dest(&cinfo, &out, &size);
    jpeg_write_tables(&cinfo);
    tables->assign(out, out + size);
    free(out);
    out = nullptr;
    size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    jpeg_start_compress(&cinfo, FALSE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(cinfo.next_scanline) * s.width * s.components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes image(out, out + size);
    free(out);
    return image;
}

} // namespace player
