#include "player/render/gl/compositing/TextureFormats.h"

#include <cstring>

#include "host/gl/GlConstants.h"

namespace player {

namespace {

using namespace hostgl;

constexpr TextureFormat kConstantFormats[TextureFormatTable::kCount] = {
    {kRGBA, 0, 0, 11, 1, 1},
    {kRGBA, 0, 0, 11, 2, 1},
    {kRGBA, 0, 0, 11, 4, 1},
    {kRGBA, 0, 0, 11, 8, 1},
    {kRGBA, kRGBA, kUnsignedShort4444, 4, 16, 0},
    {kRGBA, kRGBA, kUnsignedShort5551, 5, 16, 0},
    {kRGBA, kRGBA, kUnsignedShort5551, 6, 16, 0},
    {kRGB, kRGB, kUnsignedShort565, 8, 16, 0},
    {kRGB, kRGB, kUnsignedShort565, 8, 16, 0},
    {kRGB, kRGB, kUnsignedByte, 9, 24, 0},
    {kRGB, kRGBA, kUnsignedByte, 10, 32, 1},
    {kRGBA, kRGBA, kUnsignedByte, 11, 32, 1},
    {kRGBA, kRGBA, kUnsignedByte, 12, 32, 1},
    {kRGB, kRGBA, kUnsignedByte, 13, 32, 0},
    {kAlpha, kAlpha, kUnsignedByte, 14, 8, 0},
    {kRGBA, kRGBA, kUnsignedByte, 15, 32, 0},
    {0, 0, 0, 16, 0, 0},
};

inline uint8_t widen5(uint32_t v) {
    return uint8_t((v << 3) | (v & 7));
}
inline uint8_t widen6(uint32_t v) {
    return uint8_t((v << 2) | (v & 3));
}

} // namespace

void TextureFormatTable::build(bool prefer16Bit, bool bgraUploads) {
    std::memcpy(entries_, kConstantFormats, sizeof entries_);
    if (prefer16Bit)
        for (int32_t i : {0, 1, 2, 3, 11, 12}) entries_[i].uses = kRgba4444;
    if (bgraUploads) {
        for (int32_t i = 0; i + 1 < kCount && entries_[i + 1].internalFormat != 0; ++i) {
            TextureFormat& e = entries_[i];
            if (e.type == kUnsignedByte && e.swizzle && e.internalFormat == kRGBA && e.format == kRGBA) {
                e.internalFormat = e.format = kBGRA;
                e.swizzle = 0;
            }
        }
    }
    for (TextureFormat& e : entries_)
        if (e.uses != &e - entries_) e.swizzle = entries_[e.uses].swizzle;
}

const TextureFormat& TextureFormatTable::operator[](int32_t index) const {
    return entries_[index >= 0 && index < kCount ? index : kNone];
}

int32_t textureFormatBits(int32_t index) {
    return index >= 0 && index < TextureFormatTable::kCount ? kConstantFormats[index].bits : 0;
}

void RowConverter::readRow(int32_t x, int32_t y, uint8_t* out, int32_t count) const {
    const uint8_t* row = pixels_ + int64_t(y) * rowBytes_;
    for (int32_t i = 0; i < count; ++i, out += 4) {
        const int32_t px = x + i;
        switch (format_) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Leftmost pixel in the most significant bits.
            const int32_t bits = 1 << format_;
            const int32_t bit = px * bits;
            const uint32_t index = (uint32_t(row[bit >> 3]) >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
            const uint32_t c = palette_ ? palette_[index] : 0;
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
            out[3] = uint8_t(c >> 24);
            break;
        }
        case 4: {
            uint16_t v;
            std::memcpy(&v, row + 2 * px, 2);
            out[0] = uint8_t((v >> 12) * 17);
            out[1] = uint8_t(((v >> 8) & 15) * 17);
            out[2] = uint8_t(((v >> 4) & 15) * 17);
            out[3] = uint8_t((v & 15) * 17);
            break;
        }
        case 5:
        case 6:
        case 7: {
            uint16_t v;
            std::memcpy(&v, row + 2 * px, 2);
            if (gpuLayout_ && format_ != 7) {
                out[0] = widen5(v >> 11);
                out[1] = widen5((v >> 6) & 31);
                out[2] = widen5((v >> 1) & 31);
                out[3] = (v & 1) ? 255 : 0;
                break;
            }
            out[0] = widen5((v >> 10) & 31);
            out[1] = widen5((v >> 5) & 31);
            out[2] = widen5(v & 31);
            out[3] = format_ == 7 || (v & 0x8000) ? 255 : 0;
            break;
        }
        case 8: {
            uint16_t v;
            std::memcpy(&v, row + 2 * px, 2);
            out[0] = widen5(v >> 11);
            out[1] = widen6((v >> 5) & 63);
            out[2] = widen5(v & 31);
            out[3] = 255;
            break;
        }
        case 9:
            std::memcpy(out, row + 3 * px, 3);
            out[3] = 255;
            break;
        case 10:
        case 11:
        case 12: {
            const uint8_t* p = row + 4 * px;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = format_ == 10 ? 255 : p[3];
            break;
        }
        case 13:
            std::memcpy(out, row + 4 * px, 3);
            out[3] = 255;
            break;
        case 14:
            std::memset(out, row[px], 4);
            break;
        case 15:
            std::memcpy(out, row + 4 * px, 4);
            break;
        default:
            std::memset(out, 0, 4);
            break;
        }
    }
}

