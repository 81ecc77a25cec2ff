#include "player/telemetry/TelemetryStreamSink.h"

#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/TelemetryQmfReader.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRecords.h"
#include "player/telemetry/TelemetryRequest.h"

namespace player {

TelemetryStreamSink::TelemetryStreamSink(TelemetryByteSink* bytes) : bytes_(bytes) {}

TelemetryStreamSink::~TelemetryStreamSink() {
    close();
}

void TelemetryStreamSink::open() {
    close();
    references_ = new QmfReferenceTables();
    reads_ = new QmfReadTables();
    registry_ = new QmfClassRegistry();
    // Incoming ".request" objects are made as requests.
    registry_->registerTraits(TelemetryRequest::traits());
    context_ = new QmfCodecContext(references_, reads_, registry_);
    writer_ = new TelemetryQmfWriter(context_, bytes_);
    reader_ = new TelemetryQmfReader(context_, readerOwner_);
}

void TelemetryStreamSink::close() {
    // The session flushed before closing; what is left is dropped.
    delete reader_;
    delete writer_;
    // What the read tables still hold goes before the registry whose
    // traits made it.
    delete reads_;
    delete registry_;
    delete context_;
    delete references_;
    reader_ = nullptr;
    writer_ = nullptr;
    reads_ = nullptr;
    registry_ = nullptr;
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
    return sizeof(*this) + writer_->capacity() + references_->memorySize() + reads_->memorySize() +
           reader_->capacity();
}

void TelemetryStreamSink::writeObject(const QmfObject* object) {
    if (writer_) writer_->writeObject(object);
}

void TelemetryStreamSink::setBufferLength(uint32_t length) {
    if (writer_) writer_->setBufferLength(length);
}

uint32_t TelemetryStreamSink::requestedBufferLength() const {
    return writer_ ? writer_->requestedLength() : 0;
}

bool TelemetryStreamSink::hasBufferedBytes() const {
    return writer_ && writer_->used() > 0;
}

} // namespace player
