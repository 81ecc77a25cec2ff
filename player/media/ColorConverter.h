// Colour conversion of the software video decoders: 4:2:0 YUV planes (with
// an optional alpha plane) to 32-bit 0xAARRGGBB pixels through three lookup
// tables whose words carry all three channels at once, and the camera
// encoder's reverse direction, 24- or 32-bit pixels to padded 4:2:0 planes.
#pragma once

#include <cstdint>

namespace player {

// A picture in memory: the output of the blitters and the input of the RGB
// to YUV converters.
struct RgbImage {
    static constexpr int32_t kFormatRgb24 = 2;  // bytes B, G, R
    static constexpr int32_t kFormatArgb32 = 3; // bytes B, G, R, A: 0xAARRGGBB
    int32_t format = kFormatArgb32;
    int32_t width = 0;
    int32_t height = 0;
    // Non-zero: the image's first row is the last row in memory.
    int32_t bottomUp = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
};

// The YUV to RGB tables for one colour matrix and range. Each word holds
// three 10-bit lanes (blue bits 0-9, green 10-19, red 20-29), each lane its
// value times 4, so that one 32-bit addition evaluates a pixel.
struct ColorConverter {
    uint32_t luma[256];
    uint32_t cr[256];
    uint32_t cb[256];
    // The same values one channel at a time (the frame blitters' form: no
    // branch per pixel): Y', and the chroma terms of each channel.
    int16_t lumaValue[256];
    int16_t redCr[256];
    int16_t greenCb[256];
    int16_t greenCr[256];
    int16_t blueCb[256];
    // Y' = (clamped Y - offset) * lumaScale + lumaBias >> 14 for every
    // entry, when such a pair was found (lumaScale 0: use the table).
    int32_t lumaScale = 0;
    int32_t lumaBias = 0;
    int32_t lumaOffset = 0;
    // Each chroma term (red of Cr, green of Cb, green of Cr, blue of Cb) as
    // (clamped C - 128) * scale + bias >> 13 for every entry, when such
    // pairs were found for all four (chromaScale[0] 0: use the tables).
    int32_t chromaScale[4] = {};
    int32_t chromaBias[4] = {};
    // The matrix and range the tables were built for (-1: none yet).
    int32_t matrix = -1;
    int32_t fullRange = 0;
};

// Matrices: 0 BT.601 (also any value other than 1 to 3), 1 BT.709,
// 2 SMPTE 240M, 3 FCC.
enum ColorMatrix : int32_t { kMatrixBt601 = 0, kMatrixBt709 = 1, kMatrixSmpte240M = 2, kMatrixFcc = 3 };

// Null when the block cannot be allocated. Also makes sure the RGB to YUV
// tables are filled.
ColorConverter* createColorConverter(int32_t matrix, int32_t fullRange);
void destroyColorConverter(ColorConverter* converter);
// Rebuilds the tables unless they were built for the same matrix and range.
void buildColorTables(ColorConverter* converter, int32_t matrix, int32_t fullRange);

// One opaque pixel from the packed tables (alpha 255), and the same from
// the per-channel tables.
uint32_t convertYuvPixel(const ColorConverter* converter, uint8_t y, uint8_t cb, uint8_t cr);
uint32_t convertYuvPixelByChannel(const ColorConverter* converter, uint8_t y, uint8_t cb, uint8_t cr);

// Whole frames into a 32-bit output image (its format is not looked at; the
// caller sees that it is at least width x height).
void convertYuv420ToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          const RgbImage* output);
void convertYuv420AlphaToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                               int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                               const uint8_t* cr, int32_t alphaStride, const uint8_t* alpha,
                               const RgbImage* output);
// Chroma interleaved: Cb is Cr + 1, sample k of a row at +2k of each.
void convertInterleavedToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                               int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                               const uint8_t* cr, const RgbImage* output);

// count opaque pixels of row y from column x (16.16 positions, whole parts
// used) into consecutive words. The caller keeps the segment in the frame.
void convertYuvRowToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          uint32_t* out, int32_t count, int32_t x, int32_t row);
void convertInterleavedRowToRgb32(const ColorConverter* converter, int32_t width, int32_t height,
                                  int32_t yStride, int32_t chromaStride, const uint8_t* y, const uint8_t* cb,
                                  const uint8_t* cr, uint32_t* out, int32_t count, int32_t x, int32_t row);
// One opaque pixel at plain integer coordinates.
void convertYuvPixelToRgb32(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                            int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            uint32_t* out, int32_t x, int32_t row);

// 16-bit layouts: 4 is 555 (x1r5g5b5), 5 is 565.
enum Rgb16Layout : int32_t { kLayout555 = 4, kLayout565 = 5 };
uint16_t packRgb16(uint32_t argb, int32_t layout);
void convertYuvRowToRgb16(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                          int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                          uint16_t* out, int32_t count, int32_t x, int32_t row, int32_t layout);
void convertYuvPixelToRgb16(const ColorConverter* converter, int32_t width, int32_t height, int32_t yStride,
                            int32_t chromaStride, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            uint16_t* out, int32_t x, int32_t row, int32_t layout);

// The RGB to YUV tables: nine coefficients (R, G, B to Y; to Cb; to Cr) by
// 8-bit value, rounded away from zero.
const int32_t (*rgbToYuvTables())[256];
// The image (format 2 or 3) into Y of paddedWidth x paddedHeight and Cb, Cr
// of a quarter of that; the padded sizes are the image's rounded up to 16.
// Edges and padding repeat the last column, row and chroma sample.
void convertRgb24ToYuv420(const RgbImage* input, int32_t paddedWidth, int32_t paddedHeight, uint8_t* y,
                          uint8_t* cb, uint8_t* cr);
void convertRgb32ToYuv420(const RgbImage* input, int32_t paddedWidth, int32_t paddedHeight, uint8_t* y,
                          uint8_t* cb, uint8_t* cr);

} // namespace player
