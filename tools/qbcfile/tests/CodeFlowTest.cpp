#include "tools/qbcfile/CodeFlow.h"
#include "SampleBlocks.h"

#include <gtest/gtest.h>

using namespace qbc;
using namespace qvmplus;

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint32_t maxStack, maxScope, registers;
    const char* problem; // part of the problem text, "" for none
    std::vector<ExceptionInfo> handlers = {};
};

// Multiname 2 of the block below is a runtime-qualified late name (two
// runtime parts), 3 a late multiname (one).
Block blockWithLateNames() {
    Block b = qbc::testing::minimalBlock();
    Multiname m;
    m.kind = mnkind::RTQNameL;
    b.multinames.push_back(m);
    m.kind = mnkind::MultinameL;
    m.nsSet = 1;
    b.multinames.push_back(m);
    return b;
}

const Case kCases[] = {
    {"straight line",
     {OP_getlocal0, OP_pushscope, OP_pushbyte, 1, OP_pushbyte, 2, OP_add, OP_pop, OP_returnvoid},
     2,
     1,
     1,
     ""},
    {"both arms of an if agree",
     {OP_pushtrue, OP_iffalse, 6, 0, 0, OP_pushbyte, 1, OP_jump, 2, 0, 0, OP_pushbyte, 2, OP_returnvalue},
     1,
     0,
     0,
     ""},
    {"arms that disagree",
     {OP_pushtrue, OP_iffalse, 8, 0, 0, OP_pushbyte, 1, OP_pushbyte, 1, OP_jump, 0, 0, 0, OP_returnvalue},
     2,
     0,
     0,
     "unbalanced"},
    {"underflow", {OP_pop, OP_returnvoid}, 0, 0, 0, "underflow"},
    {"scope underflow", {OP_popscope, OP_returnvoid}, 0, 0, 0, "scope stack underflow"},
    {"falling off the end", {OP_pushnull, OP_pop}, 1, 0, 0, "falls off"},
    {"branch outside the code", {OP_jump, 0x10, 0, 0}, 0, 0, 0, "outside the code"},
    {"runtime name parts are popped",
     // receiver, namespace, name, one argument: callproperty pops 4, pushes 1
     {OP_getlocal0, OP_pushnull, OP_pushnull, OP_pushbyte, 1, OP_callproperty, 2, 1, OP_getlocal0,
      OP_pushnull, OP_getproperty, 3, OP_add, OP_returnvalue},
     4,
     0,
     1,
     ""},
    {"registers named by the code",
     {OP_pushnull, OP_setlocal, 5, OP_getlocal3, OP_hasnext2, 7, 2, OP_returnvalue},
     2,
     0,
     8,
     ""},
    {"switch cases and loops",
     {OP_label, OP_pushbyte, 0, OP_lookupswitch, 0xFD, 0xFF, 0xFF, 1, 0xFD, 0xFF, 0xFF, 11, 0, 0,
      OP_returnvoid},
     1,
     0,
     0,
     ""},
    {"handlers start with one value and no scope",
     {OP_getlocal0, OP_pushscope, OP_returnvoid, OP_pushbyte, 1, OP_add, OP_throw},
     2,
     1,
     1,
     "",
     {{0, 2, 3, 0, 0}}},
    {"pushwith and popscope",
     {OP_getlocal0, OP_pushwith, OP_getlocal0, OP_pushscope, OP_popscope, OP_popscope, OP_returnvoid},
     1,
     2,
     1,
     ""},
};

TEST(CodeFlow, DepthsAndProblems) {
    Block b = blockWithLateNames();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MethodBody body;
        body.code = c.code;
        body.exceptions = c.handlers;
        CodeShape shape = CodeFlow::analyze(b, body);
        EXPECT_EQ(shape.maxStack, c.maxStack);
        EXPECT_EQ(shape.maxScope, c.maxScope);
        EXPECT_EQ(shape.registers, c.registers);
        if (*c.problem) {
            EXPECT_NE(shape.problem.find(c.problem), std::string::npos) << shape.problem;
        } else {
            EXPECT_EQ(shape.problem, "");
        }
    }
}

} // namespace
