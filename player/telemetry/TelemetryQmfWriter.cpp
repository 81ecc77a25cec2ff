#include "player/telemetry/TelemetryQmfWriter.h"

#include <algorithm>
#include <cstring>

#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfDate.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/QmfReferenceTables.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/QmfVector.h"
#include "player/telemetry/QmfXml.h"

namespace player {

namespace {

uint32_t clampBufferLength(uint32_t length) {
    return std::clamp(length, TelemetryQmfWriter::kMinBufferLength, TelemetryQmfWriter::kMaxBufferLength);
}

constexpr int32_t kIntegerMin = -(1 << 28);
constexpr int32_t kIntegerMax = (1 << 28) - 1;

} // namespace

TelemetryQmfWriter::TelemetryQmfWriter(QmfCodecContext* context, TelemetryByteSink* sink, uint32_t length)
    : context_(context), tables_(context ? context->referenceTables() : nullptr), sink_(sink) {
    requestedLength_ = length;
    capacity_ = clampBufferLength(length);
    buffer_ = new uint8_t[capacity_];
}

TelemetryQmfWriter::TelemetryQmfWriter(QmfCodecContext* context)
    : context_(context), tables_(context ? context->referenceTables() : nullptr) {}

TelemetryQmfWriter::~TelemetryQmfWriter() {
    delete[] buffer_;
}

void TelemetryQmfWriter::setContext(QmfCodecContext* context) {
    context_ = context;
    tables_ = context ? context->referenceTables() : nullptr;
}

void TelemetryQmfWriter::put(const uint8_t* bytes, size_t count) {
    if (count <= size_t(capacity_ - used_)) {
        // Most puts are a marker or a number of a few bytes.
        if (count <= 9) {
            for (size_t i = 0; i < count; ++i) buffer_[used_ + i] = bytes[i];
            used_ += uint32_t(count);
            return;
        }
        std::memcpy(buffer_ + used_, bytes, count);
        used_ += uint32_t(count);
        return;
    }
    sendBuffered();
    if (count > capacity_) {
        if (sink_) sink_->sendBytes(bytes, count);
        return;
    }
    std::memcpy(buffer_, bytes, count);
    used_ = uint32_t(count);
}

void TelemetryQmfWriter::sendBuffered() {
    if (used_ && sink_) sink_->sendBytes(buffer_, used_);
    used_ = 0;
}

void TelemetryQmfWriter::endValue() {
    if (tables_) tables_->clearObjects();
}

void TelemetryQmfWriter::setBufferLength(uint32_t length) {
    requestedLength_ = length;
    const uint32_t capacity = clampBufferLength(length);
    if (capacity == capacity_) return;
    if (used_ > 0 && used_ >= capacity) sendBuffered();
    uint8_t* buffer = new uint8_t[capacity];
    if (used_) std::memcpy(buffer, buffer_, used_);
    delete[] buffer_;
    buffer_ = buffer;
    capacity_ = capacity;
}

void TelemetryQmfWriter::endComposite() {
    if (--depth_ == 0) {
        ++topLevelCount_;
        endValue();
    }
}

void TelemetryQmfWriter::putU29(uint32_t v) {
    uint8_t b[4];
    putSmall(b, encodeU29(v, b));
}

uint32_t TelemetryQmfWriter::encodeDouble(double number, uint8_t* out) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof(bits));
    out[0] = QmfValue::kDouble;
    for (int i = 0; i < 8; ++i) out[1 + i] = uint8_t(bits >> (56 - 8 * i));
    return 9;
}

uint32_t TelemetryQmfWriter::recordPrefix(const QmfTraits* recordTraits, const char* name,
                                          const QmfTraits* valueTraits, uint8_t* out) {
    if (!tables_ || depth_ != 0 || !name || !*name) return 0;
    if (recordTraits->isDynamic() || valueTraits->isDynamic() || recordTraits->transient() ||
        valueTraits->transient())
        return 0;
    const int32_t outer = tables_->findTraits(recordTraits);
    const int32_t inner = tables_->findTraits(valueTraits);
    const int32_t text = tables_->findString(name, std::strlen(name));
    if (outer < 0 || inner < 0 || text < 0) return 0;
    // What writeObject puts for the record, its name member and the start
    // of the transient value (whose reserved object index leaves no byte).
    uint32_t n = 0;
    out[n++] = QmfValue::kObject;
    n += encodeU29((uint32_t(outer) << 2) | 1, out + n);
    out[n++] = QmfValue::kString;
    n += encodeU29(uint32_t(text) << 1, out + n);
    out[n++] = QmfValue::kObject;
    n += encodeU29((uint32_t(inner) << 2) | 1, out + n);
    return n;
}

