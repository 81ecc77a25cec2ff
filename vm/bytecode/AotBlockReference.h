// The 24 bytes a content file carries in place of a block compiled into the
// executable: the version word 0, then the block's 20-byte digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

class AotBlockReference {
public:
    static constexpr size_t kSize = 24;
    using Bytes = std::array<uint8_t, kSize>;

    // The reference that names a block by its digest.
    static Bytes of(const AotBlockDigest& digest) {
        Bytes out{};
        for (size_t i = 0; i < digest.size(); i++) out[4 + i] = digest[i];
        return out;
    }
    // Whether bytes are a reference (exactly 24 bytes, version word 0); the
    // digest is copied out when they are.
    static bool parse(const uint8_t* bytes, size_t size, AotBlockDigest& digest) {
        if (size != kSize || bytes[0] | bytes[1] | bytes[2] | bytes[3]) return false;
        for (size_t i = 0; i < digest.size(); i++) digest[i] = bytes[4 + i];
        return true;
    }
};

} // namespace qvmplus
