#include "vm/runtime/AotInvokers.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "gc/GC.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

std::atomic<RestArrayFactory> restArrayFactory{nullptr};

// The native form of a value, by its type.
enum class Form : uint8_t {
    kAtom,
    kObject,
    kBoolean,
    kInt,
    kUint,
    kNumber,
    kString,
    kNamespace,
    kVoid,
    kPointer
};

Form formOf(const Traits* t) {
    if (!t) return Form::kAtom;
    switch (t->builtinType) {
    case BUILTIN_any:
        return Form::kAtom;
    case BUILTIN_object:
        return Form::kObject;
    case BUILTIN_boolean:
        return Form::kBoolean;
    case BUILTIN_int:
        return Form::kInt;
    case BUILTIN_uint:
        return Form::kUint;
    case BUILTIN_number:
        return Form::kNumber;
    case BUILTIN_string:
        return Form::kString;
    case BUILTIN_namespace:
        return Form::kNamespace;
    case BUILTIN_void:
        return Form::kVoid;
    default:
        return Form::kPointer;
    }
}

Form formOfCode(ArgTypeDescriptor::Code c) {
    switch (c) {
    case ArgTypeDescriptor::kObject:
        return Form::kObject;
    case ArgTypeDescriptor::kAny:
        return Form::kAtom;
    case ArgTypeDescriptor::kString:
        return Form::kString;
    case ArgTypeDescriptor::kNumber:
        return Form::kNumber;
    case ArgTypeDescriptor::kInt:
        return Form::kInt;
    case ArgTypeDescriptor::kUint:
        return Form::kUint;
    case ArgTypeDescriptor::kBoolean:
        return Form::kBoolean;
    case ArgTypeDescriptor::kNamespace:
        return Form::kNamespace;
    default:
        return Form::kPointer;
    }
}

Atom boxForm(ConvertedValue& v, uint64_t word, Form form) {
    switch (form) {
    case Form::kAtom:
        return v.atom = Atom(word);
    case Form::kBoolean:
        return v.atom = uint32_t(word) ? trueAtom : falseAtom;
    case Form::kInt: {
        const int32_t i = int32_t(uint32_t(word));
        if (i >= kIntAtomMin && i <= kIntAtomMax) return v.atom = intToAtom(i);
        v.setNumber(i);
        return v.atom;
    }
    case Form::kUint: {
        const uint32_t u = uint32_t(word);
        if (u <= uint32_t(kIntAtomMax)) return v.atom = intToAtom(int32_t(u));
        v.setNumber(u);
        return v.atom;
    }
    case Form::kNumber:
        v.setNumber(std::bit_cast<double>(word));
        return v.atom;
    case Form::kNamespace:
        return v.atom = pointerAtom(reinterpret_cast<const void*>(word), kNamespaceType);
    case Form::kString:
        return v.atom = pointerAtom(reinterpret_cast<const void*>(word), kStringType);
    case Form::kObject:
        return v.atom = (word & kAtomKindMask)
                            ? Atom(word)
                            : pointerAtom(reinterpret_cast<const void*>(word), kObjectType);
    case Form::kVoid:
        return v.atom = undefinedAtom;
    case Form::kPointer:
        break;
    }
    return v.atom = pointerAtom(reinterpret_cast<const void*>(word), kObjectType);
}

// Whether an atom's kind satisfies a builtin type without a coercion.
bool kindSatisfies(Atom a, uint32_t code) {
    if (a < 4) return code == BUILTIN_null;
    switch (atomKind(a)) {
    case kObjectType:
        return code == BUILTIN_object;
    case kStringType:
        return code == BUILTIN_object || code == BUILTIN_string;
    case kNamespaceType:
        return code == BUILTIN_object || code == BUILTIN_namespace;
    case kSpecialType:
        return code == BUILTIN_void;
    case kBooleanType:
        return code == BUILTIN_object || code == BUILTIN_boolean;
    case kIntptrType:
    case kDoubleType:
        return code == BUILTIN_object || code == BUILTIN_number;
    default:
        return false;
    }
}

