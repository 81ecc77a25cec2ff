// The mixer's mix pass: channels mixed per second for 1 to 32 channels of
// 1,024-frame buffers (16-bit stereo, 44,100 Hz, so no conversion), beside
// `sox -m` mixing the same inputs (one process per run, so its time includes
// start-up and file reading; it is a yardstick, not a like-for-like match).
// 32 channels of one buffer should take well under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"

namespace {

using namespace player;

class NullMix : public SoundMix {
public:
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* r) override { benchmark::DoNotOptimize(r->data[0]); }

private:
    bool open_ = false;
};

class BenchPlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { c->release(); }
};

constexpr int kFrames = 1024;

std::vector<int16_t> input(int k) {
    std::mt19937 rng(k);
    std::vector<int16_t> v(kFrames * 2);
    for (int16_t& x : v) x = static_cast<int16_t>(int(rng() % 65536) - 32768);
    return v;
}

void BM_MixerChannels(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    PlatformCriticalSection lock;
    NullMix mix;
    mix.init(&lock);
    BenchPlayer player;
    std::vector<std::vector<int16_t>> data;
    std::vector<std::unique_ptr<SoundDesc>> descs;
    for (int k = 0; k < n; ++k) {
        data.push_back(input(k));
        auto d = std::make_unique<SoundDesc>(0xF);
        d->data = reinterpret_cast<const uint8_t*>(data.back().data());
        d->dataLength = kFrames * 4;
        d->sampleCount = kFrames;
        auto* c = new MixerChannel(&player, nullptr);
        c->addRef();
        c->desc = d.get();
        c->loops = 1 << 30;
        mix.addChannel(c, 10);
        c->release();
        descs.push_back(std::move(d));
    }
    int index = 0;
    for (auto _ : state) {
        mix.fillBuffer(index, 0);
        index ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["channels/s"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
    mix.shutdown();
}
BENCHMARK(BM_MixerChannels)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

void BM_SoxMix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string args;
    for (int k = 0; k < n; ++k) {
        std::string path = "/tmp/nimbra-bench-mix-" + std::to_string(k) + ".raw";
        std::vector<int16_t> v = input(k);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write the inputs");
            return;
        }
        std::fwrite(v.data(), 2, v.size(), f);
        std::fclose(f);
        args += " -t raw -r 44100 -e signed -b 16 -c 2 " + path;
    }
    // sox needs two inputs to mix; one channel is a plain copy.
    std::string cmd = std::string("sox ") + (n > 1 ? "-m" : "") + args +
                      " -t raw -r 44100 -e signed -b 16 -c 2 /dev/null 2>/dev/null";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed (is it installed?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["channels/s"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoxMix)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->UseManualTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
