#include "vm/bytecode/InstructionPrinter.h"

#include "vm/bytecode/InstructionPool.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/PrintWriter.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus {

namespace {

// Operands are read only below end; a byte past it reads as 0.
struct OperandReader {
    const uint8_t* p;
    const uint8_t* end;

    uint8_t byte() { return p < end ? *p++ : 0; }
    uint32_t u30() { return PackedInteger::readU30Bounded(p, end); }
    int32_t s24() {
        uint32_t v = byte();
        v |= uint32_t(byte()) << 8;
        v |= uint32_t(byte()) << 16;
        return int32_t(v << 8) >> 8;
    }
};

bool valid(uint32_t index, uint32_t count) {
    return index != 0 && index < count;
}

void writeMultinameOperand(PrintWriter& w, uint32_t index, const InstructionPool& pool) {
    if (valid(index, pool.multinameCount()))
        pool.writeMultiname(w, index);
    else
        w.writeCString("invalid multiname index ").writeUint(index);
}

} // namespace

void InstructionPrinter::printInstruction(PrintWriter& w, const uint8_t* pc, const uint8_t* codeEnd,
                                          uint8_t opcode, int32_t offset, const InstructionPool& pool) {
    const OpcodeInfo& info = opcodeInfo(opcode);
    OperandReader in{pc + 1, codeEnd};

    if (opcode == OP_newclass) {
        uint32_t index = in.u30();
        if (index < pool.classCount()) {
            w.writeCString(info.name).writeChar(' ');
            pool.writeClassName(w, index);
        }
        return;
    }

    w.writeCString(info.name);
    if (opcode >= OP_ifnlt && opcode <= OP_ifstrictne) {
        int32_t delta = in.s24();
        w.writeChar(' ').writeInt(offset + 4 + delta);
        return;
    }

    switch (opcode) {
    case OP_lookupswitch: {
        w.writeCString(" default:").writeInt(offset + in.s24());
        uint32_t count = in.u30() & 0x3FFFFFF;
        w.writeCString(" maxcase:").writeUint(count);
        for (uint64_t i = 0; i <= count; ++i) {
            if (codeEnd - in.p < 3) {
                w.writeCString(" invalid");
                break;
            }
            w.writeChar(' ').writeInt(offset + in.s24());
        }
        return;
    }
    case OP_pushbyte:
        w.writeChar(' ').writeInt(int8_t(in.byte()));
        return;
    case OP_pushstring:
    case OP_debugfile: {
        uint32_t index = in.u30();
        if (valid(index, pool.stringCount())) {
            w.writeCString(" \"");
            pool.writeString(w, index);
            w.writeChar('"');
        } else {
            w.writeCString(" invalid string index=").writeUint(index);
        }
        return;
    }
    case OP_pushint: {
        uint32_t index = in.u30();
        if (valid(index, pool.intCount()))
            w.writeChar(' ').writeInt(pool.intAt(index));
        else
            w.writeCString(" invalid index=").writeUint(index);
        return;
    }
    case OP_pushuint: {
        uint32_t index = in.u30();
        if (valid(index, pool.uintCount()))
            w.writeChar(' ').writeDouble(double(pool.uintAt(index)));
        else
            w.writeCString(" invalid index=").writeUint(index);
        return;
    }
    case OP_pushdouble: {
        uint32_t index = in.u30();
        if (valid(index, pool.doubleCount()))
            w.writeChar(' ').writeDouble(pool.doubleAt(index));
        else
            w.writeCString(" invalid_index=").writeUint(index);
        return;
    }
    case OP_pushnamespace: {
        uint32_t index = in.u30();
        if (valid(index, pool.namespaceCount())) {
            w.writeChar(' ');
            pool.writeNamespaceUri(w, index);
        } else {
            w.writeCString(" invalid index=").writeUint(index);
        }
        return;
    }
    case OP_newfunction:
    case OP_callstatic: {
        uint32_t index = in.u30();
        bool inRange = index < pool.methodCount();
        if (!inRange) w.writeCString(" invalid");
        w.writeCString(" method_id=").writeInt(int32_t(index));
        if (opcode == OP_callstatic) w.writeCString(" argc=").writeInt(int32_t(in.u30()));
        if (inRange) {
            w.writeChar(' ');
            if (!pool.writeMethodName(w, index)) w.writeCString("null");
        }
        return;
    }
    case OP_callsuper:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callsupervoid:
    case OP_callpropvoid: {
        uint32_t index = in.u30();
        uint32_t argc = in.u30();
        w.writeChar(' ');
        writeMultinameOperand(w, index, pool);
        w.writeChar(' ').writeInt(int32_t(argc));
        return;
    }
    case OP_getsuper:
    case OP_setsuper:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
        w.writeChar(' ');
        writeMultinameOperand(w, in.u30(), pool);
        return;
    default:
        break;
    }

    if (info.operandCount == 1) {
        w.writeChar(' ').writeInt(int32_t(in.u30()));
    } else if (info.operandCount == 2) {
        uint32_t first = in.u30();
        uint32_t second = in.u30();
        w.writeChar(' ').writeInt(int32_t(first)).writeChar(' ').writeInt(int32_t(second));
    }
}

} // namespace qvmplus
