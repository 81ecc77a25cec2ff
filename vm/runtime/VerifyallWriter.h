// The link of the code writer chain that verify-all mode puts in front of
// the writer a method is verified for: it forwards every event, and queues
// with the execution manager what the verified code makes reachable (the
// activation type of newactivation, both types of the class of newclass,
// the method of newfunction), so that those are verified in turn.
#pragma once

#include <cstdint>

#include "vm/bytecode/NullWriter.h"

namespace qvmplus {

class BaseExecMgr;
class PoolObject;

class VerifyallWriter : public NullWriter {
public:
    VerifyallWriter(CodeWriter* next, PoolObject* pool, BaseExecMgr* mgr)
        : NullWriter(next), pool_(pool), mgr_(mgr) {}

    void opPlain(FrameState* s, const uint8_t* pc, uint8_t op, Traits* t) override;
    void opWithIndex(FrameState* s, const uint8_t* pc, uint8_t op, uint32_t a, Traits* t) override;

private:
    PoolObject* pool_;
    BaseExecMgr* mgr_;
};

} // namespace qvmplus
