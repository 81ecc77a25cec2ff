#include "player/3d/TexturePixels.h"

#include "player/3d/Context3DCore.h"
#include "player/3d/texture/DxtEncoder.h"

#include <cstring>

namespace player {

uint32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t n = 0;
    for (uint32_t v = width | height | depth; v; v >>= 1) n++;
    return n;
}

bool samplerUsesBaseLevelOnly(const SamplerState& e) {
    return e.mipFilter() == 0 && e.bias() == 0 && e.dimension() != 1;
}

bool qtfFormatMatches(uint32_t format, uint32_t container) {
    switch (format) {
    case 1:
    case 11:
        return container <= 1;
    case 6:
    case 12:
        return container == 2 || container == 3;
    case 8:
    case 13:
        return container == 4 || container == 5;
    default:
        return false;
    }
}

void flipRowsVertically(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowBytes) {
    const size_t bytes = size_t(width) * 4;
    for (uint32_t i = 0; i < height / 2; i++) {
        uint8_t* a = pixels + size_t(i) * rowBytes;
        uint8_t* b = pixels + size_t(height - 1 - i) * rowBytes;
        for (size_t k = 0; k < bytes; k++) std::swap(a[k], b[k]);
    }
}

void copyTextureRows(const uint8_t* source, uint32_t bytesPerPixel, uint32_t sourceStride,
                     uint32_t destinationStride, uint32_t width, uint32_t height, uint32_t padPixels,
                     uint32_t padRows, uint8_t* destination, bool swapRedBlue) {
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* from = source + size_t(y) * sourceStride;
        uint8_t* to = destination + size_t(y) * destinationStride;
        std::memcpy(to, from, rowBytes);
        if (swapRedBlue && bytesPerPixel == 4)
            for (uint32_t x = 0; x < width; x++) std::swap(to[x * 4], to[x * 4 + 2]);
        std::memset(to + rowBytes, 0, size_t(padPixels) * bytesPerPixel);
    }
    for (uint32_t y = 0; y < padRows; y++)
        std::memset(destination + size_t(height + y) * destinationStride, 0,
                    size_t(width + padPixels) * bytesPerPixel);
}

namespace {

// Widens the top bits of a channel of `bits` bits to eight.
uint8_t widen(uint32_t value, int bits) {
    const uint32_t v = value << (8 - bits);
    return uint8_t(v | (v >> bits));
}

} // namespace

std::unique_ptr<uint8_t[]> convertTexturePixels(const TextureResource3D& texture, const uint8_t* source,
                                                uint32_t sourceFormat, uint32_t stride, uint32_t width,
                                                uint32_t height, uint32_t format, uint32_t* rowBytes) {
    // 32-bit pixels into the blocks of a compressed texture whose device
    // family is DXT1 (mask 1) or DXT5 (mask 16).
    if (sourceFormat == 1 && (format == 6 || format == 8)) {
        const int32_t mode = (texture.gpuFormat & 16) ? 5 : (texture.gpuFormat & 1) ? 1 : 0;
        std::unique_ptr<uint8_t[]> blocks;
        size_t length = 0;
        if (!mode || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF ||
            !encodeDxtBlocks(source, int32_t(width), int32_t(height), int32_t(stride), mode, &blocks, &length,
                             texture.context() ? texture.context()->backgroundPool : nullptr))
            return nullptr;
        if (rowBytes) *rowBytes = (width + 3) / 4 * (mode == 5 ? 16 : 8);
        return blocks;
    }
    const bool widening = (sourceFormat == 9 || sourceFormat == 10) && format == 1;
    const bool narrowing = sourceFormat == 1 && (format == 9 || format == 10);
    if (!widening && !narrowing) return nullptr;
    const uint32_t outRow = width * (widening ? 4 : 2);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(outRow) * height]);
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* in = source + size_t(y) * stride;
        uint8_t* to = out.get() + size_t(y) * outRow;
        for (uint32_t x = 0; x < width; x++) {
            if (widening) {
                const uint32_t p = uint32_t(in[x * 2]) | uint32_t(in[x * 2 + 1]) << 8;
                uint8_t* px = to + x * 4; // b, g, r, a
                if (sourceFormat == 9) {
                    px[0] = widen(p & 31, 5), px[1] = widen((p >> 5) & 63, 6), px[2] = widen(p >> 11, 5),
                    px[3] = 255;
                } else {
                    px[0] = uint8_t((p & 15) << 4), px[1] = uint8_t(((p >> 4) & 15) << 4);
                    px[2] = uint8_t(((p >> 8) & 15) << 4), px[3] = uint8_t(((p >> 12) & 15) << 4);
                }
            } else {
                const uint8_t* px = in + x * 4; // b, g, r, a
                uint32_t p;
                if (format == 9)
                    p = uint32_t(px[0] >> 3) | uint32_t(px[1] >> 2) << 5 | uint32_t(px[2] >> 3) << 11;
                else
                    p = uint32_t(px[0] >> 4) | uint32_t(px[1] >> 4) << 4 | uint32_t(px[2] >> 4) << 8 |
                        uint32_t(px[3] >> 4) << 12;
                to[x * 2] = uint8_t(p), to[x * 2 + 1] = uint8_t(p >> 8);
            }
        }
    }
    *rowBytes = outRow;
    return out;
}

} // namespace player
