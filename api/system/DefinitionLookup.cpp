// The toplevel's lookups of definitions by their qualified names: the
// parsing of a name, the defining script's global object in a domain, the
// vector names, and the class-only and never-failing forms.
#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/VTable.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;

namespace {

constexpr int32_t kDefinitionNotFoundError = 2131;

} // namespace

void PlayerToplevel::parseQualifiedName(String* name, qvmplus::Multiname& out) {
    qvmplus::QvmCore* c = core();
    const int32_t length = name->length();
    String* uri = c->kstr_empty;
    String* local = name;
    int32_t k = name->lastIndexOfString(c->internStaticLatin1("::"), length);
    int32_t skip = 2;
    if (k < 0) {
        k = name->lastIndexOfString(c->internStaticLatin1("."), length);
        skip = 1;
    }
    if (k >= 0) {
        uri = name->substringInt(0, k);
        local = name->substringInt(k + skip, length);
    }
    qvmplus::Namespace* ns =
        c->canonicalNamespace(c->newNamespace(c->internStringObject(uri), qvmplus::Namespace::kPublic));
    out = qvmplus::Multiname(c->internStringObject(local), ns, true);
}

qvmplus::ScriptObject* PlayerToplevel::findDefinitionGlobal(qvmplus::DomainEnv* domain,
                                                            const qvmplus::Multiname& name) {
    if (!domain) return nullptr;
    qvmplus::ScriptEnv* script = qvmplus::DomainRegistry::scriptEnvByMultinameInDomainEnv(domain, name);
    if (script == qvmplus::DomainRegistry::kAmbiguousScriptEnv)
        raiseReferenceError(qvmplus::kAmbiguousBindingError, &name);
    if (!script) raiseReferenceError(qvmplus::kVariableNotDefinedError, &name);
    return script->initializedGlobal();
}

// The lookup itself. probe: only whether the name is there (*found), no
// type application and no property read.
Atom PlayerToplevel::lookupDefinition(qvmplus::DomainEnv* domain, String* name, bool probe, bool* found) {
    qvmplus::QvmCore* c = core();
    if (!name) raiseArgumentError1(qvmplus::kArgumentCannotBeNullError, c->internStaticLatin1("name"));
    const int32_t length = name->length();
    const int32_t b = name->indexOfString(c->internStaticLatin1("Vector.<"), 0);
    if (length >= 10 && b >= 0 && name->codeUnitAt(length - 1) == u'>') {
        String* base = b == 0 ? c->internStaticLatin1("__QL3__.vec::Vector") : name->substringInt(0, b + 6);
        String* parameter = name->substringInt(b + 8, length - 1);
        const Atom factory = lookupDefinition(domain, base, probe, found);
        if (probe && !*found) return qvmplus::undefinedAtom;
        Atom argument = lookupDefinition(domain, parameter, probe, found);
        if (probe) return qvmplus::undefinedAtom;
        return applyTypeArgs(factory, 1, &argument);
    }
    qvmplus::Multiname m;
    parseQualifiedName(name, m);
    qvmplus::ScriptObject* global = findDefinitionGlobal(domain, m);
    if (!global) raiseReferenceErrorForName(kDefinitionNotFoundError, c->multinameDisplayName(&m));
    if (probe) {
        *found = true;
        return qvmplus::undefinedAtom;
    }
    return getPropertyByMultiname(global->atom(), m, global->vtable());
}

Atom PlayerToplevel::getDefinitionByNameInDomain(qvmplus::DomainEnv* domain, String* name) {
    return lookupDefinition(domain, name, false, nullptr);
}

qvmplus::ClassClosure* PlayerToplevel::getClassByNameInDomain(qvmplus::DomainEnv* domain, String* name) {
    const Atom value = getDefinitionByNameInDomain(domain, name);
    // Functions are closures too: only an instance of Class counts.
    qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value);
    qvmplus::ClassClosure* cls = o ? o->asClassClosure() : nullptr;
    qvmplus::Traits* classType = classClass() ? classClass()->itraits() : nullptr;
    if (cls && classType && o->vtable()->traits()->isSubtypeOf(classType)) return cls;
    qvmplus::Multiname m;
    parseQualifiedName(name, m);
    raiseReferenceError(qvmplus::kClassNotFoundError, &m);
}

bool PlayerToplevel::hasDefinitionInDomain(qvmplus::DomainEnv* domain, String* name) {
    bool found = false;
    qvmplus::TryFrame frame(core());
    try {
        lookupDefinition(domain, name, true, &found);
    } catch (const qvmplus::ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
    return found;
}

qvmplus::ScriptObject* PlayerToplevel::getQualifiedDefinitionNames(qvmplus::DomainEnv* domain) {
    qvmplus::QvmCore* c = core();
    auto* vectors = static_cast<qvmplus::VectorClass*>(builtinClasses()->classAt(kClassVector));
    qvmplus::VectorBaseObject* names = vectors->newVector(builtinClasses()->classAt(kClassString), 0);
    if (!domain || !domain->domain()) return names;
    uint32_t index = 0;
    for (const auto& [key, script] : domain->domain()->table().scripts) {
        // A key's second word is its namespace's URI (the domain's own table
        // holds no private names).
        String* uri = reinterpret_cast<String*>(key.second & ~uintptr_t(7));
        String* local = const_cast<String*>(key.first);
        String* text = local;
        if (uri && uri->length() > 0)
            text = c->joinStrings(c->joinStrings(uri, c->internStaticLatin1("::")), local);
        names->set_length(index + 1);
        names->setPropertyByIndex(index++, text->atom());
    }
    return names;
}

Atom PlayerToplevel::getDefinitionByName(String* name) {
    auto* context = dynamic_cast<PlayerCodeContext*>(core()->currentCodeContext());
    if (!context) return qvmplus::nullObjectAtom;
    return getDefinitionByNameInDomain(context->domainEnv, name);
}

qvmplus::ClassClosure* PlayerToplevel::getClassByName(String* name) {
    auto* context = dynamic_cast<PlayerCodeContext*>(core()->currentCodeContext());
    if (!context) return nullptr;
    return getClassByNameInDomain(context->domainEnv, name);
}

} // namespace player
