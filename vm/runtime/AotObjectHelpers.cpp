#include "vm/runtime/AotObjectHelpers.h"

#include <atomic>

#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/FunctionEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SlotArea.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

std::atomic<FunctionObjectFactory> functionObjectFactory{nullptr};
// Set once, when the String class is first made; read by every shortcut.
std::atomic<const AotStringNatives*> stringNatives{nullptr};

[[noreturn]] void notYet(MethodEnv* env, const char* what) {
    env->toplevel()->raiseError1(kNotImplementedError, env->core()->stringFromStaticLatin1(what));
}

// name, value, name, value ...: set from the last pair to the first, so that
// of a repeated name the first pair's value stays.
ScriptObject* newObjectOfPairs(MethodEnv* env, const Atom* atoms, int32_t count) {
    Toplevel* toplevel = env->toplevel();
    ClassClosure* objectClass = toplevel->objectClass();
    const int32_t pairs = count / 2;
    ScriptObject* o = ScriptObject::create(objectClass->ivtable(), objectClass->prototype(), pairs);
    for (int32_t i = pairs - 1; i >= 0; i--) {
        const Atom name = atoms[2 * i];
        if (atomKind(name) != kStringType || name == nullStringAtom)
            toplevel->raiseTypeError(kConvertNullToObjectError);
        String* interned = env->core()->internStringObject(static_cast<String*>(atomPtr(name)));
        o->setPropertyByName(pointerAtom(interned, kStringType), atoms[2 * i + 1]);
    }
    return o;
}

ScriptObject* newArrayOf(MethodEnv* env, const Atom* atoms, int32_t count) {
    RestArrayFactory make = installedRestArrayFactory();
    return make ? make(env->toplevel(), atoms, uint32_t(count)) : nullptr;
}

struct Atoms {
    Atoms(MethodEnv* env, uint32_t descriptor, const uint64_t* values)
        : count(ArgTypeDescriptor::count(descriptor)), area(env->core()->gc(), size_t(count)) {
        unpackArgTypeVarargs(atoms(), descriptor, env, values);
    }
    Atoms(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values)
        : count(ArgTypeDescriptor::countString(descriptor)), area(env->core()->gc(), size_t(count)) {
        unpackArgTypeStringVarargs(atoms(), descriptor, env, values);
    }
    Atom* atoms() const { return reinterpret_cast<Atom*>(area.slots()); }
    int32_t count;
    SlotArea area;
};

bool isOfType(MethodEnv* env, Atom value, const Traits* type) {
    return env->core()->isAtomOfType(value, type);
}

// The instance type of a class operand: TypeError 1009 / 1010 for null /
// undefined, 1041 for any other value that is no class (primitives too).
Traits* classOperandType(MethodEnv* env, Atom classObject) {
    if (classObject > undefinedAtom && !atomIsObject(classObject))
        env->toplevel()->raiseTypeError(kRightSideNotClassError);
    return env->toplevel()->toClassInstanceTraits(classObject);
}

// How a value shows in a message without running its code: an object by
// its type's name, a primitive by its text.
String* displayOf(MethodEnv* env, Atom value) {
    if (atomIsObject(value)) return env->core()->typeDisplayName(env->toplevel()->traitsOfAtom(value));
    return env->core()->atomToString(value);
}

} // namespace

// ---- Creation

