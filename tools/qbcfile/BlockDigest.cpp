#include "tools/qbcfile/BlockDigest.h"

#include <openssl/sha.h>

namespace qbc {

std::array<uint8_t, 20> blockDigest(const uint8_t* bytes, size_t size) {
    static_assert(SHA_DIGEST_LENGTH == 20);
    std::array<uint8_t, 20> out{};
    SHA1(bytes, size, out.data());
    return out;
}

} // namespace qbc
