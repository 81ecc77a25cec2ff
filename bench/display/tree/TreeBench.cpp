// 10,000 sprites added to one container and removed again from script
// (wanted under 5 ms each way), and getObjectsUnderPoint over 1,000 children
// on the stage (wanted under 1 ms). The player runs the block as content of
// a local file, over a stage made from the player library's Stage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench_display_tree_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "lib/PlayerLibrary.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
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
#include "vm/core/TryFrame.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

class StageToplevels : public player::PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(player::PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(player::PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override {
        player::DisplayList* list = core->player()->stageDisplayList();
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.display:Stage");
        if (!list || !cls) return nullptr;
        core->setNodeForConstruction(list->rootNode());
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        return qvmplus::QvmCore::atomToScriptObject(cls->construct(0, argv));
    }
};

struct TreeWorld {
    TreeWorld() {
        HXgc::GCHeapConfig config;
        config.initialPages = 8192;
        if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
        platform = std::make_unique<player::HeadlessPlatform>(new player::HeadlessPlayer(&globals, gc));
        player()->enterPlayer([&] {
            core = new player::PlayerQvmCore(player(), gc, false, &player::playerLibrary(), &factory);
            player()->adoptVmCore(core);
            toplevel = core->toplevelForPlayer(nullptr);
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            player::SecurityContext* security = player()->securityContexts()->contextForUrl(
                player::UrlResolution("file:///bench/Tree.qvf"), 10, false, player::kCreateLocalWithFile,
                nullptr, 0, nullptr, true);
            context = std::make_unique<player::PlayerCodeContext>(nullptr, security,
                                                                  core->defaultCompatibilityFlags());
            context->domainEnv = env;
            const qvmplus::AotBlockInfo& info = qvmplus::aot::bench_display_tree_block::blockInfo;
            qvmplus::TryFrame tryFrame(core);
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, context.get()));
            qvmplus::CoreStartup::runEntryScript(core, entry);
            for (qvmplus::Traits* t : pool->classes) {
                if (!t || !t->itraits) continue;
                qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
                qvmplus::ScriptObject* global = entry->findDefinition(&m);
                benchClass = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
            }
            toplevel->setPublicProperty(benchClass, core->internStaticLatin1("theStage"),
                                        core->firstStage()->atom());
        });
    }
    player::HeadlessPlayer* player() { return platform->player(); }

    double call(const char* name, int32_t count) {
        double result = -1;
        player()->enterPlayer([&] {
            qvmplus::TryFrame frame(core);
            try {
                const qvmplus::Atom fn =
                    toplevel->getPublicProperty(benchClass, core->internStaticLatin1(name));
                qvmplus::Atom argv[2] = {benchClass, core->intToAtom(count)};
                result = core->atomToNumber(qvmplus::QvmCore::atomToScriptObject(fn)->call(1, argv));
            } catch (const qvmplus::ScriptThrow&) {
                frame.resumeAfterThrow();
            }
        });
        return result;
    }

    HXgc::GC* gc = nullptr;
    player::CTGlobals globals;
    std::unique_ptr<player::HeadlessPlatform> platform;
    StageToplevels factory;
    std::unique_ptr<player::PlayerCodeContext> context;
    player::PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::Atom benchClass = 0;
};

TreeWorld& world() {
    static TreeWorld* w = new TreeWorld();
    return *w;
}

constexpr int32_t kSprites = 10000;
constexpr int32_t kCrowd = 1000;

void BM_AddSprites(benchmark::State& state) {
    TreeWorld& w = world();
    w.call("prepare", kSprites);
    for (auto _ : state) {
        if (w.call("addAll", kSprites) != kSprites) state.SkipWithError("add failed");
        state.PauseTiming();
        w.call("removeAll", kSprites);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSprites)->Unit(benchmark::kMillisecond);

void BM_RemoveSprites(benchmark::State& state) {
    TreeWorld& w = world();
    w.call("prepare", kSprites);
    for (auto _ : state) {
        state.PauseTiming();
        w.call("addAll", kSprites);
        state.ResumeTiming();
        if (w.call("removeAll", kSprites) != 0) state.SkipWithError("remove failed");
    }
}
BENCHMARK(BM_RemoveSprites)->Unit(benchmark::kMillisecond);

void BM_ObjectsUnderPoint(benchmark::State& state) {
    TreeWorld& w = world();
    static const bool built = w.call("crowdOf", kCrowd) == kCrowd;
    if (!built) state.SkipWithError("crowd failed");
    // Ten queries per entry into the player; the time is per query.
    constexpr int32_t kQueries = 10;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(w.call("under", kQueries));
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kQueries);
    }
}
BENCHMARK(BM_ObjectsUnderPoint)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
BENCHMARK_MAIN();
