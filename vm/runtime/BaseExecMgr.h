// The execution manager of this system: no interpreter and no just-in-time
// compiler; a method runs as compiled code or not at all. An environment
// starts with a first-call stub that, on its first typed call, takes the
// method's typed entry (its compiled code), stores it into the environment
// and calls it; later calls go straight to the stored entry. A method
// without code raises VerifyError 1107.
//
// Generic calls (a receiver and argument atoms) go through the method's
// argument-vector invoker. Once its signature is resolved a method gets the
// first-call stub (setNativeInvokers); its first generic call prepares it
// (prepareMethod), which installs nativeArgvInvoker for a method with an
// implementation (converting each atom to its parameter's native form in
// 8-byte slots, calling the typed entry and boxing the result by the return
// type) or, after verifying it, a no-code invoker.
//
// A managed, finalized object made by its core (ExecMgr::of) and
// kept alive by it.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GC.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/MethodEnvProcHolder.h"

namespace qvmplus {

class CodeWriter;
class MethodInfo;
class MethodSignature;
class PoolObject;
class QbcEnv;
class QvmCore;
class ScriptObject;
class Toplevel;
class Traits;

class BaseExecMgr : public ExecMgr {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kFinalize;

    static BaseExecMgr* create(QvmCore* core);

    void initMethodEnv(MethodEnv* env) override;
    void notifyVTableResolved(VTable* vtable) override;
    // A new method starts without procedures, or with the first-call stub
    // when its signature is resolved already (outside verify-all mode).
    void attachNativeCode(MethodInfo* method) override;
    // Installs the first-call stub once the signature is resolved (not in
    // verify-all mode, which prepares every method itself).
    void setNativeInvokers(MethodInfo* method, MethodSignature* signature) override;

    QvmCore* core() const { return core_; }

    // ---- Verify-all mode (the core's verifyAll switch)

    // Queues every script type of env's block that is not an interface,
    // then verifies and prepares every method they reach, round by round
    // (a method whose declaring scope is not known yet waits for the code
    // that creates its class or function), until a round verifies nothing.
    // With the verifyOnly switch every verified method's argument-vector
    // invoker becomes verifyOnlyStub. Nothing without the switch.
    void verifyAllHook(Toplevel* toplevel, QbcEnv* env) override;
    // Queue a type (not an interface) or a method of the block being
    // verified, unless it is verified or queued already; null is ignored.
    void enqueueTraits(Traits* traits);
    void enqueueMethod(MethodInfo* method);
    // Verifies method's body for writer; in verify-all mode through a
    // VerifyallWriter in front of it. A verification error propagates
    // after the chain was told to abandon its work.
    void verifyMethod(MethodInfo* method, Toplevel* toplevel, QbcEnv* env, CodeWriter* writer);
    // What a method verified in verify-only mode answers: undefined.
    static uintptr_t verifyOnlyStub(MethodEnv* env, int32_t argc, uintptr_t* argv);

    // The first-call stub of every environment.
    static uintptr_t envFirstCallStub(MethodEnv* env, int32_t argc, uint64_t* args);
    // The typed entry of a method: its bound implementation (the compiled
    // code's invoker, a native's thunk), or the tracing entry when the core
    // has a debugger; null without an implementation.
    static MethodEnvProcHolder::CallProc typedEntryOf(const MethodInfo* method);
    // The bound implementation alone.
    static MethodEnvProcHolder::CallProc boundEntryOf(const MethodInfo* method);
    // The typed entry while the core has a debugger: the call runs between
    // MethodEnv::debugEnter and debugExit with a call-stack entry of its own.
    // A Number result travels as its bits, so one entry serves both forms.
    static uintptr_t debugTypedEntry(MethodEnv* env, int32_t argc, uint64_t* args);
    static constexpr MethodEnvProcHolder::CallProc debugTypedEntryNumber = &debugTypedEntry;
    // What debugTypedEntry runs: entry called between debugEnter and
    // debugExit, with a call-stack entry of its own.
    static uintptr_t debugCall(MethodEnv* env, MethodEnvProcHolder::CallProc entry, int32_t argc,
                               uint64_t* args);

    // ---- Generic calls

