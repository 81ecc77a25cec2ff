// The Toplevel's state, its questions about atoms, the registries and the
// error raisers. The property operations by multiname are in
// ToplevelProperties.cpp.
#include "vm/runtime/Toplevel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/CodeContext.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// Keys of the registries: plain words the tables only compare and hash.
// Tag 7 marks managed keys (traced with the table): instance traits, the
// weak reference of a domain environment, the Toplevel itself. Tag 6 marks
// native keys, which are never traced.
Atom taggedKey(const void* p, AtomKind tag) {
    return reinterpret_cast<Atom>(p) | tag;
}
Atom managedKey(const void* p) {
    return taggedKey(p, kDoubleType);
}
Atom nativeKey(const void* p) {
    return taggedKey(p, kIntptrType);
}
// A domain environment is keyed by its weak reference, so that a
// registration does not keep the environment alive.
Atom domainKey(const DomainEnv* e) {
    return managedKey(HXgc::GC::weakRefFor(e));
}
} // namespace

Toplevel* Toplevel::create(QvmCore* core, QbcEnv* env) {
    return new (core->gc()->allocate(sizeof(Toplevel), kAllocFlags)) Toplevel(core, env);
}

Toplevel::Toplevel(QvmCore* core, QbcEnv* env) : core_(core), builtinBlockEnv_(env) {
    aliasNames_.initialize(core->gc(), 2);
    aliasTable_ = HeapHashtable::create(core->gc(), 2);
    objectsById_ = WeakValueHashtable::create(core->gc(), 2);
}

Toplevel::~Toplevel() {
    objectsById_ = nullptr;
    aliasTable_ = nullptr;
    objectClass_.clear();
    classClass_.clear();
    functionClass_.clear();
    booleanClass_.clear();
    namespaceClass_.clear();
    numberClass_.clear();
    intClass_.clear();
    uintClass_.clear();
    stringClass_.clear();
    vectorObjectClass_.clear();
    arrayClass_.clear();
    methodClosureClass_.clear();
    qnameClass_.clear();
    builtinScriptEnv_ = nullptr;
    builtinBlockEnv_ = nullptr;
    aliasNames_.destroy();
}

bool Toplevel::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(aliasNames_.container());
    builtinBlockEnv_.trace(gc);
    // The script environment is a MethodEnv (managed).
    builtinScriptEnv_.trace(gc);
    builtinClasses_.trace(gc);
    objectClass_.trace(gc);
    classClass_.trace(gc);
    functionClass_.trace(gc);
    booleanClass_.trace(gc);
    namespaceClass_.trace(gc);
    numberClass_.trace(gc);
    intClass_.trace(gc);
    uintClass_.trace(gc);
    stringClass_.trace(gc);
    vectorObjectClass_.trace(gc);
    arrayClass_.trace(gc);
    methodClosureClass_.trace(gc);
    qnameClass_.trace(gc);
    aliasTable_.trace(gc);
    objectsById_.trace(gc);
    return false;
}

DomainEnv* Toplevel::domainEnv() {
    return builtinBlockEnv_ ? builtinBlockEnv_->domainEnv() : nullptr;
}

namespace {
std::atomic<Toplevel::ObjectReader> objectReader{nullptr};
std::atomic<Toplevel::ObjectWriter> objectWriter{nullptr};
} // namespace

void Toplevel::setObjectCodec(ObjectReader reader, ObjectWriter writer) {
    objectReader.store(reader);
    objectWriter.store(writer);
}

Atom Toplevel::readObject(uint32_t objectEncoding, DataInput* input) {
    if (objectEncoding < 3) raiseArgumentErrorNamed(kInvalidArgumentValueError, "objectEncoding");
    ObjectReader reader = objectReader.load();
    if (!reader) raiseError1(kNotImplementedError, core_->stringFromStaticLatin1("readObject"));
    return reader(this, input);
}

void Toplevel::writeObject(uint32_t objectEncoding, DataOutput* output, Atom value) {
    if (objectEncoding < 3) raiseArgumentErrorNamed(kInvalidArgumentValueError, "objectEncoding");
    ObjectWriter writer = objectWriter.load();
    if (!writer) raiseError1(kNotImplementedError, core_->stringFromStaticLatin1("writeObject"));
    writer(this, output, value);
}

