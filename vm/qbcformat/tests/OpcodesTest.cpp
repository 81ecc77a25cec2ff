#include "vm/qbcformat/Opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace qvmplus;

namespace {

// Rows checked by hand against the instruction set's description.
struct Row {
    uint8_t code;
    const char* name;
    int operandCount;
    int canThrow;
    int stackEffect;
    OperandForm form;
    OperandKind kind1, kind2;
};

const Row kRows[] = {
    {0x01, "bkpt", 0, 0, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x03, "throw", 0, 1, -1, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x0C, "ifnlt", 1, 1, -2, OperandForm::S24, OperandKind::OFFSET, OperandKind::NONE},
    {0x19, "ifstricteq", 1, 0, -2, OperandForm::S24, OperandKind::OFFSET, OperandKind::NONE},
    {0x11, "iftrue", 1, 0, -1, OperandForm::S24, OperandKind::OFFSET, OperandKind::NONE},
    {0x1B, "lookupswitch", 2, 0, -1, OperandForm::SWITCH, OperandKind::OFFSET, OperandKind::COUNT},
    {0x24, "pushbyte", 1, 0, 1, OperandForm::U8, OperandKind::IMM, OperandKind::NONE},
    {0x25, "pushshort", 1, 0, 1, OperandForm::U30, OperandKind::IMM, OperandKind::NONE},
    {0x2C, "pushstring", 1, 0, 1, OperandForm::U30, OperandKind::STRING, OperandKind::NONE},
    {0x29, "pop", 0, 0, -1, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x2A, "dup", 0, 0, 1, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x32, "hasnext2", 2, 1, 1, OperandForm::U30_U30, OperandKind::REGISTER, OperandKind::REGISTER},
    {0x33, "lix8", -1, 1, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x43, "callmethod", 2, 1, 0, OperandForm::U30_U30, OperandKind::DISPID, OperandKind::ARGC},
    {0x44, "callstatic", 2, 1, 0, OperandForm::U30_U30, OperandKind::METHOD, OperandKind::ARGC},
    {0x4F, "callpropvoid", 2, 1, -1, OperandForm::U30_U30, OperandKind::MULTINAME, OperandKind::ARGC},
    {0x54, "DISABLED_pushfloat4", -1, 0, 1, OperandForm::U30, OperandKind::IMM, OperandKind::NONE},
    {0x5B, "findpropglobalstrict", -1, 1, 1, OperandForm::U30, OperandKind::MULTINAME, OperandKind::NONE},
    {0x61, "setproperty", 1, 1, -2, OperandForm::U30, OperandKind::MULTINAME, OperandKind::NONE},
    {0x65, "getscopeobject", 1, 0, 1, OperandForm::U30, OperandKind::SCOPE, OperandKind::NONE},
    {0x6E, "getglobalslot", 1, 0, 1, OperandForm::U30, OperandKind::SLOT, OperandKind::NONE},
    {0x6F, "setglobalslot", 1, 0, -1, OperandForm::U30, OperandKind::SLOT, OperandKind::NONE},
    {0x95, "typeof", 0, 0, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x96, "not", 0, 0, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0xB2, "istype", 1, 1, 0, OperandForm::U30, OperandKind::MULTINAME, OperandKind::NONE},
    {0xD3, "getlocal3", 0, 0, 1, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0xEF, "debug", 4, 1, 0, OperandForm::DEBUG, OperandKind::STRING, OperandKind::IMM},
    {0xF2, "bkptline", 1, 0, 0, OperandForm::U30, OperandKind::LINE, OperandKind::NONE},
    {0xF5, "restarg", -1, 1, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0x3F, "0x3F", -1, 0, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
    {0xFF, "0xFF", -1, 0, 0, OperandForm::NONE, OperandKind::NONE, OperandKind::NONE},
};

TEST(Opcodes, RowsMatchTheInstructionSet) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const OpcodeInfo& info = opcodeInfo(r.code);
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.operandCount, r.operandCount);
        EXPECT_EQ(info.canThrow, r.canThrow);
        EXPECT_EQ(info.stackEffect, r.stackEffect);
        EXPECT_EQ(info.reserved, 0);
        EXPECT_EQ(info.form, r.form);
        EXPECT_EQ(info.kind1, r.kind1);
        EXPECT_EQ(info.kind2, r.kind2);
    }
}

