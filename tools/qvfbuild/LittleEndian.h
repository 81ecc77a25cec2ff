// Little-endian reads of the fields of content files, WAV and the like.
#pragma once

#include <cstdint>

namespace qvfbuild {

inline uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

inline uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

} // namespace qvfbuild