// ---- Questions about atoms

Traits* Toplevel::traitsOfAtom(Atom a) {
    if (a < 5)
        raiseTypeError(a == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    switch (atomKind(a)) {
    case kObjectType:
        return static_cast<ScriptObject*>(atomPtr(a))->traits();
    case kStringType:
        return core_->builtinTraits(QvmCore::kTraitsString);
    case kNamespaceType:
        return core_->builtinTraits(QvmCore::kTraitsNamespace);
    case kBooleanType:
        return core_->builtinTraits(QvmCore::kTraitsBoolean);
    case kIntptrType:
    case kDoubleType:
        return core_->builtinTraits(QvmCore::kTraitsNumber);
    default:
        return nullptr;
    }
}

ClassClosure* Toplevel::primitiveClassOf(Atom a) const {
    switch (atomKind(a)) {
    case kStringType:
        return stringClass_;
    case kNamespaceType:
        return namespaceClass_;
    case kBooleanType:
        return booleanClass_;
    case kIntptrType:
    case kDoubleType:
        return numberClass_;
    default:
        return nullptr;
    }
}

ScriptObject* Toplevel::prototypeOfAtom(Atom a) {
    if (a < 5)
        raiseTypeError(a == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    if (atomKind(a) == kObjectType) return static_cast<ScriptObject*>(atomPtr(a))->getDelegate();
    ClassClosure* c = primitiveClassOf(a);
    return c ? c->prototype() : nullptr;
}

Traits* Toplevel::toClassInstanceTraits(Atom a) {
    if (!atomIsObject(a))
        raiseTypeError(a == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    Traits* t = static_cast<ScriptObject*>(atomPtr(a))->traits();
    if (!t || !t->itraits) raiseTypeError(kRightSideNotClassError);
    return t->itraits;
}

Atom Toplevel::isInstanceOf(Atom v, Atom r) {
    ScriptObject* right = QvmCore::atomToScriptObject(r);
    Traits* function = core_->builtinTraits(QvmCore::kTraitsFunction);
    Traits* klass = core_->builtinTraits(QvmCore::kTraitsClass);
    const bool isFunction = right && function && right->isSubtypeOf(function);
    const bool isClass = right && ((klass && right->isSubtypeOf(klass)) || right->asClassClosure());
    if (!isFunction && !isClass) raiseTypeError(kInstanceOfRightSideError);
    if (v < 4) return falseAtom;
    ScriptObject* p = nullptr;
    if (ClassClosure* c = right->asClassClosure()) {
        p = c->prototype();
    } else {
        // A function object's prototype is its "prototype" property.
        Atom pa = right->getPropertyByName(pointerAtom(core_->internStaticLatin1("prototype"), kStringType));
        p = QvmCore::atomToScriptObject(pa);
    }
    for (ScriptObject* o = prototypeOfAtom(v); o; o = o->getDelegate())
        if (o == p) return trueAtom;
    return falseAtom;
}

VTable* Toplevel::vtableOf(Atom a) {
    if (a < 5)
        raiseTypeError(a == undefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
    if (atomKind(a) == kObjectType) return static_cast<ScriptObject*>(atomPtr(a))->vtable();
    ClassClosure* c = primitiveClassOf(a);
    return c ? c->ivtable() : nullptr;
}

uint32_t Toplevel::readU30(const uint8_t** cursor) {
    const uint8_t* p = *cursor;
    uint32_t value = p[0] & 0x7F;
    int n = 1;
    if (p[0] & 0x80) {
        value |= uint32_t(p[1] & 0x7F) << 7;
        n = 2;
        if (p[1] & 0x80) {
            value |= uint32_t(p[2] & 0x7F) << 14;
            n = 3;
            if (p[2] & 0x80) {
                value |= uint32_t(p[3] & 0x7F) << 21;
                n = 4;
                if (p[3] & 0x80) {
                    value |= uint32_t(p[4]) << 28;
                    n = 5;
                }
            }
        }
    }
    *cursor = p + n;
    if (value >= (1u << 30)) raiseVerifyError(kCorruptQbcError);
    return value;
}

Namespace* Toplevel::defaultXmlNamespace() {
    Namespace* ns = core_->currentDefaultXmlNamespace();
    if (!ns) raiseTypeError(kNoDefaultNamespaceError);
    return ns;
}

Atom Toplevel::coerceToType(Atom a, Traits* type) {
    if (!type) return a;
    // The word 0 an untyped slot of a fresh activation holds is null.
    if (a == kUnusedAtomTag) a = nullObjectAtom;
    switch (type->builtinType) {
    case BUILTIN_any:
        return a;
    case BUILTIN_boolean:
        return QvmCore::atomToBooleanAtom(a);
    case BUILTIN_int:
        return core_->intToAtom(core_->atomToInt32(a));
    case BUILTIN_uint:
        return core_->uintToAtom(core_->atomToUint32(a));
    case BUILTIN_number:
        return core_->numberAtom(a);
    case BUILTIN_string: {
        String* s = core_->coerceToString(a);
        return s ? pointerAtom(s, kStringType) : nullStringAtom;
    }
    case BUILTIN_object:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_void:
        return undefinedAtom;
    case BUILTIN_namespace:
        if (a < 5) return nullNamespaceAtom;
        if (atomKind(a) == kNamespaceType) return a;
        break;
    default:
        // Null and undefined become the null of a class type.
        if (a < 5) return nullObjectAtom;
        if (ScriptObject* o = QvmCore::atomToScriptObject(a); o && o->isSubtypeOf(type)) return a;
        break;
    }
    raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(core_, a), core_->typeDisplayName(type));
}

// ---- Names given by value

namespace {
// The interned text of s from its second unit on.
String* afterAt(QvmCore* core, String* s) {
    return core->internSubstring(s, 1, s->length());
}
bool isStar(QvmCore* core, String* s) {
    return s && (s == core->kstr_asterisk || (s->length() == 1 && s->codeUnitAt(0) == '*'));
}
bool beginsWithAt(String* s) {
    return s && s->length() > 0 && s->codeUnitAt(0) == '@';
}
} // namespace

void Toplevel::bindRuntimeName(Atom v, Multiname* m) {
    if (v < 5) raiseTypeError(kConvertUndefinedToObjectError);
    if (qnameOps_ && atomIsObject(v)) {
        Multiname q;
        if (qnameOps_->readName(v, &q)) {
            m->setName(q.getName());
            if (q.isNsset())
                m->setNamespaceSet(q.getNsset());
            else
                m->setNamespace(q.singleNamespace());
            constexpr int32_t kKept =
                Multiname::kAttribute | Multiname::kQualified | Multiname::kNamespaceSet;
            m->setFlags((m->flags() & ~(kKept | Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) |
                        (q.flags() & kKept));
            return;
        }
    }
    String* text =
        atomKind(v) == kNamespaceType ? static_cast<Namespace*>(atomPtr(v))->uri() : core_->atomToString(v);
    int32_t flags = m->flags() & ~Multiname::kRuntimeName;
    String* name;
    if (beginsWithAt(text)) {
        name = afterAt(core_, text);
        flags |= Multiname::kAttribute;
    } else {
        name = core_->internStringObject(text);
    }
    if (isStar(core_, name)) name = nullptr;
    m->setName(name);
    m->setNamespace(core_->currentPublicNamespace());
    m->setFlags(flags & ~(Multiname::kNamespaceSet | Multiname::kRuntimeNamespace));
}

void Toplevel::bindLateBoundName(Atom v, Multiname* m) {
    if (v <= undefinedAtom) v = core_->internStaticLatin1(v == undefinedAtom ? "undefined" : "null")->atom();
    bindRuntimeName(v, m);
}

Atom Toplevel::toAttributeName(Atom v) {
    if (v <= undefinedAtom || atomIsBoolean(v) || atomIsNumber(v))
        raiseTypeError(kConvertUndefinedToObjectError);
    if (!qnameOps_ || !qnameClass_) return nullObjectAtom;
    return qnameOps_->toAttributeName(qnameClass_, v);
}

void Toplevel::resolveXmlMultiname(const Multiname& m, Multiname* t) {
    constexpr int32_t kNsFlags = Multiname::kNamespaceSet | Multiname::kRuntimeNamespace;
    int32_t flags = t->flags();
    if (m.isQualified()) {
        if (m.isNsset())
            t->setNamespaceSet(m.getNsset());
        else
            t->setNamespace(m.singleNamespace());
        flags = (flags & ~kNsFlags) | (m.flags() & kNsFlags) | Multiname::kQualified;
    } else if (m.isRuntimeNamespace() || m.isNsset() || m.singleNamespace()) {
        Namespace* d = defaultXmlNamespace();
        const int32_t n = m.namespaceCount();
        bool included = false;
        for (int32_t i = 0; i < n && !included; ++i) {
            Namespace* ns = m.namespaceAt(i);
            included = ns && ns->prefix() == d->prefix() && ns->uriWord() == d->uriWord();
        }
        if (included) {
            if (n < 2) {
                t->setNamespace(m.namespaceAt(0));
                flags &= ~Multiname::kNamespaceSet;
            } else {
                t->setNamespaceSet(m.getNsset());
                flags |= Multiname::kNamespaceSet;
            }
        } else {
            NamespaceSet* set = NamespaceSet::create(core_->gc(), n + 1);
            bool anyPublic = d->isPublicNamespace();
            for (int32_t i = 0; i < n; ++i) {
                set->setNs(i, m.namespaceAt(i));
                anyPublic = anyPublic || (m.namespaceAt(i) && m.namespaceAt(i)->isPublicNamespace());
            }
            set->setNs(n, d);
            if (anyPublic) set->setContainsAnyPublicNamespace();
            t->setNamespaceSet(set);
            flags |= Multiname::kNamespaceSet;
        }
    } else {
        t->setNamespace(nullptr);
        flags &= ~kNsFlags;
    }
    flags = (flags & ~Multiname::kAttribute) | (m.flags() & Multiname::kAttribute);
    String* name = m.getName();
    if (!name || isStar(core_, name)) {
        name = nullptr;
    } else if (beginsWithAt(name)) {
        if (!(flags & Multiname::kAttribute)) {
            flags |= Multiname::kAttribute;
            name = name->length() == 2 && name->codeUnitAt(1) == '*' ? nullptr : afterAt(core_, name);
        }
    }
    t->setName(name);
    t->setFlags(flags & ~Multiname::kRuntimeName);
}

// ---- Objects by id

ScriptObject* Toplevel::lookupObjectById(const void* key) {
    return QvmCore::atomToScriptObject(objectsById_->get(nativeKey(key)));
}

void Toplevel::registerObjectById(const void* key, ScriptObject* object) {
    if (lookupObjectById(key)) return;
    objectsById_->add(nativeKey(key), object->selfAtom(), this);
}

// ---- Class aliases

String* Toplevel::getAliasName(Traits* itraits) {
    Atom name = aliasNames_.get(managedKey(itraits));
    return atomIsString(name) ? static_cast<String*>(atomPtr(name)) : core_->emptyString();
}

ClassClosure* Toplevel::classForAlias(String* alias) {
    Atom c = lookupAliasedClass(pointerAtom(core_->internStringObject(alias), kStringType), false);
    ScriptObject* o = QvmCore::atomToScriptObject(c);
    if (ClassClosure* cls = o ? o->asClassClosure() : nullptr) return cls;
    return objectClass_;
}

Atom Toplevel::lookupAliasedClass(Atom alias, bool exact) {
    Atom held = aliasTable_->get(alias);
    if (!atomIsObject(held)) return undefinedAtom;
    auto* registrations = static_cast<WeakValueHashtable*>(atomPtr(held));
    Atom result = undefinedAtom;
    if (CodeContext* context = core_->currentCodeContext(); context && context->domainEnv) {
        if (exact) return registrations->get(domainKey(context->domainEnv));
        for (DomainEnv* e : context->domainEnv->levels()) {
            result = registrations->get(domainKey(e));
            if (result != undefinedAtom) return result;
        }
    }
    if (exact) return undefinedAtom;
    return registrations->get(managedKey(this));
}

void Toplevel::putAliasEntry(Atom alias, const void* key, ClassClosure* c, bool keyIsDomainEnv) {
    Atom held = aliasTable_->get(alias);
    WeakValueHashtable* registrations;
    if (atomIsObject(held)) {
        registrations = static_cast<WeakValueHashtable*>(atomPtr(held));
    } else {
        registrations = WeakValueHashtable::create(core_->gc(), 2);
        aliasTable_->add(alias, pointerAtom(registrations, kObjectType), this);
    }
    const Atom k = keyIsDomainEnv ? domainKey(static_cast<const DomainEnv*>(key)) : managedKey(key);
    registrations->add(k, c->selfAtom(), this);
}

void Toplevel::registerClassAlias(String* alias, ClassClosure* c) {
    const Atom a = pointerAtom(core_->internStringObject(alias), kStringType);
    if (ScriptObject* d = QvmCore::atomToScriptObject(lookupAliasedClass(a, true)))
        if (ClassClosure* old = d->asClassClosure()) aliasNames_.remove(managedKey(old->itraits()));
    if (DomainEnv* e = domainEnv()) putAliasEntry(a, e, c, true);
    aliasNames_.add(managedKey(c->itraits()), a, this);
    putAliasEntry(a, this, c, false);
}

// ---- Error raisers

ErrorClass Toplevel::errorClassOfIndex(int32_t classIndex) {
    switch (classIndex) {
    case kClassRangeError:
        return ErrorClass::kRangeError;
    case kClassReferenceError:
        return ErrorClass::kReferenceError;
    case kClassSecurityError:
        return ErrorClass::kSecurityError;
    case kClassTypeError:
        return ErrorClass::kTypeError;
    case kClassURIError:
        return ErrorClass::kURIError;
    case kClassVerifyError:
        return ErrorClass::kVerifyError;
    case kClassArgumentError:
        return ErrorClass::kArgumentError;
    case kClassIOError:
        return ErrorClass::kIOError;
    case kClassMemoryError:
        return ErrorClass::kMemoryError;
    case kClassIllegalOperationError:
        return ErrorClass::kIllegalOperationError;
    case kClassEOFError:
        return ErrorClass::kEOFError;
    case kClassDefinitionError:
        return ErrorClass::kDefinitionError;
    case kClassEvalError:
        return ErrorClass::kEvalError;
    case kClassSyntaxError:
        return ErrorClass::kSyntaxError;
    case kClassUninitializedError:
        return ErrorClass::kUninitializedError;
    default:
        return ErrorClass::kError;
    }
}

int32_t Toplevel::classIndexOfErrorClass(ErrorClass errorClass) {
    switch (errorClass) {
    case ErrorClass::kError:
        return kClassError;
    case ErrorClass::kArgumentError:
        return kClassArgumentError;
    case ErrorClass::kDefinitionError:
        return kClassDefinitionError;
    case ErrorClass::kEvalError:
        return kClassEvalError;
    case ErrorClass::kRangeError:
        return kClassRangeError;
    case ErrorClass::kReferenceError:
        return kClassReferenceError;
    case ErrorClass::kSecurityError:
        return kClassSecurityError;
    case ErrorClass::kSyntaxError:
        return kClassSyntaxError;
    case ErrorClass::kTypeError:
        return kClassTypeError;
    case ErrorClass::kURIError:
        return kClassURIError;
    case ErrorClass::kVerifyError:
        return kClassVerifyError;
    case ErrorClass::kUninitializedError:
        return kClassUninitializedError;
    case ErrorClass::kIOError:
        return kClassIOError;
    case ErrorClass::kMemoryError:
        return kClassMemoryError;
    case ErrorClass::kIllegalOperationError:
        return kClassIllegalOperationError;
    case ErrorClass::kEOFError:
        return kClassEOFError;
    }
    return kClassError;
}

namespace {

// Below the stack's limit, the room the error classes' script may take
// when the first error is raised near the limit: less than the room the
// hosts keep there for building an error (HostStackGuard's 72 KB), more
// than the script takes (some 23 KB).
constexpr uintptr_t kErrorClassesRoom = 64 * 1024;

// Runs the script that makes the error classes, for a core that makes them
// when first needed. An error raised close to the stack's limit must not cut
// that script short (every later error would lack its class): the limit is
// lowered into the host's reserve for it, as for building an overflow's
// error, and put back after.
void makeErrorClasses(QvmCore* core, ClassManifestBase* classes) {
    struct Limit {
        QvmCore* core;
        uintptr_t saved;
        ~Limit() { core->setCodeStackLimit(saved); }
    } limit{core, core->codeStackLimit};
    const uintptr_t native = core->nativeStackLimit;
    if (native > kErrorClassesRoom && native - kErrorClassesRoom < limit.saved)
        core->setCodeStackLimit(native - kErrorClassesRoom);
    classes->classAt(Toplevel::kClassError);
}

// Constructs the error object of an error raised by number and throws it,
// keeping class, id and message on the exception for native callers. A
// failure while constructing (the class's own errors, a stack overflow)
// raises that error as id and message alone.
void raiseErrorObjectOf(Toplevel* toplevel, ErrorClass errorClass, int32_t id, String* message) {
    QvmCore* core = toplevel->core();
    ClassManifestBase* classes = toplevel->builtinClasses();
    const int32_t index = Toplevel::classIndexOfErrorClass(errorClass);
    if (!classes || uint32_t(index) >= classes->classCount()) return;
    Atom thrown;
    {
        struct Reentry {
            QvmCore* core;
            ~Reentry() { core->raisingErrorObject = false; }
        } reentry{core};
        core->raisingErrorObject = true;
        if (!classes->peekClass(Toplevel::kClassError)) makeErrorClasses(core, classes);
        ClassClosure* c = classes->classAt(uint32_t(index));
        Atom argv[3] = {c->atom(), message ? pointerAtom(message, kStringType) : nullStringAtom,
                        core->intToAtom(id)};
        // Near the stack's limit the constructor's script would overflow and
        // the error would reach script as a bare number no handler of its
        // class catches: it is built in the host's room below the limit.
        struct Limit {
            QvmCore* core;
            uintptr_t saved;
            ~Limit() { core->setCodeStackLimit(saved); }
        } limit{core, core->codeStackLimit};
        const uintptr_t native = core->nativeStackLimit;
        if (core->errorBuildRoom && native > core->errorBuildRoom &&
            native - core->errorBuildRoom < limit.saved)
            core->setCodeStackLimit(native - core->errorBuildRoom);
        thrown = c->construct(2, argv);
    }
    ScriptException* e = ScriptException::create(core->gc(), thrown, core->captureStackTrace());
    e->setError(int32_t(errorClass), id, message);
    core->throwException(e);
}

} // namespace

void Toplevel::raiseErrorsAsObjects() {
    core_->errorToplevel = this;
    core_->errorObjectRaiser = &raiseErrorObjectOf;
}

void Toplevel::raiseOfClassIndex(int32_t classIndex, int32_t id, String* a1, String* a2, String* a3) {
    core_->raiseErrorOfClass(errorClassOfIndex(classIndex), id, a1, a2, a3);
}

String* Toplevel::publicNameDisplay(String* name) {
    Multiname m(name, core_->currentPublicNamespace());
    return core_->multinameDisplayName(&m);
}

void Toplevel::raiseError(int32_t id) {
    raiseOfClassIndex(kClassError, id);
}
void Toplevel::raiseError1(int32_t id, String* a1) {
    raiseOfClassIndex(kClassError, id, a1);
}
void Toplevel::raiseError2(int32_t id, String* a1, String* a2) {
    raiseOfClassIndex(kClassError, id, a1, a2);
}
void Toplevel::raiseRangeError(int32_t id) {
    raiseOfClassIndex(kClassRangeError, id);
}
void Toplevel::raiseRangeError1(int32_t id, String* a1) {
    raiseOfClassIndex(kClassRangeError, id, a1);
}
void Toplevel::raiseRangeError2(int32_t id, String* a1, String* a2) {
    raiseOfClassIndex(kClassRangeError, id, a1, a2);
}
void Toplevel::raiseRangeError3(int32_t id, String* a1, String* a2, String* a3) {
    raiseOfClassIndex(kClassRangeError, id, a1, a2, a3);
}
void Toplevel::raiseReferenceError(int32_t id, const Multiname* m) {
    raiseOfClassIndex(kClassReferenceError, id, core_->multinameDisplayName(m));
}
void Toplevel::raiseReferenceErrorForName(int32_t id, String* name) {
    raiseOfClassIndex(kClassReferenceError, id, publicNameDisplay(name));
}
void Toplevel::raiseReferenceErrorForString(int32_t id, String* name, const Traits* type) {
    raiseOfClassIndex(kClassReferenceError, id, publicNameDisplay(name), core_->typeDisplayName(type));
}
void Toplevel::raiseReferenceErrorOnType(int32_t id, const Multiname* m, const Traits* type) {
    raiseOfClassIndex(kClassReferenceError, id, core_->multinameDisplayName(m), core_->typeDisplayName(type));
}
void Toplevel::raiseTypeError(int32_t id) {
    raiseOfClassIndex(kClassTypeError, id);
}
void Toplevel::raiseTypeError1(int32_t id, String* a1) {
    raiseOfClassIndex(kClassTypeError, id, a1);
}
void Toplevel::raiseTypeError2(int32_t id, String* a1, String* a2) {
    raiseOfClassIndex(kClassTypeError, id, a1, a2);
}
void Toplevel::raiseTypeErrorNamed(int32_t id, const char* name) {
    String* s = core_->internFromLatin1(name, int32_t(std::strlen(name)));
    raiseOfClassIndex(kClassTypeError, id, publicNameDisplay(s));
}
void Toplevel::raiseNullArgumentError(const char* parameterName) {
    raiseTypeErrorNamed(kParameterMustBeNonNullError, parameterName);
}
void Toplevel::raiseArgumentError(int32_t id) {
    raiseOfClassIndex(kClassArgumentError, id);
}
void Toplevel::raiseArgumentError1(int32_t id, String* a1) {
    raiseOfClassIndex(kClassArgumentError, id, a1);
}
void Toplevel::raiseArgumentError2(int32_t id, String* a1, String* a2) {
    raiseOfClassIndex(kClassArgumentError, id, a1, a2);
}
void Toplevel::raiseArgumentError3(int32_t id, String* a1, String* a2, String* a3) {
    raiseOfClassIndex(kClassArgumentError, id, a1, a2, a3);
}
void Toplevel::raiseArgumentErrorNamed(int32_t id, const char* utf8) {
    raiseOfClassIndex(kClassArgumentError, id, core_->stringFromCString(utf8));
}
void Toplevel::raiseIOError(int32_t id) {
    raiseOfClassIndex(kClassIOError, id);
}
void Toplevel::raiseMemoryError(int32_t id) {
    raiseOfClassIndex(kClassMemoryError, id);
}
void Toplevel::raiseIllegalOperationError(int32_t id) {
    raiseOfClassIndex(kClassIllegalOperationError, id);
}
void Toplevel::raiseEOFError(int32_t id) {
    raiseOfClassIndex(kClassEOFError, id);
}

void Toplevel::raiseVerifyErrorOf(int32_t id, String* a1, String* a2, String* a3) {
    String* message = core_->composeErrorMessage(id, a1, a2, a3);
    if (core_->settings.verifyOnly) {
        core_->console.writeCString("VERIFY FAILED: ").writeString(message).writeChar('\n');
        std::fflush(stdout);
        std::exit(1);
    }
    raiseOfClassIndex(kClassVerifyError, id, a1, a2, a3);
}
void Toplevel::raiseVerifyError(int32_t id) {
    raiseVerifyErrorOf(id, nullptr, nullptr, nullptr);
}
void Toplevel::raiseVerifyError1(int32_t id, String* a1) {
    raiseVerifyErrorOf(id, a1, nullptr, nullptr);
}
void Toplevel::raiseVerifyError2(int32_t id, String* a1, String* a2) {
    raiseVerifyErrorOf(id, a1, a2, nullptr);
}
void Toplevel::raiseVerifyError3(int32_t id, String* a1, String* a2, String* a3) {
    raiseVerifyErrorOf(id, a1, a2, a3);
}

void Toplevel::raiseNotAFunction() {
    raiseTypeError1(kNotAFunctionError, publicNameDisplay(core_->kstr_value));
}

void Toplevel::raise(VerifyError::ErrorClass errorClass, int32_t id, const std::vector<std::string>& args) {
    String* s[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < args.size() && i < 3; i++)
        s[i] = core_->stringFromUTF8(args[i].data(), int32_t(args[i].size()));
    if (errorClass == VerifyError::kReferenceError)
        raiseOfClassIndex(kClassReferenceError, id, s[0], s[1], s[2]);
    if (errorClass == VerifyError::kTypeError) raiseOfClassIndex(kClassTypeError, id, s[0], s[1], s[2]);
    if (errorClass == VerifyError::kError) raiseOfClassIndex(kClassError, id, s[0], s[1], s[2]);
    raiseVerifyErrorOf(id, s[0], s[1], s[2]);
}

} // namespace qvmplus
