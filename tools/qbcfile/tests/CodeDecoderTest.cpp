#include "tools/qbcfile/CodeDecoder.h"

#include <gtest/gtest.h>

using namespace qbc;
using namespace qvmplus;

namespace {

TEST(CodeDecoder, OperandForms) {
    const std::vector<uint8_t> code = {
        OP_pushbyte,     0xFF,                         // 0
        OP_pushshort,    0xFF, 0xFF, 0xFF, 0xFF, 0x0F, // 2: a negative value, five bytes
        OP_callproperty, 0x85, 0x01, 2,                // 8
        OP_iftrue,       0x05, 0x00, 0x00,             // 12 -> 21
        OP_debug,        1,    3,    0,    0,          // 16
        OP_lookupswitch, 0xFB, 0xFF, 0xFF, 1,    0xF3, 0xFF, 0xFF, 0x0C, 0, 0, // 21 -> 16, 8, 33
        OP_returnvoid,                                                         // 32
    };
    Instruction in;
    ASSERT_EQ(CodeDecoder::decode(code, 0, in), "");
    EXPECT_EQ(in.length, 2u);
    EXPECT_EQ(in.op1, 0xFFu);
    ASSERT_EQ(CodeDecoder::decode(code, 2, in), "");
    EXPECT_EQ(in.length, 6u);
    EXPECT_EQ(int32_t(in.op1), -1);
    EXPECT_FALSE(in.largeOperand); // pushshort is exempt
    ASSERT_EQ(CodeDecoder::decode(code, 8, in), "");
    EXPECT_EQ(in.op1, 133u);
    EXPECT_EQ(in.op2, 2u);
    ASSERT_EQ(CodeDecoder::decode(code, 12, in), "");
    EXPECT_EQ(in.targets(), std::vector<int64_t>{21});
    ASSERT_EQ(CodeDecoder::decode(code, 16, in), "");
    EXPECT_EQ(in.length, 5u);
    EXPECT_EQ(in.byte, 1);
    EXPECT_EQ(in.op1, 3u);
    ASSERT_EQ(CodeDecoder::decode(code, 21, in), "");
    EXPECT_EQ(in.length, 11u);
    EXPECT_EQ(in.op2, 1u);
    EXPECT_EQ(in.targets(), (std::vector<int64_t>{16, 8, 33})); // from the opcode itself
    EXPECT_EQ(CodeDecoder::checkCode(code), "offset 21: branch target 33 is not the start of an instruction");
}

TEST(CodeDecoder, Faults) {
    Instruction in;
    EXPECT_NE(CodeDecoder::decode(std::vector<uint8_t>{0x00}, 0, in), "");
    EXPECT_NE(CodeDecoder::decode(std::vector<uint8_t>{OP_lix8}, 0, in), "");
    EXPECT_NE(CodeDecoder::decode(std::vector<uint8_t>{OP_getlocal, 0x80}, 0, in), "");
    EXPECT_NE(CodeDecoder::decode(std::vector<uint8_t>{OP_jump, 0, 0}, 0, in), "");
    // A case count whose table cannot fit.
    EXPECT_NE(CodeDecoder::decode(
                  std::vector<uint8_t>{OP_lookupswitch, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0, in),
              "");
    EXPECT_NE(CodeDecoder::checkCode(std::vector<uint8_t>{OP_getlocal, 0x80, 0x80, 0x80, 0x80, 0x04}), "");
    EXPECT_EQ(CodeDecoder::checkCode(std::vector<uint8_t>{OP_jump, 0, 0, 0, OP_returnvoid}), "");
}

} // namespace
