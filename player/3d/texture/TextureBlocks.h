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

// Pixels whose alpha, red and green bytes hold Y, Co and Cg, and whose blue
// byte holds the alpha, into plain pixels in place.
void convertYCoCgPixels(uint8_t* pixels, size_t count);

} // namespace player
