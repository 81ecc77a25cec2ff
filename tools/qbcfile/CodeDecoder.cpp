#include "tools/qbcfile/CodeDecoder.h"

#include <set>

namespace qbc {

using qvmplus::OperandForm;

std::vector<int64_t> Instruction::targets() const {
    std::vector<int64_t> t;
    if (info().form == OperandForm::S24) {
        t.push_back(int64_t(pc + length) + offset);
    } else if (info().form == OperandForm::SWITCH) {
        t.push_back(int64_t(pc) + offset);
        for (int32_t c : caseOffsets) t.push_back(int64_t(pc) + c);
    }
    return t;
}

namespace {

struct Cursor {
    std::span<const uint8_t> code;
    size_t pos;
    bool ok = true;
    uint8_t u8() {
        if (pos >= code.size()) {
            ok = false;
            return 0;
        }
        return code[pos++];
    }
    uint32_t u30(bool& large) {
        uint32_t r = 0;
        for (int i = 0; i < 5; i++) {
            uint8_t b = u8();
            r |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        if (r >= 0x40000000u) large = true;
        return r;
    }
    int32_t s24() {
        uint32_t v = u8();
        v |= uint32_t(u8()) << 8;
        v |= uint32_t(u8()) << 16;
        return int32_t(v << 8) >> 8;
    }
};

} // namespace

std::string CodeDecoder::decode(std::span<const uint8_t> code, size_t pc, Instruction& out) {
    out = Instruction{};
    out.pc = pc;
    if (pc >= code.size()) return "no instruction at the end of the code";
    out.opcode = code[pc];
    const qvmplus::OpcodeInfo& info = out.info();
    if (!info.isInstruction()) {
        out.length = 1;
        return std::string("opcode ") + info.name + " is not an instruction";
    }
    Cursor c{code, pc + 1};
    if (pc + 1 < code.size()) out.byte = code[pc + 1];
    switch (info.form) {
    case OperandForm::NONE:
        break;
    case OperandForm::U8:
        out.op1 = c.u8();
        break;
    case OperandForm::U30:
        out.op1 = c.u30(out.largeOperand);
        break;
    case OperandForm::U30_U30:
        out.op1 = c.u30(out.largeOperand);
        out.op2 = c.u30(out.largeOperand);
        break;
    case OperandForm::S24:
        out.offset = c.s24();
        break;
    case OperandForm::SWITCH: {
        out.offset = c.s24();
        out.op2 = c.u30(out.largeOperand);
        if (!c.ok || out.largeOperand || (uint64_t(out.op2) + 1) * 3 > code.size() - c.pos) {
            out.length = code.size() - pc;
            return "lookupswitch case table exceeds the code";
        }
        for (uint32_t k = 0; k <= out.op2; k++) out.caseOffsets.push_back(c.s24());
        break;
    }
    case OperandForm::DEBUG:
        c.u8();
        out.op1 = c.u30(out.largeOperand);
        out.debugRegister = c.u8();
        out.op2 = c.u30(out.largeOperand);
        break;
    }
    if (!c.ok) {
        out.length = code.size() - pc;
        return std::string(info.name) + " runs past the end of the code";
    }
    if (out.opcode == qvmplus::OP_pushshort) out.largeOperand = false;
    out.length = c.pos - pc;
    return {};
}

std::string CodeDecoder::checkCode(std::span<const uint8_t> code) {
    std::set<size_t> starts;
    std::vector<std::pair<size_t, int64_t>> targets;
    for (size_t pc = 0; pc < code.size();) {
        Instruction in;
        std::string problem = decode(code, pc, in);
        if (!problem.empty()) return "offset " + std::to_string(pc) + ": " + problem;
        if (in.largeOperand) return "offset " + std::to_string(pc) + ": operand of 2^30 or more";
        starts.insert(pc);
        for (int64_t t : in.targets()) targets.emplace_back(pc, t);
        pc += in.length;
    }
    for (auto [from, t] : targets)
        if (t < 0 || size_t(t) >= code.size() || !starts.count(size_t(t)))
            return "offset " + std::to_string(from) + ": branch target " + std::to_string(t) +
                   " is not the start of an instruction";
    return {};
}

} // namespace qbc
