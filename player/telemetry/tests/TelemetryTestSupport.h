// A session's surroundings for tests: a clock that moves only when told (one
// tick a microsecond), and a sink that keeps every record with copies of its
// texts.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/telemetry/Telemetry.h"

namespace player::telemetry_test {

class FakeClock : public TelemetryClock {
public:
    uint64_t absoluteTicks() override {
        reads.fetch_add(1, std::memory_order_relaxed);
        return ticks.fetch_add(step, std::memory_order_relaxed) + step;
    }
    uint64_t ticksTimebase() override { return 1000000; }
    double currentTimeMillisDouble() override { return wallMillis; }

    // Moves the clock on by this many microseconds.
    void advance(uint64_t micros) { ticks.fetch_add(micros, std::memory_order_relaxed); }

    std::atomic<uint64_t> ticks{1000};
    // Added at every reading (0: the clock stands still between advances).
    uint64_t step = 0;
    std::atomic<uint64_t> reads{0};
    double wallMillis = 1700000000123.0;
};

struct Record {
    TelemetryRecordKind kind;
    std::string name;
    uint64_t span;
    uint64_t delta;
    TelemetryValueKind valueKind;
    // The value as the sink saw it; texts copied (nullopt for a null text).
    TelemetryValue value;
    std::optional<std::string> text;
};

class RecordingSink : public TelemetryRecordSink {
public:
    void open() override { ++opens; }
    void close() override { ++closes; }
    void write(const TelemetryRecord& r) override {
        Record copy{r.kind, r.name, r.span, r.delta, r.value.kind, r.value, std::nullopt};
        if (r.value.kind == TelemetryValueKind::kString && r.value.text) copy.text = r.value.text;
        records.push_back(copy);
        if (onWrite) onWrite(r);
    }
    void flush() override {
        ++flushes;
        if (onFlush) onFlush();
    }
    uint32_t bufferLength() const override { return 1024; }
    size_t memorySize() const override { return 4096; }

    // The records after the session's three opening ones.
    std::vector<Record> measured() const {
        return records.size() < 3 ? std::vector<Record>()
                                  : std::vector<Record>(records.begin() + 3, records.end());
    }

    std::vector<Record> records;
    int opens = 0, closes = 0, flushes = 0;
    std::function<void(const TelemetryRecord&)> onWrite;
    std::function<void()> onFlush;
};

} // namespace player::telemetry_test
