// A 1024 × 768 shader job on the shader-job service: each worker runs its
// band of rows through its own executor into the job's float buffer, as
// ShaderJob does, with 1, 2, 4, ... workers up to the machine's cores. The
// counter "speedup" is one worker's time over this run's; wanted at least
// 0.7 × the workers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "player/core/ShaderJobService.h"
#include "player/foundation/ThreadList.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "player/render/soft/tests/ShaderAssembler.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

// Colour from the pixel's coordinates through sines, an exponent and a
// clamp: about 20 records.
ShaderProgram* testProgram() {
    ShaderAssembler a;
    a.konst(10, 1.0f / 64).konst(11, 1.0f / 48).konst(12, 0.5f).konst(13, 2.0f);
    a.loadX(4, 0).loadY(5, 0).op(ShaderOp::mul, 6, 10, 4).op(ShaderOp::mul, 7, 11, 5);
    a.op(ShaderOp::sin, 0, 6).op(ShaderOp::cos, 1, 7).op(ShaderOp::add, 8, 1, 0).op(ShaderOp::mul, 8, 12, 8);
    a.op(ShaderOp::exp, 2, 8).op(ShaderOp::fract, 2, 2).op(ShaderOp::abs, 0, 0).op(ShaderOp::abs, 1, 1);
    a.op(ShaderOp::min, 3, 13, 12).store(0).op(ShaderOp::next).highest(13);
    return a.program();
}

class BenchJob final : public CollectedShaderJob {
public:
    BenchJob(ShaderProgram* program, std::vector<uint8_t>& buffer)
        : CollectedShaderJob(kHeight), program_(program), buffer_(buffer) {}
    void runRows(int32_t first, int32_t end, int32_t) override {
        if (first >= end) return;
        ShaderImage images[kShaderImageCount];
        images[0].width = kWidth;
        images[0].height = uint16_t(end - first);
        images[0].format = ShaderImage::formatOf(ShaderImage::kFloat, 4, kWidth * 16);
        images[0].pixels = buffer_.data() + int64_t(first) * kWidth * 16;
        ShaderExecution* e = createShaderExecution(program_, images, false);
        ShaderSlot& s = e->slots[0];
        s.stepX = 1, s.rowStepY = 1;
        s.placeLanes(0.5f, float(first) + 0.5f);
        e->cancel = &cancelled;
        e->progress = &rowsDone;
        e->run(kWidth, end - first, 4);
        destroyShaderExecution(e);
    }
    void complete(bool) override {}

private:
    ShaderProgram* program_;
    std::vector<uint8_t>& buffer_;
};

double oneWorkerSeconds = 0;

void BM_ShaderJob(benchmark::State& state) {
    const int32_t workers = int32_t(state.range(0));
    // The workers' threads stand on the collector's heap.
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
    ThreadList threads;
    ShaderJobService service(&threads, workers);
    ShaderProgramRef program = ShaderProgramRef::adopt(testProgram());
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 16);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        service.start(std::make_unique<BenchJob>(program.get(), buffer));
        service.finishAll();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perJob = total / double(state.iterations());
    if (workers == 1) oneWorkerSeconds = perJob;
    state.counters["workers"] = workers;
    if (oneWorkerSeconds > 0) state.counters["speedup"] = oneWorkerSeconds / perJob;
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void workerCounts(benchmark::internal::Benchmark* b) {
    const int32_t cores = int32_t(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
    for (int32_t n = 1; n < cores; n *= 2) b->Arg(n);
    b->Arg(cores);
}
BENCHMARK(BM_ShaderJob)->Apply(workerCounts)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
