#include "tools/qlc/gen/Emitter.h"

#include <algorithm>

namespace qlc {

using namespace qvmplus;

Emitter::Label Emitter::newLabel() {
    labels_.emplace_back();
    return Label{int(labels_.size() - 1)};
}

void Emitter::note(int label) {
    LabelState& l = labels_[size_t(label)];
    if (!reachable_) return;
    if (!l.hasDepth) {
        l.hasDepth = true;
        l.stack = stack_;
        l.scope = scope_;
    } else if (l.stack != stack_ || l.scope != scope_) {
        fail("unbalanced join at label " + std::to_string(label));
    }
}

void Emitter::bind(Label l) {
    LabelState& s = labels_[size_t(l.id)];
    if (s.pos >= 0) fail("label bound twice");
    s.pos = int64_t(out_.size());
    if (reachable_) {
        note(l.id);
    } else if (s.hasDepth) {
        stack_ = s.stack;
        scope_ = s.scope;
        reachable_ = true;
    }
}

void Emitter::bindLoopHead(Label l) {
    LabelState& s = labels_[size_t(l.id)];
    if (!reachable_ && !s.hasDepth && jumpedLive_) {
        // Entered only by a later backward branch: the depths where control
        // left off (the jump to the loop's condition).
        reachable_ = true;
        s.hasDepth = true;
        s.stack = stack_;
        s.scope = scope_;
    }
    bind(l);
    op(OP_label);
}

void Emitter::restoreDepth(int stack, int scope) {
    if (!reachable_) {
        stack_ = stack;
        scope_ = scope;
    }
}

void Emitter::account(uint8_t opcode, uint32_t pops) {
    const OpcodeInfo& info = opcodeInfo(opcode);
    if (!reachable_) return;
    if (stack_ < int(pops)) fail(std::string("stack underflow at ") + info.name);
    stack_ = std::max(0, stack_ - int(pops)) + info.pushes;
    scope_ += info.scope;
    if (scope_ < 0) fail("scope underflow");
    maxStack_ = std::max(maxStack_, stack_);
    maxScope_ = std::max(maxScope_, scope_);
    if (info.endsBlock()) reachable_ = false;
}

void Emitter::op(uint8_t opcode) {
    out_.u8(opcode);
    account(opcode, opcodeInfo(opcode).pops);
}

void Emitter::opU30(uint8_t opcode, uint32_t operand) {
    if (opcodeInfo(opcode).kind1 == OperandKind::REGISTER) useRegister(operand);
    out_.u8(opcode);
    out_.u30(operand);
    account(opcode, opcodePops(opcodeInfo(opcode), operand, 0, 0));
}

void Emitter::opU30U30(uint8_t opcode, uint32_t a, uint32_t b) {
    if (opcodeInfo(opcode).kind1 == OperandKind::REGISTER) useRegister(a);
    if (opcodeInfo(opcode).kind2 == OperandKind::REGISTER) useRegister(b);
    out_.u8(opcode);
    out_.u30(a);
    out_.u30(b);
    account(opcode, opcodePops(opcodeInfo(opcode), a, b, 0));
}

void Emitter::opName(uint8_t opcode, uint32_t multiname, uint32_t parts, uint32_t argc, bool hasArgc) {
    out_.u8(opcode);
    out_.u30(multiname);
    if (hasArgc) out_.u30(argc);
    account(opcode, opcodePops(opcodeInfo(opcode), multiname, argc, parts));
}

void Emitter::pushInt(int32_t v, uint32_t intPoolIndex) {
    if (v >= -128 && v <= 127) {
        out_.u8(OP_pushbyte);
        out_.u8(uint8_t(int8_t(v)));
        account(OP_pushbyte, 0);
    } else {
        opU30(OP_pushint, intPoolIndex);
    }
}

void Emitter::getLocal(uint32_t reg) {
    useRegister(reg);
    if (reg < 4)
        op(uint8_t(OP_getlocal0 + reg));
    else
        opU30(OP_getlocal, reg);
}

void Emitter::setLocal(uint32_t reg) {
    useRegister(reg);
    if (reg < 4)
        op(uint8_t(OP_setlocal0 + reg));
    else
        opU30(OP_setlocal, reg);
}

void Emitter::getScopeObject(uint32_t index) {
    out_.u8(OP_getscopeobject);
    out_.u8(uint8_t(index));
    account(OP_getscopeobject, 0);
}

void Emitter::branch(uint8_t opcode, Label target) {
    out_.u8(opcode);
    size_t at = out_.size();
    out_.s24(0);
    bool live = reachable_;
    account(opcode, opcodeInfo(opcode).pops);
    // The depth after popping the condition travels along the edge.
    reachable_ = live;
    note(target.id);
    reachable_ = live && opcode != OP_jump;
    if (opcode == OP_jump) jumpedLive_ = live;
    fixups_.push_back({at, out_.size(), target.id});
}

void Emitter::lookupSwitch(Label defaultTarget, const std::vector<Label>& cases) {
    size_t base = out_.size();
    out_.u8(OP_lookupswitch);
    bool live = reachable_;
    account(OP_lookupswitch, 1);
    reachable_ = live;
    fixups_.push_back({out_.size(), base, defaultTarget.id});
    note(defaultTarget.id);
    out_.s24(0);
    out_.u30(uint32_t(cases.size() - 1));
    for (const Label& c : cases) {
        fixups_.push_back({out_.size(), base, c.id});
        note(c.id);
        out_.s24(0);
    }
    reachable_ = false;
}

void Emitter::enterHandler() {
    stack_ = 1;
    scope_ = 0;
    reachable_ = true;
    maxStack_ = std::max(maxStack_, 1);
}

std::vector<uint8_t> Emitter::finish() {
    for (const Fixup& f : fixups_) {
        const LabelState& l = labels_[size_t(f.label)];
        if (l.pos < 0) {
            fail("branch to a label that was never placed");
            continue;
        }
        int64_t offset = l.pos - int64_t(f.base);
        if (offset < -(int64_t(1) << 23) || offset >= (int64_t(1) << 23))
            fail("a branch reaches farther than 8 MB");
        out_.patchS24(f.at, int32_t(offset));
    }
    return out_.bytes();
}

} // namespace qlc