uint32_t TelemetryQmfWriter::stringValueReference(const char* text, size_t length, uint8_t* out) {
    if (!tables_ || !text || length == 0) return 0;
    const int32_t index = tables_->findString(text, length);
    if (index < 0) return 0;
    out[0] = QmfValue::kString;
    return 1 + encodeU29(uint32_t(index) << 1, out + 1);
}

void TelemetryQmfWriter::putDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint8_t b[9];
    b[0] = QmfValue::kDouble;
    for (int i = 0; i < 8; ++i) b[1 + i] = uint8_t(bits >> (56 - 8 * i));
    putSmall(b, uint32_t(sizeof(b)));
}

void TelemetryQmfWriter::writeBoolean(bool value) {
    putByte(value ? QmfValue::kTrue : QmfValue::kFalse);
    scalarDone();
}

void TelemetryQmfWriter::writeNull() {
    putByte(QmfValue::kNull);
    scalarDone();
}

void TelemetryQmfWriter::writeInt64(int64_t value) {
    if (value >= kIntegerMin && value <= kIntegerMax) {
        putByte(QmfValue::kInteger);
        putU29(uint32_t(value) & 0x1FFFFFFF);
    } else {
        putDouble(double(value));
    }
    scalarDone();
}

void TelemetryQmfWriter::writeInt(int32_t value) {
    writeInt64(value);
}

void TelemetryQmfWriter::writeUInt64(uint64_t value) {
    if (value <= uint64_t(kIntegerMax)) {
        putByte(QmfValue::kInteger);
        putU29(uint32_t(value));
    } else {
        putDouble(double(value));
    }
    scalarDone();
}

void TelemetryQmfWriter::writeUInt(uint32_t value) {
    writeUInt64(value);
}

void TelemetryQmfWriter::writeDouble(double value) {
    putDouble(value);
    scalarDone();
}

void TelemetryQmfWriter::writeU29(uint32_t value) {
    putU29(value);
}

void TelemetryQmfWriter::writeString(const char* text) {
    writeString(text, text ? std::strlen(text) : 0);
}

void TelemetryQmfWriter::writeString(const char* bytes, size_t length) {
    if (!bytes || length == 0) {
        putByte(0x01);
        return;
    }
    if (tables_) {
        const int32_t index = tables_->findString(bytes, length);
        if (index >= 0) {
            putU29(uint32_t(index) << 1);
            return;
        }
    }
    putU29(uint32_t(length << 1) | 1);
    put(reinterpret_cast<const uint8_t*>(bytes), length);
    if (tables_) tables_->addString(bytes, length);
}

void TelemetryQmfWriter::writeStringValue(const char* text) {
    writeStringValue(text, text ? std::strlen(text) : 0);
}

void TelemetryQmfWriter::writeStringValue(const char* bytes, size_t length) {
    if (!bytes) {
        writeNull();
        return;
    }
    putByte(QmfValue::kString);
    writeString(bytes, length);
    scalarDone();
}

bool TelemetryQmfWriter::writeObjectReference(const void* container) {
    if (!tables_) return false;
    if (!container) {
        tables_->reserveObjectIndex();
        return false;
    }
    const int32_t index = tables_->findObject(container);
    if (index >= 0) {
        putU29(uint32_t(index) << 1);
        return true;
    }
    tables_->addObject(container);
    return false;
}

