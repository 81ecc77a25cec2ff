#include "api/system/tests/SystemTestSupport.h"

#include "api_system_test_content.h"
#include "lib/PlayerLibrary.h"
#include "player/core/PlayerEntry.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/classes/ErrorObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace player::testing {

const PlayerLibrary& systemTestLibrary() {
    return playerLibrary();
}

void SystemApiTest::TearDown() {
    if (core) {
        (void)enterPlayer(*player(), [&] {
            for (auto& f : files) f->setSecurityContext(nullptr);
            files.clear();
        });
    }
    CorePlayerTest::TearDown();
}

void SystemApiTest::makeCore(const PlayerLibrary* library, bool withDebugger) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        core = new PlayerQvmCore(player(), gc, withDebugger, library, &maker);
        player()->adoptVmCore(core);
    }));
}

ScriptPlayer* SystemApiTest::file(const char* url) {
    files.push_back(std::make_unique<ScriptPlayer>(&player()->contentHost()));
    ScriptPlayer* f = files.back().get();
    f->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
        UrlResolution(url), 10, false, 1, nullptr, 0, nullptr, true));
    return f;
}

void SystemApiTest::dropFile(ScriptPlayer* f) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->get() != f) continue;
        f->setSecurityContext(nullptr);
        files.erase(it);
        return;
    }
}

int32_t SystemApiTest::errorNumber(qvmplus::Atom error, std::string* text) {
    if (text) *text = utf8(core->atomToString(error));
    auto* object = dynamic_cast<qvmplus::ErrorObject*>(core->atomToScriptObject(error));
    return object ? object->errorID() : -2;
}

std::string SystemApiTest::utf8(qvmplus::String* s) {
    return s ? qvmplus::UTF8StringCopy(s).c_str() : "(null)";
}

qvmplus::ClassClosure* SystemApiTest::contentClass(PlayerToplevel* toplevel, const char* name) {
    if (contentToplevel_ != toplevel) {
        // The tests' block, read into a domain of its own over the player
        // library's, under the toplevel's code context.
        contentToplevel_ = toplevel;
        core->aotBlocks.push_back(&qvmplus::aot::api_system_test_content::blockInfo);
        PlayerCodeContext* library = toplevel->codeContext();
        contentEnv_ = qvmplus::DomainEnv::create(
            core, qvmplus::Domain::create(core, library->domainEnv->domain()), library->domainEnv);
        contentEnv_->setToplevel(toplevel);
        qvmplus::CodeContext* context =
            qvmplus::CoreStartup::makeCodeContext(core, contentEnv_, core->defaultCompatibilityFlags());
        qvmplus::CoreStartup::loadAndRunBlock(
            core,
            qvmplus::ScriptBuffer::copyOf(qvmplus::aot::api_system_test_content::blockReference,
                                          qvmplus::AotBlockReference::kSize),
            toplevel, nullptr, context, core->apiVersion(), 0);
    }
    qvmplus::Multiname m(str(name), core->publicNamespace());
    qvmplus::ScriptEnv* script = qvmplus::DomainRegistry::scriptEnvByMultinameInDomainEnv(contentEnv_, m);
    if (!script) return nullptr;
    // Runs the defining script when it has not run yet.
    qvmplus::ScriptObject* global = script->findDefinition(&m);
    qvmplus::Atom c = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
    return dynamic_cast<qvmplus::ClassClosure*>(core->atomToScriptObject(c));
}

} // namespace player::testing
