// Specifier texts for the tests: options as digits, salted hashes.
#pragma once

#include <string>

#include "player/net/p2p/crypto/Sha256.h"

namespace rtmfp::groups::text {

inline std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
}

// One option in the specifier's encoding (a value below 127 bytes).
inline std::string option(unsigned type, const std::string& value = {}) {
    return hexOf(std::string(1, char(1 + value.size())) + char(type) + value);
}

// Salt, then SHA-256(salt ‖ password).
inline std::string saltedHash(const std::string& salt, const std::string& password) {
    std::string salted = salt + password;
    uint8_t digest[32];
    sha256(salted.data(), uint32_t(salted.size()), digest);
    return salt + std::string(reinterpret_cast<const char*>(digest), 32);
}

} // namespace rtmfp::groups::text
