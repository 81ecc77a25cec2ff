// Class objects: the choice of the instance-creation function, prototypes,
// construction and the call of a class as a coercion.
#include "vm/runtime/ClassClosure.h"

#include <new>

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

// The reader sizes the native part of types without native records by these.
static_assert(sizeof(ScriptObject) == QvmCore::kScriptObjectSize,
              "plain objects are the script-object header");
static_assert(sizeof(ClassClosure) == QvmCore::kClassClosureSize,
              "plain class objects are the class-object header");

namespace {
constexpr uint32_t kRestrictedInheritance = Traits::kRestrictedInheritance;
constexpr uint32_t kAbstractBase = Traits::kAbstractBase;

constexpr uint32_t bit(uint32_t code) {
    return 1u << code;
}
// The builtin types a value belongs to by its kind alone (the nulls as one
// kind); objects answer by their own type.
uint32_t kindMembership(Atom v) {
    if (v < 4) return bit(BUILTIN_object);
    switch (atomKind(v)) {
    case kStringType:
        return bit(BUILTIN_string) | bit(BUILTIN_object);
    case kNamespaceType:
        return bit(BUILTIN_namespace) | bit(BUILTIN_object);
    case kSpecialType:
        return bit(BUILTIN_void);
    case kBooleanType:
        return bit(BUILTIN_boolean) | bit(BUILTIN_object);
    case kIntptrType:
        return bit(BUILTIN_int) | bit(BUILTIN_number) | bit(BUILTIN_object);
    case kDoubleType:
        return bit(BUILTIN_number) | bit(BUILTIN_object);
    default:
        return bit(BUILTIN_object);
    }
}
} // namespace

ClassClosure::ClassClosure(VTable* cvtable)
    : ClassClosure(cvtable, cvtable->ivtable()->createInstanceProc()) {}

ClassClosure::ClassClosure(VTable* cvtable, CreateInstanceProc createInstance)
    : ScriptObject(cvtable, nullptr) {
    chooseCreationFunction(createInstance);
}

ClassClosure::~ClassClosure() {
    prototype_.clear();
}

bool ClassClosure::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) prototype_.trace(gc);
    return more;
}

Traits* ClassClosure::itraits() const {
    return ivtable() ? ivtable()->traits() : nullptr;
}

void ClassClosure::chooseCreationFunction(CreateInstanceProc p) {
    Traits* t = itraits();
    // The Array class's creation functions come with the Array class; until
    // then only the restricted-inheritance rule changes the candidate.
    if (t && t->base() && (t->base()->flags & kRestrictedInheritance) && t->base()->pool() != t->pool())
        p = refuseInstantiation;
    createInstance_ = p;
    ivtable()->setCreateInstanceProc(ensurePrototypeThenCreate);
}

ClassClosure::CreateInstanceProc ClassClosure::inheritedCreationFunction(VTable* cvtable) {
    VTable* ivt = cvtable->ivtable();
    if (!ivt || !ivt->base()) return createPlainInstance;
    MethodEnv* init = cvtable->init();
    ScopeChain* scope = init ? init->scope() : nullptr;
    if (!scope || scope->size() == 0) return createPlainInstance;
    const Atom last = scope->scopeAt(scope->size() - 1);
    ScriptObject* baseObject = QvmCore::atomToScriptObject(last);
    if (!baseObject) cvtable->toplevel()->raiseVerifyError(kCorruptQbcError);
    ClassClosure* base = baseObject->asClassClosure();
    if (!base) return createPlainInstance;
    Traits* bt = base->itraits();
    if (bt && (bt->flags & kAbstractBase)) return createPlainInstance;
    return base->createInstance_;
}

ClassClosure* ClassClosure::makeDefaultClassObject(VTable* cvtable, ClassClosure* base) {
    CreateInstanceProc p = createPlainInstance;
    if (base) {
        Traits* bt = base->itraits();
        if (!bt || !(bt->flags & kAbstractBase)) p = base->createInstance_;
    }
    ClassClosure* c = make<ClassClosure>(cvtable, p);
    c->makePlainPrototype();
    return c;
}

ClassClosure* ClassClosure::makeDefaultClassObject(VTable* cvtable) {
    CreateInstanceProc p = inheritedCreationFunction(cvtable);
    ClassClosure* c = make<ClassClosure>(cvtable, p);
    c->makePlainPrototype();
    return c;
}

ScriptObject* ClassClosure::createPlainInstance(ClassClosure* cls) {
    return ScriptObject::create(cls->ivtable(), cls->prototype());
}

ScriptObject* ClassClosure::refuseGenericCreation(ClassClosure* cls) {
    cls->toplevel()->raiseTypeError(kCorruptQbcError);
}

ScriptObject* ClassClosure::refuseInstantiation(ClassClosure* cls) {
    cls->raiseCannotInstantiate();
}

ScriptObject* ClassClosure::ensurePrototypeThenCreate(ClassClosure* cls) {
    if (!cls->prototype())
        if (ClassClosure* object = cls->toplevel()->objectClass()) cls->prototype_ = object->prototype();
    cls->ivtable()->setCreateInstanceProc(cls->createInstance_);
    return cls->createInstance_(cls);
}

ScriptObject* ClassClosure::settlePrototype(bool) {
    return nullptr;
}

void ClassClosure::setPrototype(ScriptObject* p) {
    if (!prototype_) settlePrototype(false);
    prototype_ = p;
    if (!p) ivtable()->setCreateInstanceProc(ensurePrototypeThenCreate);
}

