#include "vm/bytecode/ScopeTypeChain.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/PrintWriter.h"

namespace qvmplus {

namespace {

PrintWriter& writeTraits(PrintWriter& w, const Traits* t) {
    if (!t) return w.writeCString("*");
    return w.writeCString(t->displayName().c_str());
}

} // namespace

ScopeTypeChain::ScopeTypeChain(int32_t size, int32_t fullSize, Traits* traits)
    : size_(size), fullSize_(fullSize), traits_(traits) {}

ScopeTypeChain* ScopeTypeChain::allocate(HXgc::GC* gc, int32_t size, int32_t fullSize, Traits* traits) {
    uint32_t extra = uint32_t(fullSize > 1 ? fullSize - 1 : 0) * sizeof(uintptr_t);
    void* memory = gc->allocateExtra(sizeof(ScopeTypeChain), extra, kAllocFlags);
    return new (memory) ScopeTypeChain(size, fullSize, traits);
}

ScopeTypeChain* ScopeTypeChain::buildFromWords(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                               const uintptr_t* words, int32_t n, Traits* append,
                                               Traits* extra) {
    int32_t captured = outer ? outer->size_ : 0;
    int32_t size = captured + n + (append ? 1 : 0);
    int32_t fullSize = size + (extra ? 1 : 0);
    ScopeTypeChain* chain = allocate(gc, size, fullSize, traits);
    int32_t j = 0;
    for (int32_t i = 0; i < captured; i++) chain->entries_[j++] = outer->entries_[i];
    for (int32_t i = 0; i < n; i++) chain->entries_[j++] = words[i];
    if (append) chain->entries_[j++] = reinterpret_cast<uintptr_t>(append);
    if (extra) chain->entries_[j++] = reinterpret_cast<uintptr_t>(extra);
    return chain;
}

ScopeTypeChain* ScopeTypeChain::build(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                      const Entry* entries, int32_t n, Traits* append, Traits* extra) {
    if (n < 0) n = 0;
    return withEntryWords(gc, n, [&](uintptr_t* words) {
        for (int32_t i = 0; i < n; i++) words[i] = entryWord(entries[i].type, entries[i].isWith);
        return buildFromWords(gc, traits, outer, words, n, append, extra);
    });
}

ScopeTypeChain* ScopeTypeChain::buildFromTypes(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                               Traits* const* types, int32_t n, int32_t withCount,
                                               Traits* append, Traits* extra) {
    if (n < 0) n = 0;
    if (withCount < 0) withCount = 0;
    if (withCount > n) withCount = n;
    return withEntryWords(gc, n, [&](uintptr_t* words) {
        for (int32_t i = 0; i < n; i++) words[i] = entryWord(types[i], i >= n - withCount);
        return buildFromWords(gc, traits, outer, words, n, append, extra);
    });
}

template <class Fill>
ScopeTypeChain* ScopeTypeChain::withEntryWords(HXgc::GC* gc, int32_t n, Fill&& fill) {
    if (entriesFitOnStack(n)) {
        uintptr_t onStack[kStackEntryBytes / sizeof(uintptr_t)];
        return fill(onStack);
    }
    HXgc::GC::TempStackCookie cookie;
    auto* words = static_cast<uintptr_t*>(gc->pushTempStack(uint32_t(size_t(n) * sizeof(uintptr_t)), cookie));
    ScopeTypeChain* chain = fill(words);
    gc->restoreTempStack(cookie.savedTop);
    return chain;
}

ScopeTypeChain* ScopeTypeChain::withTraits(Traits* t, HXgc::GC* gc) {
    if (traits_ == t) return this;
    ScopeTypeChain* chain = allocate(gc, size_, fullSize_, t);
    for (int32_t i = 0; i < fullSize_; i++) chain->entries_[i] = entries_[i];
    return chain;
}

bool ScopeTypeChain::sameAs(const ScopeTypeChain* other) const {
    if (this == other) return true;
    if (!other) return false;
    if (size_ != other->size_ || fullSize_ != other->fullSize_ || traits_ != other->traits_) return false;
    for (int32_t i = 0; i < fullSize_; i++)
        if (entries_[i] != other->entries_[i]) return false;
    return true;
}

PrintWriter& ScopeTypeChain::printOn(PrintWriter& w) const {
    w.writeCString("STC:{traits=");
    writeTraits(w, traits_).writeCString(":");
    for (int32_t i = 0; i < fullSize_; i++) {
        if (i > 0) w.writeCString(",");
        writeTraits(w, scopeTraitsAt(i));
        if (isWithAt(i)) w.writeCString("(iswith)");
    }
    return w.writeCString("]");
}

bool ScopeTypeChain::gcTrace(HXgc::GC* gc, size_t cursor) {
    (void)cursor;
    gc->tracePointer(traits_);
    for (int32_t i = 0; i < fullSize_; i++) gc->tracePointer(scopeTraitsAt(i));
    return false;
}

} // namespace qvmplus
