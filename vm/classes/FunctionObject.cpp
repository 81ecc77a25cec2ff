// Function objects: calls with receiver coercion, construction, and the
// call and apply natives.
#include "vm/classes/FunctionObject.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/TypedMethodCall-inline.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

FunctionObject* FunctionObject::create(VTable* vtable, MethodEnv* env) {
    return new (allocate(vtable, sizeof(FunctionObject))) FunctionObject(vtable, env);
}

FunctionObject::FunctionObject(VTable* vtable, MethodEnv* env) : ClassClosure(vtable, createInstance) {
    callEnv_ = env;
}

FunctionObject::~FunctionObject() {
    callEnv_ = nullptr;
}

bool FunctionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) {
        callEnv_.trace(gc);
        directSignature_.trace(gc);
    }
    return more;
}

ScriptObject* FunctionObject::createInstance(ClassClosure* cls) {
    // Without a prototype of its own the object delegates to Object's.
    ScriptObject* p = cls->prototype();
    if (!p)
        if (ClassClosure* object = cls->toplevel()->objectClass()) p = object->prototype();
    return ScriptObject::create(cls->ivtable(), p);
}

Atom FunctionObject::runEnv(MethodEnv* env, int32_t argc, Atom* argv) {
    if (!env) return undefinedAtom;
    return env->toplevel()->invokeEnv(env, argc, argv);
}

Atom FunctionObject::defaultCallProc(FunctionObject* f, int32_t argc, Atom* argv) {
    MethodEnv* env = f->getCallEnv();
    // The method's flags and signature do not change once it is prepared,
    // which its invoker says.
    if (argc == f->directArgc_ && env == f->callEnv_.get() &&
        env->method()->invoker() == &BaseExecMgr::nativeArgvInvoker) [[likely]]
        return runEnvDirect(env, f->directSignature_.get(), argv[0], argc, argv + 1, true);
    if (const MethodSignature* sig = directSignature(env, argc)) {
        if (env == f->callEnv_.get()) {
            f->directSignature_ = const_cast<MethodSignature*>(sig);
            f->directArgc_ = argc;
        }
        return runEnvDirect(env, sig, argv[0], argc, argv + 1, true);
    }
    argv[0] = f->coerceReceiver(argv[0]);
    return runEnv(env, argc, argv);
}

Atom FunctionObject::callWithArgument(Atom arg) {
    if (callProc_ != defaultCallProc) {
        Atom argv[2] = {nullObjectAtom, arg};
        return callProc_(this, 1, argv);
    }
    return runEnvWithArgument(getCallEnv(), nullObjectAtom, arg, true);
}

const MethodSignature* FunctionObject::directSignature(MethodEnv* env, int32_t argc) {
    MethodInfo* m = env ? env->method() : nullptr;
    // nativeArgvInvoker is installed only on a resolved method with an
    // implementation; without rest values and with every parameter given,
    // its area is the receiver and the arguments, as nativeArgvInvoker
    // would fill it, and the count is right.
    if (!m || m->invoker() != &BaseExecMgr::nativeArgvInvoker ||
        m->has(MethodInfo::kNeedRest | MethodInfo::kNeedArguments) || argc < 0 || argc > kDirectArguments)
        return nullptr;
    const MethodSignature* sig = m->getMethodSignature();
    return sig && sig->paramCount() == uint32_t(argc) ? sig : nullptr;
}

