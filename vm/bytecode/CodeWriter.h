// One link of the chain that receives the verifier's output: every accepted
// instruction with the abstract frame before it and the types worked out for
// it. The base writer ignores every event; links that act on some derive
// from NullWriter, which passes everything on to the next link.
#pragma once

#include <cstdint>

namespace qvmplus {

class CodegenDriver;
class FrameState;
class MethodInfo;
class Traits;

class CodeWriter {
public:
    virtual ~CodeWriter() = default;

    // An instruction without operands; type is its result or subject type
    // where the rule gives one (null: any or none).
    virtual void opPlain(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/, Traits* /*type*/) {}
    // An instruction with one operand: branch offset, index, count, register or slot number.
    virtual void opWithIndex(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/, uint32_t /*operand*/,
                             Traits* /*type*/) {}
    // Name index and stack count, method id and argument count, slot number and the object's frame index.
    virtual void opWithTwoOperands(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/,
                                   uint32_t /*operand1*/, uint32_t /*operand2*/, Traits* /*type*/) {}
    // An early-bound call of a known method.
    virtual void opCall(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/, MethodInfo* /*method*/,
                        uint32_t /*dispatchId*/, uint32_t /*argc*/, Traits* /*resultType*/) {}
    // Remove count entries just below the top of the operand stack.
    virtual void opNip(FrameState*, const uint8_t* /*pc*/, uint32_t /*count*/) {}
    // The value at the frame index must be tested for null.
    virtual void checkNull(FrameState*, int /*index*/) {}
    // Convert the value at the frame index to type.
    virtual void coerce(FrameState*, int /*index*/, Traits* /*type*/) {}
    // Start of a pass over a method.
    virtual void beginMethod(FrameState*, const uint8_t* /*codeStart*/, CodegenDriver*) {}
    // End of a pass; the state's pc is the code end.
    virtual void endMethod(FrameState*) {}
    // A block taken from a saved state starts (its target flags still set).
    virtual void beginBlock(FrameState*) {}
    // The instruction's events are complete.
    virtual void instructionDone(FrameState*, const uint8_t* /*pc*/, uint8_t /*opcode*/) {}
    // An instruction is about to be verified.
    virtual void beforeInstruction(FrameState*, const uint8_t* /*pc*/) {}
    // Verification failed; the caller ends its use of the chain.
    virtual void abandon() {}
};

} // namespace qvmplus
