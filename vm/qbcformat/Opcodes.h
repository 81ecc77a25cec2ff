// The QBC opcode table as C++: the Opcode enum and a constexpr row per
// opcode byte, both expanded from Opcodes.def. Header-only and free of any VM
// dependency, so the compiler, the tools, the verifier and the translator can
// all include it.
#pragma once

#include <cstdint>

namespace qvmplus {

enum Opcode : uint8_t {
#define OPCODE(id, code, ...) OP_##id = code,
#include "vm/qbcformat/Opcodes.def"
#undef OPCODE
};

// How the operands that follow the opcode byte are encoded.
enum class OperandForm : uint8_t { NONE, U8, U30, U30_U30, S24, SWITCH, DEBUG };

// What an operand denotes.
enum class OperandKind : uint8_t {
    NONE,
    IMM,       // a plain number (pushbyte, pushshort, debug extra)
    STRING,    // string pool index
    INT,       // int pool index
    UINT,      // uint pool index
    DOUBLE,    // double pool index
    NAMESPACE, // namespace pool index
    MULTINAME, // multiname pool index
    METHOD,    // method_info index
    CLASS,     // class index
    REGISTER,  // local register
    SLOT,      // 1-based slot number
    DISPID,    // dispatch id
    ARGC,      // argument count
    COUNT,     // element count (newarray, newobject pairs, applytype, switch cases - 1)
    OFFSET,    // branch offset
    SCOPE,     // scope stack or outer scope index
    HANDLER,   // exception handler index
    LINE,      // source line number
};

// The variable part of the number of values an instruction pops.
enum class StackVar : uint8_t { FIXED, OP1, OP2, TWICE_OP1, NAME, NAME_OP2 };

namespace opflag {
inline constexpr uint16_t Branch = 0x01;   // has branch targets
inline constexpr uint16_t Ends = 0x02;     // control does not fall through
inline constexpr uint16_t Internal = 0x04; // named, but bytecode may not contain it
inline constexpr uint16_t Unused = 0x08;   // unassigned number
} // namespace opflag

struct OpcodeInfo {
    uint8_t code;
    int8_t operandCount; // -1: not an instruction of the bytecode
    uint8_t canThrow;
    int8_t stackEffect; // nominal: pushes - fixed pops
    uint8_t reserved;
    const char* name;
    OperandForm form;
    OperandKind kind1;
    OperandKind kind2;
    uint8_t pops;
    StackVar popsVar;
    uint8_t pushes;
    int8_t scope;
    uint16_t flags;

    constexpr bool isInstruction() const { return operandCount >= 0; }
    constexpr bool isBranch() const { return (flags & opflag::Branch) != 0; }
    constexpr bool endsBlock() const { return (flags & opflag::Ends) != 0; }
    constexpr bool isInternal() const { return (flags & opflag::Internal) != 0; }
    constexpr bool isUnused() const { return (flags & opflag::Unused) != 0; }
};

namespace opcode_table_detail {
using namespace opflag;
inline constexpr OpcodeInfo kRows[256] = {
#define OPCODE(id, code, count, thr, form, k1, k2, pops, var, pushes, scope, flags)                          \
    {code,                                                                                                   \
     count,                                                                                                  \
     thr,                                                                                                    \
     int8_t(pushes - pops),                                                                                  \
     0,                                                                                                      \
     #id,                                                                                                    \
     OperandForm::form,                                                                                      \
     OperandKind::k1,                                                                                        \
     OperandKind::k2,                                                                                        \
     pops,                                                                                                   \
     StackVar::var,                                                                                          \
     pushes,                                                                                                 \
     scope,                                                                                                  \
     uint16_t(flags)},
#include "vm/qbcformat/Opcodes.def"
#undef OPCODE
};
} // namespace opcode_table_detail

inline constexpr const OpcodeInfo (&kOpcodeTable)[256] = opcode_table_detail::kRows;

// The rows of Opcodes.def stand in code order, one per byte.
constexpr bool opcodeRowsInCodeOrder() {
    for (int i = 0; i < 256; i++)
        if (kOpcodeTable[i].code != i) return false;
    return true;
}
static_assert(opcodeRowsInCodeOrder(), "Opcodes.def must list all 256 codes in order");

constexpr const OpcodeInfo& opcodeInfo(uint8_t opcode) {
    return kOpcodeTable[opcode];
}
constexpr const char* opcodeName(uint8_t opcode) {
    return kOpcodeTable[opcode].name;
}

// Number of values the instruction pops, given its decoded operands and the
// number of runtime parts (0 to 2) of its multiname operand, if it has one.
constexpr uint32_t opcodePops(const OpcodeInfo& info, uint32_t op1, uint32_t op2, uint32_t runtimeParts) {
    switch (info.popsVar) {
    case StackVar::FIXED:
        return info.pops;
    case StackVar::OP1:
        return info.pops + op1;
    case StackVar::OP2:
        return info.pops + op2;
    case StackVar::TWICE_OP1:
        return info.pops + 2 * op1;
    case StackVar::NAME:
        return info.pops + runtimeParts;
    case StackVar::NAME_OP2:
        return info.pops + runtimeParts + op2;
    }
    return info.pops;
}

} // namespace qvmplus
