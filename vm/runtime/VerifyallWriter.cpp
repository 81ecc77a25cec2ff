#include "vm/runtime/VerifyallWriter.h"

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/qbcformat/Opcodes.h"
#include "vm/runtime/BaseExecMgr.h"

namespace qvmplus {

void VerifyallWriter::opPlain(FrameState* s, const uint8_t* pc, uint8_t op, Traits* t) {
    if (op == OP_newactivation) mgr_->enqueueTraits(t);
    NullWriter::opPlain(s, pc, op, t);
}

void VerifyallWriter::opWithIndex(FrameState* s, const uint8_t* pc, uint8_t op, uint32_t a, Traits* t) {
    // The verifier has checked the index before it reports the instruction.
    if (op == OP_newclass && a < pool_->classes.size()) {
        if (Traits* ctraits = pool_->classes[a]) {
            mgr_->enqueueTraits(ctraits);
            mgr_->enqueueTraits(ctraits->itraits);
        }
    } else if (op == OP_newfunction && a < pool_->methods.size()) {
        if (MethodInfo* f = pool_->methods[a]) {
            mgr_->enqueueMethod(f);
            mgr_->enqueueTraits(f->declaringTraits());
        }
    }
    NullWriter::opWithIndex(s, pc, op, a, t);
}

} // namespace qvmplus
