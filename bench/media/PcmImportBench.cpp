// PCM import of one minute of 22,050 Hz mono 16-bit audio (a sweep over a
// steady tone, made here) to 44.1 kHz stereo, two ways in one run: the
// Sound's converter (the 4-phase windowed-sinc table built per call, then
// the one pass over a 32-frame history), and sox's "rate" effect on the
// same raw input written to /dev/null. The converter must stay at least
// 100 times faster than real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/media/PcmImport.h"

namespace {

constexpr double kSeconds = 60;
constexpr double kRate = 22050;

const std::vector<int16_t>& input() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> v(size_t(kSeconds * kRate));
        double phase = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2 * M_PI * (200 + 9000 * t / kSeconds) / kRate;
            v[i] = int16_t(std::lrint(9000 * std::sin(phase) + 3000 * std::sin(2 * M_PI * 440 * t)));
        }
        return v;
    }();
    return samples;
}

const std::string& inputFile() {
    static const std::string path = [] {
        std::string p = "/tmp/nimbra-bench-pcm-22050-60s.raw";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) return std::string();
        const std::vector<int16_t>& v = input();
        const bool ok = std::fwrite(v.data(), 2, v.size(), f) == v.size();
        std::fclose(f);
        return ok ? p : std::string();
    }();
    return path;
}

void BM_PcmImport(benchmark::State& state) {
    const std::vector<int16_t>& in = input();
    const double frames44 = player::pcmOutputFrames(in.size(), kRate);
    std::vector<int16_t> out(size_t(frames44) * 2);
    for (auto _ : state) {
        const int phases = player::pcmPhaseCount(kRate);
        const std::vector<float> table = player::buildPcmFilterTable(kRate, phases);
        size_t at = 0;
        auto read = [&](float& left, float& right) { left = right = float(in[at++]); };
        player::resamplePcm(read, in.size(), kRate, table, phases, out.data(), int64_t(frames44));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PcmImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxRate(benchmark::State& state) {
    if (inputFile().empty()) {
        state.SkipWithError("cannot write the input");
        return;
    }
    const std::string cmd = "sox -t raw -r 22050 -e signed -b 16 -c 1 " + inputFile() +
                            " -t raw -r 44100 -e signed -b 16 -c 2 /dev/null rate 2>/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed or missing");
            return;
        }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoxRate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