ScriptObject* aotNewClass(MethodEnv* env, AotTypeSlot* classTraitsSlot, AotTypeSlot* instanceTraitsSlot,
                          AotTypeSlot* const* scopeTypeSlots, int32_t scopeTypeCount, int32_t withScopeCount,
                          const Atom* scopeValues, ScriptObject* base, uint32_t classIndex) {
    Toplevel* toplevel = env->toplevel();
    QvmCore* core = env->core();
    HXgc::GC* gc = core->gc();
    PoolObject* pool = env->method()->pool();
    Traits* ct = classIndex < pool->classes.size() ? pool->classes[classIndex] : nullptr;
    if (!ct) toplevel->raiseVerifyError(kCorruptQbcError);
    Traits* it = ct->itraits;
    ScopeChain* outer = env->scope();

    // Object and Class were made by hand at start-up, before any script ran;
    // their creation in the main script answers those objects.
    for (ClassClosure* made : {toplevel->objectClass(), toplevel->classClass()})
        if (made && made->traits() == ct) return made;

    // The scope type chains are made by the first creation of the class and
    // kept by its types; the type slots say that it happened.
    if (!*instanceTraitsSlot) {
        SlotArea area(gc, size_t(scopeTypeCount));
        Traits** types = reinterpret_cast<Traits**>(area.slots());
        for (int32_t i = 0; i < scopeTypeCount; i++)
            types[i] = scopeTypeSlots[i] ? *scopeTypeSlots[i] : nullptr;
        ScopeTypeChain* cstc = ScopeTypeChain::buildFromTypes(
            gc, ct, outer->scopeTraits(), types, scopeTypeCount, withScopeCount, nullptr, nullptr);
        ct->declaringScope = cstc;
        it->declaringScope = ScopeTypeChain::build(gc, it, cstc, nullptr, 0, ct, nullptr);
        *classTraitsSlot = ct;
        *instanceTraitsSlot = it;
    }

    // The declared base must be the one given.
    VTable* baseIvt = nullptr;
    if (base) {
        ClassClosure* baseClass = base->asClassClosure();
        baseIvt = baseClass ? baseClass->ivtable() : nullptr;
        if (!baseIvt || it->base() != baseIvt->traits()) toplevel->raiseVerifyError(kNewClassWrongBaseError);
    } else if (it->base()) {
        toplevel->raiseTypeError(kConvertNullToObjectError);
    }

    // Both types are resolved before their tables are made, in the order
    // the tables' resolution below takes them: a table of a type not yet
    // resolved builds its bindings without types only to count its methods,
    // which resolving builds again with them. Nothing runs in between, so the
    // same errors come in the same order; a run tracing types keeps its lines.
    if (!core->isVerboseFor(VMSettings::kVerboseTraits)) {
        it->resolveWithSupertypes(toplevel);
        ct->resolveWithSupertypes(toplevel);
    }
    ClassClosure* classClass = toplevel->classClass();
    VTable* ivt = VTable::create(core, it, baseIvt, toplevel);
    VTable* cvt = VTable::create(core, ct, classClass ? classClass->ivtable() : nullptr, toplevel);
    Namespace* dxns = outer->defaultXmlNamespace();
    ScopeChain* cscope = ScopeChain::make(gc, cvt, env->abcEnv(), ct->declaringScope, outer, dxns);
    for (int32_t i = outer->size(), k = 0; i < cscope->size() && k < scopeTypeCount; i++, k++)
        cscope->storeScope(i, scopeValues[k]);
    ScopeChain* iscope = ScopeChain::make(gc, ivt, env->abcEnv(), it->declaringScope, cscope, dxns);
    ivt->resolveWithScope(iscope);
    cvt->setIvtable(ivt);
    cvt->resolveWithScope(cscope);

    // A native class makes its class object (and as a rule its prototype)
    // through the factory of its native class entry.
    const NativeClassEntry* native = ct->nativeClass;
    ClassClosure* c =
        native && native->createClassClosure
            ? native->createClassClosure(cvt)
            : ClassClosure::makeDefaultClassObject(cvt, base ? base->asClassClosure() : nullptr);
    if (!c->prototype()) c->makePlainPrototype();
    if (ScriptObject* proto = c->prototype()) {
        if (base) proto->setDelegate(base->asClassClosure()->prototype());
        c->linkPrototypeConstructor();
    }
    // Methods of the class see the class object as their innermost scope.
    iscope->storeScope(iscope->size() - 1, c->atom());
    if (classClass) c->setDelegate(classClass->prototype());
    // Static constants hold their values before the class initializer runs.
    BaseExecMgr::initSlotDefaults(toplevel, c);

    if (MethodEnv* init = cvt->init()) {
        Atom argv[1] = {c->atom()};
        toplevel->invokeEnv(init, 0, argv);
    }
    return c;
}

