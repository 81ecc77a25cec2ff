// Prints a Block as text in the assembler's form (docs/qasm.md): the pools
// entry by entry, metadata, methods, classes, scripts and disassembled
// method bodies, with pool references shown by value and indices in
// comments. A reference that its value would not name again (an index out of
// range, or a second entry equal to an earlier one) is printed as #index, so
// the assembler turns the text back into the same bytes.
#pragma once

#include "tools/qbcfile/Block.h"

#include <string>

namespace qbcdump {

class BlockPrinter {
public:
    static std::string print(const qbc::Block& block);
};

} // namespace qbcdump
