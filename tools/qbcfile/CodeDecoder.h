// Decodes the instructions of a method body with the shared opcode table.
#pragma once

#include "vm/qbcformat/Opcodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qbc {

struct Instruction {
    size_t pc = 0;     // offset of the opcode in the code
    size_t length = 0; // bytes, operands and case table included
    uint8_t opcode = 0;
    uint32_t op1 = 0;   // first u30 operand (debug: the string index; pushbyte: the byte)
    uint32_t op2 = 0;   // second u30 operand (lookupswitch: the case count; debug: the extra u30)
    int32_t offset = 0; // s24 branch offset (lookupswitch: the default)
    uint8_t byte = 0;   // the byte after the opcode (pushbyte value, debug type, getscopeobject index)
    uint8_t debugRegister = 0;
    std::vector<int32_t> caseOffsets; // lookupswitch: the c + 1 case offsets
    bool largeOperand = false;        // a u30 operand of 2^30 or more

    const qvmplus::OpcodeInfo& info() const { return qvmplus::opcodeInfo(opcode); }
    // Branch targets as code offsets: conditional branches and jump count
    // from the next instruction, lookupswitch from its own opcode (default first).
    std::vector<int64_t> targets() const;
};

class CodeDecoder {
public:
    // Decodes the instruction at pc. Empty on success, otherwise what is
    // wrong (no instruction, runs past the end of the code).
    static std::string decode(std::span<const uint8_t> code, size_t pc, Instruction& out);

    // Decodes the whole body in address order. Empty when every byte belongs
    // to a whole instruction, operands are in range (pushshort aside) and
    // every branch target is the start of an instruction; otherwise the
    // first fault.
    static std::string checkCode(std::span<const uint8_t> code);
};

} // namespace qbc