ScriptObject* aotNewClassOverBases(MethodEnv* env, AotTypeSlot* classTraitsSlot,
                                   AotTypeSlot* instanceTraitsSlot, AotTypeSlot* const* scopeTypeSlots,
                                   int32_t scopeTypeCount, int32_t withScopeCount, const Atom* scopeValues,
                                   ScriptObject* base, uint32_t classIndex, int32_t baseScopeCount) {
    Toplevel* toplevel = env->toplevel();
    // A pushed null base failed as a scope before the class was made.
    if (!base) toplevel->raiseTypeError(kConvertNullToObjectError);
    ClassClosure* nearest = base->asClassClosure();
    if (!nearest) toplevel->raiseVerifyError(kNewClassWrongBaseError);
    const int32_t count = scopeTypeCount + baseScopeCount;
    SlotArea values(env->core()->gc(), size_t(count));
    Atom* const atoms = reinterpret_cast<Atom*>(values.slots());
    std::vector<AotTypeSlot> types(size_t(count), nullptr);
    std::vector<AotTypeSlot*> typeSlots(size_t(count), nullptr);
    for (int32_t i = 0; i < scopeTypeCount; i++) {
        atoms[i] = scopeValues[i];
        typeSlots[size_t(i)] = scopeTypeSlots[i];
    }
    // Each class was made over its own bases: the next one up is on its
    // class scopes, nearest last.
    ClassClosure* c = nearest;
    for (int32_t i = count - 1; i >= scopeTypeCount; i--) {
        atoms[i] = c->atom();
        types[size_t(i)] = c->traits();
        typeSlots[size_t(i)] = &types[size_t(i)];
        if (i == scopeTypeCount) break;
        const Traits* const up = c->ivtable()->traits()->base();
        MethodEnv* const init = c->vtable()->init();
        ScopeChain* const scopes = init ? init->scope() : nullptr;
        ClassClosure* next = nullptr;
        for (int32_t k = scopes ? scopes->size() - 1 : -1; k >= 0 && !next; k--) {
            ScriptObject* const o = QvmCore::atomToScriptObject(scopes->scopeAt(k));
            ClassClosure* const cc = o ? o->asClassClosure() : nullptr;
            if (cc && cc->ivtable() && cc->ivtable()->traits() == up) next = cc;
        }
        if (!next) toplevel->raiseVerifyError(kCorruptQbcError);
        c = next;
    }
    return aotNewClass(env, classTraitsSlot, instanceTraitsSlot, typeSlots.data(), count, withScopeCount,
                       atoms, base, classIndex);
}

void setFunctionObjectFactory(FunctionObjectFactory factory) {
    functionObjectFactory.store(factory, std::memory_order_release);
}

