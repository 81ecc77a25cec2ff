#include "vm/runtime/BaseExecMgr.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/CodeWriter.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/bytecode/Verifier.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/DebugCall-inline.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VerifyallWriter.h"

namespace qvmplus {

ExecMgr* ExecMgr::of(QvmCore* core) {
    if (HXgc::GCTraceableBase* mine = core->extension(QvmCore::Extension::kExecMgr))
        return static_cast<ExecMgr*>(mine);
    ExecMgr* made = BaseExecMgr::create(core);
    core->setExtension(QvmCore::Extension::kExecMgr, made);
    return made;
}

BaseExecMgr* BaseExecMgr::create(QvmCore* core) {
    return new (core->gc()->allocate(sizeof(BaseExecMgr), kAllocFlags)) BaseExecMgr(core);
}

void BaseExecMgr::initMethodEnv(MethodEnv* env) {
    env->setCallProc(envFirstCallStub);
}

void BaseExecMgr::attachNativeCode(MethodInfo* method) {
    // The binding record's words are the method's own (MethodInfo's
    // constructor); the on-stack-replacement threshold has no consumer.
    method->setInvoker(nullptr);
    if (method->has(MethodInfo::kResolved) && !core_->settings.verifyAll)
        method->setInvoker(&argvFirstCallStub);
}

void BaseExecMgr::setNativeInvokers(MethodInfo* method, MethodSignature* signature) {
    (void)signature;
    if (!core_->settings.verifyAll) setNativeInvokers(method);
}

void BaseExecMgr::notifyVTableResolved(VTable* vtable) {
    // Nothing to prepare without an interpreter or a just-in-time compiler.
    (void)vtable;
}

MethodEnvProcHolder::CallProc BaseExecMgr::typedEntryOf(const MethodInfo* method) {
    MethodEnvProcHolder::CallProc bound = boundEntryOf(method);
    if (bound && method->pool()->core()->debugger()) return &debugTypedEntry;
    return bound;
}

uintptr_t BaseExecMgr::debugTypedEntry(MethodEnv* env, int32_t argc, uint64_t* args) {
    // The wrapped entry as boundEntryOf gives it; compiled code's two
    // invokers are one call (a Number result travels as its bits), so its
    // return type need not be read on every call.
    MethodInfo* method = env->method();
    const MethodEnvProcHolder::CallProc bound =
        method->hasCompiledInvoker() ? &compiledCodeInvoker : boundEntryOf(method);
    return debugCallInline(env, bound, argc, args);
}

uintptr_t BaseExecMgr::debugCall(MethodEnv* env, MethodEnvProcHolder::CallProc entry, int32_t argc,
                                 uint64_t* args) {
    return debugCallInline(env, entry, argc, args);
}

MethodEnvProcHolder::CallProc BaseExecMgr::boundEntryOf(const MethodInfo* method) {
    if (!method->has(MethodInfo::kNative) || !method->thunk()) return nullptr;
    // Compiled code has its method's own C++ signature: generic calls reach
    // it through compiledCodeInvoker, which completes the argument area
    // (defaults, rest slots) for the invoker generated for its shape.
    // Natives take the area through their thunk; the generic paths complete
    // it for them (defaults, the rest triple) as they unbox the arguments.
    if (method->has(MethodInfo::kHasCompiledCode)) {
        Traits* r = method->returnType(nullptr);
        return r && r->builtinType == BUILTIN_number ? &compiledCodeInvokerNumber : &compiledCodeInvoker;
    }
    return method->thunk();
}

uintptr_t BaseExecMgr::envFirstCallStub(MethodEnv* env, int32_t argc, uint64_t* args) {
    MethodInfo* method = env->method();
    // The first call of a method, whichever way it comes, prepares it.
    if (method->invoker() == &argvFirstCallStub)
        static_cast<BaseExecMgr*>(ExecMgr::of(env->core()))
            ->prepareMethod(method, env->toplevel(), env->abcEnv());
    MethodEnvProcHolder::CallProc entry = typedEntryOf(method);
    // A method without code cannot run: the same outcome as its no-code
    // invoker, the count check and then "The QBC data is corrupt, attempt
    // to read out of bounds."
    if (!entry) {
        method->ensureResolved(env->toplevel());
        checkArgumentCount(env, method->getMethodSignature(), argc);
        env->toplevel()->raiseVerifyError(kCorruptQbcError);
    }
    env->setCallProc(entry);
    return entry(env, argc, args);
}

// ---- Generic calls

namespace {

// Whether the callee is a C++ native reached through its thunk, which
// reads every slot of its signature (compiled code completes its own area).
bool isThunkNative(const MethodEnv* env) {
    const MethodInfo* method = env->method();
    return method->has(MethodInfo::kNative) && !method->has(MethodInfo::kHasCompiledCode);
}

// Whether a native takes its extra arguments as the rest triple (the
// arguments after the declared ones, their count and an Array of them).
bool takesRestTriple(const MethodEnv* env) {
    return isThunkNative(env) && env->method()->has(MethodInfo::kNeedRest);
}

// Slots for the receiver, the declared parameters and the extra arguments
// (a native with a rest parameter: the rest triple in their place).
size_t slotCount(const MethodEnv* env, const MethodSignature* sig, int32_t argc) {
    if (takesRestTriple(env)) return size_t(sig->paramCount()) + 4;
    return size_t(sig->paramCount()) + 1 +
           (uint32_t(argc) > sig->paramCount() ? argc - sig->paramCount() : 0);
}

// Fills area: the receiver by the receiver type, each given argument
// (args[0] is the first) by its parameter type, an omitted optional one by
// its default, extra arguments unchanged or, for a native with a rest
// parameter, as the rest triple.
void unboxArguments(MethodEnv* env, const MethodSignature* sig, Atom receiver, int32_t argc, const Atom* args,
                    uint64_t* area) {
    QvmCore* core = env->method()->pool()->core();
    area[0] = BaseExecMgr::coerceReceiver(core, receiver, sig->receiverType());
    const uint32_t n = uint32_t(argc);
    const uint32_t params = sig->paramCount();
    const bool rest = takesRestTriple(env);
    for (uint32_t i = 1; i <= params; i++) {
        if (i <= n)
            area[i] = BaseExecMgr::coerceArgument(core, env, args[i - 1], sig->paramType(i));
        else if (i > sig->requiredParamCount() && isThunkNative(env))
            area[i] = BaseExecMgr::coerceArgument(
                core, env, sig->optionalValue(i - 1 - sig->requiredParamCount()), sig->paramType(i));
    }
    if (rest) {
        const uint32_t extra = n > params ? n - params : 0;
        const Atom* extras = args + (n > params ? params : n);
        // No Array: the native's thunk makes one if its C++ half reads it.
        area[params + 1] = uint64_t(reinterpret_cast<uintptr_t>(extras));
        area[params + 2] = uint64_t(extra);
        area[params + 3] = 0;
        return;
    }
    for (uint32_t i = params + 1; i <= n; i++) area[i] = uint64_t(args[i - 1]);
}

// Calls the typed entry through env and boxes its result.
Atom callAndBox(MethodEnv* env, int32_t argc, uint64_t* area, const MethodSignature* sig) {
    const uintptr_t word = env->callProc()(env, argc, area);
    return BaseExecMgr::boxResult(env->method()->pool()->core(), word, sig->returnType());
}

MethodSignature* resolvedSignature(MethodEnv* env) {
    MethodInfo* method = env->method();
    method->ensureResolved(env->toplevel());
    return method->getMethodSignature();
}

} // namespace

void BaseExecMgr::setNativeInvokers(MethodInfo* method) {
    if (!method->invoker()) method->setInvoker(&argvFirstCallStub);
}

void BaseExecMgr::prepareMethod(MethodInfo* method, Toplevel* toplevel, QbcEnv* env) {
    method->ensureResolved(toplevel);
    if (method->has(MethodInfo::kNative) && method->thunk()) {
        method->setInvoker(&nativeArgvInvoker);
        return;
    }
    // No code: the method must still be sound bytecode, then every call of
    // it raises VerifyError 1107. A verification error reaches the caller,
    // and the method stays unprepared.
    if (!method->has(MethodInfo::kVerified)) {
        CodeWriter nothing;
        verifyMethod(method, toplevel, env, &nothing);
    }
    // By is-initializer and has-typed-parameters.
    static constexpr MethodInfo::Invoker kNoCodeInvokers[4] = {&noCodeInvoker, &noCodeInvokerTyped,
                                                               &noCodeConstructor, &noCodeConstructorTyped};
    const bool typed = !method->has(MethodInfo::kAllParamsUntyped);
    method->setInvoker(kNoCodeInvokers[2 * method->isTraitsInit() + typed]);
}

uintptr_t BaseExecMgr::argvFirstCallStub(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    MethodInfo* method = env->method();
    static_cast<BaseExecMgr*>(ExecMgr::of(env->core()))
        ->prepareMethod(method, env->toplevel(), env->abcEnv());
    if (MethodEnvProcHolder::CallProc entry = typedEntryOf(method)) env->setCallProc(entry);
    return method->invoker()(env, argc, argv);
}

uintptr_t BaseExecMgr::nativeArgvInvoker(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    MethodSignature* sig = resolvedSignature(env);
    checkArgumentCount(env, sig, argc);
    SlotArea area(env->core()->gc(), slotCount(env, sig, argc));
    unboxArguments(env, sig, argv[0], argc, argv + 1, area.slots());
    return callAndBox(env, argc, area.slots(), sig);
}

uintptr_t BaseExecMgr::noCodeInvoker(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    (void)argv;
    checkArgumentCount(env, resolvedSignature(env), argc);
    env->toplevel()->raiseVerifyError(kCorruptQbcError);
}

uintptr_t BaseExecMgr::noCodeInvokerTyped(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    MethodSignature* sig = resolvedSignature(env);
    checkArgumentCount(env, sig, argc);
    Toplevel* toplevel = env->toplevel();
    // The coercions run for their errors (TypeError 1034) before the
    // method's own.
    for (uint32_t i = 1; i <= uint32_t(argc) && i <= sig->paramCount(); i++)
        argv[i] = toplevel->coerceToDeclaredType(argv[i], sig->paramType(i));
    toplevel->raiseVerifyError(kCorruptQbcError);
}

namespace {

// Stores an initial value that already has its slot's form (a number in a
// Number or integer slot, a Boolean in a Boolean slot) straight into the
// slot whose layout word is given; false for any other, and for a slot not
// laid out yet (offset 0 is the object's header), which take the coercing
// store.
bool storeInitialInPlace(ScriptObject* object, uint32_t word, Atom v) {
    const TraitsBindings::Slot s{nullptr, word};
    if (s.offset() == 0) return false;
    char* const p = reinterpret_cast<char*>(object) + s.offset();
    switch (s.storage()) {
    case SlotStorage::kDouble: {
        if (!atomIsNumber(v)) return false;
        const double d = atomIsIntptr(v) ? double(atomGetInt(v)) : atomGetDouble(v);
        std::memcpy(p, &d, sizeof d);
        return true;
    }
    case SlotStorage::kInt:
    case SlotStorage::kUint:
        if (!atomIsIntptr(v)) return false;
        *reinterpret_cast<int32_t*>(p) = atomGetInt(v);
        return true;
    case SlotStorage::kBoolean:
        if (!atomIsBoolean(v)) return false;
        *reinterpret_cast<int32_t*>(p) = atomGetBoolean(v) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

} // namespace

void BaseExecMgr::initObj(MethodEnv* env, ScriptObject* object) {
    Traits* declaring = env->method()->declaringTraits();
    if (declaring->haveInitialSlotValues(env->toplevel())) {
        const uint32_t n = declaring->initialSlotCount();
        if (n == 0) return;
        // The layout words the object's type keeps; its weakly held
        // bindings only for a value that needs the coercing store, read
        // once for every such slot.
        Traits* const type = object->traits();
        const TraitsBindings* b = nullptr;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t slot = declaring->initialSlot(i);
            const Atom value = declaring->initialSlotValue(i);
            if (storeInitialInPlace(object, type->slotWord(slot), value)) continue;
            if (!b) b = type->getBindings();
            object->storeSlotCoerced(slot, value, b);
        }
        return;
    }
    struct InterpInitVisitor : InitVisitor {
        ScriptObject* object;
        explicit InterpInitVisitor(ScriptObject* o) : object(o) {}
        void visitValue(Atom value, uint32_t slot, Traits* type) override {
            (void)type;
            object->storeSlotCoerced(slot, value);
        }
    } visitor(object);
    Traits* t = env->method()->declaringTraits();
    t->visitInitialValues(&visitor, env->toplevel(), t->getBindings());
}

void BaseExecMgr::initSlotDefaults(Toplevel* toplevel, ScriptObject* object) {
    struct DefaultsVisitor : InitVisitor {
        ScriptObject* object;
        explicit DefaultsVisitor(ScriptObject* o) : object(o) {}
        void visitValue(Atom value, uint32_t slot, Traits* type) override {
            (void)type;
            object->storeSlotCoerced(slot, value);
        }
    } visitor(object);
    Traits* t = object->traits();
    if (!t) return;
    if (t->haveInitialSlotValues(toplevel)) {
        const uint32_t n = t->initialSlotCount();
        if (n == 0) return;
        const TraitsBindings* b = t->getBindings();
        for (uint32_t i = 0; i < n; i++)
            object->storeSlotCoerced(t->initialSlot(i), t->initialSlotValue(i), b);
        return;
    }
    t->visitInitialValues(&visitor, toplevel, t->getBindings());
}

uintptr_t BaseExecMgr::noCodeConstructor(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(argv[0])) initObj(env, o);
    return noCodeInvoker(env, argc, argv);
}

uintptr_t BaseExecMgr::noCodeConstructorTyped(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    if (ScriptObject* o = QvmCore::atomToScriptObject(argv[0])) initObj(env, o);
    return noCodeInvokerTyped(env, argc, argv);
}

Atom BaseExecMgr::applyWithArray(MethodEnv* env, Atom receiver, ScriptObject* args) {
    const uint32_t n = args ? args->getLength() : 0;
    if (n > uint32_t(INT32_MAX)) HXgc::GC::abortObjectTooLarge();
    SlotArea vector(core_->gc(), n);
    Atom* atoms = reinterpret_cast<Atom*>(vector.slots());
    for (uint32_t i = 0; i < n; i++) atoms[i] = args->getPropertyByIndex(i);
    return callWithArgs(env, receiver, int32_t(n), atoms);
}

Atom BaseExecMgr::callWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args) {
    MethodInfo* method = env->method();
    if (argc < 0) env->raiseArgumentCountError(argc);
    // A method reached before anything resolved its signature.
    if (!method->invoker()) {
        method->ensureResolved(env->toplevel());
        setNativeInvokers(method);
    }
    if (argc == 0) {
        Atom only[1] = {receiver};
        return method->invoker()(env, 0, only);
    }
    if (method->has(MethodInfo::kNative) && method->thunk()) {
        // Straight into the native argument area, without an atom vector.
        MethodSignature* sig = resolvedSignature(env);
        checkArgumentCount(env, sig, argc);
        SlotArea area(core_->gc(), slotCount(env, sig, argc));
        unboxArguments(env, sig, receiver, argc, args, area.slots());
        return callAndBox(env, argc, area.slots(), sig);
    }
    // The atom vector the invoker takes: the receiver, then the arguments.
    SlotArea vector(core_->gc(), size_t(argc) + 1);
    Atom* argv = reinterpret_cast<Atom*>(vector.slots());
    argv[0] = receiver;
    for (int32_t i = 0; i < argc; i++) argv[i + 1] = args[i];
    return method->invoker()(env, argc, argv);
}