Atom FunctionObject::runEnvDirect(MethodEnv* env, const MethodSignature* sig, Atom receiver, int32_t argc,
                                  const Atom* args, bool coerce) {
    MethodInfo* m = env->method();
    QvmCore* c = m->pool()->core();
    Traits* t = sig->receiverType();
    if (coerce) {
        if (receiver < 5) {
            ScopeChain* scope = env->scope();
            if (scope && scope->size() > 0) receiver = scope->scopeAt(0);
        }
        if (t && t != c->builtinTraits(QvmCore::kTraitsObject) && !c->isAtomOfType(receiver, t))
            receiver = env->toplevel()->coerceToType(receiver, t);
    }
    uint64_t area[kDirectArguments + 1];
    area[0] = BaseExecMgr::coerceReceiver(c, receiver, t);
    for (int32_t i = 1; i <= argc; i++) {
        // An int given to an int parameter, inline: what coerceArgument
        // makes of it.
        const Atom a = args[i - 1];
        Traits* const pt = sig->paramType(uint32_t(i));
        area[i] = atomIsIntptr(a) && pt && pt->builtinType == BUILTIN_int
                      ? uint64_t(int64_t(atomGetInt(a)))
                      : BaseExecMgr::coerceArgument(c, env, a, pt);
    }
    const uintptr_t word = enterTypedEntry(env, m, argc, area);
    // An int result that fits an int atom, inline: what boxResult makes of it.
    Traits* const rt = sig->returnType();
    if (rt && rt->builtinType == BUILTIN_int) {
        const int32_t v = int32_t(uint32_t(word));
        if (fitsIntAtom(v)) return intToAtom(v);
    }
    return BaseExecMgr::boxResult(c, word, rt);
}

Atom FunctionObject::callMethodWithoutArguments(MethodEnv* env, Atom receiver) {
    if (const MethodSignature* sig = directSignature(env, 0))
        return runEnvDirect(env, sig, receiver, 0, nullptr, false);
    Atom argv[1] = {receiver};
    return runEnv(env, 0, argv);
}

Atom FunctionObject::runEnvWithArgument(MethodEnv* env, Atom receiver, Atom arg, bool coerce) {
    if (const MethodSignature* sig = directSignature(env, 1))
        return runEnvDirect(env, sig, receiver, 1, &arg, coerce);
    Atom argv[2] = {coerce ? coerceReceiver(receiver) : receiver, arg};
    return runEnv(env, 1, argv);
}

namespace {

// prepareTypedCall and runTypedCall, inline in the calls that prepare a
// method for one call only.
[[gnu::always_inline]] inline bool fillTypedCall(TypedMethodCall& call, MethodEnv* env, int32_t argc) {
    const MethodSignature* sig = FunctionObject::directSignature(env, argc);
    if (!sig) return false;
    MethodInfo* m = env->method();
    call.env = env;
    call.method = m;
    call.core = m->pool()->core();
    call.receiverType = sig->receiverType();
    call.paramType = argc == 1 ? sig->paramType(1) : nullptr;
    call.returnType = sig->returnType();
    call.argc = argc;
    const uint32_t result = call.returnType ? call.returnType->builtinType : uint32_t(BUILTIN_any);
    call.plainResult = result == BUILTIN_any || result == BUILTIN_object || result == BUILTIN_void;
    call.objectParam = call.paramType && BaseExecMgr::coercesBySubtype(call.paramType);
    return true;
}

} // namespace

bool prepareTypedCall(TypedMethodCall& call, MethodEnv* env, int32_t argc) {
    call = TypedMethodCall();
    return fillTypedCall(call, env, argc);
}

bool runTypedCall(const TypedMethodCall& call, Atom receiver, Atom arg, Atom* result) {
    return runTypedCallInline(call, receiver, arg, result);
}

Atom callWithoutArguments(TypedMethodCall& call, MethodEnv* env, Atom receiver) {
    return callWithoutArgumentsInline(call, env, receiver);
}

Atom callWithoutArgumentsFirst(TypedMethodCall& call, MethodEnv* env, Atom receiver) {
    const Atom result = FunctionObject::callMethodWithoutArguments(env, receiver);
    // The first call prepares the method.
    prepareTypedCall(call, env, 0);
    return result;
}

Atom FunctionObject::coerceReceiver(Atom r) {
    MethodEnv* env = getCallEnv();
    if (!env) return r;
    if (r < 5) {
        ScopeChain* scope = env->scope();
        if (scope && scope->size() > 0) r = scope->scopeAt(0);
    }
    MethodInfo* m = env->method();
    m->ensureResolved(env->toplevel());
    MethodSignature* sig = m->getMethodSignature();
    Traits* t = sig ? sig->receiverType() : nullptr;
    QvmCore* c = core();
    if (t && t != c->builtinTraits(QvmCore::kTraitsObject) && !c->isAtomOfType(r, t))
        r = env->toplevel()->coerceToType(r, t);
    return r;
}