ScriptObject* aotNewFunction(MethodEnv* env, uintptr_t* cacheWord, AotTypeSlot* const* scopeTypeSlots,
                             int32_t scopeTypeCount, int32_t withScopeCount, const Atom* scopeValues,
                             uint32_t methodIndex) {
    Toplevel* toplevel = env->toplevel();
    QvmCore* core = env->core();
    HXgc::GC* gc = core->gc();
    PoolObject* pool = env->method()->pool();
    MethodInfo* method = methodIndex < pool->methods.size() ? pool->methods[methodIndex] : nullptr;
    if (!method) toplevel->raiseVerifyError(kCorruptQbcError);
    ClassClosure* functionClass = toplevel->functionClass();
    ClassClosure* objectClass = toplevel->objectClass();
    FunctionObjectFactory make = functionObjectFactory.load(std::memory_order_acquire);
    if (!functionClass || !objectClass || !make) notYet(env, "newfunction");
    ScopeChain* outer = env->scope();

    // The first closure of the method gives it its declaring scope.
    if (*cacheWord == 0) {
        SlotArea area(gc, size_t(scopeTypeCount));
        Traits** types = reinterpret_cast<Traits**>(area.slots());
        for (int32_t i = 0; i < scopeTypeCount; i++)
            types[i] = scopeTypeSlots[i] ? *scopeTypeSlots[i] : nullptr;
        ScopeTypeChain* chain =
            ScopeTypeChain::buildFromTypes(gc, functionClass->itraits(), outer->scopeTraits(), types,
                                           scopeTypeCount, withScopeCount, nullptr, nullptr);
        // A closure has a declaring scope, not a declarer: its receiver
        // type stays Object, so it may be called on any receiver.
        method->resolveAsFunction(toplevel, chain);
        *cacheWord = reinterpret_cast<uintptr_t>(chain);
    }

    // Function objects construct plain Objects.
    VTable* fvt = functionClass->ivtable();
    fvt->setIvtable(objectClass->ivtable());
    ScopeChain* scope =
        ScopeChain::make(gc, fvt, env->abcEnv(), method->declaringScope, outer, outer->defaultXmlNamespace());
    for (int32_t i = outer->size(), k = 0; i < scope->size() && k < scopeTypeCount; i++, k++)
        scope->storeScope(i, scopeValues[k]);
    FunctionEnv* fenv = FunctionEnv::create(gc, method, scope);
    QbcEnv* blockEnv = env->abcEnv();
    // Registered weakly: the slot must not keep this closure's scope alive.
    if (blockEnv && methodIndex < blockEnv->methodSlotCount() && !blockEnv->methodAt(methodIndex))
        blockEnv->setClosureEnvAt(methodIndex, fenv);
    ScriptObject* f = make(toplevel, fvt, fenv);
    fenv->setClosure(f);
    return f;
}

ScriptObject* aotNewCatchScope(MethodEnv* env, uint32_t multinameIndex, uint32_t handlerPosition) {
    Toplevel* toplevel = env->toplevel();
    if (multinameIndex == 0) {
        ClassClosure* objectClass = toplevel->objectClass();
        return ScriptObject::create(objectClass->ivtable(), objectClass->prototype());
    }
    return ScriptObject::create(env->catchScopeVTable(multinameIndex, handlerPosition), nullptr);
}
Atom aotNewCatchScopeAtom(MethodEnv* env, uint32_t index, uint32_t position) {
    return aotNewCatchScope(env, index, position)->atom();
}

ScriptObject* aotNewActivation(MethodEnv* env) {
    VTable* vt = env->activationVTable();
    if (!vt) env->toplevel()->raiseNullArgumentError("activation");
    ScriptObject* activation = ScriptObject::create(vt, nullptr);
    if (MethodEnv* init = vt->init()) {
        Atom argv[1] = {activation->atom()};
        env->toplevel()->invokeEnv(init, 0, argv);
    }
    return activation;
}

ScriptObject* aotNewObject(MethodEnv* env, uint32_t descriptor, const uint64_t* values) {
    Atoms a(env, descriptor, values);
    return newObjectOfPairs(env, a.atoms(), a.count);
}
ScriptObject* aotNewObjectTyped(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values) {
    Atoms a(env, descriptor, values);
    return newObjectOfPairs(env, a.atoms(), a.count);
}
ScriptObject* aotNewArray(MethodEnv* env, uint32_t descriptor, const uint64_t* values) {
    Atoms a(env, descriptor, values);
    return newArrayOf(env, a.atoms(), a.count);
}
ScriptObject* aotNewArrayTyped(MethodEnv* env, const uint8_t* descriptor, const uint64_t* values) {
    Atoms a(env, descriptor, values);
    return newArrayOf(env, a.atoms(), a.count);
}

Atom aotCreateInstance(MethodEnv* env, Atom classObject) {
    if (classObject <= undefinedAtom) env->raiseNullReceiverError(classObject);
    ScriptObject* o = QvmCore::atomToScriptObject(classObject);
    ClassClosure* c = o ? o->asClassClosure() : nullptr;
    if (!c) env->toplevel()->raiseTypeError(kInstantiateNonConstructorError);
    return c->chosenCreationFunction()(c)->atom();
}