    // Installs the first-call stub as the argument-vector invoker of a
    // method whose signature has been resolved (once: a prepared method
    // keeps its invoker).
    static void setNativeInvokers(MethodInfo* method);
    // The first call's preparation: resolves the signature, then installs
    // nativeArgvInvoker for a method with an implementation, or verifies a
    // method without one (its verification error propagates) and installs a
    // no-code invoker.
    void prepareMethod(MethodInfo* method, Toplevel* toplevel, QbcEnv* env);
    // Calls env's method with receiver and argc argument atoms; the result
    // boxed by the return type.
    Atom callWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args) override;
    // The same with the arguments read from an array by index (its length
    // gives the count).
    Atom applyWithArray(MethodEnv* env, Atom receiver, ScriptObject* args) override;

    // The argument-vector first-call stub: prepares the method, refreshes
    // env's call procedure and calls the new invoker.
    static uintptr_t argvFirstCallStub(MethodEnv* env, int32_t argc, uintptr_t* argv);
    // The argument-vector invoker of a method with an implementation.
    static uintptr_t nativeArgvInvoker(MethodEnv* env, int32_t argc, uintptr_t* argv);
    // The argument-vector invokers of a method without code: the count check
    // (and, for typed parameters, the coercions), then VerifyError 1107.
    static uintptr_t noCodeInvoker(MethodEnv* env, int32_t argc, uintptr_t* argv);
    static uintptr_t noCodeInvokerTyped(MethodEnv* env, int32_t argc, uintptr_t* argv);
    // The same for an initializer: the new object's slots get their
    // initial values first.
    static uintptr_t noCodeConstructor(MethodEnv* env, int32_t argc, uintptr_t* argv);
    static uintptr_t noCodeConstructorTyped(MethodEnv* env, int32_t argc, uintptr_t* argv);
    // Stores the initial value of every slot of object that its type
    // declares with one.
    static void initObj(MethodEnv* env, ScriptObject* object);
    // Writes the declared initial values of the slots object's own type
    // declares (those a zero-filled slot does not already hold): a global
    // object or class object before its initializer runs.
    static void initSlotDefaults(Toplevel* toplevel, ScriptObject* object);

    // ArgumentError 1063 unless argc fits the signature: at least the
    // required parameters, and no more than declared unless the method
    // takes extra arguments.
    static void checkArgumentCount(MethodEnv* env, const MethodSignature* sig, int32_t argc);
    // The native form of an argument for a parameter of type (null: any),
    // in one 8-byte slot (a double as its bits); TypeError 1034 for a value
    // a class-typed or Namespace parameter cannot take.
    static uint64_t coerceArgument(MethodEnv* env, Atom a, Traits* type);
    // The same with env's core already at hand.
    static uint64_t coerceArgument(QvmCore* core, MethodEnv* env, Atom a, Traits* type);
    // True when coerceArgument gives an object of type (or of a subtype)
    // as its pointer, testing it by subtype: class and interface types.
    static bool coercesBySubtype(const Traits* type);
    // The native form of the receiver by the signature's receiver type: the
    // atom as it is for the untyped and object types (a closure's receiver,
    // the usual case, without a call).
    static uint64_t coerceReceiver(QvmCore* core, Atom a, Traits* type) {
        if (!type) return a;
        const uint8_t code = type->builtinType;
        if (code == BUILTIN_object || code == BUILTIN_any || code == BUILTIN_void) return a;
        return coerceTypedReceiver(core, a, type);
    }
    // The same for the other types.
    static uint64_t coerceTypedReceiver(QvmCore* core, Atom a, Traits* type);
    // A native result (one word, a double as its bits) boxed by the return
    // type (null: any).
    static Atom boxResult(QvmCore* core, uintptr_t word, Traits* returnType);

protected:
    explicit BaseExecMgr(QvmCore* core) : core_(core) {}

private:
    // Whether the verify-all loop can verify method now: it has a declaring
    // scope (its type's, or its own as a function).
    static bool readyToVerify(const MethodInfo* method);

    QvmCore* core_;
    // The verify-all queues, empty but while the loop runs. Unmanaged: what
    // they hold belongs to the block's pool, which keeps it alive.
    std::vector<Traits*> traitsQueue_;
    std::vector<MethodInfo*> methodQueue_;
    // The block the loop verifies.
    PoolObject* verifying_ = nullptr;
};

} // namespace qvmplus
