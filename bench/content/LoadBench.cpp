// Loading a 20 MB movie, zlib- and LZMA-compressed, pushed in 64 KB pieces
// as the network delivers it, beside one-shot zlib uncompress and liblzma
// over the same bytes in one run. The push path should stay within 1.2 times
// the one-shot decoders. The counters give the file buffer's resident bytes
// against the declared length: the declared length plus a few pages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <lzma.h>
#include <zlib.h>

#include "host/mach/HostKernel.h"
#include "player/content/ContentHost.h"
#include "player/content/ScriptPlayer.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace {

constexpr size_t kBodyBytes = 20u << 20;
constexpr size_t kPiece = 64u << 10;

// Tags of mixed content: runs, counters and noise, like bitmaps and sounds.
qvfbuild::QvfBuilder movie(const char* sig) {
    qvfbuild::QvfBuilder b;
    b.setSignature(sig);
    b.setVersion(20);
    std::mt19937 rng(11);
    std::vector<uint8_t> body(1 << 20);
    for (size_t done = 0; done < kBodyBytes; done += body.size()) {
        for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t((i / 64) % 3 == 0 ? rng() : i / 7);
        b.addTag(87, body);
        b.addTag(1, std::vector<uint8_t>{});
    }
    return b;
}

const std::vector<uint8_t>& file(bool lzma) {
    static const std::vector<uint8_t> cqv = movie("CQV").build();
    static const std::vector<uint8_t> zqv = movie("ZQV").build();
    return lzma ? zqv : cqv;
}

void BM_PushCqv(benchmark::State& state) {
    const std::vector<uint8_t>& f = file(false);
    player::ContentHost host;
    double resident = 0, declared = 0;
    for (auto _ : state) {
        player::ScriptPlayer p(&host);
        for (size_t at = 0; at < f.size(); at += kPiece)
            p.pushData(f.data() + at, int32_t(std::min(kPiece, f.size() - at)), 0);
        if (p.framesLoaded() != player::ScriptPlayer::kAllFramesLoaded) state.SkipWithError("load failed");
        resident = double(hostkernel::residentPagesIn(const_cast<uint8_t*>(p.reader().data()),
                                                      size_t(p.expectedLength()) + 1) *
                          long(hostkernel::systemPageSize()));
        declared = p.expectedLength();
    }
    state.counters["resident_bytes"] = resident;
    state.counters["declared_bytes"] = declared;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}

void BM_PushZqv(benchmark::State& state) {
    const std::vector<uint8_t>& f = file(true);
    player::ContentHost host;
    double resident = 0, declared = 0;
    for (auto _ : state) {
        player::ScriptPlayer p(&host);
        for (size_t at = 0; at < f.size(); at += kPiece)
            p.pushData(f.data() + at, int32_t(std::min(kPiece, f.size() - at)), 0);
        if (p.framesLoaded() != player::ScriptPlayer::kAllFramesLoaded) state.SkipWithError("load failed");
        resident = double(hostkernel::residentPagesIn(const_cast<uint8_t*>(p.reader().data()),
                                                      size_t(p.expectedLength()) + 1) *
                          long(hostkernel::systemPageSize()));
        declared = p.expectedLength();
    }
    state.counters["resident_bytes"] = resident;
    state.counters["declared_bytes"] = declared;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}

// The one-shot decoders get a fresh output block per run, as a load does.
void BM_UncompressOneShot(benchmark::State& state) {
    const std::vector<uint8_t>& f = file(false);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[kBodyBytes + 4096]);
        uLongf n = uLongf(kBodyBytes + 4096);
        if (uncompress(out.get(), &n, f.data() + 8, uLong(f.size() - 8)) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}

void BM_LzmaOneShot(benchmark::State& state) {
    const std::vector<uint8_t>& f = file(true);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[kBodyBytes + 4096]);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, f.data() + 12, 5) != LZMA_OK)
            state.SkipWithError("properties");
        lzma_stream s = LZMA_STREAM_INIT;
        lzma_ret made = lzma_raw_decoder(&s, filters);
        free(filters[0].options);
        if (made != LZMA_OK) state.SkipWithError("lzma decoder");
        s.next_in = f.data() + 17;
        s.avail_in = f.size() - 17;
        s.next_out = out.get();
        s.avail_out = kBodyBytes + 4096;
        if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("lzma failed");
        lzma_end(&s);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}

} // namespace

BENCHMARK(BM_PushCqv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressOneShot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushZqv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaOneShot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
