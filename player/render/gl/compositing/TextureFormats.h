// The texture formats of the compositing: a table of the layouts bitmaps
// come in and how each goes to the GPU (patched for the device: 16-bit
// preference, BGRA uploads), and row converters between a layout and
// R, G, B, A bytes, which uploads use when a layout must change.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gl/device/TextureUpload.h"

namespace player {

struct TextureFormat {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    // The entry actually used on the GPU.
    int32_t uses = 0;
    uint8_t bits = 0;
    // Bytes are B, G, R, A in memory and go up as RGBA: swapped when drawn.
    uint8_t swizzle = 0;
};

class TextureFormatTable {
public:
    static constexpr int32_t kCount = 17;
    // The end marker, and the format of a texture without storage.
    static constexpr int32_t kNone = 16;
    // Layouts (the indices of the table).
    static constexpr int32_t kPalette1 = 0, kPalette2 = 1, kPalette4 = 2, kPalette8 = 3;
    static constexpr int32_t kRgba4444 = 4;
    // 16-bit with alpha in bit 15, red in bits 10–14.
    static constexpr int32_t kArgb1555 = 5, kArgb1555b = 6;
    static constexpr int32_t kRgb555 = 7, kRgb565 = 8, kRgb888 = 9;
    static constexpr int32_t kBgrx = 10, kBgra = 11, kBgra2 = 12, kRgbx = 13, kAlpha8 = 14, kRgba = 15;

    TextureFormatTable() { build(false, false); }
    // The constant table, then the device's patches.
    void build(bool prefer16Bit, bool bgraUploads);
    const TextureFormat& operator[](int32_t index) const;
    // Whether the layout the index is uploaded as is swapped.
    bool formatNeedsSwizzle(int32_t index) const { return (*this)[index].swizzle != 0; }

private:
    TextureFormat entries_[kCount];
};

// Bits per pixel of a layout as it lies in memory (0 for none).
int32_t textureFormatBits(int32_t index);

// Reads and writes rows of one layout as R, G, B, A bytes; as a pixel-row
// adapter its 32-bit pixels are those four bytes in memory order.
class RowConverter : public PixelRowAdapter {
public:
    RowConverter(int32_t format, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                 const uint32_t* palette, bool gpuLayout = false, bool dither = false)
        : format_(format), pixels_(pixels), rowBytes_(rowBytes), width_(width), height_(height),
          palette_(palette), gpuLayout_(gpuLayout), dither_(dither) {}
    // count pixels from (x, y) into out (4 bytes each).
    void readRow(int32_t x, int32_t y, uint8_t* out, int32_t count) const;
    // count pixels from in (4 bytes each) to (x, y).
    void writeRow(int32_t x, int32_t y, const uint8_t* in, int32_t count);

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    void readRun(int32_t x, int32_t y, int32_t count, uint32_t* out) override {
        readRow(x, y, reinterpret_cast<uint8_t*>(out), count);
    }
    void writeRun(int32_t x, int32_t y, int32_t count, const uint32_t* in) override {
        writeRow(x, y, reinterpret_cast<const uint8_t*>(in), count);
    }

private:
    int32_t format_;
    uint8_t* pixels_;
    int32_t rowBytes_;
    int32_t width_, height_;
    const uint32_t* palette_;
    // Formats 5 and 6 as the GPU reads them: red in bits 11–15, alpha in bit 0.
    bool gpuLayout_;
    // 4-4-4-4 texels are written through the ordered dither.
    bool dither_;
};

// Null for a layout without a converter (the end marker, an unknown index).
std::unique_ptr<RowConverter> makeRowConverter(int32_t format, uint8_t* pixels, int32_t rowBytes,
                                               int32_t width, int32_t height, const uint32_t* palette);

// Writing into the GPU's 5-5-5-1 layout (alpha in bit 0), which formats 5
// and 6 are uploaded as; with dither, 4-4-4-4 texels take the ordered
// dither first (for pixels of more than four bits a channel).
std::unique_ptr<RowConverter> makeUploadConverter(int32_t format, uint8_t* pixels, int32_t rowBytes,
                                                  int32_t width, int32_t height, bool dither = false);

} // namespace player
