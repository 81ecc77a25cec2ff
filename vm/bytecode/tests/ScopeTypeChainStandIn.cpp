// Stand-in for the scope type chain's operations until the object model's
// own implementation is merged; the verifier's tests, fuzz target and
// benchmark link it. Behaviour as the chain's header describes.
#include <cstring>
#include <new>

#include "vm/core/ScopeTypeChain.h"

namespace qvmplus {

ScopeTypeChain::ScopeTypeChain(int32_t size, int32_t fullSize, Traits* traits)
    : size_(size), fullSize_(fullSize), traits_(traits) {}

ScopeTypeChain* ScopeTypeChain::allocate(HXgc::GC* gc, int32_t size, int32_t fullSize, Traits* traits) {
    uint32_t n = uint32_t(fullSize > 1 ? fullSize : 1);
    void* memory = gc->allocateExtra(uint32_t(sizeof(ScopeTypeChain)), (n - 1) * uint32_t(sizeof(uintptr_t)), kAllocFlags);
    return new (memory) ScopeTypeChain(size, fullSize, traits);
}

ScopeTypeChain* ScopeTypeChain::build(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                      const Entry* entries, int32_t n, Traits* append, Traits* extra) {
    int32_t captured = outer ? outer->size() : 0;
    int32_t size = captured + n + (append ? 1 : 0);
    int32_t full = size + (extra ? 1 : 0);
    ScopeTypeChain* c = allocate(gc, size, full, traits);
    int32_t k = 0;
    for (int32_t i = 0; i < captured; i++) c->entries_[k++] = outer->entries_[i];
    for (int32_t i = 0; i < n; i++)
        c->entries_[k++] = reinterpret_cast<uintptr_t>(entries[i].type) | (entries[i].isWith ? kWithBit : 0);
    if (append) c->entries_[k++] = reinterpret_cast<uintptr_t>(append);
    if (extra) c->entries_[k++] = reinterpret_cast<uintptr_t>(extra);
    return c;
}

ScopeTypeChain* ScopeTypeChain::withTraits(Traits* t, HXgc::GC* gc) {
    if (traits_ == t) return this;
    ScopeTypeChain* c = allocate(gc, size_, fullSize_, t);
    for (int32_t i = 0; i < fullSize_; i++) c->entries_[i] = entries_[i];
    return c;
}

bool ScopeTypeChain::sameAs(const ScopeTypeChain* other) const {
    if (this == other) return true;
    if (!other || size_ != other->size_ || fullSize_ != other->fullSize_ || traits_ != other->traits_) return false;
    for (int32_t i = 0; i < fullSize_; i++)
        if (entries_[i] != other->entries_[i]) return false;
    return true;
}

bool ScopeTypeChain::gcTrace(HXgc::GC*, size_t) { return false; }

}  // namespace qvmplus