void BaseExecMgr::checkArgumentCount(MethodEnv* env, const MethodSignature* sig, int32_t argc) {
    if (argc < 0 || uint32_t(argc) < sig->requiredParamCount() ||
        (uint32_t(argc) > sig->paramCount() && !sig->allowsExtraArgs))
        env->raiseArgumentCountError(argc);
}

uint64_t BaseExecMgr::coerceArgument(MethodEnv* env, Atom a, Traits* type) {
    return coerceArgument(env->core(), env, a, type);
}

namespace {

// Final types: an argument is only an instance of exactly the type.
bool isFinalObjectType(uint32_t builtin) {
    switch (builtin) {
    case BUILTIN_math:
    case BUILTIN_methodClosure:
    case BUILTIN_qName:
    case BUILTIN_vector:
    case BUILTIN_vectordouble:
    case BUILTIN_vectorint:
    case BUILTIN_vectoruint:
    case BUILTIN_xmlList:
    case BUILTIN_xml:
        return true;
    default:
        return false;
    }
}

} // namespace

bool BaseExecMgr::coercesBySubtype(const Traits* type) {
    // The types of coerceArgument's own branches below; the rest take its
    // default branch.
    switch (type->builtinType) {
    case BUILTIN_any:
    case BUILTIN_boolean:
    case BUILTIN_int:
    case BUILTIN_uint:
    case BUILTIN_number:
    case BUILTIN_object:
    case BUILTIN_string:
    case BUILTIN_null:
    case BUILTIN_void:
    case BUILTIN_namespace:
        return false;
    default:
        return !isFinalObjectType(type->builtinType);
    }
}

