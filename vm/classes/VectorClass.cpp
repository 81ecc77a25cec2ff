// Vector classes: type application with its per-domain cache, construction,
// conversion, and the static natives over the Array class's shared loops.
#include "vm/classes/VectorClass.h"

#include <new>
#include <string>

#include "vm/bytecode/Domain.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

// ---- The builtin vector classes by index

namespace {

// Records a builtin vector class in the toplevel's class manifest; the first
// class made for an index keeps it (a specialised objects class is made from
// the objects family and never takes its place).
void storeBuiltinVectorClass(Toplevel* toplevel, int32_t index, ClassClosure* c) {
    if (ClassManifestBase* manifest = toplevel->builtinClasses())
        manifest->storeClassIfEmpty(uint32_t(index), c);
}

} // namespace

namespace {

// A builtin vector class that must exist; VerifyError 1014 naming it when
// the library has not made it.
ClassClosure* requiredVectorClass(Toplevel* toplevel, int32_t index) {
    if (ClassManifestBase* manifest = toplevel->builtinClasses()) {
        if (ClassClosure* c = manifest->peekClass(uint32_t(index))) return c;
        if (uint32_t(index) < manifest->classCount() && manifest->scriptEnv())
            return manifest->classAt(uint32_t(index));
    }
    static const char* const kNames[] = {"Vector", "Vector$object", "Vector$int", "Vector$uint",
                                         "Vector$double"};
    QvmCore* core = toplevel->core();
    toplevel->raiseVerifyError1(kClassNotFoundError, core->internStaticLatin1(kNames[index - kClassVector]));
}

ArrayClass* arrayClassOf(Toplevel* toplevel) {
    ClassClosure* c = toplevel->arrayClass();
    if (!c) toplevel->raiseVerifyError1(kClassNotFoundError, toplevel->core()->internStaticLatin1("Array"));
    return static_cast<ArrayClass*>(c);
}

} // namespace

// ---- VectorClass

VectorClass::VectorClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
    storeBuiltinVectorClass(toplevel(), kClassVector, this);
}

Atom VectorClass::construct(int32_t, Atom*) {
    toplevel()->raiseTypeError(kInstantiateNonConstructorError);
}

Atom VectorClass::applyTypeArguments(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    if (argc != 1)
        t->raiseOfClassIndex(Toplevel::kClassTypeError, kTypeParameterCountError,
                             c->typeDisplayName(itraits()), c->textOfInt(1), c->textOfInt(argc));
    // argv holds the type arguments alone (no receiver), as
    // Toplevel::applyTypeArgs passes them.
    const Atom a = argv[0];
    ClassClosure* type = nullptr;
    if (!atomIsNull(a)) {
        ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
        type = o ? o->asClassClosure() : nullptr;
        if (!type || !type->itraits()) t->raiseVerifyError(kCorruptQbcError);
    }
    return classForElementType(type)->atom();
}

TypedVectorClassBase* VectorClass::classForElementType(ClassClosure* type) {
    Toplevel* t = toplevel();
    QvmCore* c = core();
    if (!type) return static_cast<TypedVectorClassBase*>(requiredVectorClass(t, kClassVectorObject));
    Traits* itraits = type->itraits();
    if (!itraits) t->raiseVerifyError(kCorruptQbcError);
    if (itraits == c->builtinTraits(QvmCore::kTraitsInt))
        return static_cast<TypedVectorClassBase*>(requiredVectorClass(t, kClassVectorInt));
    if (itraits == c->builtinTraits(QvmCore::kTraitsUint))
        return static_cast<TypedVectorClassBase*>(requiredVectorClass(t, kClassVectorUInt));
    if (itraits == c->builtinTraits(QvmCore::kTraitsNumber))
        return static_cast<TypedVectorClassBase*>(requiredVectorClass(t, kClassVectorDouble));
    // The cache of the domain that defined the element type. It is keyed by
    // the element's instance Traits, which the specialised class holds, so
    // a live entry's key cannot be reused by another type.
    PoolObject* pool = type->traits() ? type->traits()->pool() : nullptr;
    Domain* domain = pool ? pool->domain.get() : nullptr;
    if (domain)
        if (void* hit = domain->parameterizedClassFor(itraits))
            return static_cast<TypedVectorClassBase*>(hit);
    TypedVectorClassBase* made = makeSpecializedClass(type, itraits);
    if (domain) domain->cacheParameterizedClass(itraits, made);
    return made;
}

TypedVectorClassBase* VectorClass::makeSpecializedClass(ClassClosure*, Traits* itraits) {
    Toplevel* t = toplevel();
    ClassClosure* objects = requiredVectorClass(t, kClassVectorObject);
    String* name = makeTypeName(core(), itraits);
    VTable* cvt = vtable()->instantiateForTypeArgument(itraits, name);
    // Instances come only from construct.
    auto* c = ClassClosure::make<ObjectVectorClass>(cvt, &ClassClosure::refuseGenericCreation);
    c->setElementTraits(itraits);
    if (ClassClosure* classClass = t->classClass()) c->setDelegate(classClass->prototype());
    c->setPrototype(objects->prototype());
    return c;
}

VectorBaseObject* VectorClass::newVector(ClassClosure* type, uint32_t length) {
    TypedVectorClassBase* c = classForElementType(type);
    Atom argv[2] = {c->atom(), core()->uintToAtom(length)};
    return static_cast<VectorBaseObject*>(QvmCore::atomToScriptObject(c->construct(1, argv)));
}

