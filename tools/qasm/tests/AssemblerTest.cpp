#include "tools/qasm/Assembler.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "vm/qbcformat/Opcodes.h"

#include <gtest/gtest.h>

using namespace qbc;
using namespace qvmplus;
using qasm::Assembler;
using qasm::AssemblyError;

namespace {

Block readBack(const std::string& text) {
    return BlockReader::read(Assembler::assemble(text), ReadOptions::strictly());
}

TEST(Assembler, ClassesScriptsAndTraitsReadBack) {
    Block b = readBack(R"(
; An interface, a class implementing it, and a script defining both.
.metadata @ev "Event" "name"="moved" "bare"

.method @move
  name "move"
  returns "int"
  param "int" "dx"
  param * "how" = null
  flags need_rest
.end

.class @movable qname(package "game", "Movable")
  flags interface
  method qname(package "game", "move") disp 1 method @moveDecl
.end
.method @moveDecl
.end

.class @board qname(package "game", "Board")
  extends "Object"
  implements qname(package "game", "Movable")
  flags sealed final
  protected protected "game:Board"
  slot qname(private "Board", "tiles") id 1 : typename("Vector", "int")
  method qname(package "game", "move") disp 2 @move final metadata @ev
  static const "COUNT" id 1 : "int" = int 16
  static class qname(package "game", "Movable") class @movable
.end

.script
  class qname(package "game", "Movable") id 1 class @movable
  class qname(package "game", "Board") id 2 @board
.end
)");
    ASSERT_EQ(b.instances.size(), 2u);
    EXPECT_EQ(b.instances[0].flags, instanceflag::Interface);
    const Instance& board = b.instances[1];
    EXPECT_EQ(board.flags, instanceflag::Sealed | instanceflag::Final | instanceflag::ProtectedNs);
    EXPECT_EQ(b.multiname(board.superName).kind, mnkind::QName);
    EXPECT_EQ(b.string(b.multiname(board.superName).name), "Object");
    ASSERT_EQ(board.interfaces.size(), 1u);
    EXPECT_EQ(board.interfaces[0], b.instances[0].name);
    EXPECT_EQ(b.ns(board.protectedNs).kind, nskind::Protected);
    ASSERT_EQ(board.traits.size(), 2u);
    const Multiname& vec = b.multiname(board.traits[0].typeName);
    EXPECT_EQ(vec.kind, mnkind::TypeName);
    EXPECT_EQ(b.ns(b.multiname(board.traits[0].name).ns).kind, nskind::Private);
    EXPECT_EQ(board.traits[1].kind, TraitKind::Method);
    EXPECT_EQ(board.traits[1].index, 0u);
    EXPECT_EQ(board.traits[1].attributes, traitattr::Final);
    EXPECT_EQ(board.traits[1].metadata, std::vector<uint32_t>{0});
    const Class& cls = b.classes[1];
    ASSERT_EQ(cls.traits.size(), 2u);
    EXPECT_EQ(cls.traits[0].kind, TraitKind::Const);
    EXPECT_EQ(b.ints[cls.traits[0].valueIndex - 1], 16);
    EXPECT_EQ(cls.traits[1].index, 0u);

    const MethodInfo& move = b.methods[0];
    EXPECT_EQ(move.flags, methodflag::NeedRest | methodflag::HasOptional | methodflag::HasParamNames);
    ASSERT_EQ(move.options.size(), 1u);
    EXPECT_EQ(move.options[0].kind, valuekind::Null);
    ASSERT_EQ(move.paramNames.size(), 2u);
    EXPECT_EQ(b.string(move.paramNames[1]), "how");
    ASSERT_EQ(b.metadata.size(), 1u);
    EXPECT_EQ(b.metadata[0].items.size(), 2u);
    EXPECT_EQ(b.metadata[0].items[1].key, 0u);

    // Initializers left out get methods of their own with a body that returns.
    EXPECT_EQ(b.methods.size(), 2u + 5u);
    EXPECT_EQ(b.bodies.size(), 5u);
    EXPECT_EQ(b.scripts.size(), 1u);
}

TEST(Assembler, BodiesWithBranchesSwitchesAndHandlers) {
    Block b = readBack(R"(
.method @f
  param "int"
  flags need_activation
  .body
  .trait slot "e" id 1
    getlocal0
    pushscope
  start:
    getlocal1
    lookupswitch other one two
  one:
    pushbyte -1
    jump done
  two:
    pushshort -300
    pushtrue
    iftrue done
    jump done
  other:
    pushdouble 1.5
  done:
    pop
  end:
    returnvoid
  catch:
    pop
    returnvoid
  .handler start end catch type "Error" name "e"
.end
.script
  init @f
.end
)");
    ASSERT_EQ(b.bodies.size(), 1u);
    const MethodBody& body = b.bodies[0];
    const std::vector<uint8_t> expected = {
        OP_getlocal0,
        OP_pushscope,
        OP_getlocal1, // 2
        OP_lookupswitch,
        32,
        0,
        0,
        1,
        11,
        0,
        0,
        17,
        0,
        0, // 3: other, one, two from 3
        OP_pushbyte,
        0xFF, // 14
        OP_jump,
        17,
        0,
        0, // 16 -> 37
        OP_pushshort,
        0xD4,
        0xFD,
        0xFF,
        0xFF,
        0x0F,        // 20
        OP_pushtrue, // 26
        OP_iftrue,
        6,
        0,
        0, // 27 -> 37
        OP_jump,
        2,
        0,
        0, // 31 -> 37
        OP_pushdouble,
        1,             // 35
        OP_pop,        // 37
        OP_returnvoid, // 38
        OP_pop,
        OP_returnvoid, // 39
    };
    EXPECT_EQ(body.code, expected);
    ASSERT_EQ(body.exceptions.size(), 1u);
    EXPECT_EQ(body.exceptions[0].from, 2u);
    EXPECT_EQ(body.exceptions[0].to, 38u);
    EXPECT_EQ(body.exceptions[0].target, 39u);
    EXPECT_EQ(b.string(b.multiname(body.exceptions[0].type).name), "Error");
    // Counts worked out from the code: two values at most, one scope entry,
    // the receiver and one parameter.
    EXPECT_EQ(body.maxStack, 2u);
    EXPECT_EQ(body.maxScopeDepth, 1u);
    EXPECT_EQ(body.localCount, 2u);
    ASSERT_EQ(body.traits.size(), 1u);
    EXPECT_EQ(b.doubles, std::vector<double>{1.5});
}

TEST(Assembler, ExplicitCountsAndRawCodeAreKept) {
    Block b = Assembler::assembleBlock(R"(
.method @f
  .body
  .max_stack 0
  .local_count 9
  .init_scope_depth 2
  .max_scope_depth 1
  .code_length 100
    pushbyte 1
    .byte 0x3F 0xFF
    .u30 300
.end
.count strings 7
.trailing 1 2 3
)");
    const MethodBody& body = b.bodies.at(0);
    EXPECT_EQ(body.maxStack, 0u);
    EXPECT_EQ(body.localCount, 9u);
    EXPECT_EQ(body.initScopeDepth, 2u);
    EXPECT_EQ(body.maxScopeDepth, 1u);
    EXPECT_EQ(body.codeLengthOverride, 100u);
    EXPECT_EQ(body.code, (std::vector<uint8_t>{OP_pushbyte, 1, 0x3F, 0xFF, 0xAC, 0x02}));
    EXPECT_EQ(b.overrides.strings, 7u);
    EXPECT_EQ(b.trailing, (std::vector<uint8_t>{1, 2, 3}));
}

int errorOf(const std::string& text) {
    try {
        BlockReader::read(Assembler::assemble(text));
    } catch (const FormatError& e) {
        return e.id();
    }
    return -1;
}

// Deliberately broken blocks for the reader's error rows.
TEST(Assembler, BrokenBlocks) {
    struct Case {
        const char* text;
        int id;
    } cases[] = {
        {".raw\n u8 0x10 0 0x2E\n.end", 1107},
        {".raw\n u16 15 46\n u30 0 0 0 0 0 0 0 0 0 0 0 0\n.end", 1042},
        {".raw\n u16 16 46\n u30 0 0 0\n u30 2\n utf8 \"abc\"\n.end", 1107}, // string ends at the last byte
        {".version 46 16\n.count ints 50", 1107},
        {".multiname typename(#2, *)\n.multiname typename(#1, *)", 1107},
        {".method @m\n.end\n.script\n init @m\n.end\n.body @m\n returnvoid\n.end\n.body @m\n "
         "returnvoid\n.end",
         1121},
        {".method @m\n flags native\n .body\n returnvoid\n.end", 1067},
        {".script\n kind 5 \"f\" @nothing\n.end\n", -2},
        {".script\n kind 7 \"f\"\n.end\n", 1045},
        {".class @a \"A\"\n class \"A\" class @a\n.end", 1059},
        {".script\n.end\n.truncate 9", 1107},
        {".script\n.end\n.patch 4 0x40", 1107}, // the int count becomes 0x40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.id == -2) {
            EXPECT_THROW(Assembler::assemble(c.text), AssemblyError);
            continue;
        }
        EXPECT_EQ(errorOf(c.text), c.id);
    }
}

