// The player's telemetry session: it turns named measurements of the whole
// player (values, timed spans, time marks) into records of the telemetry
// stream and hands them to its record sink. Every recording call is safe
// from any thread (the session's recursive lock) and does nothing while no
// session is open, which is also what it costs then: one relaxed load.
//
// The session is also the collector's span sink (GC::telemetry: the active
// flag is the sink's enabled flag, its depth the session's span depth) and
// the VM's exception sink (".ql.exception").
//
// The session also answers the profiling tool: the transport's listener
// feeds the tool's bytes to the sink's request reader, every frame's tick
// reads and dispatches the requests that arrived through the command table
// (six built-in commands answer from the session itself) and pushes the
// stream on to the transport, at once when the tool asked for a buffer of
// 256 bytes or less, else once a second. A lost connection closes the
// session for good.
//
// A session opens only over a sink; records go to it from the common frame
// of every recording call: lock, active and not re-entered, the metric
// filter, the record built on the stack and written, unlock. The metric
// filter (one name tree per session) passes every name until a pattern
// first changed it; then static names take the tree's cached test and
// calls with `uncached` set (dynamic names) its uncached lookup.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gc/Telemetry.h"
#include "player/foundation/HashTable.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/telemetry/TelemetryClock.h"
#include "player/telemetry/TelemetryQmfReader.h"
#include "player/telemetry/TelemetryRecord.h"
#include "player/telemetry/TelemetryTransport.h"
#include "vm/core/QvmCoreState.h"

namespace player {

class MetricNameTree;
class QmfObject;
class TelemetryRequest;
class TelemetryResponseRecord;

// Where the answers to requests go: the session's stream.
class TelemetryResponseSink {
public:
    // Writes a ".response" object; any other object is ignored.
    virtual void writeResponse(const QmfObject* response) = 0;

protected:
    virtual ~TelemetryResponseSink() = default;
};

// One dispatched request and where its answer goes. The context holds a
// reference to the request for its life.
class TelemetryRequestContext {
public:
    TelemetryRequestContext(TelemetryRequest* request, TelemetryResponseSink* responses);
    ~TelemetryRequestContext();
    TelemetryRequestContext(const TelemetryRequestContext&) = delete;
    TelemetryRequestContext& operator=(const TelemetryRequestContext&) = delete;