void TelemetryQmfWriter::writeObject(const QmfObject* object) {
    beginComposite();
    if (!object) {
        putByte(QmfValue::kNull);
        endComposite();
        return;
    }
    putByte(QmfValue::kObject);
    if (!object->transient()) {
        if (writeObjectReference(static_cast<const QmfCounted*>(object))) {
            endComposite();
            return;
        }
    } else if (tables_) {
        tables_->reserveObjectIndex();
    }
    const QmfTraits* traits = object->getTraits();
    const int32_t traitsIndex = tables_ ? tables_->findTraits(traits) : -1;
    const bool dynamic = traits->isDynamic();
    if (traitsIndex >= 0) {
        putU29((uint32_t(traitsIndex) << 2) | 1);
    } else {
        if (tables_) {
            if (traits->transient())
                tables_->reserveTraitsIndex();
            else
                tables_->addTraits(traits);
        }
        const uint32_t count = traits->memberCount();
        putU29((dynamic ? 0x0B : 0x03) | (count << 4));
        writeString(traits->className());
        for (uint32_t i = 0; i < count; ++i) writeString(traits->memberName(i));
    }
    object->writeMembers(*this);
    if (dynamic) {
        while (const char* name = object->nextDynamicName()) {
            writeString(name);
            object->writeDynamicValue(*this);
        }
        putByte(0x01);
    }
    endComposite();
}

void TelemetryQmfWriter::writeBytesValue(const uint8_t* data, uint32_t length) {
    beginComposite();
    putByte(QmfValue::kByteArray);
    writeObjectReference(nullptr);
    putU29((length << 1) | 1);
    if (length) put(data, length);
    endComposite();
}

bool TelemetryQmfWriter::writeVectorHeader(uint8_t marker, const void* vector, uint32_t count, bool fixed) {
    putByte(marker);
    if (writeObjectReference(vector)) return true;
    putU29((count << 1) | 1);
    putByte(fixed ? 1 : 0);
    return false;
}

void TelemetryQmfWriter::writeUIntVectorValue(const uint32_t* elements, uint32_t count, bool fixed) {
    beginComposite();
    writeVectorHeader(QmfValue::kUIntVector, nullptr, count, fixed);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = elements[i];
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        put(b, 4);
    }
    endComposite();
}

void TelemetryQmfWriter::writeDoubleVectorValue(const double* elements, uint32_t count, bool fixed) {
    beginComposite();
    writeVectorHeader(QmfValue::kDoubleVector, nullptr, count, fixed);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &elements[i], sizeof bits);
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = uint8_t(bits >> (56 - 8 * k));
        put(b, 8);
    }
    endComposite();
}

void TelemetryQmfWriter::writeQmfValue(const QmfValue* value) {
    const uint8_t marker = value ? value->marker() : uint8_t(QmfValue::kNull);
    switch (marker) {
    case QmfValue::kFalse:
    case QmfValue::kTrue:
        writeBoolean(marker == QmfValue::kTrue);
        break;
    case QmfValue::kInteger:
        writeInt(value->integer());
        break;
    case QmfValue::kDouble:
        writeDouble(value->number());
        break;
    case QmfValue::kString:
        writeStringValue(value->text());
        break;
    case QmfValue::kObject:
        writeObject(static_cast<const QmfObject*>(value->container()));
        break;
    case QmfValue::kXmlDocument:
    case QmfValue::kXml:
        writeXml(static_cast<const QmfXml*>(value->container()));
        break;
    case QmfValue::kDate:
        writeDate(static_cast<const QmfDate*>(value->container()));
        break;
    case QmfValue::kArray:
        writeArray(static_cast<const QmfArray*>(value->container()));
        break;
    case QmfValue::kByteArray:
        writeByteArray(static_cast<const QmfByteArray*>(value->container()));
        break;
    case QmfValue::kIntVector:
        writeIntVector(static_cast<const QmfVector*>(value->container()));
        break;
    case QmfValue::kUIntVector:
        writeUIntVector(static_cast<const QmfVector*>(value->container()));
        break;
    case QmfValue::kDoubleVector:
        writeDoubleVector(static_cast<const QmfVector*>(value->container()));
        break;
    case QmfValue::kObjectVector:
        writeObjectVector(static_cast<const QmfVector*>(value->container()));
        break;
    case QmfValue::kDictionary:
        writeDictionary(static_cast<const QmfDictionary*>(value->container()));
        break;
    default:
        writeNull();
        break;
    }
}

void TelemetryQmfWriter::writeDate(const QmfDate* date) {
    beginComposite();
    if (!date) {
        putByte(QmfValue::kNull);
    } else {
        putByte(QmfValue::kDate);
        if (!writeObjectReference(static_cast<const QmfCounted*>(date))) {
            putByte(0x01);
            uint64_t bits;
            const double millis = date->millis();
            std::memcpy(&bits, &millis, sizeof(bits));
            uint8_t b[8];
            for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (56 - 8 * i));
            put(b, 8);
        }
    }
    endComposite();
}

