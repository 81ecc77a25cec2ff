// The CRC-32 of PNG chunks (reflected polynomial 0xEDB88320), shared by the
// decoder and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// The eight bytes every PNG file starts with.
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Continues crc (start with 0xFFFFFFFF; invert the result) over bytes.
uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* bytes, size_t count);

} // namespace player
