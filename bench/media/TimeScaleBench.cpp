// The time scaler at 44,100 Hz, speed 16 (factor 16/15): seconds of audio
// scaled per second for mono and stereo, beside `sox tempo` on the same
// input (one process per run, so its time includes start-up and file
// reading; a yardstick, not a like-for-like match). Real time is 1 s/s; the
// scaler should run hundreds of times faster.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/media/SoundDesc.h"
#include "player/media/TimeScaleFilter.h"

namespace {

using namespace player;

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kChunk = 2048;

std::vector<int16_t> music(int channels) {
    std::vector<int16_t> v(size_t(kRate) * kSeconds * channels);
    for (size_t i = 0; i < v.size() / channels; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] = int16_t(9000 * std::sin(2 * M_PI * (220 + 110 * c) * double(i) / kRate) +
                                          5000 * std::sin(2 * M_PI * 1375 * double(i) / kRate));
    return v;
}

void scale(benchmark::State& state, int channels) {
    std::vector<int16_t> in = music(channels);
    SoundDesc desc(channels == 2 ? 0xF : 0xE);
    std::vector<int16_t> buf(size_t(8192) * channels);
    for (auto _ : state) {
        TimeScaleFilter filter;
        size_t out = 0;
        for (size_t at = 0; at < in.size(); at += size_t(kChunk) * channels) {
            size_t n = std::min(in.size() - at, size_t(kChunk) * channels);
            std::copy(in.begin() + ptrdiff_t(at), in.begin() + ptrdiff_t(at + n), buf.begin());
            out += size_t(filter.process(buf.data(), int(n / channels), 16, int(buf.size() * 2), &desc));
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["audio s/s"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void BM_TimeScaleMono(benchmark::State& state) {
    scale(state, 1);
}
BENCHMARK(BM_TimeScaleMono)->Unit(benchmark::kMillisecond);

void BM_TimeScaleStereo(benchmark::State& state) {
    scale(state, 2);
}
BENCHMARK(BM_TimeScaleStereo)->Unit(benchmark::kMillisecond);

void BM_SoxTempo(benchmark::State& state) {
    int channels = int(state.range(0));
    std::vector<int16_t> in = music(channels);
    std::string path = "/tmp/bench-timescale-" + std::to_string(getpid()) + ".raw";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    std::fwrite(in.data(), 2, in.size(), f);
    std::fclose(f);
    std::string format = " -t raw -r 44100 -e signed -b 16 -c " + std::to_string(channels) + " ";
    std::string cmd = "sox" + format + path + format + "/dev/null tempo 1.0666667 2>/dev/null";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed (is it installed?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::remove(path.c_str());
    state.counters["audio s/s"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoxTempo)->Arg(1)->Arg(2)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
