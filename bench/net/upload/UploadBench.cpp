// A 200 MB file (sparse, so the disk holds little of it) sent as a request
// body through the HTTP client to the recording peer's sink on loopback, its
// bytes read in the upload body source's 32 KB chunks as the connection
// takes them. Counters: bytes per second, the most body bytes the client
// held in memory, and the growth of the resident set during the upload.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "player/foundation/CTFileManager.h"
#include "player/net/files/UploadBodySource.h"
#include "player/net/http/CFHttpClient.h"
#include "player/net/http/tests/RecorderPeer.h"

namespace {

constexpr uint64_t kFileBytes = 200ull << 20;

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The file's bytes in the body source's chunks.
class FileChunks : public player::HttpBodySource {
public:
    explicit FileChunks(const std::string& path) : source_(&files_) {
        source_.open(path.c_str());
        source_.allocateChunk(kFileBytes);
        source_.setPosition(source_.chunkSize());
    }
    int64_t read(uint8_t* out, size_t maximum) override {
        if (source_.position() >= source_.chunkSize()) {
            available_ = source_.nextChunk(player::UploadBodySource::kChunkLimit);
            if (available_ == 0) return 0;
        }
        const size_t n = std::min<size_t>(maximum, available_ - source_.position());
        std::copy_n(source_.chunkData() + source_.position(), n, out);
        source_.setPosition(uint32_t(source_.position() + n));
        if (source_.position() >= available_) source_.setPosition(source_.chunkSize());
        return int64_t(n);
    }

private:
    player::CTFileManager files_;
    player::UploadBodySource source_;
    uint32_t available_ = 0;
};

void BM_UploadBody200MB(benchmark::State& state) {
    player::testing::RecorderPeer peer;
    if (peer.port() == 0) {
        state.SkipWithError("the recording peer did not start");
        return;
    }
    const std::string path = peer.folder() + "/big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(std::streamoff(kFileBytes - 1));
        out.put('z');
    }
    size_t heldMost = 0;
    long growth = 0;
    for (auto _ : state) {
        const long baseline = residentBytes();
        long peak = baseline;
        player::CFHttpClient client(nullptr, nullptr);
        client.setTarget("127.0.0.1", peer.port(), false);
        client.buildRequest("/sink", "application/octet-stream", kFileBytes, "POST");
        client.appendBodySource(std::make_unique<FileChunks>(path), kFileBytes);
        client.start();
        while (client.statusCode() == 0) {
            client.runPendingStreamEvents();
            heldMost = std::max(heldMost, client.bodyBytesHeld());
            peak = std::max(peak, residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        growth = std::max(growth, peak - baseline);
        if (client.statusCode() != 200) state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    state.counters["held_bytes"] = double(heldMost);
    state.counters["resident_growth_bytes"] = double(growth);
}
BENCHMARK(BM_UploadBody200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
