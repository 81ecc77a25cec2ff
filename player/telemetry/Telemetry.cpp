#include "player/telemetry/Telemetry.h"

#include <cmath>

#include "gc/Platform.h"
#include "gc/SystemAlloc.h"
#include <cstring>

#include "player/foundation/CStringUtils.h"
#include "player/telemetry/MetricNameTree.h"
#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRequest.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

namespace {

class HostTelemetryClock : public TelemetryClock {
public:
    uint64_t absoluteTicks() override { return HXgc::absoluteTicks(); }
    uint64_t ticksTimebase() override { return HXgc::ticksTimebase(); }
    double currentTimeMillisDouble() override { return HXgc::currentTimeMillisDouble(); }
};

} // namespace

TelemetryClock* TelemetryClock::host() {
    static HostTelemetryClock clock;
    return &clock;
}

// The common frame of every recording call: holds the lock for its scope
// and, when the session is open and not already writing, the re-entry
// guard. Without a session or while re-entered it is closed and the call
// records nothing.
class Telemetry::RecordFrame {
public:
    explicit RecordFrame(Telemetry* session) : session_(session), hold_(session->lock_) {
        open_ = session_->isActive() && !session_->reentered_;
        if (open_) session_->reentered_ = true;
    }
    ~RecordFrame() {
        if (open_) session_->reentered_ = false;
    }
    RecordFrame(const RecordFrame&) = delete;
    RecordFrame& operator=(const RecordFrame&) = delete;

    explicit operator bool() const { return open_; }

private:
    Telemetry* session_;
    CriticalSectionGuard hold_;
    bool open_ = false;
};

Telemetry::Telemetry(TelemetryRecordSink* sink, TelemetryClock* clock, TelemetryTransport* transport)
    : sink_(sink), clock_(clock ? clock : TelemetryClock::host()), transport_(transport) {
    registerBuiltinCommands();
    if (sink_) sink_->setReaderOwner(this);
    if (transport_) transport_->setListener(this);
}

Telemetry::~Telemetry() {
    if (transport_) transport_->setListener(nullptr);
    startSession(false);
    if (sink_) sink_->setReaderOwner(nullptr);
}

uint64_t Telemetry::currentTime() {
    const uint64_t now = clock_->absoluteTicks();
    const uint64_t start = sessionStart_.load(std::memory_order_relaxed);
    if (now <= start) return 0;
    return uint64_t(double(now - start) * 1000000.0 / double(clock_->ticksTimebase()));
}

void Telemetry::start() {
    startSession(true);
}

void Telemetry::stop() {
    startSession(false);
}

void Telemetry::startSession(bool open) {
    CriticalSectionGuard hold(lock_);
    if (isActive()) {
        flush();
        if (transport_) transport_->close();
        sink_->close();
        setEnabled(false);
        reentered_ = false;
        delete metricTree_;
        metricTree_ = nullptr;
    }
    if (!open || !sink_) return;
    sink_->open();
    metricTree_ = new MetricNameTree();
    sessionStart_.store(clock_->absoluteTicks(), std::memory_order_relaxed);
    setSpanThreshold(kDefaultSpanThreshold);
    // The session clock starts again at 0, and so do the timing records'
    // deltas: the tool sums them from the session's beginning.
    lastTimingRecord_ = 0;
    lastFlush_ = uint64_t(clock_->currentTimeMillisDouble());
    setEnabled(true);
    // Whether the connect started or not, the session records: the bytes
    // wait in the transport until a connection takes them.
    if (transport_) (void)transport_->connect();
    writeString(".tlm.version", "3,2");
    writeDouble(".tlm.meta", 0);
    writeDouble(".tlm.date", std::floor(clock_->currentTimeMillisDouble()));
}

void Telemetry::flush() {
    CriticalSectionGuard hold(lock_);
    if (!isActive()) return;
    const bool wasReentered = reentered_;
    reentered_ = true;
    sink_->flush();
    if (transport_) transport_->flush();
    reentered_ = wasReentered;
    lastFlush_ = uint64_t(clock_->currentTimeMillisDouble());
}

void Telemetry::tick() {
    if (!isActive()) return;
    pollCommands();
    CriticalSectionGuard hold(lock_);
    if (!isActive()) return;
    const bool pushNow = sink_->hasBufferedBytes() && sink_->requestedBufferLength() <= 256;
    if (!pushNow && uint64_t(clock_->currentTimeMillisDouble()) - lastFlush_ < kFlushInterval) return;
    writeTxTime();
    flush();
}