uint64_t pointerWord(Atom a) {
    return uint64_t(reinterpret_cast<uintptr_t>(atomPtr(a)));
}

uint64_t unboxTo(ConvertedValue& v, Toplevel* toplevel, Traits* type, Form form) {
    QvmCore* core = toplevel->core();
    // Machine types read a held double straight from the record.
    const bool ownNumber = v.holdsOwnNumber();
    switch (form) {
    case Form::kNumber:
        return std::bit_cast<uint64_t>(ownNumber ? v.number : core->atomToNumber(v.atom));
    case Form::kInt:
    case Form::kUint:
        return uint64_t(uint32_t(ownNumber ? doubleToInt32(v.number) : core->atomToInt32(v.atom)));
    case Form::kBoolean:
        return (ownNumber ? (v.number != 0 && !std::isnan(v.number)) : QvmCore::atomToBool(v.atom)) ? 1 : 0;
    default:
        break;
    }
    if (ownNumber) v.atom = core->doubleToAtom(v.number);
    const Atom a = v.atom;
    switch (form) {
    case Form::kAtom:
        return a;
    case Form::kObject:
        return a < 5 ? nullObjectAtom : a;
    case Form::kString:
        return a <= undefinedAtom ? 0 : uint64_t(reinterpret_cast<uintptr_t>(core->atomToString(a)));
    case Form::kNamespace:
        return atomIsNamespace(a) ? pointerWord(a) : 0;
    case Form::kVoid:
        return undefinedAtom;
    default:
        break;
    }
    if (type->builtinType != BUILTIN_none && kindSatisfies(a, type->builtinType)) return pointerWord(a);
    return pointerWord(toplevel->coerceToType(a, type));
}

// A code's slot as a value of the destination type.
void moveCoded(Toplevel* toplevel, uint64_t* dst, Traits* dstType, uint64_t word,
               ArgTypeDescriptor::Code code) {
    const Form from = formOfCode(code);
    const Form to = formOf(dstType);
    // Same native form and no type to test against: a plain copy.
    if (from == to && from != Form::kObject && from != Form::kPointer) {
        *dst = word;
        return;
    }
    ConvertedValue v;
    boxForm(v, word, from);
    *dst = to == Form::kAtom ? (v.holdsOwnNumber() ? toplevel->core()->doubleToAtom(v.number) : v.atom)
                             : unboxTo(v, toplevel, dstType, to);
}

template <class Descriptor>
void unpackAtoms(Atom* dst, Descriptor descriptor, MethodEnv* env, const uint64_t* varargs) {
    Toplevel* toplevel = env->toplevel();
    ArgTypeDescriptor::Reader r(descriptor);
    for (ArgTypeDescriptor::Code c; (c = r.next()) != ArgTypeDescriptor::kEnd;)
        moveCoded(toplevel, reinterpret_cast<uint64_t*>(dst++), nullptr, *varargs++, c);
}

template <class Descriptor>
void appendAtoms(AtomList& list, Descriptor descriptor, MethodEnv* env, const uint64_t* varargs) {
    Toplevel* toplevel = env->toplevel();
    ArgTypeDescriptor::Reader r(descriptor);
    for (ArgTypeDescriptor::Code c; (c = r.next()) != ArgTypeDescriptor::kEnd;) {
        uint64_t a;
        moveCoded(toplevel, &a, nullptr, *varargs++, c);
        list.add(Atom(a));
    }
}

MethodSignature* signatureOf(MethodEnv* env) {
    MethodInfo* m = env->method();
    m->ensureResolved(env->toplevel());
    return m->getMethodSignature();
}

template <class Descriptor>
int32_t unpackToArea(uint64_t* area, Descriptor descriptor, MethodEnv* env, const uint64_t* varargs) {
    Toplevel* toplevel = env->toplevel();
    const MethodSignature* sig = signatureOf(env);
    ArgTypeDescriptor::Reader r(descriptor);
    uint32_t i = 0;
    for (ArgTypeDescriptor::Code c; (c = r.next()) != ArgTypeDescriptor::kEnd; i++)
        moveCoded(toplevel, area + i, i <= sig->paramCount() ? sig->paramType(i) : nullptr, varargs[i], c);
    return int32_t(i) - 1;
}

