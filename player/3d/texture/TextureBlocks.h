// Decoders of the GPU block formats into 32-bit pixels (bytes blue, green,
// red, alpha), 4 x 4 pixels a block, row by row; the block order of the
// PVRTC format; and the YCoCg form some containers keep their colour in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// One block into out[y * 4 + x].
void decodeDxt1Block(const uint8_t block[8], uint32_t out[16]);
void decodeDxt5Block(const uint8_t block[16], uint32_t out[16]);
void decodeEtc1Block(const uint8_t block[8], uint32_t out[16]);

// The index of block (x, y) of a PVRTC level of blocksWide x blocksHigh
// blocks (powers of two): the bits of x and y interleaved up to the smaller
// dimension (y's in the even positions), the rest of the larger one's above.
uint32_t pvrtcBlockIndex(uint32_t x, uint32_t y, uint32_t blocksWide, uint32_t blocksHigh);

// A PVRTC 4 bpp level of width x height pixels (blocks in the format's
// twiddled order, at least 2 x 2 of them) into width x height pixels: the
// colours A and B of the four blocks around each pixel interpolated
// bilinearly (the level wrapping round), then mixed by the pixel's
// modulation: 0, 3/8, 5/8 or 1 of B, or in punch-through blocks 0, 1/2
// (transparent) or 1.
void decodePvrtc4(const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out);

// Pixels whose alpha, red and green bytes hold Y, Co and Cg, and whose blue
// byte holds the alpha, into plain pixels in place.
void convertYCoCgPixels(uint8_t* pixels, size_t count);

} // namespace player
