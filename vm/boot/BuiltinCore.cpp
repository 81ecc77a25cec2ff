#include "vm/boot/BuiltinCore.h"

#include <stdexcept>

#include "builtin.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/classes/ClassHooks.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The environment blocks of domain run in: the one made for it before, or a
// new one over the environment of its parent domain (the builtin one at the
// root).
DomainEnv* envFor(QvmCore* core, Toplevel* toplevel, Domain* domain, bool remember) {
    if (DomainEnv* known = CoreStartup::domainEnvOf(core, domain)) return known;
    DomainEnv* base = domain->parent() ? envFor(core, toplevel, domain->parent(), true) : nullptr;
    if (!base) base = toplevel->domainEnv();
    DomainEnv* env = DomainEnv::create(core, domain, base);
    env->setToplevel(toplevel);
    if (remember) CoreStartup::rememberDomainEnv(core, env);
    return env;
}

Atom loadAndRunIn(QvmCore* core, Toplevel* toplevel, const uint8_t* bytes, size_t length, Domain* domain,
                  DomainEnv* env) {
    CodeContext* context = CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
    // A whole block (not a reference) is read without natives or compiled code.
    BlockNativeInfo whole;
    const bool reference = length == AotBlockReference::kSize;
    ScriptEnv* entry = CoreStartup::loadBlock(core, ScriptBuffer::copyOf(bytes, length), toplevel, domain,
                                              context, core->apiVersion(), reference ? nullptr : &whole);
    return CoreStartup::runEntryScript(core, entry);
}

} // namespace

Toplevel* BuiltinCore::start(QvmCore* core) {
    // Script recursion is bounded by the core's stack limit alone: a core
    // whose host bound none would run into the end of the thread's stack.
    if (core->nativeStackLimit == 0)
        throw std::logic_error(
            "BuiltinCore::start: the VM core has no native stack limit; its host binds one "
            "(QvmCore::setNativeStackBound, or a HostStackGuard) before start-up");
    installClassHooks();
    CoreStartup::initBuiltinPool(core, aot::builtin::libraryBlock, 0);
    // The hosts of this start-up keep HostStackGuard's room for building an
    // error, where the error classes can be made when first needed: a
    // program that raises no error never makes them.
    return CoreStartup::initBuiltinToplevel(core, nullptr, true);
}

// A block of its own domain lives as long as something refers to it.
Atom BuiltinCore::loadAndRun(QvmCore* core, Toplevel* toplevel, const uint8_t* bytes, size_t length) {
    Domain* domain = Domain::create(core, core->builtinDomain);
    return loadAndRunIn(core, toplevel, bytes, length, domain, envFor(core, toplevel, domain, false));
}

Atom BuiltinCore::loadAndRun(QvmCore* core, Toplevel* toplevel, const uint8_t* bytes, size_t length,
                             Domain* domain) {
    return loadAndRunIn(core, toplevel, bytes, length, domain, envFor(core, toplevel, domain, true));
}

Domain* BuiltinCore::bindLibrary(QvmCore* core, Toplevel* toplevel, const AotLibraryBlock& library) {
    Domain* domain = Domain::create(core, core->builtinDomain);
    PoolObject* pool = BlockNativeInfo::bindLibrary(core, library, domain, nullptr, toplevel);
    DomainEnv* env = envFor(core, toplevel, domain, true);
    CodeContext* context = CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
    QbcEnv* blockEnv = QbcEnv::create(core, pool, context);
    CoreStartup::keepForCoreLife(core, blockEnv);
    CoreStartup::makeScriptEnvs(core, toplevel, blockEnv);
    return domain;
}

} // namespace qvmplus
