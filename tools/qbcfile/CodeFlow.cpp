#include "tools/qbcfile/CodeFlow.h"

#include "tools/qbcfile/CodeDecoder.h"

#include <algorithm>
#include <map>
#include <vector>

namespace qbc {

using namespace qvmplus;

namespace {

struct Depth {
    int64_t stack, scope;
    bool operator==(const Depth&) const = default;
};

uint32_t registerOf(const Instruction& in) {
    uint8_t op = in.opcode;
    if (op >= OP_getlocal0 && op <= OP_getlocal3) return op - OP_getlocal0 + 1u;
    if (op >= OP_setlocal0 && op <= OP_setlocal3) return op - OP_setlocal0 + 1u;
    uint32_t r = 0;
    if (in.info().kind1 == OperandKind::REGISTER) r = std::max(r, in.op1 + 1);
    if (in.info().kind2 == OperandKind::REGISTER) r = std::max(r, in.op2 + 1);
    if (op == OP_debug) r = std::max<uint32_t>(r, in.debugRegister + 1u);
    return r;
}

}  // namespace

CodeShape CodeFlow::analyze(const Block& block, const MethodBody& body) {
    CodeShape shape;
    const std::vector<uint8_t>& code = body.code;
    std::map<size_t, Depth> entry;  // depth on entry of each reached instruction
    std::vector<size_t> work;
    auto note = [&](const std::string& p) {
        if (shape.problem.empty()) shape.problem = p;
    };
    auto reach = [&](size_t from, int64_t target, Depth d) {
        if (target < 0 || size_t(target) >= code.size()) {
            note("offset " + std::to_string(from) + ": branch target " + std::to_string(target) + " is outside the code");
            return;
        }
        auto [it, fresh] = entry.emplace(size_t(target), d);
        if (fresh) {
            work.push_back(size_t(target));
        } else if (!(it->second == d)) {
            note("offset " + std::to_string(target) + ": stack or scope depth is unbalanced (" +
                 std::to_string(it->second.stack) + "/" + std::to_string(it->second.scope) + " and " +
                 std::to_string(d.stack) + "/" + std::to_string(d.scope) + ")");
        }
    };
    if (code.empty()) return shape;
    reach(0, 0, Depth{0, 0});
    for (const ExceptionInfo& e : body.exceptions) {
        if (!(e.from <= e.to && e.to <= e.target && e.target < code.size()))
            note("handler " + std::to_string(e.from) + "-" + std::to_string(e.to) + " -> " + std::to_string(e.target) +
                 ": range or target out of order");
        reach(e.from, e.target, Depth{1, 0});
    }
    shape.maxStack = body.exceptions.empty() ? 0 : 1;
    while (!work.empty()) {
        size_t pc = work.back();
        work.pop_back();
        Depth d = entry[pc];
        for (;;) {
            Instruction in;
            std::string p = CodeDecoder::decode(code, pc, in);
            if (!p.empty()) {
                note("offset " + std::to_string(pc) + ": " + p);
                break;
            }
            const OpcodeInfo& info = in.info();
            uint32_t parts = info.kind1 == OperandKind::MULTINAME ? runtimeParts(block, in.op1) : 0;
            int64_t pops = opcodePops(info, in.op1, in.op2, parts);
            shape.registers = std::max(shape.registers, registerOf(in));
            if (d.stack < pops) note("offset " + std::to_string(pc) + ": stack underflow in " + info.name);
            // Operands that the depths or the body bound.
            if (in.opcode == OP_getscopeobject && in.byte >= d.scope)
                note("offset " + std::to_string(pc) + ": getscopeobject " + std::to_string(in.byte) +
                     " beyond the scope depth " + std::to_string(d.scope));
            if (in.opcode == OP_newcatch && in.op1 >= body.exceptions.size())
                note("offset " + std::to_string(pc) + ": newcatch of handler " + std::to_string(in.op1) + ", which does not exist");
            if (in.opcode == OP_hasnext2 && in.op1 == in.op2)
                note("offset " + std::to_string(pc) + ": hasnext2 with one register for object and index");
            d.stack = std::max<int64_t>(0, d.stack - pops) + info.pushes;
            d.scope += info.scope;
            if (d.scope < 0) {
                note("offset " + std::to_string(pc) + ": scope stack underflow");
                d.scope = 0;
            }
            shape.maxStack = uint32_t(std::max<int64_t>(shape.maxStack, d.stack));
            shape.maxScope = uint32_t(std::max<int64_t>(shape.maxScope, d.scope));
            for (int64_t t : in.targets()) {
                // A backward branch must land on a `label` instruction.
                if (t >= 0 && size_t(t) <= pc && size_t(t) < code.size() && code[size_t(t)] != OP_label)
                    note("offset " + std::to_string(pc) + ": backward branch to " + std::to_string(t) + ", which is no label");
                reach(pc, t, d);
            }
            if (info.endsBlock()) break;
            pc += in.length;
            if (pc >= code.size()) {
                note("code falls off the end of the method");
                break;
            }
            auto it = entry.find(pc);
            if (it != entry.end()) {
                reach(pc - in.length, int64_t(pc), d);
                break;
            }
            entry.emplace(pc, d);
        }
    }
    return shape;
}

}  // namespace qbc
