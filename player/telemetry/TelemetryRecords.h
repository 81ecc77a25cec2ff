// The record classes of the telemetry stream: each record is a transient
// object built on the stack for one write, of a sealed class whose static
// traits cross the wire once per session. The ".value" and ".spanValue"
// records carry their value in the session's tagged form, one traits for
// every value kind.
#pragma once

#include <cstdint>

#include "player/telemetry/QmfObject.h"
#include "player/telemetry/TelemetryRecord.h"

namespace player {

// A record class: transient, never counted, write-only.
class TelemetryRecordObject : public QmfObject {
public:
    bool transient() const override { return true; }

protected:
    TelemetryRecordObject() : QmfObject(false) {}
};

// ".value" {name, value}.
class TelemetryValueRecord : public TelemetryRecordObject {
public:
    TelemetryValueRecord(const char* name, const TelemetryValue& value) : name_(name), value_(value) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    const char* name_;
    const TelemetryValue& value_;
};

// ".span" {name, span, delta}.
class TelemetrySpanRecord : public TelemetryRecordObject {
public:
    TelemetrySpanRecord(const char* name, uint64_t span, uint64_t delta)
        : name_(name), span_(span), delta_(delta) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    const char* name_;
    uint64_t span_, delta_;
};

// ".time" {name, delta}.
class TelemetryTimeRecord : public TelemetryRecordObject {
public:
    TelemetryTimeRecord(const char* name, uint64_t delta) : name_(name), delta_(delta) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    const char* name_;
    uint64_t delta_;
};

// ".spanValue" {name, span, delta, value}.
class TelemetrySpanValueRecord : public TelemetryRecordObject {
public:
    TelemetrySpanValueRecord(const char* name, uint64_t span, uint64_t delta, const TelemetryValue& value)
        : name_(name), span_(span), delta_(delta), value_(value) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    const char* name_;
    uint64_t span_, delta_;
    const TelemetryValue& value_;
};

// ".error" {code, message, data}: inside a failed ".response".
class TelemetryErrorRecord : public TelemetryRecordObject {
public:
    TelemetryErrorRecord(int32_t code, const char* message, const char* data = nullptr)
        : code_(code), message_(message), data_(data) {}
    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    int32_t code_;
    const char* message_;
    const char* data_;
};

// ".response" {result, error, id}: the answer to a request. The result is a
// boolean, an unsigned integer or a string (null when the request failed).
class TelemetryResponseRecord : public TelemetryRecordObject {
public:
    static TelemetryResponseRecord ofBool(int32_t id, bool result);
    static TelemetryResponseRecord ofUInt(int32_t id, uint32_t result);
    static TelemetryResponseRecord ofString(int32_t id, const char* result);
    static TelemetryResponseRecord ofError(int32_t id, const TelemetryErrorRecord* error);
    // Any value of the codec (null for none).
    static TelemetryResponseRecord ofValue(int32_t id, const QmfValue* result);

    static const QmfTraits* traits();
    const QmfTraits* getTraits() const override { return traits(); }
    void writeMembers(TelemetryQmfWriter& writer) const override;

private:
    TelemetryResponseRecord(int32_t id, TelemetryValue result, const TelemetryErrorRecord* error)
        : id_(id), result_(result), error_(error) {}

    int32_t id_;
    TelemetryValue result_;
    const TelemetryErrorRecord* error_;
};

// Writes a record's tagged value as the writer's value of that kind.
void writeTelemetryValue(TelemetryQmfWriter& writer, const TelemetryValue& value);

} // namespace player
