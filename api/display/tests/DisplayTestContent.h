// The tests' own script block (api/display/tests/content) loaded into a
// domain of its own under a toplevel's library domain, and a class of it
// found by its public name.
#pragma once

#include "api/system/PlayerToplevel.h"
#include "display_test_content.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {

inline qvmplus::ClassClosure* loadDisplayTestClass(PlayerQvmCore* core, PlayerToplevel* toplevel,
                                                   const char* name) {
    core->aotBlocks.push_back(&qvmplus::aot::display_test_content::blockInfo);
    PlayerCodeContext* library = toplevel->codeContext();
    qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
        core, qvmplus::Domain::create(core, library->domainEnv->domain()), library->domainEnv);
    env->setToplevel(toplevel);
    qvmplus::CodeContext* context =
        qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
    qvmplus::CoreStartup::loadAndRunBlock(
        core,
        qvmplus::ScriptBuffer::copyOf(qvmplus::aot::display_test_content::blockReference,
                                      qvmplus::AotBlockReference::kSize),
        toplevel, nullptr, context, core->apiVersion(), 0);
    qvmplus::Multiname m(core->internStaticLatin1(name), core->publicNamespace());
    qvmplus::ScriptEnv* script = qvmplus::DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
    qvmplus::ScriptObject* global = script->findDefinition(&m);
    return dynamic_cast<qvmplus::ClassClosure*>(
        core->atomToScriptObject(toplevel->getPropertyByMultiname(global->atom(), m, global->vtable())));
}

} // namespace player::testing
