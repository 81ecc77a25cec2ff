// The reader's part of a method: where its signature and body lie in the
// block, its flags and marks, its native record or compiled code, its
// declaring type and activation traits. Calling and signatures belong to the
// execution runtime.
#pragma once

#include <cstdint>
#include <string>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/TraceFields.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus {

class ExceptionHandlerTable;
class MethodEnv;
class PoolObject;
class ReaderToplevel;
class ScopeTypeChain;
class Traits;
struct NativeMethodRecord;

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
    };

    // A method of pool whose method_info starts at infoPosition (a buffer
    // offset), from the pool's collector.
    static MethodInfo* create(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                              const NativeMethodRecord* native);

    int index() const { return index_; }
    PoolObject* pool() const { return pool_; }
    uint32_t infoPosition() const { return infoPosition_; }
    uint32_t flags() const { return flags_; }
    bool has(uint32_t f) const { return (flags_ & f) != 0; }
    void mark(uint32_t f) { flags_ |= f; }
    void clear(uint32_t f) { flags_ &= ~f; }
    const NativeMethodRecord* nativeRecord() const { return native_; }

    // Compiled code: the method becomes native, has compiled code and no
    // longer lacks a native binding.
    void markCompiled(const void* code) {
        code_ = code;
        flags_ = (flags_ | kNative | kHasCompiledCode) & ~kNoNativeBinding;
    }
    const void* compiledCode() const { return code_; }

    // The position of the body's max_stack field, or 0 without a body.
    uint32_t bodyPosition() const { return bodyPosition_; }
    void setBodyPosition(uint32_t p) { bodyPosition_ = p; }

    Traits* declaringTraits() const { return declaringTraits_; }
    // Refuses (false) a method that already has a declaring type.
    bool setDeclaringTraits(Traits* t) {
        if (declaringTraits_ && declaringTraits_ != t) return false;
        declaringTraits_ = t;
        return true;
    }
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
                     activationScope, exceptions_)

private:
    MethodInfo(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
               const NativeMethodRecord* native)
        : index_(index), pool_(pool), infoPosition_(infoPosition), flags_(flags), native_(native) {
        if (!native) flags_ |= kNoNativeBinding;
    }
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);

    int index_;
    HXgc::GCMember<PoolObject> pool_;
    uint32_t infoPosition_;
    uint32_t flags_;
    const NativeMethodRecord* native_;
    const void* code_ = nullptr;
    uint32_t bodyPosition_ = 0;
    HXgc::GCMember<Traits> declaringTraits_;
    HXgc::GCMember<Traits> activationTraits_;
    HXgc::GCMember<ExceptionHandlerTable> exceptions_;
    uint32_t osrThreshold_ = 0;
    bool synthesized_ = false;
    Invoker invoker_ = nullptr;
};

} // namespace qvmplus