void aotInitInstanceSlots(MethodEnv* env, ScriptObject* instance) {
    if (instance) BaseExecMgr::initObj(env, instance);
}

Atom aotCallSuperInit(MethodEnv* env, Atom* argv, int32_t argcWithReceiver) {
    VTable* base = env->vtable()->base();
    MethodEnv* init = base ? base->init() : nullptr;
    if (!init) return undefinedAtom;
    return env->toplevel()->invokeEnv(init, argcWithReceiver - 1, argv);
}

namespace {

// What the key of entry k of the block's specialised-vector table holds in
// this core: the element type's instance Traits (null for any type, or for
// an entry not known yet).
Traits* vectorKeyTraits(MethodEnv* env, const AotBlockInfo* block, uint32_t k) {
    const AotVectorType& e = block->vectorTypes[k];
    switch (e.key) {
    case AotVectorType::Key::kAny:
        return nullptr;
    case AotVectorType::Key::kName:
        return env->method()->pool()->resolveTypeByIndex(e.keyIndex, env->toplevel(), false);
    case AotVectorType::Key::kEntry:
        return e.keyIndex < block->vectorTypes.size() ? aotVectorType(env, e.keyIndex) : nullptr;
    }
    return nullptr;
}

// Records the class made by applying Vector to one type argument in the
// entry of the running block's table keyed by that type.
void recordVectorType(MethodEnv* env, ScriptObject* factory, Atom argument, ScriptObject* result) {
    QvmCore* core = env->core();
    const AotBlockInfo* block = env->method()->pool()->aotInfo;
    ClassClosure* made = result ? result->asClassClosure() : nullptr;
    if (!block || block->vectorTypes.empty() || !made || !factory || !factory->traits() ||
        factory->traits()->itraits.get() != core->builtinTraits(QvmCore::kTraitsVector))
        return;
    AotBlockSlots* slots = AotBlockSlots::of(core);
    if (slots->unfilledVectorTypes(block) == 0) return;
    Traits* element = nullptr;
    if (!atomIsNull(argument)) {
        ScriptObject* o = QvmCore::atomToScriptObject(argument);
        ClassClosure* c = o ? o->asClassClosure() : nullptr;
        if (!c) return;
        element = c->itraits();
    }
    for (uint32_t k = 0; k < block->vectorTypes.size(); k++) {
        const bool any = block->vectorTypes[k].key == AotVectorType::Key::kAny;
        if (element ? any || vectorKeyTraits(env, block, k) != element : !any) continue;
        slots->recordVectorType(block, k, made->itraits());
        return;
    }
}

} // namespace

ScriptObject* aotApplyType(MethodEnv* env, ScriptObject* factory, uint32_t descriptor,
                           const uint64_t* values) {
    Atoms a(env, descriptor, values);
    ScriptObject* result = QvmCore::atomToScriptObject(
        applyTypeArgsEnv(env, factory ? factory->atom() : nullObjectAtom, a.count, a.atoms()));
    if (a.count == 1) recordVectorType(env, factory, a.atoms()[0], result);
    return result;
}

Traits* aotVectorType(MethodEnv* env, uint32_t entry) {
    const AotBlockInfo* block = env->method()->pool()->aotInfo;
    // Code compiled with the table always runs with it; without one there
    // is no type to name.
    if (!block || entry >= block->vectorTypes.size()) return nullptr;
    AotBlockSlots* slots = AotBlockSlots::of(env->core());
    if (Traits* t = slots->vectorType(block, entry)) return t;
    // Not applied yet in this core (a vector read from bytes, or made by
    // native code): the type the entry's own name resolves to.
    Traits* t =
        env->method()->pool()->resolveTypeByIndex(block->vectorTypes[entry].typeName, env->toplevel(), false);
    slots->recordVectorType(block, entry, t);
    return t;
}

