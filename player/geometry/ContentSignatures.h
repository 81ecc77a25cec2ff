// Signature tests for sniffing loaded bytes: pure functions of a pointer and
// a length (false when the length is too short).
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

bool isPngSignature(const uint8_t* data, size_t length);
bool isGifSignature(const uint8_t* data, size_t length);
bool isJpegXrSignature(const uint8_t* data, size_t length);
// "QTF", the compressed-texture container.
bool isQtfSignature(const uint8_t* data, size_t length);

} // namespace player
