#include "tools/qbcfile/CodeFlow.h"

#include "tools/qbcfile/CodeDecoder.h"

#include <algorithm>
#include <map>
#include <set>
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

} // namespace

CodeShape CodeFlow::analyze(const Block& block, const MethodBody& body) {
    CodeShape shape;
    const std::vector<uint8_t>& code = body.code;
    std::map<size_t, Depth> entry; // depth on entry of each reached instruction
    std::vector<size_t> work;
    auto note = [&](const std::string& p) {
        if (shape.problem.empty()) shape.problem = p;
    };
    auto reach = [&](size_t from, int64_t target, Depth d) {
        if (target < 0 || size_t(target) >= code.size()) {
            note("offset " + std::to_string(from) + ": branch target " + std::to_string(target) +
                 " is outside the code");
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
            note("handler " + std::to_string(e.from) + "-" + std::to_string(e.to) + " -> " +
                 std::to_string(e.target) + ": range or target out of order");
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
                note("offset " + std::to_string(pc) + ": newcatch of handler " + std::to_string(in.op1) +
                     ", which does not exist");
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
                    note("offset " + std::to_string(pc) + ": backward branch to " + std::to_string(t) +
                         ", which is no label");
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

namespace {

enum Tag : uint8_t { Other, Int, Str, Ns };

struct TypeState {
    std::vector<Tag> stack, regs;
    bool operator==(const TypeState&) const = default;
};

// Merges `in` into `into`; true when `into` changed.
bool mergeInto(TypeState& into, const TypeState& in) {
    bool changed = false;
    auto merge = [&](std::vector<Tag>& a, const std::vector<Tag>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (a[i] != b[i] && a[i] != Other) {
                a[i] = Other;
                changed = true;
            }
    };
    merge(into.stack, in.stack);
    merge(into.regs, in.regs);
    return changed;
}

Tag tagOfTypeName(const Block& block, uint32_t mn) {
    if (mn == 0 || mn > block.multinames.size()) return Other;
    const Multiname& m = block.multiname(mn);
    if (m.kind != mnkind::QName || !m.name || m.name > block.strings.size()) return Other;
    const std::string& n = block.string(m.name);
    return n == "int" ? Int : n == "String" ? Str : n == "Namespace" ? Ns : Other;
}

const char* tagName(Tag t) {
    return t == Int ? "int" : t == Str ? "String" : t == Ns ? "Namespace" : "another type";
}

} // namespace

std::string CodeFlow::checkExactTypes(const Block& block, const MethodBody& body) {
    const std::vector<uint8_t>& code = body.code;
    if (code.empty()) return "";
    TypeState entry;
    entry.regs.assign(std::max<uint32_t>(body.localCount, 1), Other);
    if (body.method < block.methods.size()) {
        const MethodInfo& mi = block.methods[body.method];
        for (size_t i = 0; i < mi.paramTypes.size() && i + 1 < entry.regs.size(); i++)
            entry.regs[i + 1] = tagOfTypeName(block, mi.paramTypes[i]);
    }
    // Every join point, so that a straight run stops and merges there.
    std::set<size_t> joins;
    for (size_t pc = 0; pc < code.size();) {
        Instruction in;
        if (!CodeDecoder::decode(code, pc, in).empty()) break;
        for (int64_t t : in.targets()) joins.insert(size_t(t));
        pc += in.length;
    }
    for (const ExceptionInfo& e : body.exceptions) joins.insert(e.target);
    std::map<size_t, TypeState> states;
    std::vector<size_t> work;
    auto reach = [&](size_t target, const TypeState& st) {
        if (target >= code.size()) return;
        auto [it, fresh] = states.emplace(target, st);
        if (fresh || mergeInto(it->second, st)) work.push_back(target);
    };
    reach(0, entry);
    std::string problem;
    auto fault = [&](size_t pc, const std::string& what) {
        if (problem.empty()) problem = "offset " + std::to_string(pc) + ": " + what;
    };
    auto expect = [&](size_t pc, const TypeState& st, size_t fromTop, Tag want, const char* what) {
        if (fromTop >= st.stack.size()) return;
        Tag have = st.stack[st.stack.size() - 1 - fromTop];
        if (have != want)
            fault(pc, std::string(what) + " is " + tagName(have) + ", not exactly " + tagName(want));
    };
    while (!work.empty() && problem.empty()) {
        size_t pc = work.back();
        work.pop_back();
        TypeState st = states[pc];
        for (;;) {
            Instruction in;
            if (!CodeDecoder::decode(code, pc, in).empty()) break;
            const OpcodeInfo& info = in.info();
            // Exception edges: the registers as they are, the exception alone on the stack.
            if (info.canThrow)
                for (const ExceptionInfo& e : body.exceptions)
                    if (pc >= e.from && pc < e.to) {
                        TypeState h;
                        h.regs = st.regs;
                        h.stack = {Other};
                        reach(e.target, h);
                    }
            uint32_t parts = info.kind1 == OperandKind::MULTINAME ? runtimeParts(block, in.op1) : 0;
            uint32_t pops = opcodePops(info, in.op1, in.op2, parts);
            uint8_t op = in.opcode;
            // The checks, on the stack before the instruction.
            if (op == OP_lookupswitch) expect(pc, st, 0, Int, "the lookupswitch index");
            if (op == OP_nextname || op == OP_nextvalue || op == OP_hasnext)
                expect(pc, st, 0, Int, "the index");
            if (op == OP_hasnext2 && in.op2 < st.regs.size() && st.regs[in.op2] != Int)
                fault(pc, std::string("the hasnext2 index register is ") + tagName(st.regs[in.op2]) +
                              ", not exactly int");
            if (op == OP_newobject)
                for (uint32_t k = 0; k < in.op1; k++) expect(pc, st, 2 * k + 1, Str, "a newobject name");
            if (parts && in.op1 <= block.multinames.size()) {
                uint8_t kind = block.multiname(in.op1).kind;
                // The runtime parts lie above the object, below a value or the arguments.
                size_t above = (op == OP_setproperty || op == OP_initproperty || op == OP_setsuper) ? 1
                               : info.popsVar == StackVar::NAME_OP2                                 ? in.op2
                                                                                                    : 0;
                if (kind == mnkind::RTQName || kind == mnkind::RTQNameA)
                    expect(pc, st, above, Ns, "the runtime namespace");
                if (kind == mnkind::RTQNameL || kind == mnkind::RTQNameLA) {
                    expect(pc, st, above, Str, "the runtime name");
                    expect(pc, st, above + 1, Ns, "the runtime namespace");
                }
            }
            if (!problem.empty()) break;
            // The effect.
            Tag top = st.stack.empty() ? Other : st.stack.back();
            Tag second = st.stack.size() >= 2 ? st.stack[st.stack.size() - 2] : Other;
            auto reg = [&](uint32_t r) -> Tag& {
                if (r >= st.regs.size()) st.regs.resize(r + 1, Other);
                return st.regs[r];
            };
            st.stack.resize(st.stack.size() >= pops ? st.stack.size() - pops : 0);
            Tag pushed = Other;
            switch (op) {
            case OP_pushbyte:
            case OP_pushshort:
            case OP_pushint:
            case OP_convert_i:
            case OP_coerce_i:
            case OP_add_i:
            case OP_subtract_i:
            case OP_multiply_i:
            case OP_negate_i:
            case OP_increment_i:
            case OP_decrement_i:
            case OP_bitnot:
            case OP_bitand:
            case OP_bitor:
            case OP_bitxor:
            case OP_lshift:
            case OP_rshift:
            case OP_sxi1:
            case OP_sxi8:
            case OP_sxi16:
            case OP_li8:
            case OP_li16:
            case OP_li32:
                pushed = Int;
                break;
            case OP_pushstring:
            case OP_convert_s:
            case OP_coerce_s:
            case OP_typeof:
            case OP_esc_xelem:
            case OP_esc_xattr:
                pushed = Str;
                break;
            case OP_add:
                pushed = top == Str || second == Str ? Str : Other;
                break;
            case OP_pushnamespace:
                pushed = Ns;
                break;
            case OP_coerce:
                pushed = tagOfTypeName(block, in.op1);
                break;
            case OP_getlocal0:
            case OP_getlocal1:
            case OP_getlocal2:
            case OP_getlocal3:
                pushed = reg(op - OP_getlocal0);
                break;
            case OP_getlocal:
                pushed = reg(in.op1);
                break;
            case OP_setlocal0:
            case OP_setlocal1:
            case OP_setlocal2:
            case OP_setlocal3:
                reg(op - OP_setlocal0) = top;
                break;
            case OP_setlocal:
                reg(in.op1) = top;
                break;
            case OP_kill:
                reg(in.op1) = Other;
                break;
            case OP_inclocal_i:
            case OP_declocal_i:
                reg(in.op1) = Int;
                break;
            case OP_inclocal:
            case OP_declocal:
                reg(in.op1) = Other;
                break;
            case OP_hasnext2:
                reg(in.op1) = Other;
                break;
            case OP_dup:
                pushed = top;
                break;
            default:
                break;
            }
            if (op == OP_swap) {
                st.stack.push_back(top);
                st.stack.push_back(second);
            } else if (op == OP_dup) {
                st.stack.push_back(top);
                st.stack.push_back(top);
            } else {
                for (uint32_t i = 0; i < info.pushes; i++) st.stack.push_back(pushed);
            }
            for (int64_t t : in.targets()) reach(size_t(t), st);
            if (info.endsBlock()) break;
            pc += in.length;
            if (pc >= code.size()) break;
            if (joins.count(pc)) {
                reach(pc, st);
                break;
            }
        }
    }
    return problem;
}

} // namespace qbc
