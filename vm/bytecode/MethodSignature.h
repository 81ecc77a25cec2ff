// The resolved signature of a method: its return, receiver and parameter
// types, its optional parameters with their default values, the size of its
// native argument area and the shape of its frame. Rebuildable from the
// bytecode at any time: the method holds it weakly and the core's signature
// cache keeps the recent ones alive (MethodInfo::getMethodSignature).
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/QCachedItem.h"

namespace qvmplus {

class Traits;

class MethodSignature : public QCachedItem {
public:
    // Bytes of one value in a native argument area (uniform slots).
    static constexpr uint32_t kSlotSize = 8;

    // A signature of paramCount parameter types and optionalCount default
    // values, all empty, with its tail in the same managed block.
    static MethodSignature* create(HXgc::GC* gc, uint32_t paramCount, uint32_t optionalCount);
    ~MethodSignature() override = default;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Null: untyped (*); the core's void type for a method that returns none.
    Traits* returnType() const { return returnType_; }
    // The declaring type, or Object for a method without one.
    Traits* receiverType() const { return receiverType_; }
    uint32_t paramCount() const { return paramCount_; }
    // Parameter i (from 1; 0 is the receiver); null for untyped.
    Traits* paramType(uint32_t i) const { return i == 0 ? receiverType_.get() : types()[i - 1]; }
    uint32_t optionalCount() const { return optionalCount_; }
    uint32_t requiredParamCount() const { return paramCount_ - optionalCount_; }
    // The default of optional parameter k (the last optionalCount ones).
    Atom optionalValue(uint32_t k) const { return values()[k].get(); }
    // Bytes of the native argument area for the receiver and the declared
    // parameters.
    uint32_t restOffset() const { return (paramCount_ + 1) * kSlotSize; }
    // From the body header (0 for methods without one).
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t scopeDepth = 0;
    // maxStack + localCount + scopeDepth, rounded up to an even number.
    uint32_t frameSize = 0;
    // Buffer offset of the first instruction of the body, 0 without a body.
    uint32_t codePosition = 0;
    bool isNative = false;
    // The method takes a rest array, uses `arguments` or ignores extra
    // arguments.
    bool allowsExtraArgs = false;

    void setReturnType(Traits* t) { returnType_ = t; }
    void setReceiverType(Traits* t) { receiverType_ = t; }
    void setParamType(uint32_t i, Traits* t);
    // Counted: defaults that are objects stay alive with the signature.
    void setOptionalValue(uint32_t k, Atom a) { values()[k] = a; }

private:
    MethodSignature(uint32_t paramCount, uint32_t optionalCount)
        : paramCount_(paramCount), optionalCount_(optionalCount) {}

    Traits** types() const { return reinterpret_cast<Traits**>(const_cast<MethodSignature*>(this) + 1); }
    HXgc::GCAtomSlot* values() const { return reinterpret_cast<HXgc::GCAtomSlot*>(types() + paramCount_); }

    HXgc::GCMember<Traits> returnType_;
    HXgc::GCMember<Traits> receiverType_;
    uint32_t paramCount_;
    uint32_t optionalCount_;
    // Then the tail: paramCount parameter types, optionalCount defaults.
};

} // namespace qvmplus
