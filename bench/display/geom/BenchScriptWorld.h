// One headless player with its VM core over the builtin and player blocks
// and one benchmark block read into a domain of its own, kept for the whole
// run: the script benchmarks call the block's class from C++. It lives
// beside the geometry benchmark, whose folder links the player library; the
// matrix, dispatch, timer, display tree and tween benchmarks share it.
#pragma once

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/DisplayList.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace bench_support {

// Plain toplevels, with the stage of the player's display list or none.
class BenchToplevels : public player::PlayerToplevelFactory {
public:
    explicit BenchToplevels(bool withStage) : withStage_(withStage) {}
    qvmplus::Toplevel* createToplevel(player::PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(player::PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override {
        player::DisplayList* list = withStage_ ? core->player()->stageDisplayList() : nullptr;
        qvmplus::ClassClosure* cls = list ? core->playerClass(toplevel, "vantel.display:Stage") : nullptr;
        if (!cls) return nullptr;
        core->setNodeForConstruction(list->rootNode());
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        return qvmplus::QvmCore::atomToScriptObject(cls->construct(0, argv));
    }

private:
    bool withStage_;
};

class BenchScriptWorld {
public:
    // The block's last class is the benchmark's class. With a file URL the
    // block runs as the code of that local file, with a stage (display
    // objects need both); without, as plain code.
    BenchScriptWorld(const qvmplus::AotBlockInfo& info, uint32_t heapPages,
                     const char* localFileUrl = nullptr)
        : factory(localFileUrl != nullptr) {
        HXgc::GCHeapConfig config;
        config.initialPages = heapPages;
        if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
        platform = std::make_unique<player::HeadlessPlatform>(new player::HeadlessPlayer(&globals, gc));
        enterPlayer(*player(), [&] {
            core = new player::PlayerQvmCore(player(), gc, false, &player::playerLibrary(), &factory);
            player()->adoptVmCore(core);
            toplevel = core->toplevelForPlayer(nullptr);
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            qvmplus::CodeContext* context = nullptr;
            if (localFileUrl) {
                player::SecurityContext* security = player()->settings().securityContexts()->contextForUrl(
                    player::UrlResolution(localFileUrl), 10, false, player::kCreateLocalWithFile, nullptr, 0,
                    nullptr, true);
                fileContext = std::make_unique<player::PlayerCodeContext>(nullptr, security,
                                                                          core->defaultCompatibilityFlags());
                fileContext->domainEnv = env;
                context = fileContext.get();
            } else {
                context = qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
            }
            qvmplus::TryFrame tryFrame(core);
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
            qvmplus::CoreStartup::runEntryScript(core, entry);
            for (qvmplus::Traits* t : pool->classes) {
                if (!t || !t->itraits) continue;
                qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
                qvmplus::ScriptObject* global = entry->findDefinition(&m);
                benchClass = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
            }
        });
    }
    player::HeadlessPlayer* player() { return platform->player(); }

    // The class's static NAME with ARGC arguments (at most three), called
    // inside the player's entry protocol by the caller.
    qvmplus::Atom callStatic(const char* name, int32_t argc, const qvmplus::Atom* args) {
        const qvmplus::Atom fn = toplevel->getPublicProperty(benchClass, core->internStaticLatin1(name));
        qvmplus::Atom argv[4] = {benchClass};
        for (int32_t i = 0; i < argc && i < 3; i++) argv[i + 1] = args[i];
        return qvmplus::QvmCore::atomToScriptObject(fn)->call(argc, argv);
    }

    // The class's static NAME(count) inside the player's entry protocol and
    // under the script time limit, as the player runs any script, as a
    // number.
    // A script error is printed and answers NaN.
    double call(const char* name, int32_t count) {
        double result = 0;
        enterPlayer(*player(), [&] {
            player::ScriptDeadlineScope deadline(core);
            qvmplus::TryFrame frame(core);
            try {
                const qvmplus::Atom fn =
                    toplevel->getPublicProperty(benchClass, core->internStaticLatin1(name));
                qvmplus::Atom argv[2] = {benchClass, core->intToAtom(count)};
                result = core->atomToNumber(qvmplus::QvmCore::atomToScriptObject(fn)->call(1, argv));
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                std::fprintf(stderr, "%s: %s\n", name,
                             qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str());
                result = std::numeric_limits<double>::quiet_NaN();
            }
        });
        return result;
    }

    HXgc::GC* gc = nullptr;
    player::CTGlobals globals;
    std::unique_ptr<player::HeadlessPlatform> platform;
    BenchToplevels factory;
    std::unique_ptr<player::PlayerCodeContext> fileContext;
    player::PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::Atom benchClass = 0;
};

} // namespace bench_support
