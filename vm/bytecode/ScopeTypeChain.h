// The static form of a scope chain: the types of the scope entries that a
// method of a class, activation or function runs in, outermost first, known
// when the class or function is created and verified. Each entry is a
// Traits pointer (null for any) with bit 0 set for a `with` scope. The
// chain may end in one extra entry that exists only for type checking (the
// type of the first local scope of the methods declared in this scope); the
// run-time chain holds `size` values, not `fullSize`.
//
// Immutable once built; a new class or closure builds a new chain that
// copies the outer one and adds its own entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"

namespace qvmplus {

class PrintWriter;
class Traits;

class ScopeTypeChain : public HXgc::GCTraceableBase {
public:
    // Zeroed, containing pointers, exactly traced (never finalized).
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact;
    // The temporary array of entry words lives on the machine stack
    // below this many bytes, else on the collector's temporary stack.
    static constexpr size_t kStackEntryBytes = 4008;

    struct Entry {
        Traits* type; // null: any
        bool isWith;
    };

    // A chain of the outer chain's first size() entries (its extra entry is
    // not taken over), then the n entries, then append (when given, not
    // `with`), then extra (when given, not `with`; counted in fullSize only).
    static ScopeTypeChain* build(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                 const Entry* entries, int32_t n, Traits* append, Traits* extra);
    // The same with n types, of which the last withCount are `with` scopes.
    static ScopeTypeChain* buildFromTypes(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                          Traits* const* types, int32_t n, int32_t withCount, Traits* append,
                                          Traits* extra);
    // Whether buildFromTypes of n types takes its temporary array from the
    // machine stack (else from the collector's temporary stack).
    static bool entriesFitOnStack(int32_t n) { return size_t(n) * sizeof(uintptr_t) < kStackEntryBytes; }

    // This chain when its traits is t, else a copy with t as traits.
    ScopeTypeChain* withTraits(Traits* t, HXgc::GC* gc);
    // Same sizes, same traits and the same entries word for word (types and
    // `with` flags); null is never the same.
    bool sameAs(const ScopeTypeChain* other) const;
    // "STC:{traits=T:E1,E2(iswith)]" for verbose output.
    PrintWriter& printOn(PrintWriter& writer) const;

    int32_t size() const { return size_; }
    int32_t fullSize() const { return fullSize_; }
    Traits* traits() const { return traits_; }
    Traits* scopeTraitsAt(int32_t i) const { return reinterpret_cast<Traits*>(entries_[i] & ~kWithBit); }
    bool isWithAt(int32_t i) const { return entries_[i] & kWithBit; }
    uintptr_t entryWordAt(int32_t i) const { return entries_[i]; }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    static constexpr uintptr_t kWithBit = 1;

    ScopeTypeChain(int32_t size, int32_t fullSize, Traits* traits);
    static ScopeTypeChain* allocate(HXgc::GC* gc, int32_t size, int32_t fullSize, Traits* traits);
    static uintptr_t entryWord(Traits* t, bool isWith) {
        return reinterpret_cast<uintptr_t>(t) | (isWith ? kWithBit : 0);
    }
    static ScopeTypeChain* buildFromWords(HXgc::GC* gc, Traits* traits, const ScopeTypeChain* outer,
                                          const uintptr_t* words, int32_t n, Traits* append, Traits* extra);
    // Calls fill with a temporary array of n entry words: on the machine
    // stack when it fits, else on the collector's temporary stack.
    template <class Fill>
    static ScopeTypeChain* withEntryWords(HXgc::GC* gc, int32_t n, Fill&& fill);

    int32_t size_;
    int32_t fullSize_;
    // Plain stores into the new chain, which is immutable afterwards.
    Traits* traits_;
    // fullSize words (room for at least one).
    uintptr_t entries_[1];
};

} // namespace qvmplus