String* VectorClass::makeTypeName(QvmCore* core, Traits* elementTraits) {
    const std::string n = "Vector.<" + elementTraits->displayName() + ">";
    return core->internFromUTF8(n.data(), int32_t(n.size()));
}

// ---- TypedVectorClassBase

TypedVectorClassBase::TypedVectorClassBase(VTable* cvtable, CreateInstanceProc create)
    : ClassClosure(cvtable, create) {}

TypedVectorClassBase::~TypedVectorClassBase() {
    elementTraits_ = nullptr;
}

bool TypedVectorClassBase::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) elementTraits_.trace(gc);
    return more;
}

bool TypedVectorClassBase::_every(Atom o, ScriptObject* callback, Atom thisObject) {
    return arrayClassOf(toplevel())->genericEvery(o, callback, thisObject);
}

void TypedVectorClassBase::_forEach(Atom o, ScriptObject* callback, Atom thisObject) {
    arrayClassOf(toplevel())->genericForEach(o, callback, thisObject);
}

bool TypedVectorClassBase::_some(Atom o, ScriptObject* callback, Atom thisObject) {
    return arrayClassOf(toplevel())->genericSome(o, callback, thisObject);
}

Atom TypedVectorClassBase::_sort(Atom o, ArrayObject* args) {
    return arrayClassOf(toplevel())->genericSort(o, args);
}

// ---- TypedVectorClass

template <class T>
TypedVectorClass<T>::TypedVectorClass(VTable* cvtable, CreateInstanceProc create)
    : TypedVectorClassBase(cvtable, create) {
    makePlainPrototype();
}

template <class T>
ScriptObject* TypedVectorClass<T>::createInstance(ClassClosure* cls) {
    return static_cast<TypedVectorClass*>(cls)->newVector(0, false);
}

template <class T>
T* TypedVectorClass<T>::newVector(uint32_t length, bool fixed) {
    VTable* ivt = ivtable();
    T* v = new (allocate(ivt, sizeof(T))) T(ivt, prototype());
    v->setVectorClass(this);
    if (length != 0) v->setVectorLength(length);
    v->setFixed(fixed);
    return v;
}

template <class T>
Atom TypedVectorClass<T>::construct(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    const uint32_t length = argc >= 1 ? uint32_t(c->atomToInt32(argv[1])) : 0;
    const bool fixed = argc >= 2 ? QvmCore::atomToBool(argv[2]) : false;
    if (argc > 2) {
        if (MethodEnv* init = vtable()->init()) init->raiseArgumentCountError(argc);
        toplevel()->raiseArgumentError3(kArgumentCountMismatchError, c->typeDisplayName(itraits()),
                                        c->textOfInt(2), c->textOfInt(argc));
    }
    return newVector(length, fixed)->atom();
}

template <class T>
Atom TypedVectorClass<T>::call(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    if (argc != 1) toplevel()->raiseArgumentError1(kClassCoercionArgumentCountError, c->textOfInt(argc));
    const Atom v = argv[1];
    ScriptObject* o = atomIsObject(v) ? QvmCore::atomToScriptObject(v) : nullptr;
    if (o && o->isSubtypeOf(itraits())) return v;
    if (!o)
        toplevel()->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(c, v),
                                    c->typeDisplayName(itraits()));
    return newFilledVector(o, o->getLength())->atom();
}

template <class T>
VectorBaseObject* TypedVectorClass<T>::newFilledVector(ScriptObject* source, uint32_t n) {
    T* v = newVector(0, false);
    v->spliceFromObject(0, n, 0, source, 0);
    return v;
}

template class TypedVectorClass<ObjectVectorObject>;
template class TypedVectorClass<IntVectorObject>;
template class TypedVectorClass<UIntVectorObject>;
template class TypedVectorClass<DoubleVectorObject>;

// ---- The family classes

ObjectVectorClass::ObjectVectorClass(VTable* cvtable, CreateInstanceProc create)
    : TypedVectorClass(cvtable, create) {
    storeBuiltinVectorClass(toplevel(), kClassVectorObject, this);
    if (!toplevel()->vectorObjectClass()) toplevel()->setVectorObjectClass(this);
    setElementTraits(core()->builtinTraits(QvmCore::kTraitsObject));
}

IntVectorClass::IntVectorClass(VTable* cvtable) : TypedVectorClass(cvtable, &createInstance) {
    storeBuiltinVectorClass(toplevel(), kClassVectorInt, this);
    setElementTraits(core()->builtinTraits(QvmCore::kTraitsInt));
}

UIntVectorClass::UIntVectorClass(VTable* cvtable) : TypedVectorClass(cvtable, &createInstance) {
    storeBuiltinVectorClass(toplevel(), kClassVectorUInt, this);
    setElementTraits(core()->builtinTraits(QvmCore::kTraitsUint));
}

DoubleVectorClass::DoubleVectorClass(VTable* cvtable) : TypedVectorClass(cvtable, &createInstance) {
    storeBuiltinVectorClass(toplevel(), kClassVectorDouble, this);
    setElementTraits(core()->builtinTraits(QvmCore::kTraitsNumber));
}

// ---- Compiled code's index access

void installVectorHooks() {
    AotPropertyHooks hooks = aotPropertyHooks();
    hooks.isVector = [](ScriptObject* o) { return asVectorObject(o) != nullptr; };
    hooks.vectorGet = [](ScriptObject* o, uint32_t i) { return o->getPropertyByIndex(i); };
    hooks.vectorSet = [](ScriptObject* o, uint32_t i, Atom v) { o->setPropertyByIndex(i, v); };
    setAotPropertyHooks(hooks);
}

} // namespace qvmplus