void RowConverter::writeRow(int32_t x, int32_t y, const uint8_t* in, int32_t count) {
    uint8_t* row = pixels_ + int64_t(y) * rowBytes_;
    for (int32_t i = 0; i < count; ++i, in += 4) {
        const int32_t px = x + i;
        switch (format_) {
        case 4: {
            uint8_t c[4];
            std::memcpy(c, in, 4);
            if (dither_) {
                uint32_t pixel;
                std::memcpy(&pixel, c, 4);
                ditherPixels(&pixel, px, y, 1);
                std::memcpy(c, &pixel, 4);
            }
            const uint16_t v =
                uint16_t((c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | (c[3] >> 4));
            std::memcpy(row + 2 * px, &v, 2);
            break;
        }
        case 5:
        case 6:
        case 7: {
            uint16_t v;
            if (gpuLayout_ && format_ != 7)
                v = uint16_t((in[0] >> 3) << 11 | (in[1] >> 3) << 6 | (in[2] >> 3) << 1 | (in[3] >> 7));
            else
                v = uint16_t((format_ == 7 ? 0 : (in[3] >> 7) << 15) | (in[0] >> 3) << 10 |
                             (in[1] >> 3) << 5 | (in[2] >> 3));
            std::memcpy(row + 2 * px, &v, 2);
            break;
        }
        case 8: {
            const uint16_t v = uint16_t((in[0] >> 3) << 11 | (in[1] >> 2) << 5 | (in[2] >> 3));
            std::memcpy(row + 2 * px, &v, 2);
            break;
        }
        case 9:
            std::memcpy(row + 3 * px, in, 3);
            break;
        case 10:
        case 11:
        case 12: {
            uint8_t* p = row + 4 * px;
            p[0] = in[2];
            p[1] = in[1];
            p[2] = in[0];
            if (format_ != 10)
                p[3] = in[3];
            else if (gpuLayout_)
                p[3] = 255;
            break;
        }
        case 13:
            std::memcpy(row + 4 * px, in, 3);
            // Read as alpha on the GPU.
            if (gpuLayout_) row[4 * px + 3] = 255;
            break;
        case 14:
            row[px] = in[0];
            break;
        case 15:
            std::memcpy(row + 4 * px, in, 4);
            break;
        default:
            // Palette layouts are never written.
            break;
        }
    }
}

std::unique_ptr<RowConverter> makeRowConverter(int32_t format, uint8_t* pixels, int32_t rowBytes,
                                               int32_t width, int32_t height, const uint32_t* palette) {
    if (format < 0 || format >= TextureFormatTable::kNone || !pixels) return nullptr;
    return std::make_unique<RowConverter>(format, pixels, rowBytes, width, height, palette);
}

std::unique_ptr<RowConverter> makeUploadConverter(int32_t format, uint8_t* pixels, int32_t rowBytes,
                                                  int32_t width, int32_t height, bool dither) {
    if (format < 0 || format >= TextureFormatTable::kNone || !pixels) return nullptr;
    return std::make_unique<RowConverter>(format, pixels, rowBytes, width, height, nullptr, true, dither);
}

} // namespace player