    TelemetryRequest* request() const { return request_; }
    TelemetryResponseSink* responses() const { return responses_; }
    // Sends the answer when the request carries an id; nothing otherwise.
    void respond(const TelemetryResponseRecord& response);
    // The error answers: -2 "Invalid method", -3 "Invalid parameters".
    void respondError(int32_t code, const char* message);

private:
    TelemetryRequest* request_;
    TelemetryResponseSink* responses_;
};

// Executes the requests of one command name; false when it declines one.
class TelemetryCommandHandler {
public:
    virtual bool handleCommand(TelemetryRequestContext* context) = 0;

protected:
    virtual ~TelemetryCommandHandler() = default;
};

class Telemetry : public HXgc::Telemetry,
                  public qvmplus::QvmCoreState::TelemetrySink,
                  private TransportListener,
                  private TelemetryCommandHandler,
                  private TelemetryReaderNotification,
                  public TelemetryResponseSink {
public:
    // Spans shorter than this many microseconds are dropped unless forced.
    static constexpr uint32_t kDefaultSpanThreshold = 5;
    // Milliseconds between two pushes of the stream while idle.
    static constexpr uint32_t kFlushInterval = 1000;
    static constexpr int32_t kCommandTableBuckets = 15;

    // The built-in commands, in their registration order.
    static constexpr const char* kBuiltinCommands[] = {".metric.enable",    ".metric.disable",
                                                       ".metric.isEnabled", ".bufferLength.get",
                                                       ".bufferLength.set", ".spanThreshold.set"};
    static constexpr int32_t kInvalidMethod = -2;
    static constexpr int32_t kInvalidParameters = -3;

    // Inactive until start(). Without a sink no session ever opens; without
    // a clock the host's is used; without a transport the stream stays in
    // the sink. None is owned; all outlive the session. The session enters
    // the built-in commands and installs itself as the transport's listener.
    explicit Telemetry(TelemetryRecordSink* sink, TelemetryClock* clock = nullptr,
                       TelemetryTransport* transport = nullptr);
    ~Telemetry() override;
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    // The session clock: microseconds since the session opened.
    virtual uint64_t currentTime();
    // Whether that clock is the host's (no clock was given).
    bool usesHostClock() const { return clock_ == TelemetryClock::host(); }

    // ".value" records.
    virtual void writeBool(const char* name, bool value);
    virtual void writeUInt(const char* name, uint32_t value);
    void writeInt(const char* name, int32_t value) override;
    virtual void writeDouble(const char* name, double value);
    virtual void writeString(const char* name, const char* value);
    virtual void writeUInt64(const char* name, uint64_t value);
    virtual void writeInt64(const char* name, int64_t value);
    virtual void writeBytes(const char* name, const uint8_t* data, uint32_t length);
    virtual void writeUIntVector(const char* name, const uint32_t* elements, uint32_t count);
    // A ".span" that began at `start` (session clock), unless shorter than
    // the span threshold and not forced.
    virtual void writeSpan(const char* name, uint64_t start, bool force, bool uncached);
    // A ".time" mark.
    virtual void writeTime(const char* name);
    // Closes the session.
    virtual void stop();

    // Opens the first session.
    void start();
    // Closes the current session (flushing it), then opens a new one when
    // `open` and there is a sink: its first records are ".tlm.version",
    // ".tlm.meta" and ".tlm.date".
    void startSession(bool open);
    // Pushes what the sink holds to the transport (whatever the transport
    // then does with it), then flushes the transport.
    void flush();
    // The frame's service: reads and dispatches the requests that arrived,
    // then pushes the stream when the tool asked for a small buffer and
    // bytes wait, else once a flush interval has passed (".tlm.txtime"
    // first).
    void tick();
    // ".tlm.txtime": the transport's send time since the last report, when
    // not zero.
    void writeTxTime();

    // The tool's side: every complete request waiting in the reader is
    // dispatched, inside a ".tlm.commandtime" span.
    virtual void pollCommands();
    // Bytes from the tool, appended to the request reader.
    virtual void receive(const uint8_t* bytes, size_t length);
    // Straight to the transport, past the writer.
    virtual void sendRaw(const uint8_t* bytes, size_t length);
    // A ".response" object as one top-level value of the stream.
    void writeResponse(const QmfObject* response) override;
    // The handler of the request's method, else the -2 answer.
    void dispatchCommand(TelemetryRequestContext* context);
    // The built-in commands; false for any other method.
    bool handleCommand(TelemetryRequestContext* context) override;

    void writeValue(const char* name, const QmfObject* value, bool uncached);
    void writeQmfValue(const char* name, const QmfValue* value, bool uncached);
    // ".spanValue" records: a span with a value, under the span rules.
    void writeSpanObject(const char* name, uint64_t start, const QmfObject* value, bool force, bool uncached);
    void writeSpanQmfValue(const char* name, uint64_t start, const QmfValue* value, bool force,
                           bool uncached);
    void writeSpanUInt(const char* name, uint64_t start, uint32_t value, bool force, bool uncached);
    void writeSpanInt(const char* name, uint64_t start, int32_t value, bool force, bool uncached);
    void writeSpanString(const char* name, uint64_t start, const char* value, bool force, bool uncached);

    // The sink's buffer capacity in bytes; 0 without a session.
    uint32_t bufferLength();
    // The capacity the tool asks for (clamped by the writer); nothing
    // without a session.
    void setBufferLength(uint32_t length);
    // Whether the transport holds a connection to the tool.
    bool isConnected() const { return transport_ && transport_->isConnected(); }
    TelemetryTransport* transport() const { return transport_; }
    // False without a session; otherwise whether the filter passes the name.
    bool isMetricEnabled(const char* name, bool cached);
    // Enables or disables the names a pattern addresses (nothing without a
    // session); the patterns last until the session closes.
    void setMetricEnabled(const char* pattern, bool enabled);

    // Enters a private copy of the name with its handler (not owned); false,
    // nothing changed, when the name is already there (names compare
    // case-sensitively) or is null.
    bool addCommandHandler(const char* name, TelemetryCommandHandler* handler);
    void removeCommandHandler(const char* name);
    // The handler entered under the name, or null.
    TelemetryCommandHandler* commandHandler(const char* name);

    // The bytes this session holds: the sink's, the metric tree's, the
    // transport's (also stored through `transportBytes`, which may be
    // null), the command table's entries and the object itself.
    size_t memorySize(size_t* transportBytes);

    bool isActive() const { return isEnabled(); }
    uint32_t spanThreshold() const { return spanThreshold_.load(std::memory_order_relaxed); }
    void setSpanThreshold(uint32_t microseconds) {
        spanThreshold_.store(microseconds, std::memory_order_relaxed);
    }
    PlatformCriticalSection& criticalSection() { return lock_; }

    // The collector's sink: its spans are ".span" records (force and
    // uncached as given), its clock the session clock.
    uint64_t clock() override { return currentTime(); }
    void recordSpan(const char* name, uint64_t start, bool force, bool uncached) override {
        writeSpan(name, start, force, uncached);
    }
    // The VM's exception sink: the text as ".ql.exception".
    void writeException(const char* text) override { writeString(".ql.exception", text); }

    // Whole ".value" records written straight into the stream by a writer
    // of many records of a few fixed forms (the memory events): holds the
    // session's lock and its re-entry guard while it lives, as the write of
    // any one record does, so that a batch takes them once.
    class DirectRecords {
    public:
        explicit DirectRecords(Telemetry* session);
        ~DirectRecords();
        DirectRecords(const DirectRecords&) = delete;
        DirectRecords& operator=(const DirectRecords&) = delete;
        // Whether a ".value" record of name would be written now (the
        // session open and not already writing, its filter passing the
        // name); the filter changes only by the tool's commands, which
        // are not read while the batch holds the session.
        bool passes(const char* name);
        // The stream's writer (null for a sink without one); whole values
        // only, and only while the session is active.
        TelemetryQmfWriter* writer();
        // A record the usual way, as writeValue writes it.
        void writeValue(const char* name, const QmfObject* value);

    private:
        Telemetry* session_;
        CriticalSectionGuard hold_;
        bool open_;
    };

private:
    class RecordFrame;

    // The transport's listener: a lost connection closes the session.
    void onConnect() override {}
    void onClose() override { stop(); }
    void onData(const uint8_t* bytes, size_t length) override { receive(bytes, length); }
    // The reader's ring is full: consume what arrived.
    void readerBufferFull() override { pollCommands(); }
    void registerBuiltinCommands();

    // Under the lock, in an open frame.
    bool passesFilter(const char* name, bool uncached);
    void writeValueRecord(const char* name, const TelemetryValue& value, bool uncached = false);
    void writeTimingRecord(TelemetryRecordKind kind, const char* name, uint64_t start, bool force,
                           const TelemetryValue& value, bool uncached = false);

    TelemetryRecordSink* const sink_;
    TelemetryClock* const clock_;
    TelemetryTransport* const transport_;
    PlatformCriticalSection lock_;
    // Read by span beginnings without the lock.
    std::atomic<uint64_t> sessionStart_{0};
    std::atomic<uint32_t> spanThreshold_{kDefaultSpanThreshold};
    // Session-clock time of the last timing record written.
    uint64_t lastTimingRecord_ = 0;
    // Set while a record is written or the sink flushed.
    bool reentered_ = false;
    // The session's metric filter; null without a session.
    MetricNameTree* metricTree_ = nullptr;
    StringHashTable commands_{kCommandTableBuckets,
                              StringHashTable::kCaseSensitive | StringHashTable::kOwnsKeys};
    // Wall-clock milliseconds of the last flush.
    uint64_t lastFlush_ = 0;
};

} // namespace player
