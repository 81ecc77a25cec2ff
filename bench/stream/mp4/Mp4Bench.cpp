// The MP4 reader on a long file: a 30-minute movie made once by ffmpeg
// (64 x 48 H.264 at 25 fps, 44.1 kHz AAC: 45,000 video and 77,520 audio
// samples), walked through a file store and read into the progressive
// source's sample index (every sample through nextSample), beside
// `ffprobe -show_streams -show_format` on the same file in the same run.
// ffprobe's start-up (timed on a one-second file) is taken off its figure.
// Wanted: the index no slower than ffprobe, and under 32 bytes a sample
// (the counters give the index's bytes and the parser's tables a sample).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/foundation/CTFileManager.h"
#include "player/stream/ByteStore.h"
#include "player/stream/Mp4Parser.h"
#include "player/stream/ProgressiveSource.h"

namespace {

using namespace player;

const std::string kLong = "/tmp/nimbra-bench-mp4-30min.mp4";
const std::string kTiny = "/tmp/nimbra-bench-mp4-1s.mp4";

bool haveFfmpeg() {
    return std::system("command -v ffmpeg > /dev/null 2>&1 && command -v ffprobe > /dev/null 2>&1") == 0;
}

bool makeFile(const std::string& path, int seconds) {
    if (std::system(("test -s " + path).c_str()) == 0) return true;
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=gray:size=64x48:rate=25 -f lavfi -i "
                                "sine=frequency=440:sample_rate=44100 -t " +
                                std::to_string(seconds) +
                                " -c:v libx264 -preset ultrafast -g 250 -c:a aac -b:a 16k " + path +
                                ".part.mp4 && mv " + path + ".part.mp4 " + path;
    return std::system(command.c_str()) == 0;
}

size_t tableBytes(const Mp4Parser& parser) {
    size_t n = 0;
    for (const Mp4Track& t : parser.tracks)
        n += t.sizes.capacity() * sizeof(uint32_t) + t.chunkOffsets.capacity() * sizeof(int64_t) +
             t.chunkRuns.capacity() * sizeof(Mp4Track::ChunkRun) +
             (t.times.capacity() + t.compositions.capacity()) * sizeof(Mp4Track::TimeRun) +
             t.syncs.capacity() * sizeof(Mp4Track::SyncRecord);
    return n;
}

void BM_Mp4SampleIndex(benchmark::State& state) {
    if (!haveFfmpeg() || !makeFile(kLong, 1800)) {
        state.SkipWithError("no ffmpeg program");
        return;
    }
    CTFileManager files;
    size_t samples = 0, indexBytes = 0, tables = 0;
    for (auto _ : state) {
        FileByteStore store(kLong.c_str(), &files);
        if (!store.open()) {
            state.SkipWithError("cannot open the file");
            return;
        }
        Mp4Parser parser;
        ByteStoreLock lock(store, 1);
        if (parser.parse(&store, nullptr, store.currentSize(), Mp4Parser::kTopLevel) != 1) {
            state.SkipWithError("the movie did not parse");
            return;
        }
        std::vector<ProgressiveSource::SampleIndexEntry> index;
        index.reserve(size_t(parser.sampleCount));
        Mp4Sample s;
        while (index.size() < parser.sampleCount && parser.nextSample(&s))
            index.push_back({s.offset, int32_t(s.timeMs), s.size, s.compositionOffsetMs, s.type, s.track,
                             uint8_t((s.flags & 3) << 2)});
        samples = index.size();
        indexBytes = index.capacity() * sizeof(index[0]);
        tables = tableBytes(parser);
        benchmark::DoNotOptimize(index.data());
    }
    state.counters["samples"] = double(samples);
    state.counters["index_bytes_per_sample"] = samples ? double(indexBytes) / double(samples) : 0;
    state.counters["table_bytes_per_sample"] = samples ? double(tables) / double(samples) : 0;
}
BENCHMARK(BM_Mp4SampleIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double runMs(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FfprobeStreamsAndFormat(benchmark::State& state) {
    if (!haveFfmpeg() || !makeFile(kLong, 1800) || !makeFile(kTiny, 1)) {
        state.SkipWithError("no ffmpeg program");
        return;
    }
    const auto probe = [](const std::string& file) {
        return "ffprobe -v error -show_streams -show_format " + file + " > /dev/null 2>&1";
    };
    // Its start-up, on the tiny file: the best of five.
    double startup = 1e9;
    for (int i = 0; i < 5; ++i) startup = std::min(startup, runMs(probe(kTiny)));
    for (auto _ : state) {
        const double ms = runMs(probe(kLong));
        if (ms < 0) {
            state.SkipWithError("ffprobe failed");
            return;
        }
        state.SetIterationTime(std::max(ms - startup, 0.0) / 1000.0);
    }
    state.counters["startup_ms"] = startup;
}
BENCHMARK(BM_FfprobeStreamsAndFormat)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