void Telemetry::writeTxTime() {
    if (!transport_ || !isActive()) return;
    uint64_t sendTime = 0;
    {
        CriticalSectionGuard hold(lock_);
        if (!isActive() || reentered_ || !passesFilter(".tlm.txtime", false)) return;
        sendTime = transport_->takeSendTime();
    }
    if (sendTime) writeUInt64(".tlm.txtime", sendTime);
}

// ---- The tool's requests

TelemetryRequestContext::TelemetryRequestContext(TelemetryRequest* request, TelemetryResponseSink* responses)
    : request_(request), responses_(responses) {
    if (request_) request_->retain();
}

TelemetryRequestContext::~TelemetryRequestContext() {
    if (request_) request_->release();
}

void TelemetryRequestContext::respond(const TelemetryResponseRecord& response) {
    if (request_ && request_->hasId() && responses_) responses_->writeResponse(&response);
}

void TelemetryRequestContext::respondError(int32_t code, const char* message) {
    if (!request_ || !request_->hasId()) return;
    const TelemetryErrorRecord error(code, message);
    respond(TelemetryResponseRecord::ofError(request_->id(), &error));
}

void Telemetry::registerBuiltinCommands() {
    for (const char* name : kBuiltinCommands) addCommandHandler(name, this);
}

void Telemetry::pollCommands() {
    if (!isActive()) return;
    TelemetrySpan span(this, ".tlm.commandtime");
    for (;;) {
        TelemetryQmfReader* reader = isActive() ? sink_->reader() : nullptr;
        if (!reader || reader->stopped() || !reader->available()) break;
        QmfObject* object = reader->readRequest();
        if (!object) break;
        if (object->getTraits() == TelemetryRequest::traits()) {
            TelemetryRequestContext context(static_cast<TelemetryRequest*>(object), this);
            dispatchCommand(&context);
        }
        object->release();
    }
}

void Telemetry::receive(const uint8_t* bytes, size_t length) {
    TelemetryQmfReader* reader = isActive() ? sink_->reader() : nullptr;
    if (reader && bytes && length) reader->feed(bytes, length);
}

void Telemetry::sendRaw(const uint8_t* bytes, size_t length) {
    if (transport_) transport_->send(bytes, length);
}

void Telemetry::writeResponse(const QmfObject* response) {
    if (!response || response->getTraits() != TelemetryResponseRecord::traits()) return;
    if (!isActive()) return;
    RecordFrame frame(this);
    if (frame) sink_->writeObject(response);
}

void Telemetry::dispatchCommand(TelemetryRequestContext* context) {
    TelemetryRequest* request = context->request();
    TelemetryCommandHandler* handler = request->method() ? commandHandler(request->method()) : nullptr;
    if (handler && handler->handleCommand(context)) return;
    context->respondError(kInvalidMethod, "Invalid method");
}

namespace {

// The first argument of a request: false when there is none.
bool firstParameter(const TelemetryRequest* request, QmfValue* out) {
    return request->params() && request->params()->denseValue(0, out);
}

} // namespace

bool Telemetry::handleCommand(TelemetryRequestContext* context) {
    const TelemetryRequest* request = context->request();
    const char* method = request->method();
    if (!method) return false;
    int command = -1;
    for (int i = 0; i < int(std::size(kBuiltinCommands)); ++i)
        if (std::strcmp(method, kBuiltinCommands[i]) == 0) command = i;
    if (command < 0) return false;
    const int32_t id = request->id();
    if (command == 3) {
        context->respond(TelemetryResponseRecord::ofUInt(id, bufferLength()));
        return true;
    }
    QmfValue argument;
    const bool present = firstParameter(request, &argument);
    if (command <= 2) {
        // The metric commands take a pattern or a name.
        const char* text = present ? argument.text() : nullptr;
        if (!text) {
            context->respondError(kInvalidParameters, "Invalid parameters");
            return true;
        }
        if (command == 2) {
            context->respond(TelemetryResponseRecord::ofBool(id, isMetricEnabled(text, false)));
            return true;
        }
        setMetricEnabled(text, command == 0);
        context->respond(TelemetryResponseRecord::ofBool(id, true));
        return true;
    }
    // The two set commands take an integer, never a double.
    if (!present || argument.marker() != QmfValue::kInteger) {
        context->respondError(kInvalidParameters, "Invalid parameters");
        return true;
    }
    const uint32_t value = uint32_t(argument.integer());
    if (command == 4)
        setBufferLength(value);
    else
        setSpanThreshold(value);
    context->respond(TelemetryResponseRecord::ofBool(id, true));
    return true;
}