bool takesRest(const MethodInfo* m) {
    return m->has(MethodInfo::kNeedRest) || m->has(MethodInfo::kNeedArguments);
}

[[noreturn]] void countMismatch(MethodEnv* env, int32_t argc) {
    env->raiseArgumentCountError(argc);
}

// Where the values of one call come from: a native argument area laid out
// by the callee's signature, or a typed variable list.
struct AreaSource {
    const uint64_t* area;
    int32_t argc;
    int32_t count() const { return argc; }
    // Value i (1..argc) into dst in the form of parameter type i.
    void move(Toplevel*, uint64_t* dst, const MethodSignature*, uint32_t i) const { *dst = area[i]; }
    Atom atomOf(QvmCore* core, const MethodSignature* sig, uint32_t i) const {
        if (i > sig->paramCount()) return Atom(area[i]);
        ConvertedValue v;
        boxForm(v, area[i], formOf(sig->paramType(i)));
        return v.holdsOwnNumber() ? core->doubleToAtom(v.number) : v.atom;
    }
    uint64_t receiver(Toplevel*, const MethodSignature*) const { return area[0]; }
};

struct VarargsSource {
    ArgTypeDescriptor::Code codes[8];
    const uint64_t* values;
    int32_t argc;
    int32_t count() const { return argc; }
    void move(Toplevel* toplevel, uint64_t* dst, const MethodSignature* sig, uint32_t i) const {
        moveCoded(toplevel, dst, sig->paramType(i), values[i], codes[i]);
    }
    Atom atomOf(QvmCore* core, const MethodSignature*, uint32_t i) const {
        ConvertedValue v;
        boxForm(v, values[i], formOfCode(codes[i]));
        return v.holdsOwnNumber() ? core->doubleToAtom(v.number) : v.atom;
    }
    uint64_t receiver(Toplevel* toplevel, const MethodSignature* sig) const {
        uint64_t w;
        moveCoded(toplevel, &w, sig->receiverType(), values[0], codes[0]);
        return w;
    }
};

// Fills the complete area of a compiled call (compiledArgAreaSlots slots)
// from the call's values: the count check, the declared parameters, the
// defaults of missing optional ones, and the rest slots.
template <class Source>
void repack(MethodEnv* env, const MethodSignature* sig, const Source& src, uint64_t* out) {
    MethodInfo* m = env->method();
    Toplevel* toplevel = env->toplevel();
    QvmCore* core = toplevel->core();
    const uint32_t n = sig->paramCount();
    const int32_t argc = src.count();
    if (argc < int32_t(sig->requiredParamCount()) || (uint32_t(argc) > n && !sig->allowsExtraArgs))
        countMismatch(env, argc);
    out[0] = src.receiver(toplevel, sig);
    const uint32_t given = uint32_t(argc) < n ? uint32_t(argc) : n;
    for (uint32_t i = 1; i <= given; i++) src.move(toplevel, out + i, sig, i);
    for (uint32_t i = given + 1; i <= n; i++) {
        ConvertedValue v;
        v.atom = sig->optionalValue(i - 1 - sig->requiredParamCount());
        out[i] = unboxTo(v, toplevel, sig->paramType(i), formOf(sig->paramType(i)));
    }
    if (!takesRest(m)) return;
    // The rest values: every argument for `arguments`, else the extras.
    const uint32_t first = m->has(MethodInfo::kNeedArguments) ? 1 : n + 1;
    const uint32_t count = uint32_t(argc) >= first ? uint32_t(argc) - first + 1 : 0;
    Atom* copy = nullptr;
    if (count) {
        copy = static_cast<Atom*>(core->gc()->allocate(size_t(count) * sizeof(Atom),
                                                       HXgc::GC::kZero | HXgc::GC::kContainsPointers));
        for (uint32_t k = 0; k < count; k++) copy[k] = src.atomOf(core, sig, first + k);
    }
    ScriptObject* array = nullptr;
    if (m->has(MethodInfo::kNeedArguments)) {
        // The method's own `arguments` (with its callee): the receiver
        // boxed, then every argument.
        SlotArea vector(core->gc(), size_t(count) + 1);
        Atom* argv = reinterpret_cast<Atom*>(vector.slots());
        argv[0] = src.atomOf(core, sig, 0);
        for (uint32_t k = 0; k < count; k++) argv[k + 1] = copy[k];
        array = env->createArguments(argv, int32_t(count));
    } else if (!m->has(MethodInfo::kHasCompiledCode)) {
        // Compiled code makes the Array of its rest values where it needs
        // one (aotRestArrayOf), and many never do.
        if (RestArrayFactory make = restArrayFactory.load(std::memory_order_acquire))
            array = make(toplevel, copy, count);
    }
    out[n + 1] = uint64_t(reinterpret_cast<uintptr_t>(copy));
    out[n + 2] = count;
    out[n + 3] = uint64_t(reinterpret_cast<uintptr_t>(array));
}

} // namespace

