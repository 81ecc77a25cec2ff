// The session's record sink that encodes the telemetry stream: each session
// gets fresh reference and read tables, a class registry knowing ".request",
// a codec context, a writer (1,024-byte buffer) over the byte sink and a
// reader of the tool's requests; each record is written as its record
// class, one top-level object. Full buffers and flushes go to the byte sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/telemetry/TelemetryRecord.h"

namespace player {

class QmfClassRegistry;
class QmfCodecContext;
class QmfReadTables;
class QmfReferenceTables;
class TelemetryByteSink;
class TelemetryQmfWriter;

class TelemetryStreamSink : public TelemetryRecordSink {
public:
    // The byte sink (for a session, the transport) is not owned.
    explicit TelemetryStreamSink(TelemetryByteSink* bytes);
    ~TelemetryStreamSink() override;
    TelemetryStreamSink(const TelemetryStreamSink&) = delete;
    TelemetryStreamSink& operator=(const TelemetryStreamSink&) = delete;

    void open() override;
    void close() override;
    void write(const TelemetryRecord& record) override;
    void flush() override;
    uint32_t bufferLength() const override;
    size_t memorySize() const override;
    void setReaderOwner(TelemetryReaderNotification* owner) override { readerOwner_ = owner; }
    TelemetryQmfReader* reader() const override { return reader_; }
    void writeObject(const QmfObject* object) override;
    void setBufferLength(uint32_t length) override;
    uint32_t requestedBufferLength() const override;
    bool hasBufferedBytes() const override;
    TelemetryQmfWriter* qmfWriter() const override { return writer_; }

    // The session's writer and codec context; null between sessions.
    TelemetryQmfWriter* writer() const { return writer_; }
    QmfCodecContext* context() const { return context_; }

private:
    TelemetryByteSink* bytes_;
    TelemetryReaderNotification* readerOwner_ = nullptr;
    QmfReferenceTables* references_ = nullptr;
    QmfReadTables* reads_ = nullptr;
    QmfClassRegistry* registry_ = nullptr;
    TelemetryQmfReader* reader_ = nullptr;
    QmfCodecContext* context_ = nullptr;
    TelemetryQmfWriter* writer_ = nullptr;
};

} // namespace player