bool Telemetry::passesFilter(const char* name, bool uncached) {
    if (!metricTree_ || metricTree_->generation() == 0) return true;
    return uncached ? metricTree_->lookup(name) : metricTree_->isEnabled(name);
}

void Telemetry::writeValueRecord(const char* name, const TelemetryValue& value, bool uncached) {
    if (!isActive()) return;
    RecordFrame frame(this);
    if (!frame || !passesFilter(name, uncached)) return;
    TelemetryRecord record;
    record.kind = TelemetryRecordKind::kValue;
    record.name = name;
    record.value = value;
    sink_->write(record);
}

void Telemetry::writeTimingRecord(TelemetryRecordKind kind, const char* name, uint64_t start, bool force,
                                  const TelemetryValue& value, bool uncached) {
    if (!isActive()) return;
    RecordFrame frame(this);
    if (!frame || !passesFilter(name, uncached)) return;
    const uint64_t now = currentTime();
    TelemetryRecord record;
    record.kind = kind;
    record.name = name;
    if (kind != TelemetryRecordKind::kTime) {
        // A start after now (a span of an earlier session) wraps to a
        // duration far above any threshold, and is kept.
        record.span = now - start;
        if (!force && record.span < spanThreshold()) return;
    }
    record.delta = now - lastTimingRecord_;
    record.value = value;
    lastTimingRecord_ = now;
    sink_->write(record);
}

namespace {

TelemetryValue boolValue(bool v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kBool;
    value.boolean = v;
    return value;
}
TelemetryValue uintValue(uint32_t v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kUInt;
    value.uint32 = v;
    return value;
}
TelemetryValue intValue(int32_t v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kInt;
    value.int32 = v;
    return value;
}
TelemetryValue doubleValue(double v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kDouble;
    value.number = v;
    return value;
}
TelemetryValue stringValue(const char* v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kString;
    value.text = v;
    return value;
}
TelemetryValue objectValue(const QmfObject* v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kObject;
    value.object = v;
    return value;
}
TelemetryValue qmfValue(const QmfValue* v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kQmfValue;
    value.qmfValue = v;
    return value;
}

} // namespace

void Telemetry::writeBool(const char* name, bool value) {
    writeValueRecord(name, boolValue(value));
}

void Telemetry::writeUInt(const char* name, uint32_t value) {
    writeValueRecord(name, uintValue(value));
}

void Telemetry::writeInt(const char* name, int32_t value) {
    writeValueRecord(name, intValue(value));
}

void Telemetry::writeDouble(const char* name, double value) {
    writeValueRecord(name, doubleValue(value));
}

void Telemetry::writeString(const char* name, const char* value) {
    writeValueRecord(name, stringValue(value));
}

void Telemetry::writeUInt64(const char* name, uint64_t v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kUInt64;
    value.uint64 = v;
    writeValueRecord(name, value);
}

void Telemetry::writeInt64(const char* name, int64_t v) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kInt64;
    value.int64 = v;
    writeValueRecord(name, value);
}

void Telemetry::writeBytes(const char* name, const uint8_t* data, uint32_t length) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kBytes;
    value.bytes = {data, length};
    writeValueRecord(name, value);
}

void Telemetry::writeUIntVector(const char* name, const uint32_t* elements, uint32_t count) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kUIntVector;
    value.uints = {elements, count};
    writeValueRecord(name, value);
}

void Telemetry::writeValue(const char* name, const QmfObject* value, bool uncached) {
    writeValueRecord(name, objectValue(value), uncached);
}

Telemetry::DirectRecords::DirectRecords(Telemetry* session) : session_(session), hold_(session->lock_) {
    open_ = session_->isActive() && !session_->reentered_;
    if (open_) session_->reentered_ = true;
}

Telemetry::DirectRecords::~DirectRecords() {
    if (open_) session_->reentered_ = false;
}

