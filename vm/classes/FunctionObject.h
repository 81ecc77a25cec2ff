// A script function: a method bound to the scope it was made in, callable
// and constructible. It is a class object because `new f()` makes plain
// objects whose delegate is the function's prototype. What a call runs is its
// call procedure, so closures and host functions share the entry points.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class MethodEnv;
class MethodSignature;

class FunctionObject : public ClassClosure {
public:
    // (function, argument count, vector with the receiver first) → result.
    using CallProc = Atom (*)(FunctionObject* f, int32_t argc, Atom* argv);

    // A function of env's method. vtable's instance table is the table of
    // the plain objects that constructing the function makes.
    static FunctionObject* create(VTable* vtable, MethodEnv* env);
    FunctionObject(VTable* vtable, MethodEnv* env);
    ~FunctionObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Plain objects delegating to the function's current prototype.
    static ScriptObject* createInstance(ClassClosure* cls);
    // Coerces argv[0] and runs the method.
    static Atom defaultCallProc(FunctionObject* f, int32_t argc, Atom* argv);

    // ---- Overridden operations

    Atom call(int32_t argc, Atom* argv) override { return callProc_(this, argc, argv); }
    // What call(1, {null, arg}) does, for callers that hand one value to a
    // function many times (event listeners): a callee of one parameter that
    // is prepared native or compiled code is entered through its typed
    // entry, without the argument vector and the second signature read.
    virtual Atom callWithArgument(Atom arg);
    // What a method closure's call(0, ...) does: env's method run on
    // receiver as given, without arguments; a prepared method without
    // parameters is entered through its typed entry (a timer's tick, whose
    // environment and receiver the timer keeps).
    static Atom callMethodWithoutArguments(MethodEnv* env, Atom receiver);
    // What call(argc, argv) answers taken as a Number (a compare function's
    // result): a function called the way its last call was, with a Number,
    // int or uint result, hands that result over from its typed entry
    // without the atom it would be boxed in.
    double callForNumber(int32_t argc, Atom* argv);
    // The calls callForNumber makes with two arguments on one receiver,
    // prepared once for many (a sort's compares): the receiver as the call
    // would coerce it, the environment and its signature.
    struct NumberCall {
        MethodEnv* env = nullptr;
        const MethodSignature* sig = nullptr;
        uint64_t receiver = 0;
        uint32_t resultCode = 0;
        // The method is compiled code whose typed entry takes the receiver
        // and both values as they are and answers a Number: while it is
        // entered as plain compiled code, the call goes to it at once.
        bool atomEntry = false;
    };
    // False, with call untouched, when the call would not take the direct
    // path (callForNumber then); the receiver's coercion may raise its error.
    bool prepareNumberCall(Atom receiver, NumberCall& call);
    // The prepared call of a and b: each argument coerced to its
    // parameter's type, the result as a Number.
    static double runNumberCall(const NumberCall& call, Atom a, Atom b);
    Atom construct(int32_t argc, Atom* argv) override;
    String* toString() override;
    MethodEnv* functionCallEnv() override { return getCallEnv(); }

    // ---- Added virtual operations

    // The receiver a call uses for r: null and undefined become the global
    // object of the function's scope; then the method's declared receiver
    // type applies (TypeError 1034 when r is not of it).
    virtual Atom coerceReceiver(Atom r);
    virtual MethodEnv* getCallEnv() { return callEnv_; }

    // ---- Natives of Function

    // Function.prototype.call: argc arguments after the receiver.
    Atom callNative(Atom thisArg, int32_t argc, const Atom* args);
    // Function.prototype.apply: the elements of an Array as the arguments.
    Atom applyNative(Atom thisArg, Atom argArray);
    // The declared parameter count of the method.
    int32_t getFunctionLength();

    CallProc callProc() const { return callProc_; }
    // Installs the calls of compiled sites that keep a record of the
    // function they last called (AotDispatch.h).
    static void installSiteCalls();
    // The environment the function was made with (getCallEnv may answer
    // another in a subclass).
    MethodEnv* ownCallEnv() const { return callEnv_.get(); }
    // A closure's prototype: a plain object whose hidden "constructor" is
    // the function, made when it is first read (most closures never have
    // it read), unless another is stored first.
    void deferPlainPrototype() { prototypePending_ = true; }

    // The most arguments a call hands its callee's typed entry directly.
    static constexpr int32_t kDirectArguments = 8;
    // The signature of env's method when a call with argc arguments can
    // enter its typed entry directly (resolved with an implementation, no
    // rest values, every parameter given, at most kDirectArguments); null
    // for the generic call.
    static const MethodSignature* directSignature(MethodEnv* env, int32_t argc);

protected:
    ScriptObject* settlePrototype(bool make) override;
    // Runs env's method with argv[0] as the receiver; undefined without env.
    static Atom runEnv(MethodEnv* env, int32_t argc, Atom* argv);
    // runEnv(env, 1, {receiver, arg}); with coerce, the receiver first as
    // coerceReceiver makes it (null and undefined become the scope's global
    // object, then the declared receiver type), without the signature read
    // of its own.
    Atom runEnvWithArgument(MethodEnv* env, Atom receiver, Atom arg, bool coerce);
    // The direct call directSignature allows: with coerce, the receiver first as coerceReceiver
    // makes it, then the receiver and each argument coerced to the
    // signature's types in order, the result boxed, as the generic call
    // does them.
    static Atom runEnvDirect(MethodEnv* env, const MethodSignature* sig, Atom receiver, int32_t argc,
                             const Atom* args, bool coerce);
    // runEnvDirect's call, its result the typed entry's word (not boxed).
    static uintptr_t runEnvDirectWord(MethodEnv* env, const MethodSignature* sig, Atom receiver, int32_t argc,
                                      const Atom* args, bool coerce);

    CallProc callProc_ = defaultCallProc;
    HXgc::GCMember<MethodEnv> callEnv_;
    // What directSignature answered for the last direct call through
    // callEnv_ and its argument count (-1: none yet), so that the next call
    // with as many arguments does not read the signature again; held, so
    // that it stays the method's while kept here.
    HXgc::GCMember<MethodSignature> directSignature_;
    int32_t directArgc_ = -1;
    bool prototypePending_ = false;
};

// A function whose calls reach its own virtual call operation, for native
// subclasses; the system itself makes none.
namespace qvm {
class HostFunctionObject : public FunctionObject {
public:
    HostFunctionObject(VTable* vtable, ScriptObject* delegate);
    // Subclasses override this; the base is not callable.
    Atom call(int32_t argc, Atom* argv) override { return ScriptObject::call(argc, argv); }
    Atom callWithArgument(Atom arg) override {
        Atom argv[2] = {nullObjectAtom, arg};
        return call(1, argv);
    }

private:
    static Atom hostCallProc(FunctionObject* f, int32_t argc, Atom* argv);
};
} // namespace qvm

} // namespace qvmplus
