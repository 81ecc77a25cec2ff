// The link of the code writer chain that gives new classes, functions and
// activation objects the scope chains they are created in, as the verifier's
// second pass reports newclass, newfunction and newactivation. Every event
// is then passed on to the next writer.
#pragma once

#include "vm/bytecode/NullWriter.h"

namespace qvmplus {

class MethodInfo;
class ReaderToplevel;
class Verifier;

class ScopeWriter : public NullWriter {
public:
    ScopeWriter(CodeWriter* next, MethodInfo* method, ReaderToplevel* toplevel, Verifier* verifier)
        : NullWriter(next), method_(method), toplevel_(toplevel), verifier_(verifier) {}

    void opPlain(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type) override;
    void opWithIndex(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                     Traits* type) override;

private:
    MethodInfo* method_;
    ReaderToplevel* toplevel_;
    Verifier* verifier_;
};

} // namespace qvmplus