bool Telemetry::DirectRecords::passes(const char* name) {
    return open_ && session_->isActive() && session_->passesFilter(name, false);
}

TelemetryQmfWriter* Telemetry::DirectRecords::writer() {
    return open_ && session_->isActive() ? session_->sink_->qmfWriter() : nullptr;
}

void Telemetry::DirectRecords::writeValue(const char* name, const QmfObject* value) {
    if (!open_ || !session_->isActive() || !session_->passesFilter(name, false)) return;
    TelemetryRecord record;
    record.kind = TelemetryRecordKind::kValue;
    record.name = name;
    record.value = objectValue(value);
    session_->sink_->write(record);
}

void Telemetry::writeQmfValue(const char* name, const QmfValue* value, bool uncached) {
    writeValueRecord(name, qmfValue(value), uncached);
}

void Telemetry::writeSpan(const char* name, uint64_t start, bool force, bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpan, name, start, force, TelemetryValue(), uncached);
}

void Telemetry::writeTime(const char* name) {
    writeTimingRecord(TelemetryRecordKind::kTime, name, 0, false, TelemetryValue());
}

void Telemetry::writeSpanObject(const char* name, uint64_t start, const QmfObject* value, bool force,
                                bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpanValue, name, start, force, objectValue(value), uncached);
}

void Telemetry::writeSpanQmfValue(const char* name, uint64_t start, const QmfValue* value, bool force,
                                  bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpanValue, name, start, force, qmfValue(value), uncached);
}

void Telemetry::writeSpanUInt(const char* name, uint64_t start, uint32_t value, bool force, bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpanValue, name, start, force, uintValue(value), uncached);
}

void Telemetry::writeSpanInt(const char* name, uint64_t start, int32_t value, bool force, bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpanValue, name, start, force, intValue(value), uncached);
}

void Telemetry::writeSpanString(const char* name, uint64_t start, const char* value, bool force,
                                bool uncached) {
    writeTimingRecord(TelemetryRecordKind::kSpanValue, name, start, force, stringValue(value), uncached);
}

uint32_t Telemetry::bufferLength() {
    if (!isActive()) return 0;
    CriticalSectionGuard hold(lock_);
    return isActive() ? sink_->bufferLength() : 0;
}

void Telemetry::setBufferLength(uint32_t length) {
    CriticalSectionGuard hold(lock_);
    if (isActive()) sink_->setBufferLength(length);
}

bool Telemetry::isMetricEnabled(const char* name, bool cached) {
    if (!isActive()) return false;
    CriticalSectionGuard hold(lock_);
    if (!isActive()) return false;
    if (metricTree_->generation() == 0) return true;
    return cached ? metricTree_->isEnabled(name) : metricTree_->lookup(name);
}

void Telemetry::setMetricEnabled(const char* pattern, bool enabled) {
    CriticalSectionGuard hold(lock_);
    if (isActive()) metricTree_->setEnabled(pattern, enabled);
}

bool Telemetry::addCommandHandler(const char* name, TelemetryCommandHandler* handler) {
    if (!name) return false;
    CriticalSectionGuard hold(lock_);
    uintptr_t existing;
    if (commands_.lookup(name, &existing)) return false;
    char* copy = heapStrDup(name);
    if (commands_.insert(copy, uintptr_t(handler))) return true;
    HXgc::systemFree(copy);
    return false;
}

void Telemetry::removeCommandHandler(const char* name) {
    if (!name) return;
    CriticalSectionGuard hold(lock_);
    commands_.remove(name);
}

TelemetryCommandHandler* Telemetry::commandHandler(const char* name) {
    CriticalSectionGuard hold(lock_);
    uintptr_t handler = 0;
    if (!name || !commands_.lookup(name, &handler)) return nullptr;
    return reinterpret_cast<TelemetryCommandHandler*>(handler);
}

size_t Telemetry::memorySize(size_t* transportBytes) {
    CriticalSectionGuard hold(lock_);
    const size_t transport = transport_ ? transport_->memorySize() : 0;
    if (transportBytes) *transportBytes = transport;
    size_t bytes = sizeof(*this) + size_t(commands_.entryCount()) * sizeof(HashTable::Entry) + transport;
    if (isActive()) bytes += sink_->memorySize() + metricTree_->memorySize();
    return bytes;
}

} // namespace player
