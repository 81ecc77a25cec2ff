// Reads QBC bytes into a Block, checking the structure of every section as
// the VM's loader does and raising FormatError with the loader's error id at
// the first fault. Checks that need loaded types (base classes, interfaces,
// name resolution, bindings) are the VM's; strict reading adds checks the VM
// leaves out: string and value indices it never reads at load, valid UTF-8,
// exception ranges, and method bodies that decode into whole instructions
// with a consistent control flow (balanced stack and scope depths at every
// join, no underflow, no falling off the end) and counts that cover what the
// code uses. Compiler tests read every block they write strictly.
#pragma once

#include "tools/qbcfile/Block.h"
#include "tools/qbcfile/FormatError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qbc {

struct ReadOptions {
    // Whether the block has native code, which allows namespace-set trait
    // names. Unset: true when a method carries the native flag.
    std::optional<bool> builtin;
    bool strict = false;

    static ReadOptions strictly() {
        ReadOptions o;
        o.strict = true;
        return o;
    }
    static ReadOptions withNativeCode(bool builtin) {
        ReadOptions o;
        o.builtin = builtin;
        return o;
    }
};

class BlockReader {
public:
    static Block read(std::span<const uint8_t> bytes, const ReadOptions& options = {});

    // The identifier of a 24-byte compiled-block reference, or nothing when
    // the bytes are not one.
    static std::optional<std::array<uint8_t, 20>> readReference(std::span<const uint8_t> bytes);
};

} // namespace qbc
