// A 2048 x 2048 QTF container of code 0 decoded to its level buffer by the
// container reader, beside the JPEG XR library decoding the same image into
// 24-bit pixels in process: the reader's time is wanted within 1.3 x the
// library's. The image is a lossy picture made by the JPEG XR tool. Both
// are timed by CPU time, the reader's with its decoding children's (the
// library runs in a child process there); wall time is a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gc/GCHeap.h"
#include "gc/GCSpinLock.h"
#include "player/3d/texture/JxrSection.h"
#include "player/3d/texture/QtfReader.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace {

constexpr int32_t kSide = 2048;

// The JPEG XR image, made once (empty when the tool cannot make it), in
// one piece or in tile columns.
std::vector<uint8_t> makeImage(int columns) {
    std::vector<uint8_t> out;
    char folder[] = "/tmp/nimbra-qtf-bench-XXXXXX";
    if (!::mkdtemp(folder)) return out;
    const std::string bmp = std::string(folder) + "/p.bmp", jxr = std::string(folder) + "/p.jxr";
    const int32_t row = kSide * 3;
    std::vector<uint8_t> file(54 + size_t(row) * kSide, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    file[26] = 1, file[28] = 24;
    for (int32_t y = 0; y < kSide; y++)
        for (int32_t x = 0; x < kSide; x++) {
            uint8_t* p = &file[54 + size_t(y) * row + size_t(x) * 3];
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01));
            p[1] = uint8_t(128 + 100 * std::cos(y * 0.013));
            p[2] = uint8_t((x ^ y) & 255);
        }
    if (FILE* f = std::fopen(bmp.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    const std::string tiles = columns > 1 ? " -U 1 " + std::to_string(columns) : "";
    const std::string command =
        "JxrEncApp -i " + bmp + " -o " + jxr + " -c 0 -q 0.9" + tiles + " > /dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        if (FILE* in = std::fopen(jxr.c_str(), "rb")) {
            uint8_t buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                out.insert(out.end(), buffer, buffer + n);
            std::fclose(in);
        }
    std::remove(bmp.c_str());
    std::remove(jxr.c_str());
    ::rmdir(folder);
    return out;
}

const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> made = makeImage(1);
    return made;
}

const std::vector<uint8_t>& tiledImage() {
    static const std::vector<uint8_t> made = makeImage(8);
    return made;
}

// CPU seconds of this process and of its children that have ended.
double cpuSeconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// Runs one iteration of work, timed by CPU time; wall time adds up in wall.
template <typename Work>
void timed(benchmark::State& state, double& wall, Work&& work) {
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(cpuSeconds() - cpu);
}

std::vector<uint8_t> container(const std::vector<uint8_t>& jxr) {
    std::vector<uint8_t> c = {'Q', 'T', 'F', 0, 0, 0, 0, 11, 11, 1};
    c.push_back(uint8_t(jxr.size() >> 16));
    c.push_back(uint8_t(jxr.size() >> 8));
    c.push_back(uint8_t(jxr.size()));
    c.insert(c.end(), jxr.begin(), jxr.end());
    return c;
}

void BM_QtfReaderCode0(benchmark::State& state) {
    const std::vector<uint8_t> c = container(image());
    if (image().empty()) state.SkipWithError("JxrEncApp made no image");
    double wall = 0;
    for (auto _ : state)
        timed(state, wall, [&] {
            player::QtfReader reader(30, c.data(), c.size(), true);
            if (!reader.decode(player::QtfEncoding::Pixels)) state.SkipWithError("refused");
            benchmark::DoNotOptimize(reader.buffer());
        });
    state.counters["wall ms"] = wall * 1e3 / double(state.iterations());
}
BENCHMARK(BM_QtfReaderCode0)->Unit(benchmark::kMillisecond)->UseManualTime();

// The pool's threads run in heap frames.
player::BackgroundThreadManager& pool() {
    static player::BackgroundThreadManager* made = [] {
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 256;
            HXgc::GCHeap::init(config);
        }
        static HXgc::GCSpinLock lock;
        auto* p = new player::BackgroundThreadManager(lock, int32_t(std::thread::hardware_concurrency()));
        for (int i = 0; i < p->count(); ++i)
            while (!p->thread(i)->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return p;
    }();
    return *made;
}

// The same picture in 8 tile columns, decoded by a reader with the pool:
// the columns on pool threads, each in its own child (the wall time is
// the gain; the CPU time counts every child).
void BM_QtfReaderCode0TileColumns(benchmark::State& state) {
    const std::vector<uint8_t> c = container(tiledImage());
    if (tiledImage().empty()) state.SkipWithError("JxrEncApp made no image");
    player::BackgroundThreadManager& threads = pool();
    double wall = 0;
    int32_t columns = 0;
    for (auto _ : state)
        timed(state, wall, [&] {
            player::QtfReader reader(30, c.data(), c.size(), true);
            reader.setBackgroundPool(&threads);
            if (!reader.decode(player::QtfEncoding::Pixels)) state.SkipWithError("refused");
            columns = reader.columnsDecodedOnPool();
            benchmark::DoNotOptimize(reader.buffer());
        });
    state.counters["wall ms"] = wall * 1e3 / double(state.iterations());
    state.counters["columns on the pool"] = columns;
}
BENCHMARK(BM_QtfReaderCode0TileColumns)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_JpegXrLibrary(benchmark::State& state) {
    const std::vector<uint8_t>& jxr = image();
    if (jxr.empty()) state.SkipWithError("JxrEncApp made no image");
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(kSide) * kSide * 3]);
    double wall = 0;
    for (auto _ : state)
        timed(state, wall, [&] {
            int w = 0, h = 0;
            if (nimbra_jxr_decode_section(jxr.data(), jxr.size(), NIMBRA_JXR_BGR24, kSide, kSide,
                                          pixels.get(), kSide * 3, &w, &h) != 0)
                state.SkipWithError("refused");
            benchmark::DoNotOptimize(pixels.get());
        });
    state.counters["wall ms"] = wall * 1e3 / double(state.iterations());
}
BENCHMARK(BM_JpegXrLibrary)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
BENCHMARK_MAIN();