TEST(Opcodes, EnumAndTableAgree) {
    EXPECT_EQ(OP_getlocal0, 0xD0);
    EXPECT_EQ(OP_lookupswitch, 0x1B);
    EXPECT_EQ(OP_0x00, 0x00);
    EXPECT_STREQ(opcodeName(OP_in), "in");
    static_assert(opcodeInfo(OP_returnvalue).endsBlock());
    static_assert(!opcodeInfo(OP_iftrue).endsBlock() && opcodeInfo(OP_iftrue).isBranch());
}

TEST(Opcodes, CodesMatchPositionsNamesAreUniqueUnassignedRowsAreSpelledInHex) {
    std::set<std::string> names;
    int instructions = 0, internal = 0, unused = 0;
    for (int c = 0; c < 256; c++) {
        const OpcodeInfo& info = opcodeInfo(uint8_t(c));
        EXPECT_EQ(info.code, c);
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        if (info.isInstruction()) {
            instructions++;
            EXPECT_FALSE(info.isInternal() || info.isUnused()) << info.name;
        } else if (info.isUnused()) {
            unused++;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            EXPECT_STREQ(info.name, hex);
            EXPECT_EQ(info.canThrow, 0);
            EXPECT_EQ(info.form, OperandForm::NONE);
        } else {
            EXPECT_TRUE(info.isInternal()) << info.name;
            internal++;
        }
    }
    EXPECT_EQ(instructions, 167);
    EXPECT_EQ(internal, 15);
    EXPECT_EQ(unused, 256 - 167 - 15);
}

// The operand form must carry exactly as many operands as the decoder reads,
// and the operand kinds must fit the form.
TEST(Opcodes, FormsAgreeWithOperandCounts) {
    for (int c = 0; c < 256; c++) {
        const OpcodeInfo& info = opcodeInfo(uint8_t(c));
        SCOPED_TRACE(info.name);
        int formCount = 0;
        switch (info.form) {
        case OperandForm::NONE:
            formCount = 0;
            break;
        case OperandForm::U8:
        case OperandForm::U30:
        case OperandForm::S24:
            formCount = 1;
            break;
        case OperandForm::U30_U30:
        case OperandForm::SWITCH:
            formCount = 2;
            break;
        case OperandForm::DEBUG:
            formCount = 4;
            break;
        }
        if (info.isInstruction()) {
            EXPECT_EQ(info.operandCount, formCount);
        }
        EXPECT_EQ(info.kind1 != OperandKind::NONE, formCount >= 1);
        EXPECT_EQ(info.kind2 != OperandKind::NONE, formCount >= 2);
        // Branch offsets are s24 exactly for the branch instructions 0x0C..0x1B.
        bool s24 = info.form == OperandForm::S24 || info.form == OperandForm::SWITCH;
        EXPECT_EQ(s24, c >= 0x0C && c <= 0x1B);
        EXPECT_EQ(info.isBranch(), s24);
        // A variable pop count refers to an operand that exists.
        if (info.popsVar == StackVar::OP2 || info.popsVar == StackVar::NAME_OP2) {
            EXPECT_EQ(formCount, 2);
        }
        if (info.popsVar == StackVar::NAME || info.popsVar == StackVar::NAME_OP2) {
            EXPECT_EQ(info.kind1, OperandKind::MULTINAME);
        }
    }
}

TEST(Opcodes, VariableStackEffects) {
    // callproperty with a runtime-qualified late name (2 runtime parts) and 3 arguments.
    EXPECT_EQ(opcodePops(opcodeInfo(OP_callproperty), 7, 3, 2), 1u + 2 + 3);
    EXPECT_EQ(opcodePops(opcodeInfo(OP_newobject), 4, 0, 0), 8u);
    EXPECT_EQ(opcodePops(opcodeInfo(OP_call), 2, 0, 0), 4u);
    EXPECT_EQ(opcodePops(opcodeInfo(OP_setproperty), 9, 0, 1), 3u);
    EXPECT_EQ(opcodePops(opcodeInfo(OP_add), 0, 0, 0), 2u);
    EXPECT_EQ(opcodeInfo(OP_pushscope).scope, 1);
    EXPECT_EQ(opcodeInfo(OP_pushwith).scope, 1);
    EXPECT_EQ(opcodeInfo(OP_popscope).scope, -1);
}

} // namespace