uint64_t BaseExecMgr::coerceArgument(QvmCore* core, MethodEnv* env, Atom a, Traits* type) {
    if (!type) return a;
    // Atoms 0 to 4 are the nulls and undefined.
    const bool nullish = a <= undefinedAtom;
    const uint32_t code = type->builtinType;
    switch (code) {
    case BUILTIN_any:
        return a;
    case BUILTIN_boolean:
        return QvmCore::atomToBool(a) ? 1 : 0;
    case BUILTIN_int:
        return uint64_t(int64_t(core->atomToInt32(a)));
    case BUILTIN_uint:
        return uint64_t(uint32_t(core->atomToInt32(a)));
    case BUILTIN_number:
        return std::bit_cast<uint64_t>(core->atomToNumber(a));
    case BUILTIN_object:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_string:
        return nullish ? 0 : uint64_t(reinterpret_cast<uintptr_t>(core->atomToString(a)));
    case BUILTIN_null:
    case BUILTIN_void:
        return 0;
    case BUILTIN_namespace:
        if (nullish) return 0;
        if (atomKind(a) == kNamespaceType) return uint64_t(reinterpret_cast<uintptr_t>(atomPtr(a)));
        break;
    default:
        if (nullish) return 0;
        if (ScriptObject* o = QvmCore::atomToScriptObject(a);
            o && (isFinalObjectType(code) ? o->traits() == type : o->isSubtypeOf(type)))
            return uint64_t(reinterpret_cast<uintptr_t>(o));
        break;
    }
    env->toplevel()->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(core, a),
                                     core->typeDisplayName(type));
}

