#include "vm/classes/ObjectClass.h"

#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {
inline Atom stringAtom(String* s) {
    return pointerAtom(s, kStringType);
}
} // namespace

ObjectClass::ObjectClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setObjectClass(this);
    setPrototype(ScriptObject::create(ivtable(), nullptr));
}

ScriptObject* ObjectClass::newObject() {
    return ScriptObject::create(ivtable(), prototype());
}

void ObjectClass::initPrototype(Toplevel* t) {
    ClassClosure* object = t->objectClass();
    if (!object) return;
    if (ScriptEnv* env = t->builtinScriptEnv())
        if (ScopeChain* scope = env->scope(); scope && scope->size() > 0)
            if (ScriptObject* global = QvmCore::atomToScriptObject(scope->scopeAt(0)))
                global->setDelegate(object->prototype());
    if (ClassClosure* klass = t->classClass()) object->setDelegate(klass->prototype());
}

Atom ObjectClass::construct(int32_t argc, Atom* argv) {
    if (argc >= 1 && argv[1] >= 5) return argv[1];
    return newObject()->atom();
}

String* ObjectClass::internedName(String* name) {
    QvmCore* c = core();
    return name ? c->internStringObject(name) : c->kstr_null;
}

bool ObjectClass::hasOwnProperty(Atom o, String* name) {
    if (o < 5) return false;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    String* n = internedName(name);
    Multiname m(n, c->currentPublicNamespace());
    if (ScriptObject* object = QvmCore::atomToScriptObject(o))
        return t->lookupBinding(object->traits(), m) != 0 || object->hasPropertyByName(stringAtom(n));
    return t->lookupBinding(t->traitsOfAtom(o), m) != 0;
}

bool ObjectClass::propertyIsEnumerable(Atom o, String* name) {
    QvmCore* c = core();
    String* n = internedName(name);
    if (atomIsNamespace(o)) return n == c->kstr_prefix || n == c->kstr_uri;
    if (ScriptObject* object = QvmCore::atomToScriptObject(o))
        return object->isEnumerableByName(stringAtom(n));
    return false;
}

void ObjectClass::setPropertyIsEnumerable(Atom o, String* name, bool enumerable) {
    String* n = internedName(name);
    if (ScriptObject* object = QvmCore::atomToScriptObject(o))
        return object->setEnumerableByName(stringAtom(n), enumerable);
    Multiname m(n, core()->publicNamespace());
    toplevel()->raiseReferenceErrorOnType(kCannotCreatePropertyError, &m, traits());
}

bool ObjectClass::isPrototypeOf(Atom o, Atom v) {
    if (v < 5) return false;
    for (ScriptObject* p = toplevel()->prototypeOfAtom(v); p; p = p->getDelegate())
        if (p->atom() == o) return true;
    return false;
}

String* ObjectClass::objectToString(Atom o) {
    if (ScriptObject* object = QvmCore::atomToScriptObject(o)) return object->toString();
    QvmCore* c = core();
    Traits* t = toplevel()->traitsOfAtom(o);
    return c->joinStrings(c->joinStrings(c->stringFromStaticLatin1("[object "), traitsBareName(c, t)),
                          c->stringFromStaticLatin1("]"));
}

} // namespace qvmplus