void aotSetArgumentsCallee(MethodEnv* env, ScriptObject* arguments, Atom receiver) {
    Atom callee;
    if (auto* f = dynamic_cast<FunctionEnv*>(env))
        callee = f->closure() ? f->closure()->atom() : nullObjectAtom;
    else
        callee = env->toplevel()->methodClosure(env, receiver);
    const Atom name = env->core()->internStaticLatin1("callee")->atom();
    arguments->setPropertyByName(name, callee);
    arguments->setEnumerableByName(name, false);
}

// ---- String methods

namespace {

const AotStringNatives& natives(MethodEnv* env) {
    const AotStringNatives* n = stringNatives.load(std::memory_order_acquire);
    if (!n) notYet(env, "String");
    return *n;
}

// A String operand as its String value: a null String reads "null".
String* text(MethodEnv* env, String* s) {
    return s ? s : env->core()->atomToString(nullStringAtom);
}

template <class F>
F need(MethodEnv* env, F f) {
    if (!f) notYet(env, "String");
    return f;
}

} // namespace

void setAotStringNatives(const AotStringNatives& n) {
    // A table lives as long as the process, since callers may still be
    // reading the one it replaces; installing the same natives again keeps it.
    const AotStringNatives* current = stringNatives.load(std::memory_order_acquire);
    if (current && *current == n) return;
    stringNatives.store(new AotStringNatives(n), std::memory_order_release);
}

String* aotStringCharAt(MethodEnv* env, String* self, double index) {
    return need(env, natives(env).charAt)(text(env, self), index);
}
double aotStringCharCodeAt(MethodEnv* env, String* self, double index) {
    return need(env, natives(env).charCodeAt)(text(env, self), index);
}
int32_t aotStringIndexOf(MethodEnv* env, String* self, String* search, double start) {
    return need(env, natives(env).indexOf)(text(env, self), text(env, search), start);
}
int32_t aotStringLastIndexOf(MethodEnv* env, String* self, String* search, double start) {
    return need(env, natives(env).lastIndexOf)(text(env, self), text(env, search), start);
}
String* aotStringSubstring(MethodEnv* env, String* self, double start, double end) {
    return need(env, natives(env).substring)(text(env, self), start, end);
}
String* aotStringSubstr(MethodEnv* env, String* self, double start, double length) {
    return need(env, natives(env).substr)(text(env, self), start, length);
}
String* aotStringSlice(MethodEnv* env, String* self, double start, double end) {
    return need(env, natives(env).slice)(text(env, self), start, end);
}
String* aotStringReplace(MethodEnv* env, String* self, Atom pattern, Atom replacement) {
    return need(env, natives(env).replace)(env->toplevel(), text(env, self), pattern, replacement);
}
Atom aotStringReplaceToAtom(MethodEnv* env, String* self, Atom pattern, Atom replacement) {
    return pointerAtom(aotStringReplace(env, self, pattern, replacement), kStringType);
}
Atom aotStringMatch(MethodEnv* env, String* self, Atom pattern) {
    return need(env, natives(env).match)(env->toplevel(), text(env, self), pattern);
}
int32_t aotStringSearch(MethodEnv* env, String* self, Atom pattern) {
    return need(env, natives(env).search)(env->toplevel(), text(env, self), pattern);
}
ScriptObject* aotStringSplit(MethodEnv* env, String* self, Atom delimiter, Atom limit) {
    int32_t n;
    if (atomIsIntptr(limit))
        n = atomGetInt(limit);
    else if (atomIsDouble(limit))
        n = doubleToInt32(atomGetDouble(limit));
    else
        n = env->core()->atomToInt32(limit);
    const uint32_t count = n == 0x7FFFFFFF ? 0xFFFFFFFFu : uint32_t(n);
    return need(env, natives(env).split)(env->toplevel(), text(env, self), delimiter, count);
}

// ---- Scopes and definitions

