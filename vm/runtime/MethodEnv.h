// A method bound to the scope it runs in: one MethodInfo plus the ScopeChain
// captured when the environment was made. Calls with a native argument area
// enter through the call procedure, which the execution manager installs at
// construction (a first-call stub that replaces itself). From the
// environment a runtime function reaches its Toplevel (through the scope's
// VTable), its block environment and the captured scope values.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/runtime/MethodEnvProcHolder.h"

namespace qvmplus {

class MethodInfo;
class QbcEnv;
class QvmCore;
class ScopeChain;
class Toplevel;
class VTable;
class WeakValueHashtable;

class MethodEnv : public MethodEnvProcHolder {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact;

    // A new environment from the scope's collector. Raises VerifyError 1107
    // (after an "ERROR …" console line) when the type the method declares
    // itself in is not the type of the scope's VTable.
    static MethodEnv* create(HXgc::GC* gc, MethodInfo* method, ScopeChain* scope);

    MethodInfo* method() const { return method_; }
    ScopeChain* scope() const { return scope_; }
    VTable* vtable() const;
    Toplevel* toplevel() const;
    QbcEnv* abcEnv() const;
    QvmCore* core() const;

    // ArgumentError 1063 for a call of argc arguments: the method's display
    // name, the count it requires and argc.
    [[noreturn]] void raiseArgumentCountError(int32_t argc);

    // The closures of this method by receiver, made on first use: a table
    // from receiver key (closureCacheKey) to the closure, held weakly.
    WeakValueHashtable* methodClosureCache();
    // The key of a receiver in that table: its bits with the integer tag, so
    // the table neither traces nor counts the receiver. A live closure keeps
    // its receiver alive, so a live entry's address cannot be reused; callers
    // still compare the closure's receiver, because an integer receiver may
    // share its key with an object.
    static Atom closureCacheKey(Atom receiver) { return (receiver & ~Atom(7)) | 6; }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

protected:
    MethodEnv(MethodInfo* method, ScopeChain* scope);

private:
    // Fixed at construction.
    MethodInfo* method_;
    HXgc::GCMember<ScopeChain> scope_;
    // Tagged by its two low bits: 0 nothing yet; tag 0 the activation
    // VTable; tag 1 the method-closure cache; tag 2 a record of both.
    uintptr_t activationOrMethodClosures_ = 0;
};

} // namespace qvmplus
