#include "player/render/soft/codecs/PngCrc.h"

namespace player {

const uint32_t* pngCrcTable() {
    static const struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
        }
    } table;
    return table.entries;
}

uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* bytes, size_t count) {
    const uint32_t* table = pngCrcTable();
    for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace player
