// The legacy BitmapData natives (class 1100, called through their native
// function objects as legacy code calls them) beside the current BitmapData
// natives, both over the same two 1024 x 768 opaque bitmaps, in one run:
// copyPixels of the whole source, threshold of it with "<", and draw of it.
// Wanted: each legacy operation within 1.1x of the current one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_legacy_bitmapdata_block.h"
#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace {

using player::ScriptAtom;
using player::ScriptObject;
using qvmplus::Atom;

constexpr int32_t kWidth = 1024, kHeight = 768;

// Both kinds of BitmapData over the same two bitmaps, and the arguments
// each operation takes, made once.
struct World {
    World() : script(qvmplus::aot::bench_legacy_bitmapdata_block::blockInfo, 16384) {
        root = std::make_unique<HXgc::GCRoot>(script.gc, held, uint32_t(sizeof held));
        player::HeadlessPlayer* p = script.player();
        enterPlayer(*p, [&] {
            context = p->settings().securityContexts()->contextForUrl(
                player::UrlResolution("http://a.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            player::SecurityContextScope scope(player::securityOf(p), context);
            ScriptObject* global = p->legacy().globalObject(true);
            ScriptObject* display = global->findVariableNamed("vantel")
                                        ->value.asObject()
                                        ->findVariableNamed("display")
                                        ->value.asObject();
            ScriptObject* klass = display->findVariableNamed("BitmapData")->value.asObject();
            for (ScriptObject** made : {&legacyTarget, &legacySource}) {
                player::QuillonStack& stack = p->legacy().operandStack();
                stack.push(ScriptAtom::fromBool(false));
                stack.push(ScriptAtom::fromInt(kHeight, script.gc));
                stack.push(ScriptAtom::fromInt(kWidth, script.gc));
                p->legacy().callLegacyFunction(klass, nullptr, ScriptAtom::undefined(), 3, true, nullptr, 0,
                                               0);
                *made = hold(stack.pop().asObject());
                ScriptAtom::retain(ScriptAtom::fromObjectPointer(*made));
            }
            player::BitmapDataCore* source =
                player::legacyBitmapDataOf(p->legacy(), ScriptAtom::fromObjectPointer(legacySource));
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    source->topRow()[int64_t(y) * source->rowStep() + x] =
                        0xFF000000u | uint32_t(x >> 2) << 16 | uint32_t(y / 3) << 8 |
                        uint32_t((x ^ y) & 0xFF);
            // The current objects show the legacy objects' bitmaps.
            currentTarget = qvmplus::BitmapDataObject::wrapCore(
                script.toplevel,
                player::legacyBitmapDataOf(p->legacy(), ScriptAtom::fromObjectPointer(legacyTarget)));
            currentSource = qvmplus::BitmapDataObject::wrapCore(script.toplevel, source);
            whole = static_cast<qvmplus::RectangleObject*>(
                player::newRectangle(script.toplevel, 0, 0, kWidth, kHeight));
            origin = player::newPoint(script.toplevel, player::DoublePoint{0, 0});
            lessThan = script.core->internStaticLatin1("<");
            // Counted too: a count of 0 would let the collector reclaim them.
            for (HXgc::RCObject* object :
                 {static_cast<HXgc::RCObject*>(currentTarget), static_cast<HXgc::RCObject*>(currentSource),
                  static_cast<HXgc::RCObject*>(whole), static_cast<HXgc::RCObject*>(origin),
                  static_cast<HXgc::RCObject*>(lessThan)})
                HXgc::RCObject::incrementRef(hold(object));
            legacyRect = legacyObject({{"x", 0}, {"y", 0}, {"width", kWidth}, {"height", kHeight}});
            legacyPoint = legacyObject({{"x", 0}, {"y", 0}});
            for (uint32_t index : {4u, 7u, 8u}) {
                ScriptAtom function = ScriptAtom::undefined();
                player::makeLegacyNative(p->legacy(), 1100, index, false, &function);
                natives.push_back(hold(function.asObject()));
            }
            legacyLess = ScriptAtom::fromCString("<", &p->legacy(), 10);
            ScriptAtom::retain(legacyLess);
            hold(legacyLess.asString());
        });
    }
    ScriptObject* legacyObject(std::initializer_list<std::pair<const char*, double>> fields) {
        ScriptObject* o = hold(script.player()->legacy().createScriptObject(4));
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(o));
        for (const auto& [name, value] : fields) o->setNumberVariable(name, value);
        return o;
    }
    // A legacy call of method (4 copyPixels, 7 threshold, 8 draw) on the
    // target, as legacy code makes it.
    void legacyCall(size_t native, std::initializer_list<ScriptAtom> args) {
        player::HeadlessPlayer* p = script.player();
        player::QuillonStack& stack = p->legacy().operandStack();
        for (auto it = std::rbegin(args); it != std::rend(args); ++it) stack.push(*it);
        p->legacy().callLegacyFunction(legacyTarget, nullptr, ScriptAtom::undefined(), int32_t(args.size()),
                                       false, natives[native], 0, 0);
        result = p->legacy().atomToNumber(stack.pop(), false);
    }

    // Everything the benchmarks use stays reachable for the whole run.
    template <class T>
    T* hold(T* object) {
        held[heldCount++] = object;
        return object;
    }

    bench_support::BenchScriptWorld script;
    void* held[24] = {};
    int32_t heldCount = 0;
    std::unique_ptr<HXgc::GCRoot> root;
    player::SecurityContext* context = nullptr;
    // The last legacy result (0 when the operation ran).
    double result = 0;
    ScriptObject* legacyTarget = nullptr;
    ScriptObject* legacySource = nullptr;
    ScriptObject* legacyRect = nullptr;
    ScriptObject* legacyPoint = nullptr;
    ScriptAtom legacyLess;
    std::vector<ScriptObject*> natives;
    qvmplus::BitmapDataObject* currentTarget = nullptr;
    qvmplus::BitmapDataObject* currentSource = nullptr;
    qvmplus::RectangleObject* whole = nullptr;
    qvmplus::ScriptObject* origin = nullptr;
    qvmplus::String* lessThan = nullptr;
};

World& world() {
    static World* w = new World;
    return *w;
}

template <class Body>
void run(benchmark::State& state, Body body, bool legacy = false) {
    World& w = world();
    enterPlayer(*w.script.player(), [&] {
        player::SecurityContextScope scope(&w.script.player()->security(), w.context);
        for (auto _ : state) body(w);
    });
    if (legacy) state.counters["legacyResult"] = w.result;
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

ScriptAtom object(ScriptObject* o) {
    return ScriptAtom::fromObjectPointer(o);
}

void BM_LegacyCopyPixels1024x768(benchmark::State& state) {
    run(
        state,
        [](World& w) {
            w.legacyCall(0, {object(w.legacySource), object(w.legacyRect), object(w.legacyPoint)});
        },
        true);
}

void BM_CurrentCopyPixels1024x768(benchmark::State& state) {
    run(state, [](World& w) {
        w.currentTarget->copyPixels(w.currentSource, w.whole, w.origin, nullptr, nullptr, false);
    });
}

void BM_LegacyThreshold1024x768(benchmark::State& state) {
    run(
        state,
        [](World& w) {
            HXgc::GC* gc = w.script.gc;
            w.legacyCall(1, {object(w.legacySource), object(w.legacyRect), object(w.legacyPoint),
                             w.legacyLess, ScriptAtom::fromNumber(double(int32_t(0xFF808080u)), gc),
                             ScriptAtom::fromInt(0, gc)});
        },
        true);
}

void BM_CurrentThreshold1024x768(benchmark::State& state) {
    run(state, [](World& w) {
        w.currentTarget->threshold(w.currentSource, w.whole, w.origin, w.lessThan, 0xFF808080u, 0,
                                   0xFFFFFFFFu, false);
    });
}

void BM_LegacyDraw1024x768(benchmark::State& state) {
    run(
        state, [](World& w) { w.legacyCall(2, {object(w.legacySource)}); }, true);
}

void BM_CurrentDraw1024x768(benchmark::State& state) {
    run(state,
        [](World& w) { w.currentTarget->draw(w.currentSource, nullptr, nullptr, nullptr, nullptr, false); });
}

BENCHMARK(BM_LegacyCopyPixels1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentCopyPixels1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyThreshold1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentThreshold1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyDraw1024x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentDraw1024x768)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