TEST(Assembler, RawSectionGivesExactBytes) {
    std::vector<uint8_t> bytes = Assembler::assemble(R"(
.raw
  u32le 0
  bytes "0123456789abcdefghij"
.end
)");
    EXPECT_EQ(bytes.size(), 24u);
    EXPECT_TRUE(BlockReader::readReference(bytes));
}

TEST(Assembler, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* words;
    } cases[] = {
        {".method @m\n  .body\n    frobnicate\n.end", 3, "unknown instruction 'frobnicate'"},
        {".method @m\n  .body\n    jump nowhere\n.end", 3, "no label nowhere"},
        {"\n.script\n  init @missing\n.end", 3, "no method @missing"},
        {".method @m\n", 1, "has no .end"},
        {".string \"abc", 1, "unterminated string"},
        {".method @m\n.end\n.method @m\n.end", 3, "defined twice"},
        {".method @m\n  .body\n    getlocal\n.end", 3, "unexpected end of line"},
        {".method @m\n  .body\n    pushbyte 300\n.end", 3, "out of range"},
        {".script\n  slot \"x\" @m\n.end", 2, "takes no method"},
        {"getlocal0", 1, "expected a directive"},
        {".raw\n u8 1\n.end\n.string \"x\"", 0, "cannot be combined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Assembler::assemble(c.text, "f.qasm");
            ADD_FAILURE() << "assembled";
        } catch (const AssemblyError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

} // namespace
