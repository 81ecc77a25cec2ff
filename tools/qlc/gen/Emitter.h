// Writes the code of one method body: instructions with their operands,
// forward and backward branches through labels, and a running count of the
// operand-stack and scope-stack depths taken from the shared opcode table, so
// that max_stack and the scope depth of the body come out exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qbcfile/ByteOutput.h"
#include "vm/qbcformat/Opcodes.h"

namespace qlc {

class Emitter {
public:
    struct Label {
        int id = -1;
        bool valid() const { return id >= 0; }
    };

    Label newLabel();
    // Places the label here. Code after an unconditional transfer becomes
    // reachable again with the depths recorded by the branches to the label.
    void bind(Label l);
    // Places the label and a `label` instruction: the target of backward
    // branches. Right after the jump to a loop's condition it takes the
    // depths of that jump.
    void bindLoopHead(Label l);

    void op(uint8_t opcode);
    void opU30(uint8_t opcode, uint32_t operand);
    void opU30U30(uint8_t opcode, uint32_t a, uint32_t b);
    // An instruction with a multiname operand; `parts` are its runtime parts
    // (values the name takes from the stack), `argc` its argument count.
    void opName(uint8_t opcode, uint32_t multiname, uint32_t parts, uint32_t argc = 0, bool hasArgc = false);
    void pushInt(int32_t v, uint32_t intPoolIndex); // pushbyte, pushshort or pushint
    void getLocal(uint32_t reg);
    void setLocal(uint32_t reg);
    void getScopeObject(uint32_t index);
    void branch(uint8_t opcode, Label target);
    void lookupSwitch(Label defaultTarget, const std::vector<Label>& cases);

    // Depths: `stack` and `scope` are the live depths at the current point.
    int stack() const { return stack_; }
    int scope() const { return scope_; }
    bool reachable() const { return reachable_; }
    uint32_t maxStack() const { return uint32_t(maxStack_); }
    uint32_t maxScope() const { return uint32_t(maxScope_); }
    uint32_t position() const { return uint32_t(out_.size()); }
    // Sets the depths at a handler entry: the exception on the stack, no scopes.
    void enterHandler();
    // After an unconditional jump: the depths that the code following it
    // (unreachable until a label) is written with.
    void restoreDepth(int stack, int scope);

    uint32_t newRegister() { return registers_++; }
    // local_count: the reserved registers (receiver and parameters) and every
    // register that reachable code names.
    uint32_t registerCount() const { return std::max(reserved_, usedRegisters_); }
    void reserveRegisters(uint32_t n) {
        if (registers_ < n) registers_ = n;
        if (reserved_ < n) reserved_ = n;
    }

    // Resolves the branch offsets; the first internal inconsistency found, if
    // any, is kept in problem().
    std::vector<uint8_t> finish();
    const std::string& problem() const { return problem_; }

private:
    struct LabelState {
        int64_t pos = -1;
        bool hasDepth = false;
        int stack = 0, scope = 0;
    };
    struct Fixup {
        size_t at;   // where the s24 goes
        size_t base; // the address the offset counts from
        int label;
    };
    void account(uint8_t opcode, uint32_t pops);
    void useRegister(uint32_t r) {
        if (reachable_ && r + 1 > usedRegisters_) usedRegisters_ = r + 1;
    }
    void note(int label);
    void fail(const std::string& p) {
        if (problem_.empty()) problem_ = p;
    }

    qbc::ByteOutput out_;
    std::vector<LabelState> labels_;
    std::vector<Fixup> fixups_;
    int stack_ = 0, scope_ = 0, maxStack_ = 0, maxScope_ = 0;
    bool reachable_ = true;
    bool jumpedLive_ = false; // the last jump was reached (a loop's entry jump)
    uint32_t registers_ = 1, reserved_ = 1, usedRegisters_ = 1;
    std::string problem_;
};

} // namespace qlc
