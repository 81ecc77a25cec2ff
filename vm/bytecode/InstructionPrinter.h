// The text of one bytecode instruction for the verifier's trace: the
// opcode's name from the shared opcode table, then its operands, with pool
// references resolved to the constants, names and methods they denote. Bad
// indexes are reported in the text, never raised.
#pragma once

#include <cstdint>

namespace qvmplus {

class InstructionPool;
class PrintWriter;

class InstructionPrinter {
public:
    // pc points at the opcode byte; codeEnd is one past the method's last
    // code byte (operands are never read past it); offset is pc's distance
    // from the start of the code, the base of branch targets.
    static void printInstruction(PrintWriter& writer, const uint8_t* pc, const uint8_t* codeEnd,
                                 uint8_t opcode, int32_t offset, const InstructionPool& pool);
};

} // namespace qvmplus
