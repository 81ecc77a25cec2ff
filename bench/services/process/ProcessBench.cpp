// 100 MB of a program's output through a native process of application
// content: head writes zeros, the reader loop fills the standard-output
// pipe, and the content takes each piece with readBytes on every
// "standardOutputData", its messages delivered back to back by the
// player's pump. Beside it
// the same bytes piped from head into wc -c, both started by the benchmark
// (wanted: the native process at least 0.5x the pipe's rate).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_services_process_block.h"
#include "host/foundation/ProgramLauncher.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "runner/ContentRunner.h"
#include "shell/player/PlatformProcess.h"
#include "shell/player/ProgramTaskHandler.h"

namespace {

constexpr int64_t kBytes = int64_t(100) << 20;

void BM_ProcessOutputThroughTheScriptPipe(benchmark::State& state) {
    ctshell::registerPlatformProcessMaker();
    ctshell::registerProgramTaskHandler();
    ctshell::allowProgram("/usr/bin/head");
    const std::string path = benchsupport::writeBenchContent(
        "bench-process", qvmplus::aot::bench_services_process_block::blockReference);
    player::ContentRunOptions options;
    options.sandbox = "application";
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char* traced = nullptr;
        size_t tracedLength = 0;
        FILE* out = open_memstream(&traced, &tracedLength);
        auto session = std::make_unique<player::ContentSession>(
            qvmplus::aot::bench_services_process_block::blockInfo, options, out, benchsupport::nowhere());
        state.ResumeTiming();
        bool played = session->open(path, benchsupport::nowhere()) && session->playFrame();
        std::string said;
        // The messages of the process are delivered back to back, as the
        // player's pump does between frames.
        player::HeadlessPlayer* p = session->player();
        while (played && said.find("received") == std::string::npos) {
            enterPlayer(*p, [&] { p->frameTick().pumpMessagesIfIdle(1000); });
            std::fflush(out);
            said.assign(traced, tracedLength);
        }
        state.PauseTiming();
        session.reset();
        std::fclose(out);
        said.assign(traced, tracedLength);
        std::free(traced);
        if (said.find("received " + std::to_string(kBytes) + " exit 0") == std::string::npos) {
            state.SkipWithError(("the content did not receive it all: " + said).c_str());
            break;
        }
        bytes += double(kBytes);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB"] = bytes / 1048576.0;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ProcessOutputThroughTheScriptPipe)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HeadPipedIntoWc(benchmark::State& state) {
    using hostfoundation::ProgramLauncher;
    double bytes = 0;
    for (auto _ : state) {
        int between[2], counted[2];
        if (::pipe2(between, O_CLOEXEC) != 0 || ::pipe2(counted, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipes");
            break;
        }
        const int none = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        std::string error;
        const pid_t head =
            ProgramLauncher::launch("/usr/bin/head", {"head", "-c", std::to_string(kBytes), "/dev/zero"}, "",
                                    none, between[1], none, &error);
        const pid_t wc =
            ProgramLauncher::launch("/usr/bin/wc", {"wc", "-c"}, "", between[0], counted[1], none, &error);
        ::close(between[0]);
        ::close(between[1]);
        ::close(counted[1]);
        ::close(none);
        std::string said;
        char chunk[64];
        for (ssize_t n; (n = ::read(counted[0], chunk, sizeof chunk)) > 0;) said.append(chunk, size_t(n));
        ::close(counted[0]);
        const bool ok = head > 0 && wc > 0 && ProgramLauncher::wait(head, nullptr, nullptr) == 0 &&
                        ProgramLauncher::wait(wc, nullptr, nullptr) == 0;
        if (!ok || std::strtoll(said.c_str(), nullptr, 10) != kBytes) {
            state.SkipWithError(("wc counted " + said).c_str());
            break;
        }
        bytes += double(kBytes);
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_HeadPipedIntoWc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
