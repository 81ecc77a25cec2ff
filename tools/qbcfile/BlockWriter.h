// Writes a Block as QBC bytes, section by section in the block's order. The
// output depends only on the model, so equal models give equal bytes.
#pragma once

#include "tools/qbcfile/Block.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qbc {

class ByteOutput;

class BlockWriter {
public:
    static std::vector<uint8_t> write(const Block& block);

    // The 24-byte reference to a compiled-in block: version word 0 and the
    // block's 20-byte identifier.
    static std::vector<uint8_t> writeReference(const std::array<uint8_t, 20>& identifier);

    static void writeTraits(ByteOutput& out, const std::vector<Trait>& traits);
    // One method body record, as write() puts each after the body count.
    static void writeBody(ByteOutput& out, const MethodBody& body);
};

} // namespace qbc
