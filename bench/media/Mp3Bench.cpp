// MP3 decoding of a 3-minute stereo file (44,100 Hz, 128 kbit/s, made with
// sox and lame on first use) three ways in one run: the sound decoder
// (Mp3Decompressor, in 4,096-frame pulls), a bare libmad loop doing the same
// frame decoding and 16-bit conversion, and madplay writing raw samples to
// /dev/null. The decoder's time should stay within about 10 % of the bare
// loop's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <mad.h>

#include "player/media/Mp3Decompressor.h"

namespace {

const std::string& sampleFile() {
    static const std::string path = [] {
        std::string p = "/tmp/nimbra-bench-mp3-3min.mp3";
        std::ifstream probe(p, std::ios::binary);
        if (probe.good()) return p;
        std::string make =
            "sox -n -r 44100 -c 2 -b 16 /tmp/nimbra-bench-mp3-3min.wav synth 180 sine 200-4000 "
            "sine 330 gain -6 2>/dev/null && lame --quiet -t -b 128 /tmp/nimbra-bench-mp3-3min.wav " +
            p + " && rm -f /tmp/nimbra-bench-mp3-3min.wav";
        if (std::system(make.c_str()) != 0) return std::string();
        return p;
    }();
    return path;
}

const std::vector<uint8_t>& sample() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(sampleFile(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

constexpr double kSeconds = 180;

void BM_Mp3Decompressor(benchmark::State& state) {
    const std::vector<uint8_t>& data = sample();
    if (data.empty()) {
        state.SkipWithError("sox or lame missing");
        return;
    }
    std::vector<int16_t> out(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        player::SoundDesc desc(player::soundformat::kMp3 | 0xF);
        desc.data = data.data();
        desc.dataLength = static_cast<int>(data.size());
        player::Mp3Decompressor d;
        d.setup(&desc, 1, 0);
        for (int n; (n = d.decode(out.data(), 4096, 0)) > 0 || d.status() == 2;) frames += n;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_Mp3Decompressor)->Unit(benchmark::kMillisecond)->UseRealTime();

inline int16_t scale(mad_fixed_t x) {
    x += 1L << 12;
    if (x >= MAD_F_ONE)
        x = MAD_F_ONE - 1;
    else if (x < -MAD_F_ONE)
        x = -MAD_F_ONE;
    return static_cast<int16_t>(x >> 13);
}

void BM_BareLibmad(benchmark::State& state) {
    std::vector<uint8_t> data = sample();
    if (data.empty()) {
        state.SkipWithError("sox or lame missing");
        return;
    }
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> out(1152 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        mad_stream stream;
        mad_frame frame;
        mad_synth synth;
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_stream_buffer(&stream, data.data(), data.size());
        for (;;) {
            if (mad_frame_decode(&frame, &stream) == -1) {
                if (MAD_RECOVERABLE(stream.error)) continue;
                break;
            }
            mad_synth_frame(&synth, &frame);
            const unsigned n = synth.pcm.length;
            for (unsigned i = 0; i < n; ++i) {
                out[2 * i] = scale(synth.pcm.samples[0][i]);
                out[2 * i + 1] = scale(synth.pcm.samples[1][i]);
            }
            frames += n;
            benchmark::DoNotOptimize(out.data());
        }
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_BareLibmad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Madplay(benchmark::State& state) {
    if (sample().empty()) {
        state.SkipWithError("sox or lame missing");
        return;
    }
    const std::string cmd = "madplay -q -d -o raw:/dev/null " + sampleFile();
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("madplay failed or missing");
            return;
        }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Madplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
