// The chunk layer in memory: 1 MB video messages on two channels cut into
// chunks of 128 and 4,096 bytes by the chunk stream and put back together
// by the reader, on one core (wanted: 1 GB/s at 4,096, 250 MB/s at 128),
// with the allocations counted: none per chunk after the first message.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/RtmpChunkReader.h"
#include "player/net/rtmp/RtmpChunkStream.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);

// Shared with the other benchmarks of this executable.
std::atomic<uint64_t> rtmpBenchMallocCalls{0};

namespace {

std::atomic<uint64_t>& mallocCalls = rtmpBenchMallocCalls;

} // namespace

// Every allocation and reallocation of the process passes here and is
// counted.
extern "C" void* malloc(size_t n) {
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* realloc(void* p, size_t n) {
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace player {
namespace {

constexpr uint32_t kMessageBytes = 1 << 20;

// The bytes between the two sides, compacted as the reader catches up.
struct Pipe {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);
    size_t begin = 0, end = 0;
    static int32_t output(void* user, const uint8_t* b, int32_t n) {
        auto* p = static_cast<Pipe*>(user);
        size_t room = p->bytes.size() - p->end;
        if (room < size_t(n) && p->begin > 0) {
            std::memmove(p->bytes.data(), p->bytes.data() + p->begin, p->end - p->begin);
            p->end -= p->begin;
            p->begin = 0;
            room = p->bytes.size() - p->end;
        }
        size_t take = std::min(room, size_t(n));
        std::memcpy(p->bytes.data() + p->end, b, take);
        p->end += take;
        return int32_t(take);
    }
    static int32_t input(void* user, uint8_t* d, int32_t n, bool* more) {
        auto* p = static_cast<Pipe*>(user);
        size_t take = std::min(p->end - p->begin, size_t(n));
        std::memcpy(d, p->bytes.data() + p->begin, take);
        p->begin += take;
        *more = p->begin < p->end;
        return int32_t(take);
    }
    size_t held() const { return end - begin; }
};

// A source that hands out its one message again each time it comes back.
struct Recycler {
    std::shared_ptr<ChunkStreamState> state = std::make_shared<ChunkStreamState>();
    StreamMessage* spare;
    int32_t timestamp = 0;
    explicit Recycler(uint32_t streamId) : spare(new StreamMessage(kMessageBytes)) {
        spare->setType(9);
        spare->setPayloadLength(kMessageBytes);
        spare->setStreamId(streamId);
        std::memset(spare->payload(), 0x17, kMessageBytes);
        state->setSource(&Recycler::next, this);
    }
    ~Recycler() {
        state->setSource(nullptr, nullptr);
        delete spare;
    }
    static StreamMessage* next(void* user, int32_t, int32_t* streamId, int32_t* ts) {
        auto* r = static_cast<Recycler*>(user);
        StreamMessage* m = r->spare;
        r->spare = nullptr;
        if (!m) return nullptr;
        *streamId = int32_t(m->streamId());
        *ts = r->timestamp += 40;
        return m;
    }
};

void BM_RtmpChunksInMemory(benchmark::State& state) {
    const int32_t chunkSize = int32_t(state.range(0));
    Pipe pipe;
    RtmpChunkStream sender;
    RtmpChunkReader reader;
    sender.setOutput(&Pipe::output, &pipe);
    reader.setInput(&Pipe::input, &pipe);
    sender.setLimitEnabled(false);
    Recycler a(1), b(2);
    sender.addChannel(a.state, 1, 0);
    sender.addChannel(b.state, 1, 0);
    bool wrote = false;
    sender.send(&wrote);
    std::vector<uint8_t> s1(1536);
    sender.makeC2(s1.data(), 0);
    sender.send(&wrote);
    // The sender's chunk size, announced to the reader by the message.
    auto* size = new StreamMessage(4);
    size->setType(kRtmpSetChunkSize);
    size->setPayloadLength(4);
    rtmpWriteU32(size->payload(), uint32_t(chunkSize));
    sender.queueControl(size);

    uint64_t messages = 0;
    uint64_t allocationsAfterFirst = 0;
    bool first = true;
    for (auto _ : state) {
        // One message from each channel, sent and read back.
        int got = 0;
        while (got < 2) {
            while (pipe.held() < (256u << 10)) {
                StreamMessage* done = sender.send(&wrote);
                if (done) (done->streamId() == 1 ? a.spare : b.spare) = done;
                if (!wrote) break;
            }
            bool more = true;
            while (more) {
                StreamMessage* m = reader.receive(&more);
                if (!m) break;
                benchmark::DoNotOptimize(m->payload()[kMessageBytes - 1]);
                delete m;
                ++got;
            }
        }
        messages += 2;
        if (first) {
            first = false;
            mallocCalls.store(0);
        }
    }
    allocationsAfterFirst = mallocCalls.load();
    uint64_t chunks = (messages - 2) * ((kMessageBytes + uint32_t(chunkSize) - 1) / uint32_t(chunkSize));
    state.SetBytesProcessed(int64_t(messages) * kMessageBytes);
    state.counters["messages"] = double(messages);
    state.counters["allocs_per_message"] =
        messages > 2 ? double(allocationsAfterFirst) / double(messages - 2) : 0;
    state.counters["allocs_per_chunk"] = chunks ? double(allocationsAfterFirst) / double(chunks) : 0;
    if (reader.failed()) state.SkipWithError(reader.failureReason());
}
BENCHMARK(BM_RtmpChunksInMemory)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace player

BENCHMARK_MAIN();