void ClassClosure::setPrototypeFromAtom(Atom a) {
    if (a < 5)
        setPrototype(nullptr);
    else if (atomIsObject(a))
        setPrototype(static_cast<ScriptObject*>(atomPtr(a)));
    else
        toplevel()->raiseTypeError(kPrototypeNotVanillaObjectError);
}

Atom ClassClosure::prototypeAtom() const {
    ScriptObject* p = prototype();
    return p ? p->atom() : undefinedAtom;
}

void ClassClosure::makePlainPrototype() {
    // The Object class's instances: a plain dynamic object. Before the Object
    // class exists (the first classes of the builtin set-up) the prototype is
    // made from this class's own instance table.
    ClassClosure* object = toplevel()->objectClass();
    VTable* vt = object ? object->ivtable() : ivtable();
    ScriptObject* delegate = object && object != this ? object->prototype() : nullptr;
    setPrototype(ScriptObject::create(vt, delegate));
}

void ClassClosure::linkPrototypeConstructor() {
    const Atom name = pointerAtom(core()->kstr_constructor, kStringType);
    prototype_->setPropertyByName(name, atom());
    prototype_->setEnumerableByName(name, false);
}

// ---- Construction and coercion

Atom ClassClosure::construct(int32_t argc, Atom* argv) {
    return constructWith(ivtable()->createInstanceProc(), argc, argv);
}

Atom ClassClosure::constructWith(CreateInstanceProc create, int32_t argc, Atom* argv) {
    VTable* ivt = ivtable();
    ScriptObject* obj = create(this);
    argv[0] = obj->atom();
    if (MethodEnv* init = ivt->init()) toplevel()->invokeEnv(init, argc, argv);
    return obj->atom();
}

ScriptObject* ClassClosure::constructNoArgs() {
    Atom argv[1] = {nullObjectAtom};
    const Atom r = construct(0, argv);
    ScriptObject* o = QvmCore::atomToScriptObject(r);
    if (!o) raiseCannotInstantiate();
    return o;
}

Atom ClassClosure::call(int32_t argc, Atom* argv) {
    if (argc != 1) toplevel()->raiseArgumentError1(kClassCoercionArgumentCountError, core()->textOfInt(argc));
    return coerceAtom(argv[1]);
}

Atom ClassClosure::coerceAtom(Atom v) {
    Traits* t = itraits();
    if (!t) return v;
    if (t->builtinType < 32 && (kindMembership(v) & bit(t->builtinType))) return v;
    return toplevel()->coerceToType(v, t);
}

bool ClassClosure::isInstance(Atom a) {
    Traits* t = itraits();
    ScriptObject* o = QvmCore::atomToScriptObject(a);
    return o ? o->isSubtypeOf(t) : (!t ? true : core()->isAtomOfBuiltinType(a, t->builtinType));
}

Atom ClassClosure::asInstance(Atom a) {
    return isInstance(a) ? a : nullObjectAtom;
}

void ClassClosure::raiseError(int32_t id, String* a1, String* a2, String* a3) {
    // The error class of this class object: the builtin error classes by
    // their names; others raise as Error.
    static const struct {
        const char* name;
        ErrorClass errorClass;
    } kClasses[] = {
        {"ArgumentError", ErrorClass::kArgumentError},
        {"DefinitionError", ErrorClass::kDefinitionError},
        {"EvalError", ErrorClass::kEvalError},
        {"RangeError", ErrorClass::kRangeError},
        {"ReferenceError", ErrorClass::kReferenceError},
        {"SecurityError", ErrorClass::kSecurityError},
        {"SyntaxError", ErrorClass::kSyntaxError},
        {"TypeError", ErrorClass::kTypeError},
        {"URIError", ErrorClass::kURIError},
        {"VerifyError", ErrorClass::kVerifyError},
        {"UninitializedError", ErrorClass::kUninitializedError},
        {"IOError", ErrorClass::kIOError},
        {"MemoryError", ErrorClass::kMemoryError},
        {"IllegalOperationError", ErrorClass::kIllegalOperationError},
        {"EOFError", ErrorClass::kEOFError},
    };
    ErrorClass ec = ErrorClass::kError;
    if (Traits* t = itraits(); t && t->name)
        for (const auto& c : kClasses)
            if (PoolObject::textOf(t->name) == c.name) ec = c.errorClass;
    core()->raiseErrorOfClass(ec, id, a1, a2, a3);
}

void ClassClosure::raiseCannotInstantiate() {
    Traits* t = traits();
    QvmCore* c = core();
    Multiname m(t ? t->name.get() : nullptr, t && t->ns ? t->ns.get() : c->publicNamespace());
    toplevel()->raiseArgumentError1(kCannotInstantiateClassError, c->multinameDisplayName(&m));
}

// ---- Text and memory

String* ClassClosure::toString() {
    QvmCore* c = core();
    return c->joinStrings(c->joinStrings(c->stringFromStaticLatin1("[class "), traitsBareName(c, itraits())),
                          c->stringFromStaticLatin1("]"));
}

PrintWriter& ClassClosure::describe(PrintWriter& writer) const {
    Traits* t = traits();
    if (t && t->name) return writer.writeCString(t->displayName().c_str());
    return writer.writeCString("CC{}@").writeHex64(uint64_t(atom()));
}

uint64_t ClassClosure::memorySize() {
    return ScriptObject::memorySize() + vtable()->memorySize();
}

// ---- Class

ClassClass::ClassClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setClassClass(this);
    makePlainPrototype();
}

Atom ClassClass::construct(int32_t, Atom*) {
    toplevel()->raiseTypeError1(kNotAConstructorError, core()->kstr_Class);
}

} // namespace qvmplus
