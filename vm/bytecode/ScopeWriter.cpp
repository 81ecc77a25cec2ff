#include "vm/bytecode/ScopeWriter.h"

#include <vector>

#include "vm/bytecode/FrameState.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/Verifier.h"
#include "vm/core/VerifyError.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus {

namespace {

std::vector<ScopeTypeChain::Entry> liveScopes(const FrameState* state) {
    std::vector<ScopeTypeChain::Entry> out;
    out.reserve(size_t(state->scopeDepth));
    for (int i = 0; i < state->scopeDepth; i++)
        out.push_back({state->scopeValue(i).type, state->scopeValue(i).isWith != 0});
    return out;
}

} // namespace

void ScopeWriter::opPlain(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type) {
    // The event's type is the method's activation type.
    if (opcode == OP_newactivation && type) Traits::declareActivationScope(method_);
    NullWriter::opPlain(state, pc, opcode, type);
}

void ScopeWriter::opWithIndex(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                              Traits* type) {
    HXgc::GC* gc = verifier_->gc();
    if (opcode == OP_newclass && type) {
        Traits* ctraits = type;
        Traits* itraits = ctraits->itraits;
        std::vector<ScopeTypeChain::Entry> entries = liveScopes(state);
        ScopeTypeChain* outer = verifier_->declaringScope();
        ScopeTypeChain* cscope = ScopeTypeChain::build(gc, ctraits, outer, entries.data(),
                                                       int32_t(entries.size()), nullptr, ctraits);
        if (state->scopeDepth > 0) {
            Traits* top = state->scopeValue(state->scopeDepth - 1).type;
            if (!top || !itraits || top->itraits != itraits->base())
                verifier_->reportFailure(kCorruptQbcError);
        }
        ScopeTypeChain* iscope = ScopeTypeChain::build(gc, itraits, cscope, nullptr, 0, ctraits, itraits);
        ctraits->resolveWithSupertypes(toplevel_);
        if (itraits) itraits->resolveWithSupertypes(toplevel_);
        if (!ctraits->declaringScope) {
            ctraits->declaringScope = cscope;
            if (itraits) itraits->declaringScope = iscope;
        } else if (!ctraits->declaringScope->sameAs(cscope) || !itraits || !itraits->declaringScope ||
                   !itraits->declaringScope->sameAs(iscope)) {
            toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
        }
        if (verifier_->verbose())
            verifier_->trace(verifier_->scopeText("class-scope", ctraits->declaringScope));
    } else if (opcode == OP_newfunction) {
        std::vector<ScopeTypeChain::Entry> entries = liveScopes(state);
        ScopeTypeChain* fscope = ScopeTypeChain::build(gc, type, verifier_->declaringScope(), entries.data(),
                                                       int32_t(entries.size()), nullptr, nullptr);
        PoolObject* pool = method_->pool();
        MethodInfo* f = operand < pool->methods.size() ? pool->methods[operand] : nullptr;
        if (!f) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
        ScopeTypeChain* existing = f->declaringScope.get();
        if (!existing) {
            // A method bound to a declaring type is no function.
            if (f->declaringTraits()) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
            f->declaringScope = fscope;
        } else if (!existing->sameAs(fscope)) {
            if (f != method_) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
            if (existing->traits() != type) {
                verifier_->trace("ERROR in ScopeChain::create, mismatched traits " +
                                 (type ? type->displayName() : std::string("*")) + " " +
                                 (existing->traits() ? existing->traits()->displayName() : std::string("*")) +
                                 "\n");
                toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
            }
        }
        if (verifier_->verbose()) verifier_->trace(verifier_->scopeText("function-scope", fscope));
    }
    NullWriter::opWithIndex(state, pc, opcode, operand, type);
}

} // namespace qvmplus