uint64_t BaseExecMgr::coerceTypedReceiver(QvmCore* core, Atom a, Traits* type) {
    switch (type->builtinType) {
    case BUILTIN_boolean:
        return a > 7 ? 1 : 0;
    case BUILTIN_int:
        // ToInt32 for a double: defined for every value, unlike a cast.
        return uint64_t(int64_t(core->atomToInt32(a)));
    case BUILTIN_uint:
        return uint64_t(uint32_t(core->atomToInt32(a)));
    case BUILTIN_number:
        return std::bit_cast<uint64_t>(core->atomToNumber(a));
    default:
        return uint64_t(reinterpret_cast<uintptr_t>(atomPtr(a)));
    }
}

Atom BaseExecMgr::boxResult(QvmCore* core, uintptr_t word, Traits* returnType) {
    if (!returnType) return word;
    switch (returnType->builtinType) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return word;
    case BUILTIN_number:
        return core->doubleToAtom(std::bit_cast<double>(uint64_t(word)));
    case BUILTIN_boolean:
        return uint32_t(word) ? trueAtom : falseAtom;
    case BUILTIN_int:
        return core->intToAtom(int32_t(uint32_t(word)));
    case BUILTIN_uint:
        return core->uintToAtom(uint32_t(word));
    case BUILTIN_namespace:
        return pointerAtom(reinterpret_cast<const void*>(word), kNamespaceType);
    case BUILTIN_string:
        return pointerAtom(reinterpret_cast<const void*>(word), kStringType);
    default:
        return pointerAtom(reinterpret_cast<const void*>(word), kObjectType);
    }
}

