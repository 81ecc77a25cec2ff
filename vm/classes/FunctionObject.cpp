// Function objects: calls with receiver coercion, construction, and the
// call and apply natives.
#include "vm/classes/FunctionObject.h"

#include <bit>
#include <new>
#include <typeinfo>

#include "gc/GC-inline.h"
#include "vm/bytecode/CallSiteCache.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/AotFunctionCalls.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/NumberCall-inline.h"
#include "vm/classes/TypedMethodCall-inline.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/DebugCall-inline.h"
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

ScriptObject* FunctionObject::settlePrototype(bool make) {
    if (!prototypePending_) return nullptr;
    prototypePending_ = false;
    if (!make) return nullptr;
    makePlainPrototype();
    linkPrototypeConstructor();
    return prototype();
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

namespace {
// What coerceArgument makes of a for a parameter of type pt, with the
// untyped parameter (the value as it is), an int atom for an int one and a
// number atom for a Number one inline.
[[gnu::always_inline]] inline uint64_t directArgument(QvmCore* c, MethodEnv* env, Atom a, Traits* pt) {
    const uint32_t code = pt ? pt->builtinType : uint32_t(BUILTIN_any);
    if (code == BUILTIN_any) return a;
    if (code == BUILTIN_int && atomIsIntptr(a)) return uint64_t(int64_t(atomGetInt(a)));
    if (code == BUILTIN_number) {
        if (atomIsDouble(a)) return std::bit_cast<uint64_t>(atomGetDouble(a));
        if (atomIsIntptr(a)) return std::bit_cast<uint64_t>(double(atomGetInt(a)));
    }
    return BaseExecMgr::coerceArgument(c, env, a, pt);
}
} // namespace

uintptr_t FunctionObject::runEnvDirectWord(MethodEnv* env, const MethodSignature* sig, Atom receiver,
                                           int32_t argc, const Atom* args, bool coerce) {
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
    for (int32_t i = 1; i <= argc; i++)
        area[i] = directArgument(c, env, args[i - 1], sig->paramType(uint32_t(i)));
    return enterTypedEntry(env, m, argc, area);
}

Atom FunctionObject::runEnvDirect(MethodEnv* env, const MethodSignature* sig, Atom receiver, int32_t argc,
                                  const Atom* args, bool coerce) {
    const uintptr_t word = runEnvDirectWord(env, sig, receiver, argc, args, coerce);
    QvmCore* c = env->method()->pool()->core();
    // A result of any value or an int that fits an int atom, inline: what
    // boxResult makes of it.
    Traits* const rt = sig->returnType();
    if (!rt || rt->builtinType == BUILTIN_any || rt->builtinType == BUILTIN_object ||
        rt->builtinType == BUILTIN_void)
        return word;
    if (rt->builtinType == BUILTIN_int) {
        const int32_t v = int32_t(uint32_t(word));
        if (fitsIntAtom(v)) return intToAtom(v);
    }
    return BaseExecMgr::boxResult(c, word, rt);
}

double FunctionObject::callForNumber(int32_t argc, Atom* argv) {
    // defaultCallProc's own direct call, taken when it would take it.
    MethodEnv* const env = callEnv_.get();
    if (callProc_ == &defaultCallProc && typeid(*this) == typeid(FunctionObject) && env &&
        argc == directArgc_ && env->method()->invoker() == &BaseExecMgr::nativeArgvInvoker) {
        const MethodSignature* const sig = directSignature_.get();
        Traits* const rt = sig->returnType();
        const uint32_t code = rt ? rt->builtinType : uint32_t(BUILTIN_any);
        if (code == BUILTIN_number || code == BUILTIN_int || code == BUILTIN_uint) {
            const uintptr_t word = runEnvDirectWord(env, sig, argv[0], argc, argv + 1, true);
            if (code == BUILTIN_number) return std::bit_cast<double>(uint64_t(word));
            if (code == BUILTIN_int) return double(int32_t(uint32_t(word)));
            return double(uint32_t(word));
        }
    }
    return core()->atomToNumber(call(argc, argv));
}

bool FunctionObject::prepareNumberCall(Atom receiver, NumberCall& call) {
    MethodEnv* const env = callEnv_.get();
    if (callProc_ != &defaultCallProc || typeid(*this) != typeid(FunctionObject)) return false;
    const MethodSignature* const sig = directSignature(env, 2);
    if (!sig) return false;
    Traits* const rt = sig->returnType();
    const uint32_t code = rt ? rt->builtinType : uint32_t(BUILTIN_any);
    if (code != BUILTIN_number && code != BUILTIN_int && code != BUILTIN_uint) return false;
    // runEnvDirectWord's receiver, once.
    QvmCore* const c = env->method()->pool()->core();
    Traits* const t = sig->receiverType();
    if (receiver < 5) {
        ScopeChain* scope = env->scope();
        if (scope && scope->size() > 0) receiver = scope->scopeAt(0);
    }
    if (t && t != c->builtinTraits(QvmCore::kTraitsObject) && !c->isAtomOfType(receiver, t))
        receiver = env->toplevel()->coerceToType(receiver, t);
    call.receiver = BaseExecMgr::coerceReceiver(c, receiver, t);
    call.env = env;
    call.sig = sig;
    call.resultCode = code;
    // An untyped or Object receiver and untyped values are atoms in the
    // typed entry, as its invoker passes them.
    auto untyped = [](Traits* pt) { return !pt || pt->builtinType == BUILTIN_any; };
    MethodInfo* const m = env->method();
    call.atomEntry = code == BUILTIN_number && m->hasCompiledInvoker() && m->entry() &&
                     (untyped(t) || t->builtinType == BUILTIN_object) && untyped(sig->paramType(1)) &&
                     untyped(sig->paramType(2));
    return true;
}

double FunctionObject::runNumberCall(const NumberCall& call, Atom a, Atom b) {
    if (double d; runNumberCallDirect(call, a, b, d)) return d;
    MethodEnv* const env = call.env;
    MethodInfo* const m = env->method();
    QvmCore* const c = m->pool()->core();
    uint64_t area[3];
    area[0] = call.receiver;
    area[1] = directArgument(c, env, a, call.sig->paramType(1));
    area[2] = directArgument(c, env, b, call.sig->paramType(2));
    const uintptr_t word = enterTypedEntry(env, m, 2, area);
    if (call.resultCode == BUILTIN_number) return std::bit_cast<double>(uint64_t(word));
    if (call.resultCode == BUILTIN_int) return double(int32_t(uint32_t(word)));
    return double(uint32_t(word));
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

Atom FunctionObject::callNative(Atom thisArg, int32_t argc, const Atom* args) {
    // A function with its own call (no subclass's receiver rule): as many
    // arguments as its last direct call enter the typed entry with the
    // signature kept then, the receiver coerced there as coerceReceiver
    // would.
    const bool own = callProc_ == &defaultCallProc;
    if (MethodEnv* env = callEnv_.get();
        own && env && argc == directArgc_ && env->method()->invoker() == &BaseExecMgr::nativeArgvInvoker)
        [[likely]]
        return runEnvDirect(env, directSignature_.get(), thisArg, argc, args, true);
    const Atom receiver = coerceReceiver(thisArg);
    MethodEnv* env = getCallEnv();
    if (!env) return undefinedAtom;
    if (const MethodSignature* sig = directSignature(env, argc)) {
        if (own && env == callEnv_.get()) {
            directSignature_ = const_cast<MethodSignature*>(sig);
            directArgc_ = argc;
        }
        return runEnvDirect(env, sig, receiver, argc, args, false);
    }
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

// ---- Calls from compiled sites

namespace {

// The C++ virtual table of object, which tells its exact class; compared only.
[[gnu::always_inline]] inline const void* classOf(const ScriptObject* object) {
    return *reinterpret_cast<const void* const*>(object);
}

// Whether values of type t pass between atoms and the method's words as
// they are (coerceReceiver and boxResult leave them alone).
[[gnu::always_inline]] inline bool passedAsIs(const Traits* t) {
    if (!t) return true;
    const uint32_t code = t->builtinType;
    return code == BUILTIN_any || code == BUILTIN_object || code == BUILTIN_void;
}

// The record's call of f, a function of the recorded class calling the
// recorded environment with the recorded count of arguments: the area as
// the function's own call fills it (defaultCallProc or closureCallProc,
// then runEnvDirect, or for rest values the generic invoker and
// compiledCodeInvoker), then the method's typed entry and the result boxed.
// The receiver and the result of the common types (any value, an int) are
// passed inline. False, with nothing done, when the environment's entry is
// not one the record may enter for rest values.
[[gnu::always_inline]] inline bool runRecorded(const AotFunctionSite& site, FunctionObject* f, Atom* argv,
                                               Atom& result) {
    MethodEnv* const env = site.callee.get();
    MethodInfo* const m = env->method();
    const MethodEnvProcHolder::CallProc entry = env->callProc();
    const bool debugged = entry == &BaseExecMgr::debugTypedEntry;
    if (site.rest && !debugged && entry != &compiledCodeInvoker && entry != &compiledCodeInvokerNumber)
        return false;
    QvmCore* const c = env->methodCore();
    const MethodSignature* const sig = site.signature.get();
    uint64_t area[FunctionObject::kDirectArguments + 4];
    if (site.receiver == AotFunctionSite::kGiven) {
        // Null and undefined become the global object of the function's
        // scope; the receiver type takes any value (recorded only so).
        Atom r = argv[0];
        if (r < 5) {
            ScopeChain* scope = env->scope();
            if (scope && scope->size() > 0) r = scope->scopeAt(0);
        }
        area[0] = r;
    } else {
        const Atom r = static_cast<MethodClosure*>(f)->boundReceiver();
        Traits* const t = sig->receiverType();
        area[0] = passedAsIs(t) ? r : BaseExecMgr::coerceTypedReceiver(c, r, t);
    }
    const int32_t argc = site.argc;
    const int32_t params = int32_t(sig->paramCount());
    const int32_t given = site.rest ? params : argc;
    for (int32_t i = 1; i <= given; i++)
        area[i] = directArgument(c, env, argv[i], sig->paramType(uint32_t(i)));
    int32_t count = argc;
    if (site.rest) {
        // The extra arguments as the rest values (compiled code makes the
        // Array of them where it needs one); no Array here.
        const int32_t extra = argc - params;
        area[params + 1] = extra ? uint64_t(reinterpret_cast<uintptr_t>(argv + 1 + params)) : 0;
        area[params + 2] = uint64_t(extra);
        area[params + 3] = 0;
        count = params;
    }
    uintptr_t word;
    if (site.rest)
        word = debugged ? debugCallInline(env, m->thunk(), count, area) : m->thunk()(env, count, area);
    else
        word = enterTypedEntry(env, m, count, area);
    Traits* const rt = sig->returnType();
    if (passedAsIs(rt)) {
        result = word;
        return true;
    }
    if (rt->builtinType == BUILTIN_int) {
        const int32_t v = int32_t(uint32_t(word));
        if (fitsIntAtom(v)) {
            result = intToAtom(v);
            return true;
        }
    }
    result = BaseExecMgr::boxResult(c, word, rt);
    return true;
}

// Records what a call of function with argc arguments at site k called,
// when a later call of a function like it may take the record: a function
// or a strong method closure with its own call, a prepared method without
// `arguments`, every parameter given and none past them unless compiled
// code takes them as rest values, and for a function a receiver type that
// takes any value.
void recordFunctionSite(const PoolObject* pool, uint32_t k, ScriptObject* function, int32_t argc) {
    // Only plain functions and method closures are recorded; anything else
    // called here (a class, say) is no function object and is never cast.
    AotFunctionSite::Receiver receiver;
    const std::type_info& kind = typeid(*function);
    if (kind == typeid(FunctionObject) &&
        static_cast<FunctionObject*>(function)->callProc() == &FunctionObject::defaultCallProc)
        receiver = AotFunctionSite::kGiven;
    else if (kind == typeid(MethodClosure))
        receiver = AotFunctionSite::kBound;
    else
        return;
    FunctionObject* const f = static_cast<FunctionObject*>(function);
    MethodEnv* const env = f->ownCallEnv();
    if (!env) return;
    MethodInfo* const m = env->method();
    if (m->invoker() != &BaseExecMgr::nativeArgvInvoker || m->has(MethodInfo::kNeedArguments)) return;
    MethodSignature* const sig = m->getMethodSignature();
    if (!sig) return;
    const int32_t params = int32_t(sig->paramCount());
    const bool rest = m->has(MethodInfo::kNeedRest);
    if (params > FunctionObject::kDirectArguments || argc < params) return;
    if (rest ? !m->hasCompiledInvoker() : argc != params) return;
    if (receiver == AotFunctionSite::kGiven)
        if (Traits* t = sig->receiverType();
            t && t != m->pool()->core()->builtinTraits(QvmCore::kTraitsObject))
            return;
    FunctionSiteCache* const sites = const_cast<PoolObject*>(pool)->ensureFunctionSites();
    if (!sites || k >= sites->count()) return;
    AotFunctionSite& site = sites->records()[k];
    if (site.objectClass) {
        if (site.changes >= AotFunctionSite::kMaxChanges) return;
        site.changes++;
    }
    site.objectClass = classOf(function);
    site.callee = env;
    site.signature = sig;
    site.argc = argc;
    site.receiver = receiver;
    site.rest = rest;
}

// function called through record k (a function value's site, or the
// function a late-bound site found), recorded when it was not the record's.
[[gnu::always_inline]] inline Atom callThroughSite(const PoolObject* pool, uint32_t k, ScriptObject* function,
                                                   int32_t argc, Atom* argv) {
    if (FunctionSiteCache* const sites = pool->functionSites()) [[likely]] {
        const AotFunctionSite& site = sites->records()[k];
        if (classOf(function) == site.objectClass && argc == site.argc &&
            static_cast<FunctionObject*>(function)->ownCallEnv() == site.callee.get()) [[likely]] {
            Atom result;
            if (runRecorded(site, static_cast<FunctionObject*>(function), argv, result)) [[likely]]
                return result;
        }
    }
    const Atom result = function->call(argc, argv);
    recordFunctionSite(pool, k, function, argc);
    return result;
}

// The inline dynamic table of object; null for a type without one or with
// a held table (dictionaries).
[[gnu::always_inline]] inline InlineHashtable* inlineTableOf(ScriptObject* object) {
    Traits* const t = object->traits();
    if (!t->hashTableOffset || (t->flags & ScriptObject::kHeldTableFlag)) return nullptr;
    return reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(object) + t->hashTableOffset);
}

// The value table keeps for key at slot, as getOwnDynamicProperty reads it;
// 0 when the slot holds another key, none or a removed one.
[[gnu::always_inline]] inline Atom valueAtSlot(const InlineHashtable* table, uint32_t slot, Atom key) {
    if (!table || slot >= table->capacity()) return 0;
    const Atom* atoms = table->atoms();
    const Atom k = atoms[slot], v = atoms[slot + 1];
    if (k == 0 || v == 0 || (k & table->keyMask()) != (key & table->keyMask())) return 0;
    return v;
}

// Where table holds key as getOwnDynamicProperty finds it; -1 for nowhere.
[[gnu::always_inline]] inline int64_t slotOfKey(const InlineHashtable* table, Atom key) {
    if (!table || table->capacity() == 0) return -1;
    const uint32_t slot = table->find(key, table->atoms(), table->capacity());
    return valueAtSlot(table, slot, key) ? int64_t(slot) : -1;
}

// The classes whose property reads and calls of name are ScriptObject's
// own, so that a late-bound name is found as the tables say: an Array's
// too for a name that is neither an index nor its length.
bool readsTablesPlainly(const ScriptObject* object, String* name) {
    const std::type_info& type = typeid(*object);
    if (type == typeid(ScriptObject) || type == typeid(FunctionObject) || type == typeid(MethodClosure))
        return true;
    uint32_t index;
    return type == typeid(ArrayObject) && !name->toArrayIndex(index) && !name->matchesLatin1("length", 6);
}

// The function a record's holder keeps for the name, for object, a receiver
// of the recorded class and type; 0 when the tables no longer say so.
[[gnu::always_inline]] inline Atom recordedFunctionOf(const AotFunctionSite& site, ScriptObject* object) {
    InlineHashtable* const own = inlineTableOf(object);
    if (site.holder == AotFunctionSite::kOwn) return valueAtSlot(own, site.slot, site.key);
    // The receiver's own table must lack the name, as the lookup would see.
    if (own && own->count() != 0 && slotOfKey(own, site.key) >= 0) return 0;
    ScriptObject* const delegate = object->getDelegate();
    return delegate ? valueAtSlot(inlineTableOf(delegate), site.slot, site.key) : 0;
}

// Records where the late-bound call of m on object found its function, when
// the lookup is the tables' plain one: no binding, a plain class, a dynamic
// name found in the receiver's own inline table or, the receiver's lacking
// it, its delegate's.
void recordPropertySite(const PoolObject* pool, uint32_t k, Atom object, const Multiname& m, uint32_t b,
                        int32_t argc) {
    ScriptObject* const o = QvmCore::atomToScriptObject(object);
    if (!o || binding::kindOf(b) != binding::kNone || !ScriptObject::isValidDynamicName(m) ||
        !readsTablesPlainly(o, m.getName()))
        return;
    const Atom key = o->normalizeKey(pointerAtom(m.getName(), kStringType));
    InlineHashtable* const own = o->isDynamic() ? inlineTableOf(o) : nullptr;
    if (o->isDynamic() && !own) return;
    AotFunctionSite::Holder holder = AotFunctionSite::kOwn;
    int64_t slot = slotOfKey(own, key);
    ScriptObject* found = o;
    if (slot < 0) {
        holder = AotFunctionSite::kDelegate;
        found = o->getDelegate();
        slot = found ? slotOfKey(inlineTableOf(found), key) : -1;
    }
    if (slot < 0) return;
    ScriptObject* const function =
        QvmCore::atomToScriptObject(valueAtSlot(inlineTableOf(found), uint32_t(slot), key));
    if (!function) return;
    FunctionSiteCache* const sites = const_cast<PoolObject*>(pool)->ensureFunctionSites();
    if (!sites || k >= sites->count()) return;
    AotFunctionSite& site = sites->records()[k];
    if (site.holder != AotFunctionSite::kNoHolder && site.holderType.get() != o->traits()) {
        if (site.changes >= AotFunctionSite::kMaxChanges) return;
        site.changes++;
    }
    // What was proved of the receivers of the type recorded before does not
    // hold for another's.
    if (site.holderType.get() != o->traits()) site.prototypeCall = nullptr;
    site.holder = holder;
    site.slot = uint32_t(slot);
    site.key = key;
    site.holderClass = classOf(o);
    site.holderType = o->traits();
    recordFunctionSite(pool, k, function, argc);
}

Atom callFunctionAtSite(const PoolObject* pool, uint32_t k, ScriptObject* function, int32_t argc,
                        Atom* argv) {
    return callThroughSite(pool, k, function, argc, argv);
}

Atom callPropertyAtSite(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object, const Multiname& m,
                        int32_t argc, Atom* argv, AotBindingCache* cache) {
    if (FunctionSiteCache* const sites = pool->functionSites(); sites && atomIsObject(object)) [[likely]] {
        const AotFunctionSite& site = sites->records()[k];
        ScriptObject* const o = static_cast<ScriptObject*>(atomPtr(object));
        if (site.holder != AotFunctionSite::kNoHolder && classOf(o) == site.holderClass &&
            o->traits() == site.holderType.get()) [[likely]]
            if (ScriptObject* const function = QvmCore::atomToScriptObject(recordedFunctionOf(site, o))) {
                argv[0] = object;
                return callThroughSite(pool, k, function, argc, argv);
            }
    }
    Toplevel* const toplevel = env->toplevel();
    const uint32_t b = aotCachedBinding(toplevel, toplevel->traitsOfAtom(object), m, cache);
    const Atom result = toplevel->callPropertyByBinding(object, m, argc, argv, toplevel->vtableOf(object), b);
    recordPropertySite(pool, k, object, m, b, argc);
    return result;
}

// Whether function, found through site's record for o, is the builtin
// block's function of method index arrayMethod and o an exact Array (no
// subclass, which may give push or pop other meanings): proved once for the
// record's receiver type and the function's environment, which the record
// keeps, and dropped when the record takes another type.
[[gnu::always_inline]] inline bool arrayMethodProved(AotFunctionSite& site, ScriptObject* o,
                                                     ScriptObject* function, uint32_t arrayMethod) {
    if (!aotIsPlainFunction(function)) return false;
    FunctionObject* const f = static_cast<FunctionObject*>(function);
    MethodEnv* const env = f->ownCallEnv();
    if (!env) return false;
    if (env == site.prototypeCall.get()) [[likely]]
        return true;
    if (f->callProc() != &FunctionObject::defaultCallProc || typeid(*o) != typeid(ArrayObject)) return false;
    ClassClosure* const arrayClass = o->toplevel()->arrayClass();
    if (!arrayClass || o->traits() != arrayClass->ivtable()->traits()) return false;
    const PoolObject* const builtin = env->methodCore()->builtinPool;
    if (!builtin || arrayMethod >= builtin->methods.size() || env->method() != builtin->methods[arrayMethod])
        return false;
    site.prototypeCall = env;
    return true;
}

// a.push(x) or a.pop() through record k (aotCallArrayMethodAt): the
// prototype's function does what the Array's own push or pop does (its
// push of one value returns the new length as a Number), which runs here
// without the function's call while the Array keeps its elements in its
// dense list, where neither reads a property or runs code.
Atom callArrayMethodAtSite(MethodEnv* env, const PoolObject* pool, uint32_t k, Atom object,
                           const Multiname& m, int32_t argc, Atom* argv, AotBindingCache* cache,
                           uint32_t arrayMethod) {
    if (FunctionSiteCache* const sites = pool->functionSites(); sites && atomIsObject(object)) [[likely]] {
        AotFunctionSite& site = sites->records()[k];
        ScriptObject* const o = static_cast<ScriptObject*>(atomPtr(object));
        if (site.holder == AotFunctionSite::kDelegate && classOf(o) == site.holderClass &&
            o->traits() == site.holderType.get()) [[likely]]
            if (ScriptObject* const function = QvmCore::atomToScriptObject(recordedFunctionOf(site, o));
                function && arrayMethodProved(site, o, function, arrayMethod)) [[likely]] {
                ArrayObject* const a = static_cast<ArrayObject*>(o);
                QvmCore* const core = env->core();
                if (a->isDense() && !core->entryHooks) [[likely]] {
                    // The count the function's call keeps where its block
                    // counts calls (under the debugger).
                    site.prototypeCall->countInvocation();
                    if (argc == 0) return a->pop();
                    return core->uintToAtom(a->push(argv + 1, 1));
                }
            }
    }
    return callPropertyAtSite(env, pool, k, object, m, argc, argv, cache);
}

} // namespace

MethodEnv* aotPrototypeCallEnv(const PoolObject* pool, uint32_t k, ScriptObject* function,
                               uint32_t callMethod) {
    FunctionSiteCache* const sites = pool->functionSites();
    if (!sites || k >= sites->count()) return nullptr;
    AotFunctionSite& site = sites->records()[k];
    if (site.holder == AotFunctionSite::kNoHolder || classOf(function) != site.holderClass ||
        function->traits() != site.holderType.get())
        return nullptr;
    ScriptObject* const found = QvmCore::atomToScriptObject(recordedFunctionOf(site, function));
    if (!found || !aotIsPlainFunction(found)) return nullptr;
    FunctionObject* const call = static_cast<FunctionObject*>(found);
    MethodEnv* const env = call->ownCallEnv();
    if (!env) return nullptr;
    // A plain function's call and environment are its constructor's, and an
    // environment's method is fixed: the one proved last needs no new proof.
    if (env == site.prototypeCall.get()) [[likely]]
        return aotDirectlyEntered(env) ? env : nullptr;
    if (call->callProc() != &FunctionObject::defaultCallProc) return nullptr;
    const PoolObject* const builtin = env->methodCore()->builtinPool;
    if (!builtin || callMethod >= builtin->methods.size() || env->method() != builtin->methods[callMethod])
        return nullptr;
    site.prototypeCall = env;
    return aotDirectlyEntered(env) ? env : nullptr;
}

void FunctionObject::installSiteCalls() {
    FunctionSiteCalls calls;
    calls.callFunction = &callFunctionAtSite;
    calls.callProperty = &callPropertyAtSite;
    calls.callArrayMethod = &callArrayMethodAtSite;
    setFunctionSiteCalls(calls);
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
