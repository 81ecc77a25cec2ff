// Writes a Block as QBC bytes, section by section in the block's order. The
// output depends only on the model, so equal models give equal bytes.
#pragma once

#include "tools/qbcfile/Block.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qbc {

class ByteOutput;

// Where write() put the entries a reader walks to find the next: each
// string's length field and each multiname's kind byte (from index 1 on),
// each method info's first byte with its name index and the flags byte
// written; and the byte after each section's last entry.
struct BlockLayout {
    struct Method {
        uint32_t position;
        uint32_t name;
        uint8_t flags;
    };
    std::vector<uint32_t> strings;
    uint32_t stringsEnd = 0;
    std::vector<uint32_t> multinames;
    uint32_t multinamesEnd = 0;
    std::vector<Method> methods;
    uint32_t methodsEnd = 0;
};

class BlockWriter {
public:
    static std::vector<uint8_t> write(const Block& block);
    // The same bytes, with where their entries lie.
    static std::vector<uint8_t> write(const Block& block, BlockLayout& layout);

    // The 24-byte reference to a compiled-in block: version word 0 and the
    // block's 20-byte identifier.
    static std::vector<uint8_t> writeReference(const std::array<uint8_t, 20>& identifier);

    static void writeTraits(ByteOutput& out, const std::vector<Trait>& traits);
    // One method body record, as write() puts each after the body count.
    static void writeBody(ByteOutput& out, const MethodBody& body);
};

} // namespace qbc
