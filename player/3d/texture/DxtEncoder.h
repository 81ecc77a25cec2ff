// The DXT block encoder: 32-bit BGRA pixels into DXT1 or DXT5 blocks in one
// pass. Each 4 x 4 block takes two endpoints from a split along its widest
// channel and projects its pixels onto the line between them; DXT5 alpha
// is quantised linearly between the block's extremes. Large images are cut
// into bands of block rows for the background pool, the calling thread
// encoding bands too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace player {

class BackgroundThreadManager;

// Modes: 1 and 2 encode DXT1, 5 encodes DXT5.
// False (nothing made) for null pixels, an empty size, rowBytes below
// width x 4 or another mode. Blocks come row by row, ceil(width / 4) a row.
bool encodeDxtBlocks(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t mode,
                     std::unique_ptr<uint8_t[]>* blocks, size_t* length, BackgroundThreadManager* pool);
// One block of the 4 x 4 pixels at pixels.
void encodeDxt1Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[8]);
void encodeDxt5Block(const uint8_t* pixels, int32_t rowBytes, uint8_t out[16]);

} // namespace player