// ---- Verify-all mode

void BaseExecMgr::verifyMethod(MethodInfo* method, Toplevel* toplevel, QbcEnv* env, CodeWriter* writer) {
    VerifyallWriter watcher(writer, method->pool(), this);
    CodeWriter* chain = core_->settings.verifyAll ? &watcher : writer;
    try {
        Verifier verifier(method, toplevel, env, core_->gc());
        verifier.checkMethod(chain);
    } catch (...) {
        chain->abandon();
        throw;
    }
}

uintptr_t BaseExecMgr::verifyOnlyStub(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    (void)env;
    (void)argc;
    (void)argv;
    return undefinedAtom;
}

bool BaseExecMgr::readyToVerify(const MethodInfo* method) {
    if (Traits* t = method->declaringTraits()) return t->declaringScope != nullptr;
    return method->declaringScope.get() && method->declaringScope.get()->traits();
}

void BaseExecMgr::enqueueTraits(Traits* traits) {
    if (!traits || traits->isInterface()) return;
    for (Traits* queued : traitsQueue_)
        if (queued == traits) return;
    traitsQueue_.push_back(traits);
}

void BaseExecMgr::enqueueMethod(MethodInfo* method) {
    // Only the block being verified: other blocks' methods run in their own
    // block environments.
    if (!method || method->pool() != verifying_ ||
        method->has(MethodInfo::kVerified | MethodInfo::kVerifyQueued))
        return;
    method->mark(MethodInfo::kVerifyQueued);
    methodQueue_.push_back(method);
}

