// Definition and scope lookups of a method environment: the script that
// defines a global name (run on first use), and the search of a name along
// the method's own scopes, the captured scopes and the global object.
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// The script environment that defines name in env's block and domain: null
// when none does; ambiguity raises ReferenceError 1008.
ScriptEnv* definingScript(MethodEnv* env, const Multiname* name) {
    QbcEnv* blockEnv = env->abcEnv();
    if (!blockEnv || !blockEnv->domainEnv()) return nullptr;
    ScriptEnv* script = DomainRegistry::scriptEnvByMultiname(blockEnv->pool(), blockEnv->domainEnv(), *name);
    if (script == DomainRegistry::kAmbiguousScriptEnv)
        env->toplevel()->raiseReferenceError(kAmbiguousBindingError, name);
    return script;
}

ScriptObject* globalOf(ScriptEnv* script) {
    return script->initializedGlobal();
}

bool hasBinding(Toplevel* toplevel, Traits* traits, const Multiname* name) {
    return traits && toplevel->lookupBinding(traits, *name) != 0;
}

} // namespace

ScriptObject* MethodEnv::findDefinition(const Multiname* name) {
    ScriptEnv* script = definingScript(this, name);
    if (!script) toplevel()->raiseReferenceError(kVariableNotDefinedError, name);
    return globalOf(script);
}

Atom MethodEnv::findGlobalProperty(Atom global, const Multiname* name) {
    if (name->isAnyName() || name->isAnyNamespace()) return nullObjectAtom;
    if (ScriptEnv* script = definingScript(this, name)) return globalOf(script)->atom();
    Toplevel* t = toplevel();
    ScriptObject* o =
        atomIsObject(global) ? static_cast<ScriptObject*>(atomPtr(global)) : t->prototypeOfAtom(global);
    for (; o; o = o->getDelegate())
        if (o->hasPropertyByMultiname(*name)) return global;
    return nullObjectAtom;
}

Atom MethodEnv::findInWithScope(Atom scope, const Multiname* name) {
    Toplevel* t = toplevel();
    if (!atomIsObject(scope)) {
        if (hasBinding(t, t->traitsOfAtom(scope), name)) return scope;
        return nullObjectAtom;
    }
    for (ScriptObject* o = static_cast<ScriptObject*>(atomPtr(scope)); o; o = o->getDelegate()) {
        if (hasBinding(t, o->vtable()->traits(), name) || o->hasPropertyByMultiname(*name)) return scope;
    }
    return nullObjectAtom;
}

Atom MethodEnv::findProperty(const Atom* scopes, int32_t count, const Multiname* name, bool strict,
                             const Atom* withBase) {
    Toplevel* t = toplevel();
    const ScopeChain* outer = scope();
    const ScopeTypeChain* types = outer->scopeTraits();
    const int32_t outerSize = outer->size();

    // The method's own scopes, innermost first: with-scopes by their
    // objects, the others by the bindings of their types.
    int32_t i = count - 1;
    if (withBase) {
        const int32_t lowestWith = int32_t(withBase - scopes);
        for (; i >= lowestWith && i >= 0; i--) {
            const Atom found = findInWithScope(scopes[i], name);
            if (found != nullObjectAtom) return found;
        }
    }
    for (; i > 0; i--)
        if (hasBinding(t, t->traitsOfAtom(scopes[i]), name)) return scopes[i];
    // The first local scope is typed by the chain's extra entry when it has
    // one. Without captured scopes it is the global object, tested last.
    if (count > 0 && outerSize > 0) {
        Traits* first = types->fullSize() > types->size() ? types->scopeTraitsAt(types->size())
                                                          : t->traitsOfAtom(scopes[0]);
        if (hasBinding(t, first, name)) return scopes[0];
    }
    // The captured scopes down to 1; 0 is the global.
    for (int32_t k = outerSize - 1; k > 0; k--) {
        const Atom value = outer->scopeAt(k);
        if (types->isWithAt(k)) {
            const Atom found = findInWithScope(value, name);
            if (found != nullObjectAtom) return found;
        } else if (hasBinding(t, types->scopeTraitsAt(k), name)) {
            return value;
        }
    }
    if (name->isAttribute()) {
        if (strict) t->raiseReferenceError(kVariableNotDefinedError, name);
        return undefinedAtom;
    }
    const Atom global = outerSize > 0 ? outer->scopeAt(0) : (count > 0 ? scopes[0] : undefinedAtom);
    if (global == undefinedAtom) {
        // No scope at all: only a defining script can answer.
        if (ScriptEnv* script = definingScript(this, name)) return globalOf(script)->atom();
        if (strict) t->raiseReferenceError(kVariableNotDefinedError, name);
        return undefinedAtom;
    }
    const Atom found = findGlobalProperty(global, name);
    if (found > undefinedAtom) return found;
    if (strict) t->raiseReferenceError(kVariableNotDefinedError, name);
    return global;
}

void MethodEnv::initProperty(Atom receiver, const Multiname* name, Atom value, VTable* vtable) {
    Toplevel* t = toplevel();
    Traits* declarer = nullptr;
    uint32_t b = t->getBindingAndDeclarer(vtable ? vtable->traits() : nullptr, *name, &declarer);
    if (binding::kindOf(b) == binding::kConstSlot) {
        if (!declarer || declarer->init != method())
            t->raiseReferenceErrorOnType(kWriteReadOnlyPropertyError, name,
                                         vtable ? vtable->traits() : nullptr);
        // The declaring initializer writes its constant as a variable.
        b = (b & ~uint32_t(7)) | binding::kVarSlot;
    }
    t->setPropertyWithBinding(receiver, *name, value, vtable, b);
}

} // namespace qvmplus
