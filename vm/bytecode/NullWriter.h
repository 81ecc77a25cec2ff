// A link of the code writer chain that passes every event unchanged to the
// next writer. Links that act on a few events derive from it and override
// those; destroying a link leaves the next one alone.
#pragma once

#include "vm/bytecode/CodeWriter.h"

namespace qvmplus {

class NullWriter : public CodeWriter {
public:
    explicit NullWriter(CodeWriter* next) : next_(next) {}

    CodeWriter* next() const { return next_; }

    void opPlain(FrameState* s, const uint8_t* pc, uint8_t op, Traits* t) override {
        next_->opPlain(s, pc, op, t);
    }
    void opWithIndex(FrameState* s, const uint8_t* pc, uint8_t op, uint32_t a, Traits* t) override {
        next_->opWithIndex(s, pc, op, a, t);
    }
    void opWithTwoOperands(FrameState* s, const uint8_t* pc, uint8_t op, uint32_t a, uint32_t b,
                           Traits* t) override {
        next_->opWithTwoOperands(s, pc, op, a, b, t);
    }
    void opCall(FrameState* s, const uint8_t* pc, uint8_t op, MethodInfo* m, uint32_t disp, uint32_t argc,
                Traits* t) override {
        next_->opCall(s, pc, op, m, disp, argc, t);
    }
    void opNip(FrameState* s, const uint8_t* pc, uint32_t n) override { next_->opNip(s, pc, n); }
    void checkNull(FrameState* s, int i) override { next_->checkNull(s, i); }
    void coerce(FrameState* s, int i, Traits* t) override { next_->coerce(s, i, t); }
    void beginMethod(FrameState* s, const uint8_t* start, CodegenDriver* d) override {
        next_->beginMethod(s, start, d);
    }
    void endMethod(FrameState* s) override { next_->endMethod(s); }
    void beginBlock(FrameState* s) override { next_->beginBlock(s); }
    void instructionDone(FrameState* s, const uint8_t* pc, uint8_t op) override {
        next_->instructionDone(s, pc, op);
    }
    void beforeInstruction(FrameState* s, const uint8_t* pc) override { next_->beforeInstruction(s, pc); }
    void abandon() override { next_->abandon(); }

private:
    CodeWriter* next_;
};

} // namespace qvmplus
