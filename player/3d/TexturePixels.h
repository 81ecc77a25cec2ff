// Pixel routines of the texture and render-target drivers: converting an
// upload's pixels, copying rows with padding, turning a read-back image
// upright, and the small rules of sizes and container formats.
#pragma once

#include <cstdint>
#include <memory>

#include "player/3d/Context3DCore.h"

namespace player {

inline bool isPowerOfTwo(uint32_t n) {
    return (n & (n - 1)) == 0;
}
// The bit length of width | height | depth: the levels of a full chain.
uint32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t depth);
// A sampler reads only the base level: no mipmapping, no bias, not a cube.
bool samplerUsesBaseLevelOnly(const SamplerState& entry);
// Whether a texture format can be filled from a container of containerFormat.
bool qtfFormatMatches(uint32_t format, uint32_t containerFormat);

// Swaps row i with row height - 1 - i (32-bit pixels, rowBytes apart).
void flipRowsVertically(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t rowBytes);
// Copies width pixels of each row (exchanging the first and third byte of
// 32-bit pixels when asked), zeroes padPixels after each row and padRows
// more rows after the last.
void copyTextureRows(const uint8_t* source, uint32_t bytesPerPixel, uint32_t sourceStride,
                     uint32_t destinationStride, uint32_t width, uint32_t height, uint32_t padPixels,
                     uint32_t padRows, uint8_t* destination, bool swapRedBlue);
// The pixels of source (sourceFormat, stride bytes a row) converted into
// format, and their row bytes; null for a pair not handled. 565 and 4444
// widen to 32-bit BGRA by repeating their top bits; 32-bit BGRA narrows to
// either by keeping the top bits; 32-bit BGRA into a compressed format
// (6, 8) is encoded into the blocks of the texture's DXT family (null for
// another family).
std::unique_ptr<uint8_t[]> convertTexturePixels(const TextureResource3D& texture, const uint8_t* source,
                                                uint32_t sourceFormat, uint32_t stride, uint32_t width,
                                                uint32_t height, uint32_t format, uint32_t* rowBytes);

} // namespace player
