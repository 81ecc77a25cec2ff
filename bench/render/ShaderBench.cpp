// The pixel-shader executor over a 1024 × 768 image: a 20-instruction
// straight-line program (coordinates, arithmetic, a clamp, the store), run
// directly on one thread, and as the shader filter on one thread and in
// bands on the background pool. Wanted: at least 30 M pixels a second on
// one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/render/soft/filters/ShaderFilterCore.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/tests/ShaderAssembler.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

// Twenty records after the header: a colour from the pixel's coordinates
// and the input's pixel there.
ShaderProgram* straightLine() {
    ShaderAssembler a;
    a.konst(10, 1.0f / 1024).konst(11, 1.0f / 768).konst(12, 0.5f).konst(13, 0.25f);
    a.loadX(0, 0).loadY(1, 0).sample(4, 0, 1, 1);
    a.op(ShaderOp::mul, 2, 10, 0).op(ShaderOp::mul, 3, 11, 1).op(ShaderOp::add, 8, 3, 2);
    a.op(ShaderOp::mul, 8, 12, 8).op(ShaderOp::fract, 9, 8).op(ShaderOp::sub, 9, 13, 9);
    a.op(ShaderOp::abs, 9, 9).op(ShaderOp::add, 4, 9, 4).op(ShaderOp::mul, 5, 12, 5);
    a.op(ShaderOp::max, 6, 2, 6).op(ShaderOp::min, 7, 12, 7);
    a.store(4).op(ShaderOp::next).highest(13);
    return a.program();
}

struct Image {
    Image() : bytes(size_t(kWidth) * kHeight * 4) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 12));
    }
    ShaderImage image() {
        ShaderImage i;
        i.width = kWidth, i.height = kHeight;
        i.format = ShaderImage::formatOf(ShaderImage::kBytes8, 4, kWidth * 4);
        i.pixels = bytes.data();
        return i;
    }
    std::vector<uint8_t> bytes;
};

void BM_ShaderExecutorOneThread(benchmark::State& state) {
    ShaderProgramRef program = ShaderProgramRef::adopt(straightLine());
    Image input, output;
    ShaderImage images[kShaderImageCount];
    images[0] = output.image();
    images[1] = input.image();
    ShaderExecution* e = createShaderExecution(program.get(), images, false);
    for (auto _ : state) {
        e->slots[0].stepX = 1, e->slots[0].rowStepY = 1;
        e->slots[0].placeLanes(0.5f, 0.5f);
        e->run(kWidth, kHeight, 4);
        benchmark::DoNotOptimize(output.bytes.data());
    }
    destroyShaderExecution(e);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ShaderExecutorOneThread)->Unit(benchmark::kMillisecond);

// Argument 0: one thread; 1: bands on the pool.
void BM_ShaderFilter(benchmark::State& state) {
    ensureBenchHeap();
    BenchRenderHost host(state.range(0) != 0, true);
    HXgc::GCSpinLock lock;
    std::unique_ptr<BackgroundThreadManager> pool;
    if (state.range(0)) {
        pool = std::make_unique<BackgroundThreadManager>(lock, 16);
        host.globals()->backgroundThreads = pool.get();
    }
    ShaderProgramRef program = ShaderProgramRef::adopt(straightLine());
    ShaderFilterCore filter;
    filter.setProgram(nullptr, program.get());
    CpuBitmapSurface source(&host, kWidth, kHeight, 2), destination(&host, kWidth, kHeight, 2);
    const SRECT all{0, kWidth, 0, kHeight};
    source.fillRect(&all, 0xFF336699);
    for (auto _ : state) filter.apply(&source, all, &destination, all, all, FilterScale{});
    host.globals()->backgroundThreads = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ShaderFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