ScriptObject* aotFindDefinition(MethodEnv* env, uint32_t multinameIndex) {
    Multiname m;
    env->method()->pool()->multinameAt(multinameIndex, m, env->toplevel());
    return env->findDefinition(&m);
}
Atom aotFindPropStrict(MethodEnv* env, const Multiname* name, const Atom* scopes, int32_t count,
                       int32_t withScopeCount) {
    return env->findProperty(scopes, count, name, true,
                             withScopeCount ? scopes + count - withScopeCount : nullptr);
}
ScriptObject* aotScopeObject(MethodEnv* env, int32_t index) {
    return QvmCore::atomToScriptObject(env->scope()->scopeAt(index));
}
ScriptObject* aotGlobalScope(MethodEnv* env) {
    return QvmCore::atomToScriptObject(env->scope()->scopeAt(0));
}
String* aotPoolString(MethodEnv* env, uint32_t index) {
    return env->method()->pool()->stringAt(index);
}
Namespace* aotPoolNamespace(MethodEnv* env, uint32_t index) {
    return env->method()->pool()->namespaces[index];
}

// ---- for-in

namespace {

// The table a plain Object keeps its dynamic properties in, when object is
// one that has made it; null for every other value. A plain Object is the
// root Object type itself: its enumeration is its table's, with no override.
[[gnu::always_inline]] inline InlineHashtable* plainEnumerationTable(Atom object) {
    if (object <= undefinedAtom || !atomIsObject(object)) return nullptr;
    auto* const o = static_cast<ScriptObject*>(atomPtr(object));
    const Traits* const t = o->traits();
    if (t->builtinType != BUILTIN_object || (t->flags & ScriptObject::kHeldTableFlag)) return nullptr;
    auto* const table = reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) + t->hashTableOffset);
    return table->capacity() != 0 ? table : nullptr;
}

// The table's nextEnumIndex for a walk's usual step, inline: from the
// position the enumeration cache holds for index, in the pass over the keys
// that are not integers. Any other case (the first step, the integer keys'
// pass, an index the cache does not hold) asks the table.
[[gnu::always_inline]] inline int32_t nextEnumIndexOf(InlineHashtable* table, int32_t index) {
    if (!table->hasIterIndex() || index <= 0) return table->nextEnumIndex(index);
    Atom* const a = table->atoms();
    const uint32_t c = table->capacity();
    Atom* const cache = a + c;
    const uint32_t slot = uint32_t(cache[1]);
    if (uint32_t(index) > c || cache[0] != Atom(uint32_t(index)) || (slot & InlineHashtable::kIntegerPass) ||
        slot >= c)
        return table->nextEnumIndex(index);
    const bool marks = table->keyMask() != ~Atom(0);
    for (uint32_t q = slot + 2; q < c; q += 2) {
        const Atom k = a[q];
        if (k == 0 || k == undefinedAtom || atomKind(k) == kIntptrType || (marks && (k & 1))) continue;
        cache[0] = uint32_t(index) + 1;
        cache[1] = q;
        return index + 1;
    }
    cache[0] = 0;
    cache[1] = 0;
    return 0;
}

// The table's nthEnumerableKey, inline where the cache holds index.
[[gnu::always_inline]] inline Atom nthEnumerableKeyOf(const InlineHashtable* table, int32_t index) {
    if (table->hasIterIndex()) {
        const Atom* const a = table->atoms();
        const uint32_t c = table->capacity();
        const Atom* const cache = a + c;
        if (cache[0] != 0 && cache[0] == Atom(uint32_t(index))) {
            const uint32_t p = uint32_t(cache[1]) & ~InlineHashtable::kIntegerPass;
            return p < c ? a[p] & table->keyMask() : nullStringAtom;
        }
    }
    return table->nthEnumerableKey(index);
}

} // namespace