// ---- Single values

Atom nativeToAtom(ConvertedValue& v, QvmCore* core, uint64_t word, Traits* type) {
    (void)core;
    return boxForm(v, word, formOf(type));
}

uint64_t atomToNative(ConvertedValue& v, Toplevel* toplevel, Traits* type) {
    const Form form = formOf(type);
    if (form == Form::kAtom) {
        if (v.holdsOwnNumber()) v.atom = toplevel->core()->doubleToAtom(v.number);
        return v.atom;
    }
    return unboxTo(v, toplevel, type, form);
}

void convertNativeValue(Toplevel* toplevel, uint64_t*& dst, Traits* dstType, const uint64_t*& src,
                        Traits* srcType) {
    const Form from = formOf(srcType);
    if (dstType == srcType && from != Form::kObject) {
        *dst = *src;
    } else {
        ConvertedValue v;
        boxForm(v, *src, from);
        *dst = atomToNative(v, toplevel, dstType);
    }
    dst++;
    src++;
}

// ---- Typed variable lists

void unpackArgTypeVarargs(Atom* dst, uint32_t descriptor, MethodEnv* env, const uint64_t* varargs) {
    unpackAtoms(dst, descriptor, env, varargs);
}

void unpackArgTypeStringVarargs(Atom* dst, const uint8_t* descriptor, MethodEnv* env,
                                const uint64_t* varargs) {
    unpackAtoms(dst, descriptor, env, varargs);
}

void appendVarargsToAtomList(AtomList& list, uint32_t descriptor, MethodEnv* env, const uint64_t* varargs) {
    appendAtoms(list, descriptor, env, varargs);
}

void appendStringVarargsToAtomList(AtomList& list, const uint8_t* descriptor, MethodEnv* env,
                                   const uint64_t* varargs) {
    appendAtoms(list, descriptor, env, varargs);
}

uint32_t varargsNativeAreaSize(uint32_t descriptor, MethodEnv* env) {
    (void)env;
    return uint32_t(ArgTypeDescriptor::count(descriptor)) * MethodSignature::kSlotSize;
}

uint32_t stringVarargsNativeAreaSize(const uint8_t* descriptor, MethodEnv* env) {
    (void)env;
    return uint32_t(ArgTypeDescriptor::countString(descriptor)) * MethodSignature::kSlotSize;
}

int32_t unpackVarargsToNativeArea(uint64_t* area, uint32_t descriptor, MethodEnv* env,
                                  const uint64_t* varargs) {
    return unpackToArea(area, descriptor, env, varargs);
}

int32_t unpackStringVarargsToNativeArea(uint64_t* area, const uint8_t* descriptor, MethodEnv* env,
                                        const uint64_t* varargs) {
    return unpackToArea(area, descriptor, env, varargs);
}