void BaseExecMgr::verifyAllHook(Toplevel* toplevel, QbcEnv* env) {
    if (!core_->settings.verifyAll || !env || verifying_) return;
    PoolObject* pool = env->pool();
    verifying_ = pool;
    struct Done {
        BaseExecMgr* mgr;
        ~Done() {
            // What never became ready may be queued again by a later block.
            for (MethodInfo* m : mgr->methodQueue_) m->clear(MethodInfo::kVerifyQueued);
            mgr->methodQueue_.clear();
            mgr->traitsQueue_.clear();
            mgr->verifying_ = nullptr;
        }
    } done{this};
    HXgc::GC* gc = core_->gc();
    for (Traits* script : pool->scripts) {
        if (!script) continue;
        // A script's initializer runs in an empty chain whose first scope
        // entry, pushed by the initializer, is the script's global object.
        if (!script->declaringScope)
            script->declaringScope = ScopeTypeChain::build(gc, script, nullptr, nullptr, 0, nullptr, script);
        enqueueTraits(script);
    }
    for (bool progress = true; progress;) {
        while (!traitsQueue_.empty()) {
            Traits* t = traitsQueue_.front();
            traitsQueue_.erase(traitsQueue_.begin());
            t->resolveWithSupertypes(toplevel);
            enqueueMethod(t->init);
            if (TraitsBindings* b = t->getBindings())
                for (MethodInfo* m : b->methods) enqueueMethod(m);
        }
        progress = false;
        std::vector<MethodInfo*> round;
        round.swap(methodQueue_);
        // A verification error leaves the round's unverified methods free
        // to be queued again.
        struct Unqueue {
            std::vector<MethodInfo*>* round;
            ~Unqueue() {
                if (round)
                    for (MethodInfo* m : *round) m->clear(MethodInfo::kVerifyQueued);
            }
        } unqueue{&round};
        for (MethodInfo* m : round) {
            if (m->has(MethodInfo::kVerified)) continue;
            if (!readyToVerify(m)) {
                methodQueue_.push_back(m);
                continue;
            }
            // A method with code is verified here (its body tells what it
            // reaches); one without is verified by its preparation.
            if (m->has(MethodInfo::kNative) && m->thunk() && m->bodyPosition()) {
                CodeWriter nothing;
                verifyMethod(m, toplevel, env, &nothing);
            }
            prepareMethod(m, toplevel, env);
            m->clear(MethodInfo::kVerifyQueued);
            m->mark(MethodInfo::kVerified);
            if (core_->settings.verifyOnly) m->setInvoker(&verifyOnlyStub);
            progress = true;
        }
        unqueue.round = nullptr;
        if (!traitsQueue_.empty()) progress = true;
    }
}

} // namespace qvmplus
