#include "player/telemetry/TelemetryRecords.h"

#include "player/telemetry/TelemetryQmfWriter.h"
#include "player/telemetry/TelemetryRect.h"

namespace player {

namespace {

constexpr const char* kValueMembers[] = {"name", "value"};
constexpr const char* kSpanMembers[] = {"name", "span", "delta"};
constexpr const char* kTimeMembers[] = {"name", "delta"};
constexpr const char* kSpanValueMembers[] = {"name", "span", "delta", "value"};
constexpr const char* kErrorMembers[] = {"code", "message", "data"};
constexpr const char* kResponseMembers[] = {"result", "error", "id"};
constexpr const char* kRectMembers[] = {"xmin", "xmax", "ymin", "ymax"};

const QmfStaticTraits kValueTraits(".value", kValueMembers, 2);
const QmfStaticTraits kSpanTraits(".span", kSpanMembers, 3);
const QmfStaticTraits kTimeTraits(".time", kTimeMembers, 2);
const QmfStaticTraits kSpanValueTraits(".spanValue", kSpanValueMembers, 4);
const QmfStaticTraits kErrorTraits(".error", kErrorMembers, 3);
const QmfStaticTraits kResponseTraits(".response", kResponseMembers, 3);

} // namespace

void writeTelemetryValue(TelemetryQmfWriter& writer, const TelemetryValue& value) {
    switch (value.kind) {
    case TelemetryValueKind::kNone:
        writer.writeNull();
        break;
    case TelemetryValueKind::kBool:
        writer.writeBoolean(value.boolean);
        break;
    case TelemetryValueKind::kUInt:
        writer.writeUInt(value.uint32);
        break;
    case TelemetryValueKind::kInt:
        writer.writeInt(value.int32);
        break;
    case TelemetryValueKind::kDouble:
        writer.writeDouble(value.number);
        break;
    case TelemetryValueKind::kString:
        writer.writeStringValue(value.text);
        break;
    case TelemetryValueKind::kUInt64:
        writer.writeUInt64(value.uint64);
        break;
    case TelemetryValueKind::kInt64:
        writer.writeInt64(value.int64);
        break;
    case TelemetryValueKind::kBytes:
        writer.writeBytesValue(value.bytes.data, value.bytes.length);
        break;
    case TelemetryValueKind::kUIntVector:
        writer.writeUIntVectorValue(value.uints.elements, value.uints.count);
        break;
    case TelemetryValueKind::kObject:
        writer.writeObject(value.object);
        break;
    case TelemetryValueKind::kQmfValue:
        writer.writeQmfValue(value.qmfValue);
        break;
    }
}

const QmfTraits* TelemetryValueRecord::traits() {
    return &kValueTraits;
}

void TelemetryValueRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeStringValue(name_);
    writeTelemetryValue(writer, value_);
}

const QmfTraits* TelemetrySpanRecord::traits() {
    return &kSpanTraits;
}

void TelemetrySpanRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeStringValue(name_);
    writer.writeUInt64(span_);
    writer.writeUInt64(delta_);
}

const QmfTraits* TelemetryTimeRecord::traits() {
    return &kTimeTraits;
}

void TelemetryTimeRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeStringValue(name_);
    writer.writeUInt64(delta_);
}

const QmfTraits* TelemetrySpanValueRecord::traits() {
    return &kSpanValueTraits;
}

void TelemetrySpanValueRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeStringValue(name_);
    writer.writeUInt64(span_);
    writer.writeUInt64(delta_);
    writeTelemetryValue(writer, value_);
}

const QmfTraits* TelemetryErrorRecord::traits() {
    return &kErrorTraits;
}

void TelemetryErrorRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeInt(code_);
    writer.writeStringValue(message_);
    writer.writeStringValue(data_);
}

TelemetryResponseRecord TelemetryResponseRecord::ofBool(int32_t id, bool result) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kBool;
    value.boolean = result;
    return TelemetryResponseRecord(id, value, nullptr);
}

TelemetryResponseRecord TelemetryResponseRecord::ofUInt(int32_t id, uint32_t result) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kUInt;
    value.uint32 = result;
    return TelemetryResponseRecord(id, value, nullptr);
}

TelemetryResponseRecord TelemetryResponseRecord::ofString(int32_t id, const char* result) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kString;
    value.text = result;
    return TelemetryResponseRecord(id, value, nullptr);
}

TelemetryResponseRecord TelemetryResponseRecord::ofValue(int32_t id, const QmfValue* result) {
    TelemetryValue value;
    value.kind = TelemetryValueKind::kQmfValue;
    value.qmfValue = result;
    return TelemetryResponseRecord(id, value, nullptr);
}

TelemetryResponseRecord TelemetryResponseRecord::ofError(int32_t id, const TelemetryErrorRecord* error) {
    return TelemetryResponseRecord(id, TelemetryValue(), error);
}

const QmfTraits* TelemetryResponseRecord::traits() {
    return &kResponseTraits;
}

void TelemetryResponseRecord::writeMembers(TelemetryQmfWriter& writer) const {
    writeTelemetryValue(writer, result_);
    if (error_)
        writer.writeObject(error_);
    else
        writer.writeStringValue(nullptr);
    writer.writeInt(id_);
}

const QmfTraits* TelemetryRect::traits() {
    // Made on first use; lives for the whole run.
    static const QmfStaticTraits rectTraits(".rect", kRectMembers, 4);
    return &rectTraits;
}

void TelemetryRect::writeMembers(TelemetryQmfWriter& writer) const {
    writer.writeInt(xmin_);
    writer.writeInt(xmax_);
    writer.writeInt(ymin_);
    writer.writeInt(ymax_);
}

} // namespace player
