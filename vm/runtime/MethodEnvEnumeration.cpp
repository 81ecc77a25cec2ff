// The for-in steps of compiled code. An object hands out 1-based positions
// of its enumerable properties (0: none left); hasNext2 goes on along the
// delegate chain, restarting at 0 on each object. A Namespace enumerates
// "uri" and "prefix"; other primitives enumerate through the prototype of
// their class.
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

ScriptObject* objectOf(Atom a) {
    return static_cast<ScriptObject*>(atomPtr(a));
}

int32_t namespaceNextIndex(int32_t index) {
    return index == 0 ? 1 : index == 1 ? 2 : 0;
}

// The prototype that answers for a primitive (null when its class has none
// yet).
ScriptObject* prototypeFor(MethodEnv* env, Atom a) {
    return env->toplevel()->prototypeOfAtom(a);
}

} // namespace

bool MethodEnv::hasNext2(Atom& object, int32_t& index) {
    if (index < 0) return false;
    if (object <= undefinedAtom) {
        index = 0;
        object = nullObjectAtom;
        return false;
    }
    ScriptObject* next = nullptr;
    if (atomIsNamespace(object)) {
        index = namespaceNextIndex(index);
        next = prototypeFor(this, object);
    } else if (atomIsObject(object)) {
        ScriptObject* o = objectOf(object);
        index = o->enumNextIndex(index);
        next = o->getDelegate();
    } else {
        ScriptObject* proto = prototypeFor(this, object);
        index = proto ? proto->enumNextIndex(index) : 0;
        next = proto ? proto->getDelegate() : nullptr;
    }
    while (index == 0 && next) {
        object = next->atom();
        index = next->enumNextIndex(0);
        next = next->getDelegate();
    }
    if (index == 0) object = nullObjectAtom;
    return index != 0;
}

int32_t MethodEnv::hasNext(Atom object, int32_t index) {
    if (index < 0 || object <= undefinedAtom) return 0;
    if (atomIsNamespace(object)) return namespaceNextIndex(index);
    if (atomIsObject(object)) return objectOf(object)->enumNextIndex(index);
    ScriptObject* proto = prototypeFor(this, object);
    return proto ? proto->enumNextIndex(index) : 0;
}

Atom MethodEnv::nextName(Atom object, int32_t index) {
    if (index < 1) return nullStringAtom;
    if (object <= undefinedAtom) raiseNullReceiverError(object);
    if (atomIsNamespace(object)) {
        QvmCore* c = core();
        if (index == 1) return c->internStaticLatin1("uri")->atom();
        if (index == 2) return c->internStaticLatin1("prefix")->atom();
        return nullStringAtom;
    }
    if (atomIsObject(object)) return objectOf(object)->enumName(index);
    ScriptObject* proto = prototypeFor(this, object);
    return proto ? proto->enumName(index) : undefinedAtom;
}

Atom MethodEnv::nextValue(Atom object, int32_t index) {
    if (index < 1) return undefinedAtom;
    if (object <= undefinedAtom) raiseNullReceiverError(object);
    if (atomIsNamespace(object)) {
        const Namespace* ns = static_cast<const Namespace*>(atomPtr(object));
        if (index == 1) return ns->uri() ? ns->uri()->atom() : nullStringAtom;
        if (index == 2) return ns->prefix();
        return undefinedAtom;
    }
    if (atomIsObject(object)) return objectOf(object)->enumValue(index);
    ScriptObject* proto = prototypeFor(this, object);
    return proto ? proto->enumValue(index) : undefinedAtom;
}

} // namespace qvmplus
