#include "player/telemetry/TelemetryStreamSink.h"

#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"

namespace player {

TelemetryStreamSink::TelemetryStreamSink(TelemetryByteSink* bytes) : bytes_(bytes) {}

TelemetryStreamSink::~TelemetryStreamSink() {
    close();
}

void TelemetryStreamSink::open() {
    close();
    references_ = new QmfReferenceTables();
    context_ = new QmfCodecContext(references_, nullptr, nullptr);
    writer_ = new TelemetryQmfWriter(context_, bytes_);
}

void TelemetryStreamSink::close() {
    // The session flushed before closing; what is left is dropped.
    delete writer_;
    delete context_;
    delete references_;
    writer_ = nullptr;
    context_ = nullptr;
    references_ = nullptr;
}

void TelemetryStreamSink::write(const TelemetryRecord& record) {
    if (!writer_) return;
    switch (record.kind) {
    case TelemetryRecordKind::kValue: {
        const TelemetryValueRecord object(record.name, record.value);
        writer_->writeObject(&object);
        break;
    }
    case TelemetryRecordKind::kSpan: {
        const TelemetrySpanRecord object(record.name, record.span, record.delta);
        writer_->writeObject(&object);
        break;
    }
    case TelemetryRecordKind::kTime: {
        const TelemetryTimeRecord object(record.name, record.delta);
        writer_->writeObject(&object);
        break;
    }
    case TelemetryRecordKind::kSpanValue: {
        const TelemetrySpanValueRecord object(record.name, record.span, record.delta, record.value);
        writer_->writeObject(&object);
        break;
    }
    }
}

void TelemetryStreamSink::flush() {
    if (writer_) writer_->sendBuffered();
}

uint32_t TelemetryStreamSink::bufferLength() const {
    return writer_ ? writer_->capacity() : 0;
}

size_t TelemetryStreamSink::memorySize() const {
    if (!writer_) return sizeof(*this);
    return sizeof(*this) + writer_->capacity() + references_->memorySize();
}

} // namespace player
