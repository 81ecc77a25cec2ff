#include "player/render/soft/codecs/PngCrc.h"

#include <zlib.h>

namespace player {

uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* bytes, size_t count) {
    // zlib's CRC-32 is the same reflected polynomial, over several bytes a
    // step; it takes and gives the value uninverted.
    return uint32_t(crc32_z(crc ^ 0xFFFFFFFFu, bytes, count)) ^ 0xFFFFFFFFu;
}

} // namespace player
