// The frame pass of the player's interval manager over 1,000 running
// timers: at delay 0 with nobody listening (one script call per timer and
// no event object; wanted under 250 us per pass) and at 10 ms with an
// empty "timer" listener each (wanted under 100 us per pass; the clock
// steps 10 ms a pass, and timers faster than a sixtieth of a second fire
// on the 60 Hz grid, about 600 firings a pass).
#include <benchmark/benchmark.h>

#include "bench_timer_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "gc/RCObject-inline.h"
#include "lib/PlayerLibrary.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TimerObject.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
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
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kTimers = 1000;

class PlainToplevels : public player::PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(player::PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(player::PlayerQvmCore*, qvmplus::Toplevel*) override {
        return nullptr;
    }
};

// The run's player, its core and the bench block's class.
struct World {
    player::HeadlessPlayer* player = nullptr;
    player::PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::ClassClosure* benchClass = nullptr;
};

World& world() {
    static World w = [] {
        World made;
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(new player::CTGlobals, gc));
        made.player = platform->player();
        static PlainToplevels factory;
        made.player->enterPlayer([&] {
            auto* core =
                new player::PlayerQvmCore(made.player, gc, false, &player::playerLibrary(), &factory);
            made.player->adoptVmCore(core);
            made.core = core;
            qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
            made.toplevel = toplevel;
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            qvmplus::CodeContext* context =
                qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
            qvmplus::TryFrame frame(core);
            const qvmplus::AotBlockInfo& info = qvmplus::aot::bench_timer_block::blockInfo;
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
                const Atom value = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
                made.benchClass = qvmplus::QvmCore::atomToScriptObject(value)->asClassClosure();
                HXgc::RCObject::incrementRef(made.benchClass);
            }
        });
        return made;
    }();
    return w;
}

Atom callStatic(World& w, const char* name, int32_t argc, Atom* args) {
    const Atom f = w.toplevel->getPublicProperty(w.benchClass->atom(), w.core->internStaticLatin1(name));
    Atom argv[4] = {w.benchClass->atom()};
    for (int32_t i = 0; i < argc; i++) argv[i + 1] = args[i];
    return qvmplus::QvmCore::atomToScriptObject(f)->call(argc, argv);
}

void runPasses(benchmark::State& state, double delay, bool listening, uint64_t stepMs) {
    World& w = world();
    w.player->enterPlayer([&] {
        qvmplus::TryFrame frame(w.core);
        Atom args[3] = {w.core->intToAtom(kTimers), w.core->doubleToAtom(delay),
                        listening ? qvmplus::trueAtom : qvmplus::falseAtom};
        callStatic(w, "start", 3, args);
        const uint64_t builtBefore = qvmplus::TimerObject::eventsBuilt();
        for (auto _ : state) {
            w.player->advanceClock(stepMs);
            w.player->intervals().runFramePass();
        }
        const uint64_t built = qvmplus::TimerObject::eventsBuilt() - builtBefore;
        state.counters["events/pass"] = double(built) / double(state.iterations());
        callStatic(w, "stopAll", 0, nullptr);
        w.player->advanceClock(stepMs);
        w.player->intervals().runFramePass();
        state.SetItemsProcessed(state.iterations() * kTimers);
    });
}

void BM_ThousandQuietTimersAtDelayZero(benchmark::State& state) {
    runPasses(state, 0, false, 17);
}
BENCHMARK(BM_ThousandQuietTimersAtDelayZero)->Unit(benchmark::kMicrosecond);

void BM_ThousandListenedTimersAtTenMs(benchmark::State& state) {
    runPasses(state, 10, true, 10);
}
BENCHMARK(BM_ThousandListenedTimersAtTenMs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