void TelemetryQmfWriter::writeArray(const QmfArray* array) {
    beginComposite();
    if (!array) {
        putByte(QmfValue::kNull);
    } else {
        putByte(QmfValue::kArray);
        if (!writeObjectReference(static_cast<const QmfCounted*>(array))) {
            putU29((array->denseCount() << 1) | 1);
            array->writeAssociative(*this);
            putByte(0x01);
            array->writeDense(*this);
        }
    }
    endComposite();
}

void TelemetryQmfWriter::writeByteArray(const QmfByteArray* bytes) {
    beginComposite();
    if (!bytes) {
        putByte(QmfValue::kNull);
    } else {
        putByte(QmfValue::kByteArray);
        if (!writeObjectReference(static_cast<const QmfCounted*>(bytes))) {
            putU29((bytes->length() << 1) | 1);
            if (bytes->length()) put(bytes->data(), bytes->length());
        }
    }
    endComposite();
}

void TelemetryQmfWriter::writeXml(const QmfXml* xml) {
    beginComposite();
    if (!xml) {
        putByte(QmfValue::kNull);
    } else {
        putByte(xml->kind());
        if (!writeObjectReference(static_cast<const QmfCounted*>(xml))) {
            const std::string& text = xml->text();
            putU29(uint32_t(text.size() << 1) | 1);
            put(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
    }
    endComposite();
}

namespace {

void putWord(TelemetryQmfWriter& writer, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    writer.put(b, 4);
}

} // namespace

void TelemetryQmfWriter::writeIntVector(const QmfVector* vector) {
    beginComposite();
    if (!vector) {
        putByte(QmfValue::kNull);
    } else if (!writeVectorHeader(QmfValue::kIntVector, static_cast<const QmfCounted*>(vector),
                                  vector->length(), vector->fixed())) {
        for (uint32_t i = 0; i < vector->length(); ++i) putWord(*this, uint32_t(int32_t(vector->number(i))));
    }
    endComposite();
}

void TelemetryQmfWriter::writeUIntVector(const QmfVector* vector) {
    beginComposite();
    if (!vector) {
        putByte(QmfValue::kNull);
    } else if (!writeVectorHeader(QmfValue::kUIntVector, static_cast<const QmfCounted*>(vector),
                                  vector->length(), vector->fixed())) {
        for (uint32_t i = 0; i < vector->length(); ++i) putWord(*this, uint32_t(int64_t(vector->number(i))));
    }
    endComposite();
}

void TelemetryQmfWriter::writeDoubleVector(const QmfVector* vector) {
    beginComposite();
    if (!vector) {
        putByte(QmfValue::kNull);
    } else if (!writeVectorHeader(QmfValue::kDoubleVector, static_cast<const QmfCounted*>(vector),
                                  vector->length(), vector->fixed())) {
        for (uint32_t i = 0; i < vector->length(); ++i) {
            uint64_t bits;
            const double d = vector->number(i);
            std::memcpy(&bits, &d, sizeof(bits));
            putWord(*this, uint32_t(bits >> 32));
            putWord(*this, uint32_t(bits));
        }
    }
    endComposite();
}

void TelemetryQmfWriter::writeObjectVector(const QmfVector* vector) {
    beginComposite();
    if (!vector) {
        putByte(QmfValue::kNull);
    } else if (!writeVectorHeader(QmfValue::kObjectVector, static_cast<const QmfCounted*>(vector),
                                  vector->length(), vector->fixed())) {
        writeString(vector->typeName().empty() ? "*" : vector->typeName().c_str());
        for (uint32_t i = 0; i < vector->length(); ++i) writeQmfValue(vector->value(i));
    }
    endComposite();
}

void TelemetryQmfWriter::writeDictionary(const QmfDictionary* dictionary) {
    beginComposite();
    if (!dictionary) {
        putByte(QmfValue::kNull);
    } else {
        putByte(QmfValue::kDictionary);
        if (!writeObjectReference(static_cast<const QmfCounted*>(dictionary))) {
            putU29((dictionary->count() << 1) | 1);
            putByte(dictionary->weakKeys() ? 1 : 0);
            dictionary->forEach([&](const QmfValue& key, const QmfValue& value) {
                writeQmfValue(&key);
                writeQmfValue(&value);
            });
        }
    }
    endComposite();
}

} // namespace player
