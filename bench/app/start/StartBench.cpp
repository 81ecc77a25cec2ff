// The application's start through the device shell, headless: from nothing
// to the first presented frame of a one-frame bundle (the bundle made around
// the content file, the stand-in application launched with its delegate, the
// runtime started, the descriptor read, the first window handed over, the
// content loaded and its first frame presented; the teardown is inside the
// run), beside qlplay's headless player playing the same content file for
// one frame the same way (ContentRunner::run, its teardown included), in one
// run. The shell's start is wanted within 1.3 times qlplay's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_start_block.h"
#include "runner/ContentRunner.h"
#include "shell/app/CTShellMain.h"

namespace {

const std::string& contentPath() {
    static const std::string path =
        benchsupport::writeBenchContent("bench-start", qvmplus::aot::bench_start_block::blockReference);
    return path;
}

using benchsupport::nowhere;

void BM_ShellLaunchToFirstFrame(benchmark::State& state) {
    ctshell::ShellRunOptions options;
    options.frames = 1;
    for (auto _ : state)
        if (ctshell::CTShellMain::run(qvmplus::aot::bench_start_block::blockInfo, contentPath(), options,
                                      nowhere(), nowhere()) != 0)
            state.SkipWithError("the shell did not play the content");
}
BENCHMARK(BM_ShellLaunchToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_QlplayStartToFirstFrame(benchmark::State& state) {
    player::ContentRunOptions options;
    options.frames = 1;
    for (auto _ : state)
        if (player::ContentRunner::run(qvmplus::aot::bench_start_block::blockInfo, contentPath(), options,
                                       nowhere(), nowhere()) != 0)
            state.SkipWithError("qlplay's player did not play the content");
}
BENCHMARK(BM_QlplayStartToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
