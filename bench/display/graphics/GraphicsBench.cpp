// 100,000 drawRect recorded from compiled script into a Graphics (wanted
// under 20 ms), beside Skia under Node building the same rectangles into a
// path (@napi-rs/canvas, the renderer benchmarks' peer), in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "api/display/GraphicsObject.h"
#include "bench/display/geom/BenchScriptWorld.h"
#include "bench/render/SkiaPeer.h"
#include "bench_display_graphics_block.h"
#include "player/core/PlayerEntry.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kRectCount = 100000;

using ScriptWorld = bench_support::BenchScriptWorld;

// The world with a Graphics over a detached node handed to the script.
ScriptWorld& world() {
    static ScriptWorld* w = [] {
        auto* made = new ScriptWorld(qvmplus::aot::bench_display_graphics_block::blockInfo, 8192);
        enterPlayer(*made->player(), [&] {
            qvmplus::GraphicsObject* g = qvmplus::GraphicsObject::createDetached(made->toplevel);
            const Atom fn =
                made->toplevel->getPublicProperty(made->benchClass, made->core->internStaticLatin1("setUp"));
            Atom argv[2] = {made->benchClass, g->atom()};
            qvmplus::QvmCore::atomToScriptObject(fn)->call(1, argv);
        });
        return made;
    }();
    return *w;
}

void BM_ScriptDrawRect(benchmark::State& state) {
    ScriptWorld& w = world();
    double result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(result = w.call("rects", kRectCount));
    state.counters["rects"] = result;
}

void BM_SkiaPathRects(benchmark::State& state) {
    bench_peers::reportSkiaPeer(state, "rects", "{\"count\": " + std::to_string(kRectCount) + "}");
}

BENCHMARK(BM_ScriptDrawRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkiaPathRects)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench_peers::kSkiaRuns);

} // namespace
BENCHMARK_MAIN();
