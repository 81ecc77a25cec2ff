// The byte array: typed writes and reads through the stream interfaces
// (bytes per second), and compression and decompression of one 4 MB text-like
// sample with zlib, raw deflate and LZMA, next to the command-line tools on
// the same sample: xz (LZMA, level 9) and Python's zlib (level 9) as the zlib
// tool. Each compression reports the ratio of output to input size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCore.h"
#include "vm/classes/ByteArray.h"
#include "vm/runtime/Toplevel.h"

namespace {

using qvmplus::ByteArray;

qvmplus::Toplevel* toplevel() {
    static qvmplus::Toplevel* made = qvmplus::Toplevel::create(benchsupport::benchCore(8192));
    return made;
}

// Words with some noise: compresses like program text or markup.
const std::vector<uint8_t>& sample() {
    static const std::vector<uint8_t> bytes = [] {
        static const char* kWords[] = {"tile ",    "slide ", "picture ", "level ", "move ", "empty ", "slot ",
                                       "shuffle ", "\n",     "{ x: ",    "}, ",    "16 ",   "6 "};
        std::mt19937 rng(5);
        std::vector<uint8_t> out;
        while (out.size() < (4u << 20)) {
            const char* w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
            if (rng() % 16 == 0) out.push_back(uint8_t(rng()));
        }
        return out;
    }();
    return bytes;
}

constexpr uint32_t kValues = 1 << 18;

void BM_WriteInt(benchmark::State& state) {
    ByteArray b(toplevel());
    b.endian = uint32_t(state.range(0));
    for (auto _ : state) {
        b.setPosition(0);
        for (uint32_t i = 0; i < kValues; ++i) b.writeInt(int32_t(i));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}
BENCHMARK(BM_WriteInt)->Arg(0)->Arg(1)->ArgName("littleEndian");

void BM_ReadInt(benchmark::State& state) {
    ByteArray b(toplevel());
    b.endian = uint32_t(state.range(0));
    for (uint32_t i = 0; i < kValues; ++i) b.writeInt(int32_t(i));
    for (auto _ : state) {
        b.setPosition(0);
        int32_t sum = 0;
        for (uint32_t i = 0; i < kValues; ++i) sum += b.readInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 4);
}
BENCHMARK(BM_ReadInt)->Arg(0)->Arg(1)->ArgName("littleEndian");

void BM_WriteDouble(benchmark::State& state) {
    ByteArray b(toplevel());
    for (auto _ : state) {
        b.setPosition(0);
        for (uint32_t i = 0; i < kValues; ++i) b.writeDouble(i * 0.5);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 8);
}
BENCHMARK(BM_WriteDouble);

void BM_ReadDouble(benchmark::State& state) {
    ByteArray b(toplevel());
    for (uint32_t i = 0; i < kValues; ++i) b.writeDouble(i * 0.5);
    for (auto _ : state) {
        b.setPosition(0);
        double sum = 0;
        for (uint32_t i = 0; i < kValues; ++i) sum += b.readDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * 8);
}
BENCHMARK(BM_ReadDouble);

void BM_Compress(benchmark::State& state) {
    const auto algorithm = ByteArray::Algorithm(state.range(0));
    const std::vector<uint8_t>& in = sample();
    uint32_t out = 0;
    for (auto _ : state) {
        ByteArray b(toplevel());
        b.write(in.data(), uint32_t(in.size()));
        b.compress(algorithm);
        out = b.getLength();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(out) / double(in.size());
}
BENCHMARK(BM_Compress)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("zlib0_deflate1_lzma2")
    ->Unit(benchmark::kMillisecond);

void BM_Uncompress(benchmark::State& state) {
    const auto algorithm = ByteArray::Algorithm(state.range(0));
    const std::vector<uint8_t>& in = sample();
    ByteArray packed(toplevel());
    packed.write(in.data(), uint32_t(in.size()));
    packed.compress(algorithm);
    for (auto _ : state) {
        ByteArray b(toplevel());
        b.write(packed.bytes(), packed.getLength());
        b.uncompress(algorithm);
        benchmark::DoNotOptimize(b.bytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Uncompress)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("zlib0_deflate1_lzma2")
    ->Unit(benchmark::kMillisecond);

// ---- The command-line tools on the same sample, through files in /tmp.

const std::string& sampleFile() {
    static const std::string path = [] {
        std::string p = "/tmp/bench-bytearray-sample-" + std::to_string(getpid());
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(sample().data(), 1, sample().size(), f);
        std::fclose(f);
        std::atexit([] { std::remove(sampleFile().c_str()); });
        return p;
    }();
    return path;
}

long fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

const char* kZlibTool =
    "python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))'";
const char* kUnzlibTool =
    "python3 -c 'import sys,zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))'";

void runTool(benchmark::State& state, const std::string& command, const std::string& output, bool ratio) {
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tool failed or missing");
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample().size()));
    if (ratio) state.counters["ratio"] = double(fileSize(output)) / double(sample().size());
}

void BM_ToolCompress(benchmark::State& state) {
    const std::string in = sampleFile();
    const bool xz = state.range(0) == 2;
    const std::string out = in + (xz ? ".lzma" : ".zlib");
    const std::string cmd = xz ? "xz --format=lzma -9 -c < " + in + " > " + out
                               : std::string(kZlibTool) + " < " + in + " > " + out;
    runTool(state, cmd, out, true);
}
BENCHMARK(BM_ToolCompress)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("zlib0_xz2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ToolUncompress(benchmark::State& state) {
    const std::string in = sampleFile();
    const bool xz = state.range(0) == 2;
    const std::string packed = in + (xz ? ".lzma" : ".zlib");
    const std::string make = xz ? "xz --format=lzma -9 -c < " + in + " > " + packed
                                : std::string(kZlibTool) + " < " + in + " > " + packed;
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("tool failed or missing");
        return;
    }
    const std::string cmd = xz ? "xz --format=lzma -d -c < " + packed + " > /dev/null"
                               : std::string(kUnzlibTool) + " < " + packed + " > /dev/null";
    runTool(state, cmd, packed, false);
    std::remove(packed.c_str());
}
BENCHMARK(BM_ToolUncompress)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("zlib0_xz2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
