// SHA-256 digests (OpenSSL's libcrypto) and their upper-case hexadecimal
// text, for the asset cache's names and checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

inline constexpr size_t kSha256Length = 32;

void sha256Digest(const void* data, size_t n, uint8_t out[kSha256Length]);
// The digest of a whole file; false when it cannot be read.
bool sha256File(const char* path, uint8_t out[kSha256Length]);
// Two upper-case hexadecimal digits per byte.
std::string hexUpper(const uint8_t* bytes, size_t n);

} // namespace player
