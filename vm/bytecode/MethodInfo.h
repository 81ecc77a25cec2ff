// The description of one method: where its signature and body lie in the
// block, its flags and marks, how it is entered (its native entry or compiled
// code, with the thunk or invoker of generic calls), its declaring type and
// activation traits, its display name and its lazily built, weakly held
// signature. Calling belongs to the execution runtime.
#pragma once

#include <cstdint>
#include <string>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "gc/GCWeakRef.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/TraceFields.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus {

class ExceptionHandlerTable;
class MethodEnv;
class MethodSignature;
class PoolObject;
class ReaderToplevel;
class ScopeTypeChain;
class String;
class Traits;
struct NativeMethodEntry;

class MethodInfo : public HXgc::GCFinalizedObject {
public:
    // Low byte: the block's method flags. Higher bits: the reader's marks.
    enum Flags : uint32_t {
        kNeedArguments = qbc::methodflag::NeedArguments,
        kNeedActivation = qbc::methodflag::NeedActivation,
        kNeedRest = qbc::methodflag::NeedRest,
        kHasOptional = qbc::methodflag::HasOptional,
        kIgnoreRest = qbc::methodflag::IgnoreRest,
        kNative = qbc::methodflag::Native,
        kSetsDxns = qbc::methodflag::SetDxns,
        kHasParamNames = qbc::methodflag::HasParamNames,
        kFinal = 1u << 8,
        kOverride = 1u << 9,
        kGetter = 1u << 10,
        kSetter = 1u << 11,
        kNeedsDxns = 1u << 12,
        kHasExceptions = 1u << 13,
        kStaticInit = 1u << 14,
        kHasCompiledCode = 1u << 15,
        kNoNativeBinding = 1u << 16,
        kHasOsrThreshold = 1u << 17,
        // The signature has been built and checked once (ensureResolved).
        kResolved = 1u << 18,
        // Every declared parameter is untyped.
        kAllParamsUntyped = 1u << 19,
        // Resolved for use as a function closure (resolveAsFunction).
        kResolvingAsFunction = 1u << 20,
        // The function-closure rule made every parameter optional (default
        // undefined).
        kAllParamsOptional = 1u << 21,
        // Verify-all mode: verified, and waiting in the manager's queue.
        kVerified = 1u << 22,
        kVerifyQueued = 1u << 23,
        // A method of the builtin block: interrupts wait until it returns.
        kBuiltin = 1u << 24,
    };

    // A method of pool whose method_info starts at infoPosition (a buffer
    // offset), from the pool's collector, with its binding record (its words
    // copied): a native method's, or a compiled method's; none for a method
    // with neither.
    static MethodInfo* create(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                              const NativeMethodEntry* record);

    int index() const { return index_; }
    PoolObject* pool() const { return pool_; }
    uint32_t infoPosition() const { return infoPosition_; }
    uint32_t flags() const { return flags_; }
    bool has(uint32_t f) const { return (flags_ & f) != 0; }
    void mark(uint32_t f) { flags_ |= f; }
    void clear(uint32_t f) { flags_ &= ~f; }
    // Generic calls with native arguments: a native method's thunk, a
    // compiled method's invoker; null otherwise.
    NativeCallProc thunk() const { return thunk_; }
    // Compiled code with the invoker generic calls enter it by (the debugger's
    // typed entry calls that invoker directly).
    bool hasCompiledInvoker() const { return has(kHasCompiledCode) && has(kNative) && thunk_; }
    // The machine entry: kind 0 a code address, kind 1 a byte offset into
    // the receiver's virtual-function table (entry with its low bits clear).
    const void* entry() const { return code_; }
    uint32_t entryKind() const { return entryKind_; }

    // Compiled code: the method becomes native, has compiled code (a direct
    // entry) and no longer lacks a native binding.
    void markCompiled(const void* code, NativeCallProc invoker = nullptr) {
        code_ = code;
        if (invoker) thunk_ = invoker;
        entryKind_ = 0;
        flags_ = (flags_ | kNative | kHasCompiledCode) & ~kNoNativeBinding;
    }
    const void* compiledCode() const { return code_; }

    // The position of the body's max_stack field, or 0 without a body.
    uint32_t bodyPosition() const { return bodyPosition_; }
    void setBodyPosition(uint32_t p) { bodyPosition_ = p; }

    Traits* declaringTraits() const { return declaringTraits_; }
    // Refuses (false) a method that already has another declaring type,
    // with a warning on the console when parse output is on for it.
    bool setDeclaringTraits(Traits* t);
    // The argument-vector invoker: (environment, argument count, argument
    // atoms with the receiver in element 0) → the result atom. Null while
    // the method has no way to run.
    using Invoker = uintptr_t (*)(MethodEnv* env, int32_t argc, uintptr_t* argv);
    Invoker invoker() const { return invoker_; }
    void setInvoker(Invoker f) { invoker_ = f; }
    Traits* activationTraits() const { return activationTraits_; }
    void setActivationTraits(Traits* t) { activationTraits_ = t; }
    // The scope types the method was declared in (set when its class or
    // closure is made), and, when it has an activation, those the
    // activation's initializer runs in: the declaring ones with the
    // activation as the chain's type (Traits::declareActivationScope).
    HXgc::GCMember<ScopeTypeChain> declaringScope;
    HXgc::GCMember<ScopeTypeChain> activationScope;