int32_t aotHasNext2(MethodEnv* env, Atom object, int32_t index, int32_t* outIndex, Atom* outObject) {
    // The next own property of a plain Object (the first for index 0), its
    // table asked directly; the end of its own properties goes on through
    // the prototypes as always.
    if (index >= 0) {
        if (InlineHashtable* const table = plainEnumerationTable(object)) {
            int32_t next = nextEnumIndexOf(table, index);
            if (next == 0) {
                // Past the last own property: the prototypes' from their first.
                ScriptObject* delegate = static_cast<ScriptObject*>(atomPtr(object))->getDelegate();
                while (next == 0 && delegate) {
                    object = delegate->atom();
                    next = delegate->enumNextIndex(0);
                    delegate = delegate->getDelegate();
                }
                if (next == 0) object = nullObjectAtom;
            }
            *outIndex = next;
            *outObject = object;
            return next != 0 ? 1 : 0;
        }
    }
    const bool more = env->hasNext2(object, index);
    *outIndex = index;
    *outObject = object;
    return more ? 1 : 0;
}
Atom aotNextName(MethodEnv* env, Atom object, int32_t index) {
    if (index > 0) {
        if (const InlineHashtable* const table = plainEnumerationTable(object)) {
            const Atom k = nthEnumerableKeyOf(table, index);
            return k < 5 ? nullStringAtom : k;
        }
    }
    return env->nextName(object, index);
}
Atom aotNextValue(MethodEnv* env, Atom object, int32_t index) {
    return env->nextValue(object, index);
}

// ---- Type tests and coercions

int32_t aotIsType(MethodEnv* env, const AotTypeSlot* slot, Atom value) {
    if (!slot) return 1;
    if (!*slot) return 0;
    return isOfType(env, value, *slot) ? 1 : 0;
}
int32_t aotIsTypeObject(MethodEnv* env, const AotTypeSlot* slot, ScriptObject* value) {
    return aotIsType(env, slot, value ? value->atom() : nullObjectAtom);
}
int32_t aotIsTypeBoolean(MethodEnv* env, const AotTypeSlot* slot, int32_t value) {
    return aotIsType(env, slot, value ? trueAtom : falseAtom);
}
int32_t aotIsTypeLate(MethodEnv* env, Atom value, Atom classObject) {
    return isOfType(env, value, classOperandType(env, classObject)) ? 1 : 0;
}
int32_t aotInstanceOf(MethodEnv* env, Atom value, ScriptObject* classOrFunction) {
    return instanceOfEnv(env, value, classOrFunction ? classOrFunction->atom() : nullObjectAtom) == trueAtom;
}

Atom aotNullValueOfType(MethodEnv* env, Traits* type) {
    (void)env;
    if (type && type->builtinType == BUILTIN_void) return undefinedAtom;
    if (type && type->builtinType == BUILTIN_string) return nullStringAtom;
    return nullObjectAtom;
}
Atom aotAsTypeToAtom(MethodEnv* env, Atom value, Atom classObject) {
    Traits* type = classOperandType(env, classObject);
    return isOfType(env, value, type) ? value : aotNullValueOfType(env, type);
}
ScriptObject* aotAsType(MethodEnv* env, Atom value, Atom classObject) {
    Traits* type = classOperandType(env, classObject);
    return isOfType(env, value, type) ? QvmCore::atomToScriptObject(value) : nullptr;
}
ScriptObject* aotAsTypeObject(MethodEnv* env, ScriptObject* value, Atom classObject) {
    return aotAsType(env, value ? value->atom() : nullObjectAtom, classObject);
}
Atom aotAsTypeObjectToAtom(MethodEnv* env, ScriptObject* value, Atom classObject) {
    return aotAsTypeToAtom(env, value ? value->atom() : nullObjectAtom, classObject);
}
Atom aotAsTypeNumber(MethodEnv* env, double value, Atom classObject) {
    return aotAsTypeToAtom(env, env->core()->doubleToAtom(value), classObject);
}

ScriptObject* aotCoerceToClass(MethodEnv* env, const AotTypeSlot* slot, Atom value) {
    if (value <= undefinedAtom) return nullptr;
    Traits* type = slot ? *slot : nullptr;
    if (!type) env->toplevel()->raiseTypeError1(kTypeCoercionFailedError, displayOf(env, value));
    if (QvmCore::atomKindHasBuiltinType(value, type->builtinType)) return QvmCore::atomToScriptObject(value);
    return QvmCore::atomToScriptObject(env->toplevel()->coerceToType(value, type));
}

} // namespace qvmplus