// ---- Invokers of compiled code

uint32_t compiledArgAreaSlots(const MethodInfo* method, const MethodSignature* sig) {
    return sig->paramCount() + 1 + (takesRest(method) ? 3 : 0);
}

uintptr_t compiledCodeInvoker(MethodEnv* env, int32_t argc, uint64_t* area) {
    MethodInfo* m = env->method();
    NativeCallProc invoke = m->thunk();
    // The common case: every parameter given, no rest slots; the area is
    // already what the method's invoker reads.
    if (!takesRest(m) && uint32_t(argc) == m->paramCount()) return invoke(env, argc, area);
    const MethodSignature* sig = m->getMethodSignature();
    SlotArea out(env->core()->gc(), compiledArgAreaSlots(m, sig));
    repack(env, sig, AreaSource{area, argc}, out.slots());
    return invoke(env, int32_t(sig->paramCount()), out.slots());
}

uintptr_t compiledCodeInvokerNumber(MethodEnv* env, int32_t argc, uint64_t* area) {
    // The result is a double's bits either way: nothing to convert.
    return compiledCodeInvoker(env, argc, area);
}

uint64_t aotInvokeCompiledDirect(Traits* expected, uint32_t descriptor, MethodEnv* env,
                                 const uint64_t* varargs) {
    MethodInfo* m = env->method();
    const MethodSignature* sig = signatureOf(env);
    VarargsSource src{};
    src.values = varargs;
    ArgTypeDescriptor::Reader r(descriptor);
    int32_t values = 0;
    for (ArgTypeDescriptor::Code c; (c = r.next()) != ArgTypeDescriptor::kEnd;) src.codes[values++] = c;
    // The receiver is the first value.
    src.argc = values - 1;
    if (src.argc < 0) countMismatch(env, 0);
    SlotArea out(env->core()->gc(), compiledArgAreaSlots(m, sig));
    repack(env, sig, src, out.slots());
    const uint64_t result = m->thunk()(env, int32_t(sig->paramCount()), out.slots());
    ResultConverter convert = chooseResultConverter(sig->returnType(), expected);
    return convert ? convert(result, expected, env) : result;
}

// ---- Result converters

namespace {
Traits* calleeReturnType(MethodEnv* env) {
    return signatureOf(env)->returnType();
}
} // namespace

uint64_t convertDoubleResult(uint64_t result, Traits* expected, MethodEnv* env) {
    ConvertedValue v;
    v.setNumber(std::bit_cast<double>(result));
    return atomToNative(v, env->toplevel(), expected);
}

uint64_t convertWordToNumber(uint64_t result, Traits* expected, MethodEnv* env) {
    (void)expected;
    QvmCore* core = env->core();
    ConvertedValue v;
    boxForm(v, result, formOf(calleeReturnType(env)));
    return std::bit_cast<uint64_t>(v.holdsOwnNumber() ? v.number : core->atomToNumber(v.atom));
}

uint64_t convertWordResult(uint64_t result, Traits* expected, MethodEnv* env) {
    ConvertedValue v;
    boxForm(v, result, formOf(calleeReturnType(env)));
    return atomToNative(v, env->toplevel(), expected);
}

ResultConverter chooseResultConverter(Traits* calleeReturn, Traits* expected) {
    const Form from = formOf(calleeReturn);
    const Form to = formOf(expected);
    if (calleeReturn == expected || to == Form::kVoid) return nullptr;
    if ((from == Form::kInt || from == Form::kUint) && (to == Form::kInt || to == Form::kUint))
        return nullptr;
    if (from == Form::kNumber) return &convertDoubleResult;
    if (to == Form::kNumber) return &convertWordToNumber;
    return &convertWordResult;
}

RestArrayFactory installedRestArrayFactory() {
    return restArrayFactory.load(std::memory_order_acquire);
}

void setRestArrayFactory(RestArrayFactory factory) {
    restArrayFactory.store(factory, std::memory_order_release);
}

} // namespace qvmplus
