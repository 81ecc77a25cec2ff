// The printer's text for a table of instructions over a small pool whose
// multinames, classes and methods print as recognisable stand-in texts.
#include <cstdint>
#include <string>
#include <vector>

#include "vm/bytecode/InstructionPool.h"
#include "vm/bytecode/InstructionPrinter.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/tests/StringTestSupport.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus {
namespace {

// Every table has index 0 plus the entries listed; a few methods have no name.
class TablePool : public InstructionPool {
public:
    std::vector<std::string> strings{"", "abc", "x\"y"};
    std::vector<int32_t> ints{0, -7, 2147483647};
    std::vector<uint32_t> uints{0, 4294967295u};
    std::vector<double> doubles{0, 1.5, -0.25, 1e21};
    std::vector<std::string> namespaces{"", "http://ns.example/a"};
    std::vector<std::string> multinames{"", "public::foo", "vantel.events:Event"};
    std::vector<std::string> methods{"f", "", "g"}; // "" has no name
    std::vector<std::string> classes{"Point", "Rect"};

    uint32_t stringCount() const override { return uint32_t(strings.size()); }
    uint32_t intCount() const override { return uint32_t(ints.size()); }
    uint32_t uintCount() const override { return uint32_t(uints.size()); }
    uint32_t doubleCount() const override { return uint32_t(doubles.size()); }
    uint32_t namespaceCount() const override { return uint32_t(namespaces.size()); }
    uint32_t multinameCount() const override { return uint32_t(multinames.size()); }
    uint32_t methodCount() const override { return uint32_t(methods.size()); }
    uint32_t classCount() const override { return uint32_t(classes.size()); }
    int32_t intAt(uint32_t i) const override { return ints.at(i); }
    uint32_t uintAt(uint32_t i) const override { return uints.at(i); }
    double doubleAt(uint32_t i) const override { return doubles.at(i); }
    void writeString(PrintWriter& w, uint32_t i) const override { w.writeCString(strings.at(i).c_str()); }
    void writeNamespaceUri(PrintWriter& w, uint32_t i) const override {
        w.writeCString(namespaces.at(i).c_str());
    }
    void writeMultiname(PrintWriter& w, uint32_t i) const override {
        w.writeCString(multinames.at(i).c_str());
    }
    void writeClassName(PrintWriter& w, uint32_t i) const override { w.writeCString(classes.at(i).c_str()); }
    bool writeMethodName(PrintWriter& w, uint32_t i) const override {
        if (methods.at(i).empty()) return false;
        w.writeCString(methods.at(i).c_str());
        return true;
    }
};

struct Row {
    std::vector<uint8_t> code; // the instruction, opcode first
    int32_t offset;
    const char* text;
};

class InstructionPrinterTest : public StringTest {
protected:
    std::string print(const std::vector<uint8_t>& code, int32_t offset, size_t codeLength) {
        StringBuffer out(gc);
        InstructionPrinter::printInstruction(out, code.data(), code.data() + codeLength, code[0], offset,
                                             pool);
        return out.c_str();
    }
    TablePool pool;
};

TEST_F(InstructionPrinterTest, TableOfInstructions) {
    const Row rows[] = {
        {{OP_getlocal, 1}, 0, "getlocal 1"},
        {{OP_jump, 22, 0, 0}, 16, "jump 42"},
        {{OP_iffalse, 0xFC, 0xFF, 0xFF}, 10, "iffalse 10"}, // -4: back to itself
        {{OP_ifstrictne, 0, 0, 0x80}, 0, "ifstrictne -8388604"},
        {{OP_pushbyte, 0xFF}, 0, "pushbyte -1"},
        {{OP_pushbyte, 0x7F}, 0, "pushbyte 127"},
        {{OP_pushstring, 1}, 0, "pushstring \"abc\""},
        {{OP_debugfile, 2}, 0, "debugfile \"x\"y\""},
        {{OP_pushstring, 0}, 0, "pushstring invalid string index=0"},
        {{OP_pushstring, 3}, 0, "pushstring invalid string index=3"},
        {{OP_pushint, 1}, 0, "pushint -7"},
        {{OP_pushint, 2}, 0, "pushint 2147483647"},
        {{OP_pushint, 0}, 0, "pushint invalid index=0"},
        {{OP_pushuint, 1}, 0, "pushuint 4294967295"},
        {{OP_pushuint, 2}, 0, "pushuint invalid index=2"},
        {{OP_pushdouble, 1}, 0, "pushdouble 1.5"},
        {{OP_pushdouble, 3}, 0, "pushdouble 1e+21"},
        {{OP_pushdouble, 9}, 0, "pushdouble invalid_index=9"},
        {{OP_pushnamespace, 1}, 0, "pushnamespace http://ns.example/a"},
        {{OP_pushnamespace, 0}, 0, "pushnamespace invalid index=0"},
        {{OP_newfunction, 0}, 0, "newfunction method_id=0 f"},
        {{OP_newfunction, 1}, 0, "newfunction method_id=1 null"},
        {{OP_newfunction, 3}, 0, "newfunction invalid method_id=3"},
        {{OP_callstatic, 2, 5}, 0, "callstatic method_id=2 argc=5 g"},
        {{OP_callstatic, 0x83, 0x01, 1}, 0, "callstatic invalid method_id=131 argc=1"},
        {{OP_callproperty, 1, 2}, 0, "callproperty public::foo 2"},
        {{OP_callpropvoid, 7, 0}, 0, "callpropvoid invalid multiname index 7 0"},
        {{OP_callsuper, 2, 1}, 0, "callsuper vantel.events:Event 1"},
        {{OP_getproperty, 1}, 0, "getproperty public::foo"},
        {{OP_coerce, 0}, 0, "coerce invalid multiname index 0"},
        {{OP_istype, 2}, 0, "istype vantel.events:Event"},
        {{OP_getlex, 1}, 0, "getlex 1"}, // not among the multiname operands
        {{OP_constructprop, 1, 3}, 0, "constructprop 1 3"},
        {{OP_callmethod, 0x80, 0x02, 4}, 0, "callmethod 256 4"},
        {{OP_newclass, 1}, 0, "newclass Rect"},
        {{OP_newclass, 2}, 0, ""}, // out of range: not even the name
        {{OP_add}, 0, "add"},
        {{OP_debug, 1, 1, 0, 0}, 0, "debug"},
        {{OP_debugline, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0, "debugline -1"}, // u30 as a signed number
        {{0x3F}, 0, "0x3F"},
    };
    for (const Row& row : rows) EXPECT_EQ(print(row.code, row.offset, row.code.size()), row.text) << row.text;
}

TEST_F(InstructionPrinterTest, LookupSwitchTargetsAndTruncation) {
    // default +20, two cases (count 1): -3 and +9, from offset 100.
    std::vector<uint8_t> code{OP_lookupswitch, 20, 0, 0, 1, 0xFD, 0xFF, 0xFF, 9, 0, 0};
    EXPECT_EQ(print(code, 100, code.size()), "lookupswitch default:120 maxcase:1 97 109");
    // The second case offset lies beyond the code's end.
    EXPECT_EQ(print(code, 100, code.size() - 1), "lookupswitch default:120 maxcase:1 97 invalid");
    // A case count far beyond the code stops at the first missing offset.
    std::vector<uint8_t> huge{OP_lookupswitch, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 4, 0, 0};
    EXPECT_EQ(print(huge, 0, huge.size()), "lookupswitch default:0 maxcase:67108863 4 invalid");
}

TEST_F(InstructionPrinterTest, OperandsCutShortAreNotReadPastTheEnd) {
    std::vector<uint8_t> code{OP_pushint, 0x81, 0x00};
    EXPECT_EQ(print(code, 0, 2), "pushint -7"); // the u30 stops at the end: 1
    std::vector<uint8_t> branch{OP_jump, 5, 0, 0};
    EXPECT_EQ(print(branch, 0, 2), "jump 9");
}

} // namespace
} // namespace qvmplus
