#include "vm/classes/MethodClosureClass.h"

#include <new>

#include "vm/classes/FunctionClass.h"
#include "vm/classes/MethodClosure.h"
#include "vm/core/WeakValueHashtable.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

MethodClosureClass::MethodClosureClass(VTable* cvtable) : ClassClosure(cvtable) {
    Toplevel* t = toplevel();
    t->setMethodClosureClass(this, makeClosure);
    // Constructing a function makes plain objects: its instances' table is
    // the Object instance table.
    if (!ivtable()->ivtable() && t->objectClass()) ivtable()->setIvtable(t->objectClass()->ivtable());
    if (ClassClosure* f = t->functionClass())
        if (ScriptObject* fn = static_cast<FunctionClass*>(f)->createEmptyFunction()) setPrototype(fn);
}

Atom MethodClosureClass::makeClosure(ClassClosure* closureClass, MethodEnv* env, Atom receiver) {
    return static_cast<MethodClosureClass*>(closureClass)->create(env, receiver)->atom();
}

MethodClosure* MethodClosureClass::create(MethodEnv* env, Atom receiver) {
    WeakValueHashtable* cache = env->methodClosureCache();
    const Atom key = MethodEnv::closureCacheKey(receiver);
    const Atom hit = cache->get(key);
    if (atomIsObject(hit))
        if (MethodClosure* mc = static_cast<ScriptObject*>(atomPtr(hit))->asMethodClosure())
            if (mc->receiverAtom() == receiver) return mc;
    VTable* ivt = ivtable();
    auto* mc = new (allocate(ivt, sizeof(MethodClosure))) MethodClosure(ivt, env, receiver);
    mc->setPrototype(prototype());
    mc->setDelegate(prototype());
    cache->add(key, mc->atom());
    return mc;
}

} // namespace qvmplus