Atom FunctionObject::construct(int32_t argc, Atom* argv) {
    ScriptObject* made = chosenCreationFunction()(this);
    const Atom object = made->atom();
    argv[0] = object;
    const Atom result = runEnv(getCallEnv(), argc, argv);
    if (atomIsObject(result) || result < 4) return result;
    return object;
}

String* FunctionObject::toString() {
    QvmCore* c = core();
    MethodEnv* env = getCallEnv();
    String* id = c->textOfInt(env ? env->method()->index() : -1);
    return c->joinStrings(c->joinStrings(c->stringFromStaticLatin1("[object Function-"), id),
                          c->stringFromStaticLatin1("]"));
}

void* FunctionObject::functionTargetInfo() {
    // The code context of the function's block environment.
    MethodEnv* env = getCallEnv();
    QbcEnv* blockEnv = env ? env->abcEnv() : nullptr;
    return blockEnv ? static_cast<void*>(blockEnv->codeContext()) : nullptr;
}

Atom FunctionObject::callNative(Atom thisArg, int32_t argc, const Atom* args) {
    const Atom receiver = coerceReceiver(thisArg);
    MethodEnv* env = getCallEnv();
    if (!env) return undefinedAtom;
    if (const MethodSignature* sig = directSignature(env, argc))
        return runEnvDirect(env, sig, receiver, argc, args, false);
    return ExecMgr::of(core())->callWithArgs(env, receiver, argc, args);
}

Atom FunctionObject::applyNative(Atom thisArg, Atom argArray) {
    const Atom receiver = coerceReceiver(thisArg);
    MethodEnv* env = getCallEnv();
    if (!env) return undefinedAtom;
    ExecMgr* mgr = ExecMgr::of(core());
    if (argArray < 5) return mgr->callWithArgs(env, receiver, 0, nullptr);
    QvmCore* c = core();
    ArrayObject* a = nullptr;
    if (ScriptObject* o = QvmCore::atomToScriptObject(argArray))
        if (c->isAtomOfType(argArray, c->builtinTraits(QvmCore::kTraitsArray))) a = o->asArrayObject();
    if (!a) toplevel()->raiseTypeError(kApplyArgumentNotArrayError);
    // A count no call can take is an argument-count error, not an attempt
    // to copy billions of holes.
    if (a->getArrayLength() > 0x3FFFFFFF) env->raiseArgumentCountError(0x7FFFFFFF);
    // A few elements for a prepared method of as many parameters: read as
    // the generic call reads them, then its typed entry.
    if (const uint32_t n = a->getLength(); n <= uint32_t(kDirectArguments))
        if (const MethodSignature* sig = directSignature(env, int32_t(n))) {
            Atom atoms[kDirectArguments];
            for (uint32_t i = 0; i < n; i++) atoms[i] = a->getPropertyByIndex(i);
            return runEnvDirect(env, sig, receiver, int32_t(n), atoms, false);
        }
    return mgr->applyWithArray(env, receiver, a);
}

int32_t FunctionObject::getFunctionLength() {
    MethodEnv* env = getCallEnv();
    if (!env) return 0;
    MethodInfo* m = env->method();
    m->ensureResolved(env->toplevel());
    MethodSignature* sig = m->getMethodSignature();
    return sig ? int32_t(sig->paramCount()) : 0;
}

namespace qvm {

HostFunctionObject::HostFunctionObject(VTable* vtable, ScriptObject* delegate)
    : FunctionObject(vtable, nullptr) {
    setDelegate(delegate);
    callProc_ = hostCallProc;
}

Atom HostFunctionObject::hostCallProc(FunctionObject* f, int32_t argc, Atom* argv) {
    // The object's own virtual call, so subclasses are reached both ways.
    return f->call(argc, argv);
}

} // namespace qvm

} // namespace qvmplus
