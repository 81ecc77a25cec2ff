// What a span costs the code it times: over a null sink, over a closed
// session, and over an open session whose sink drops every record (a forced
// span, so that the whole recording frame runs: both clock readings, the
// lock, the guard and the record), beside the collector's own span over a
// null sink; then the recording frame alone, a span through the stream's
// encoder and the metric filter's cached test. "allocs" counts the heap
// allocations per iteration. On a virtual machine most of an open span's
// cost is its two clock readings.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gc/TelemetrySpan.h"
#include "player/telemetry/MetricNameTree.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetrySpan.h"
#include "player/telemetry/TelemetryStreamSink.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

} // namespace

// Counting replacements of the global allocation functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using player::Telemetry;
using player::TelemetryRecord;
using player::TelemetryRecordSink;
using player::TelemetrySpan;

class DroppingSink : public TelemetryRecordSink {
public:
    void write(const TelemetryRecord& record) override { benchmark::DoNotOptimize(&record); }
};

template <class Body>
void runSpans(benchmark::State& state, Body&& body) {
    const uint64_t before = gAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) body();
    state.counters["allocs"] = benchmark::Counter(
        double(gAllocations.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
}

void BM_SpanNullSink(benchmark::State& state) {
    Telemetry* sink = nullptr;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { TelemetrySpan span(sink, ".rend.screen"); });
}

void BM_SpanClosedSession(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    Telemetry* sink = &session;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { TelemetrySpan span(sink, ".rend.screen"); });
}

void BM_ValueSpanClosedSession(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    Telemetry* sink = &session;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { player::TelemetryIntSpan span(sink, ".player.key.down", 65, true); });
}

void BM_SpanOpenSessionDroppingSink(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    session.start();
    Telemetry* sink = &session;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { TelemetrySpan span(sink, ".rend.screen", true); });
}

// An unforced span that the threshold drops: the frame without the record.
void BM_SpanOpenSessionBelowThreshold(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    session.start();
    Telemetry* sink = &session;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { TelemetrySpan span(sink, ".rend.screen"); });
}

// The recording frame alone: a value record (no clock reading), and a span
// record given its start (the one clock reading of a span's end).
void BM_ValueRecordOpenSession(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    session.start();
    runSpans(state, [&] { session.writeInt(".mem.bytearray.retort", 8); });
}

void BM_SpanRecordOpenSession(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    session.start();
    runSpans(state, [&] { session.writeSpan(".rend.screen", 0, true, false); });
}

// A ".span" record through the stream's encoder into its buffer, the byte
// sink discarding what fills; "bytes" is the wire size of one repeated span.
class DiscardingBytes : public player::TelemetryByteSink {
public:
    void sendBytes(const uint8_t* bytes, size_t count) override {
        benchmark::DoNotOptimize(bytes);
        sent += count;
    }
    uint64_t sent = 0;
};

void BM_SpanRecordThroughWriter(benchmark::State& state) {
    DiscardingBytes bytes;
    player::TelemetryStreamSink stream(&bytes);
    Telemetry session(&stream);
    session.start();
    session.writeSpan(".rend.screen", 0, true, false);
    stream.writer()->sendBuffered();
    const uint64_t before = bytes.sent;
    session.writeSpan(".rend.screen", 0, true, false);
    stream.writer()->sendBuffered();
    state.counters["bytes"] = double(bytes.sent - before);
    runSpans(state, [&] { session.writeSpan(".rend.screen", 0, true, false); });
}

// The metric filter's cached test of a disabled static name, in the tree and
// through the session (which adds its lock).
void BM_CachedDisabledName(benchmark::State& state) {
    player::MetricNameTree tree;
    tree.setEnabled(".rend.*", false);
    static const char* const kName = ".rend.screen";
    tree.isEnabled(kName);
    runSpans(state, [&] { benchmark::DoNotOptimize(tree.isEnabled(kName)); });
}

void BM_SessionCachedDisabledName(benchmark::State& state) {
    DroppingSink drop;
    Telemetry session(&drop);
    session.start();
    session.setMetricEnabled(".rend.*", false);
    runSpans(state, [&] { benchmark::DoNotOptimize(session.isMetricEnabled(".rend.screen", true)); });
}

void BM_CollectorSpanNullSink(benchmark::State& state) {
    HXgc::Telemetry* sink = nullptr;
    benchmark::DoNotOptimize(sink);
    runSpans(state, [&] { HXgc::TelemetrySpan span(sink, ".gc.Mark"); });
}

BENCHMARK(BM_SpanNullSink);
BENCHMARK(BM_SpanClosedSession);
BENCHMARK(BM_ValueSpanClosedSession);
BENCHMARK(BM_SpanOpenSessionDroppingSink);
BENCHMARK(BM_SpanOpenSessionBelowThreshold);
BENCHMARK(BM_ValueRecordOpenSession);
BENCHMARK(BM_SpanRecordOpenSession);
BENCHMARK(BM_SpanRecordThroughWriter);
BENCHMARK(BM_CachedDisabledName);
BENCHMARK(BM_SessionCachedDisabledName);
BENCHMARK(BM_CollectorSpanNullSink);

} // namespace

BENCHMARK_MAIN();