    // The handler table the verifier attached; null without handlers.
    ExceptionHandlerTable* exceptions() const { return exceptions_; }
    void setExceptions(ExceptionHandlerTable* t) { exceptions_ = t; }

    // The signature, read from the method_info on each call (the reader
    // checked its indices): the parameter count, and the declared types
    // resolved through the pool (null: any). With a toplevel a type that
    // cannot be resolved raises its error; without, it reads as any.
    uint32_t paramCount() const;
    Traits* returnType(ReaderToplevel* toplevel) const;
    Traits* paramType(uint32_t i, ReaderToplevel* toplevel) const;
    // The number of optional parameters (0 without kHasOptional).
    uint32_t optionalCount() const;
    // Its name and "()", or "?()" without one.
    std::string displayName() const;

    // The display name: "MethodInfo-" and the id when the core keeps no
    // names; the pool's name ("<anonymous>" for an empty one); with a
    // declaring type its name (namespace-qualified when asked), then
    // "cinit" for a class initializer, "$init" for a script initializer,
    // nothing more for another type's initializer, or "/get ", "/set " or
    // "/" and the method's name.
    String* buildName(Traits* declarer, bool withNamespace) const;
    // The same with the method's own declarer.
    String* name(bool withNamespace = false) const;
    // Whether the method initializes its declaring type.
    bool isTraitsInit() const;

    // The signature, built on first use and after its cache entry was
    // dropped (the same answers each time). A type that cannot be resolved
    // reads as untyped.
    MethodSignature* getMethodSignature();
    // A new signature from the bytecode; with a toplevel an unresolvable
    // type or a bad default raises its error.
    MethodSignature* buildSignature(ReaderToplevel* toplevel);
    // Builds and checks the signature once (VerifyError 1107 for a body
    // header with impossible counts) and marks the method resolved.
    void ensureResolved(ReaderToplevel* toplevel);
    // Resolves a method used as a function closure declared in chain: a
    // method bound to a class raises VerifyError 1107. A closure without
    // parameters ignores extra arguments; one whose parameters are all
    // untyped, none optional, with no return type takes each as optional
    // (undefined) and ignores extra arguments.
    void resolveAsFunction(ReaderToplevel* toplevel, ScopeTypeChain* chain);
    // The weak reference to the cached signature (null before the first).
    HXgc::GCWeakRef* signatureRef() const { return signature_; }

    // The body bytes (from max_stack on): in the block, or the fixed empty
    // body of a synthesized initializer; null without a body.
    const uint8_t* body() const;
    // The 8 bytes of an empty body: max stack 2, one local, scope depths 1
    // and 1, one instruction (returnvoid), no handlers, no traits.
    static const uint8_t kEmptyInitBody[8];
    bool isSynthesized() const { return synthesized_; }
    // An initializer made for a type that has none (Traits::genInitBody), or
    // bound to compiled code under a method index of the block's descriptor.
    static MethodInfo* makeSynthesizedInit(PoolObject* pool, Traits* declaringType, int index = -1);

    uint32_t osrThreshold() const { return osrThreshold_; }
    void setOsrThreshold(uint32_t n) {
        osrThreshold_ = n;
        if (n)
            mark(kHasOsrThreshold);
        else
            clear(kHasOsrThreshold);
    }

    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, pool_, declaringTraits_, activationTraits_, declaringScope,
                     activationScope, exceptions_, signature_)

private:
    MethodInfo(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
               const NativeMethodEntry* record);
    MethodSignature* makeSignature();
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);

    // The 32-bit fields in pairs: with no padding between them the object
    // fits the collector's 128-byte class (a block has one for every
    // method, all made when it is read).
    int index_;
    uint32_t entryKind_ = 0;
    HXgc::GCMember<PoolObject> pool_;
    uint32_t infoPosition_;
    uint32_t flags_;
    NativeCallProc thunk_ = nullptr;
    const void* code_ = nullptr;
    HXgc::GCMember<HXgc::GCWeakRef> signature_;
    uint32_t bodyPosition_ = 0;
    uint32_t osrThreshold_ = 0;
    HXgc::GCMember<Traits> declaringTraits_;
    HXgc::GCMember<Traits> activationTraits_;
    HXgc::GCMember<ExceptionHandlerTable> exceptions_;
    bool synthesized_ = false;
    Invoker invoker_ = nullptr;
};

} // namespace qvmplus
