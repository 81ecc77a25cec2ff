#include "vm/bytecode/FrameState.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qvmplus {

FrameState::FrameState(MethodInfo* m, int size, int sBase, int stBase)
    : method(m), frameSize(size), scopeBase(sBase), stackBase(stBase) {
    slots_ = static_cast<FrameSlot*>(std::calloc(size_t(size > 0 ? size : 1), sizeof(FrameSlot)));
    if (!slots_) throw std::bad_alloc();
}

FrameState::~FrameState() {
    std::free(slots_);
}

void FrameState::assign(const FrameState* other) {
    scopeDepth = other->scopeDepth;
    stackDepth = other->stackDepth;
    withBase = other->withBase;
    backwardTarget = other->backwardTarget;
    catchTarget = other->catchTarget;
    std::memcpy(slots_, other->slots_, size_t(frameSize) * sizeof(FrameSlot));
}

} // namespace qvmplus
