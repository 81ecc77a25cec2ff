// The bytes of one QVD tag as a file holds it: the 11-byte header (stream
// id 1), the payload and the 4-byte size of the tag before the next.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

inline std::vector<uint8_t> qvdTag(uint8_t type, uint32_t time, const std::vector<uint8_t>& payload) {
    const uint32_t n = uint32_t(payload.size());
    std::vector<uint8_t> out{type,
                             uint8_t(n >> 16),
                             uint8_t(n >> 8),
                             uint8_t(n),
                             uint8_t(time >> 16),
                             uint8_t(time >> 8),
                             uint8_t(time),
                             uint8_t(time >> 24),
                             0,
                             0,
                             1};
    out.insert(out.end(), payload.begin(), payload.end());
    const uint32_t size = 11 + n;
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(size >> (i * 8)));
    return out;
}

} // namespace player
