// The tween library's frame: 1,000 live tweens of plain objects (x and y
// each) advanced by one enter-frame broadcast, as the player sends it to
// the library's own Shape (the frame listener renders both root timelines;
// the tweens are timed in frames, so every broadcast moves them). Wanted:
// under 1 ms a frame, and nothing made by the library on that path. A
// sampler on the collector counts its allocations per frame: the
// broadcast's own event, and the number boxes the VM makes for Number
// values that are not integers (each property written and each call of the
// ease through a function value), are all there are. tween-peer.js runs
// the same kernel in Node.js (its time per frame, measured by node itself)
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_tween_block.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "gc/IMemorySampler.h"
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
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kTweens = 1000;

class TweenToplevels : public player::PlayerToplevelFactory {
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

// A headless player running the block as the code of a local file (the
// library's Shape needs a security context), kept for the whole run.
struct TweenWorld {
    TweenWorld() {
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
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
                player::UrlResolution("file:///bench/Tween.qvf"), 10, false, player::kCreateLocalWithFile,
                nullptr, 0, nullptr, true);
            context = std::make_unique<player::PlayerCodeContext>(nullptr, security,
                                                                  core->defaultCompatibilityFlags());
            context->domainEnv = env;
            const qvmplus::AotBlockInfo& info = qvmplus::aot::bench_tween_block::blockInfo;
            qvmplus::TryFrame tryFrame(core);
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, context.get()));
            qvmplus::CoreStartup::runEntryScript(core, entry);
            // The block's last class is the benchmark's.
            for (qvmplus::Traits* t : pool->classes) {
                if (!t || !t->itraits) continue;
                qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
                qvmplus::ScriptObject* global = entry->findDefinition(&m);
                benchClass = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
            }
        });
    }
    player::HeadlessPlayer* player() { return platform->player(); }

    // The class's static NAME with at most one argument, inside the
    // player's entry protocol.
    Atom callStatic(const char* name, int32_t argc, const Atom* args) {
        const Atom fn = toplevel->getPublicProperty(benchClass, core->internStaticLatin1(name));
        Atom argv[2] = {benchClass, argc > 0 ? args[0] : qvmplus::undefinedAtom};
        return qvmplus::QvmCore::atomToScriptObject(fn)->call(argc > 0 ? 1 : 0, argv);
    }

    HXgc::GC* gc = nullptr;
    player::CTGlobals globals;
    std::unique_ptr<player::HeadlessPlatform> platform;
    TweenToplevels factory;
    std::unique_ptr<player::PlayerCodeContext> context;
    player::PlayerQvmCore* core = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    Atom benchClass = 0;
};

TweenWorld& world() {
    static TweenWorld* w = new TweenWorld();
    return *w;
}

// Counts the collector's allocations while attached, by size: the boxes of
// Numbers are the 8-byte items.
class AllocationCounter : public HXgc::IMemorySampler {
public:
    void recordAllocation(const void*, size_t size) override {
        ++all;
        if (size <= sizeof(double)) ++small;
    }
    uint64_t all = 0;
    uint64_t small = 0;
};

// Inside the player's entry protocol: the tweens made, one frame to
// initialise them (their property records), then the measured frames.
void runFrames(TweenWorld& w, benchmark::State& state) {
    player::DisplayList* list = w.player()->mainDisplayList();
    Atom count = w.core->intToAtom(kTweens);
    w.callStatic("start", 1, &count);
    w.core->enterFrameEvent(list);
    const double movedBefore = w.core->atomToNumber(w.callStatic("moved", 0, nullptr));
    for (auto _ : state) w.core->enterFrameEvent(list);
    const double moved = w.core->atomToNumber(w.callStatic("moved", 0, nullptr));
    if (!(moved > movedBefore)) state.SkipWithError("the tweens did not move");
    // The allocations are counted on frames of their own: the collector's
    // hooks slow every allocation and free.
    constexpr int kCountedFrames = 100;
    AllocationCounter counter;
    HXgc::GC::attachMemorySampler(&counter);
    w.gc->heap->setHooksEnabled(true);
    for (int i = 0; i < kCountedFrames; i++) w.core->enterFrameEvent(list);
    w.gc->heap->setHooksEnabled(false);
    HXgc::GC::attachMemorySampler(nullptr);
    state.counters["allocations/frame"] = double(counter.all) / kCountedFrames;
    state.counters["other than boxes/frame"] = double(counter.all - counter.small) / kCountedFrames;
    w.callStatic("stopAll", 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_ThousandTweensFrame(benchmark::State& state) {
    TweenWorld& w = world();
    w.player()->enterPlayer([&] {
        qvmplus::TryFrame frame(w.core);
        try {
            runFrames(w, state);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            state.SkipWithError(qvmplus::UTF8StringCopy(w.core->atomToString(e.exception->atom())).c_str());
        }
    });
}
BENCHMARK(BM_ThousandTweensFrame)->Unit(benchmark::kMicrosecond);

void BM_NodeThousandTweensFrame(benchmark::State& state) {
    constexpr int kFrames = 2000;
    const std::string command = "node " NIMBRA_TWEEN_PEER_SCRIPT " " + std::to_string(kTweens) + " " +
                                std::to_string(kFrames) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double us = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &us) != 1) us = -1;
        pclose(pipe);
    }
    if (us < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(us * 1e-6);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_NodeThousandTweensFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
