#include "player/telemetry/QmfReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "bytes/ByteOrder.h"
#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfClassTraits.h"
#include "player/telemetry/QmfCodecContext.h"
#include "player/telemetry/QmfCycleGroup.h"
#include "player/telemetry/QmfDate.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfReadTables.h"
#include "player/telemetry/QmfValue.h"
#include "player/telemetry/QmfVector.h"
#include "player/telemetry/QmfXml.h"
#include "player/telemetry/TelemetryQmfWriter.h"

namespace player {

namespace {

QmfReadTables* readTablesOf(QmfCodecContext* context) {
    return context ? context->readTables() : nullptr;
}

double bitsToDouble(const uint8_t* b) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Truncation toward zero, saturating, NaN as 0.
int64_t truncateDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return int64_t(d);
}

bool acceptsIntVector(uint8_t m) {
    return m == QmfValue::kIntVector || m == QmfValue::kUIntVector;
}
bool acceptsDoubleVector(uint8_t m) {
    return m == QmfValue::kDoubleVector;
}
bool acceptsObjectVector(uint8_t m) {
    return m == QmfValue::kObjectVector;
}

} // namespace

bool QmfReader::hasBytes(uint64_t n) {
    if (available() >= n) return true;
    setError(kNotEnoughData);
    return false;
}

uint8_t QmfReader::readByte() {
    uint8_t b;
    if (take(&b, 1) != 1) {
        setError(kNotEnoughData);
        return 255;
    }
    return b;
}

uint32_t QmfReader::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = readByte();
        if (error_) return 0;
        if (i == 3) return (v << 8) | b;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    return v;
}

uint8_t QmfReader::peekMarker() {
    if (peeked_ == kNoMarker) {
        const uint8_t b = readByte();
        if (error_) return kNoMarker;
        peeked_ = b;
    }
    return peeked_;
}

uint8_t QmfReader::takeMarker() {
    const uint8_t m = peekMarker();
    peeked_ = kNoMarker;
    return error_ ? kNoMarker : m;
}

bool QmfReader::readBoolean() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kTrue) return true;
    if (m != QmfValue::kFalse) setError(kMalformed);
    return false;
}

int32_t QmfReader::readInt() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kInteger) return int32_t(readU29() << 3) >> 3;
    if (m == QmfValue::kDouble) {
        peeked_ = QmfValue::kDouble;
        const double d = readDouble();
        return int32_t(std::clamp<int64_t>(truncateDouble(d), INT32_MIN, INT32_MAX));
    }
    setError(kMalformed);
    return 0;
}

uint32_t QmfReader::readUIntOrDouble() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kInteger) return readU29();
    if (m == QmfValue::kDouble) {
        peeked_ = QmfValue::kDouble;
        return uint32_t(truncateDouble(readDouble()));
    }
    setError(kMalformed);
    return 0;
}

double QmfReader::readDouble() {
    const uint8_t m = takeMarker();
    if (m != QmfValue::kDouble) {
        setError(kMalformed);
        return -1.0;
    }
    uint8_t b[8];
    if (take(b, 8) != 8) {
        setError(kNotEnoughData);
        return -1.0;
    }
    return bitsToDouble(b);
}

QmfText QmfReader::readStringValue() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kString) return readString();
    if (m != QmfValue::kNull && m != QmfValue::kUndefined) setError(kMalformed);
    return nullptr;
}

QmfText QmfReader::readString() {
    const uint32_t h = readU29();
    if (error_) return nullptr;
    QmfReadTables* reads = readTablesOf(context_);
    if (!(h & 1)) {
        QmfText text = reads ? reads->getString(h >> 1) : nullptr;
        if (!text) setError(kMalformed);
        return text;
    }
    const uint32_t length = h >> 1;
    if (!hasBytes(length)) return nullptr;
    QmfText text(new (std::nothrow) char[size_t(length) + 1]);
    if (!text) {
        setError(kAllocationFailed);
        return nullptr;
    }
    if (length && take(reinterpret_cast<uint8_t*>(text.get()), length) != length) {
        setError(kNotEnoughData);
        return nullptr;
    }
    text[length] = 0;
    if (length && reads) reads->addString(text.get(), length);
    return text;
}

bool QmfReader::enterComposite() {
    if (depth_ >= kMaxDepth) {
        setError(kMalformed);
        return false;
    }
    ++depth_;
    return true;
}

void QmfReader::pushInProgress(QmfCounted* container) {
    inProgress_.push_back(container);
}

void QmfReader::popInProgress() {
    inProgress_.pop_back();
    if (!inProgress_.empty() || !cycleGroup_) return;
    // The cycle is complete: the references its members hold on each other
    // leave the group's count.
    QmfCycleGroup* group = cycleGroup_;
    cycleGroup_ = nullptr;
    int32_t internal = 0;
    group->forEachMember([&](const QmfCounted* member) { internal += member->referencesInto(group); });
    group->close(internal);
}

// A back-reference to a container in progress closes a cycle through every
// container in progress. So does a reference to a member of the group still
// open: the outermost container in progress is a member and will hold the
// one being read.
void QmfReader::noteReference(QmfCounted* container) {
    const bool intoOpenGroup = cycleGroup_ && container->cycleGroup() == cycleGroup_;
    if (!intoOpenGroup && std::find(inProgress_.begin(), inProgress_.end(), container) == inProgress_.end())
        return;
    if (!cycleGroup_) cycleGroup_ = new QmfCycleGroup();
    for (QmfCounted* member : inProgress_)
        if (!member->cycleGroup()) cycleGroup_->add(member);
}

QmfCounted* QmfReader::referencedObject(uint32_t header, uint8_t marker) {
    QmfReadTables* reads = readTablesOf(context_);
    QmfCounted* object = reads ? reads->getObject(header >> 1) : nullptr;
    const bool vectorPair = acceptsIntVector(marker) && object && acceptsIntVector(object->kind());
    const bool xmlPair = (marker == QmfValue::kXml || marker == QmfValue::kXmlDocument) && object &&
                         (object->kind() == QmfValue::kXml || object->kind() == QmfValue::kXmlDocument);
    if (!object || (object->kind() != marker && !vectorPair && !xmlPair)) {
        setError(kMalformed);
        return nullptr;
    }
    object->retain();
    noteReference(object);
    return object;
}

QmfDate* QmfReader::readDate() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (m != QmfValue::kDate) {
        setError(kMalformed);
        return nullptr;
    }
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfDate*>(referencedObject(h, QmfValue::kDate));
    uint8_t b[8];
    if (take(b, 8) != 8) {
        setError(kNotEnoughData);
        return nullptr;
    }
    QmfDate* date = new QmfDate(bitsToDouble(b));
    if (QmfReadTables* reads = readTablesOf(context_)) reads->addObject(date);
    return date;
}

QmfArray* QmfReader::readArray() {
    const uint8_t m = peekMarker();
    if (error_) return nullptr;
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) {
        forgetPeek();
        return nullptr;
    }
    if (m != QmfValue::kArray) {
        // A bare value where a list is expected: a list of that one value.
        QmfArray* single = new QmfArray(context_, false);
        if (transcode(single->denseWriter(), 1) != 1) {
            single->release();
            return nullptr;
        }
        return single;
    }
    forgetPeek();
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfArray*>(referencedObject(h, QmfValue::kArray));
    if (!hasBytes(uint64_t(h >> 1) + 1) || !enterComposite()) return nullptr;
    QmfArray* array = new QmfArray(context_);
    pushInProgress(array);
    if (QmfReadTables* reads = readTablesOf(context_)) reads->addObject(array);
    bool ok = true;
    while (ok) {
        QmfText name = readString();
        if (error_) {
            ok = false;
            break;
        }
        if (!name[0]) break;
        ok = transcode(array->beginMember(name.get()), 1) == 1;
    }
    if (ok) ok = transcode(array->denseWriter(), h >> 1) == (h >> 1);
    popInProgress();
    leaveComposite();
    if (!ok) {
        array->release();
        return nullptr;
    }
    return array;
}

QmfObject* QmfReader::readObject() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (m != QmfValue::kObject) {
        setError(kMalformed);
        return nullptr;
    }
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfObject*>(referencedObject(h, QmfValue::kObject));
    QmfReadTables* reads = readTablesOf(context_);
    const QmfTraits* traits = nullptr;
    // Holds traits built here until the object holds them.
    struct Hold {
        const QmfTraits* traits = nullptr;
        ~Hold() {
            if (traits) traits->releaseTraits();
        }
    } hold;
    if ((h & 3) == 1) {
        traits = reads ? reads->getTraits(h >> 2) : nullptr;
        if (!traits) {
            setError(kMalformed);
            return nullptr;
        }
    } else {
        // Inline traits; bit 2 (the externalizable form) means nothing here.
        QmfText className = readString();
        if (error_) return nullptr;
        const uint32_t count = h >> 4;
        const bool dynamic = h & 8;
        if (!hasBytes(count)) return nullptr;
        const QmfClassRegistry* classes = context_ ? context_->classRegistry() : nullptr;
        const QmfTraits* known = classes ? classes->lookup(className.get()) : nullptr;
        QmfClassTraits* built =
            known ? new QmfRegisteredTraits(known, dynamic) : new QmfClassTraits(className.get(), dynamic);
        built->retainTraits();
        hold.traits = built;
        if (reads) reads->addTraits(built);
        for (uint32_t i = 0; i < count && !error_; ++i) {
            QmfText member = readString();
            if (member) built->addMemberName(member.get());
        }
        traits = built;
        if (error_) return nullptr;
    }
    if (!enterComposite()) return nullptr;
    QmfObject* object = traits->newInstance(context_);
    if (!object) {
        leaveComposite();
        setError(kAllocationFailed);
        return nullptr;
    }
    pushInProgress(object);
    if (reads) reads->addObject(object);
    for (uint32_t i = 0; i < traits->memberCount() && !error_; ++i) {
        const char* name = traits->memberName(i);
        if (!name) {
            setError(kMalformed);
            break;
        }
        if (!object->readMember(*this, name) && !error_) skipValue();
    }
    if (traits->isDynamic()) {
        while (!error_) {
            QmfText name = readString();
            if (error_ || !name[0]) break;
            if (!object->readDynamicMember(*this, name.get()) && !error_) skipValue();
        }
    }
    popInProgress();
    leaveComposite();
    if (error_) {
        object->release();
        return nullptr;
    }
    return object;
}

QmfByteArray* QmfReader::readByteArray() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (m != QmfValue::kByteArray) {
        setError(kMalformed);
        return nullptr;
    }
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfByteArray*>(referencedObject(h, QmfValue::kByteArray));
    const uint32_t length = h >> 1;
    if (!hasBytes(length)) return nullptr;
    QmfByteArray* bytes = new QmfByteArray();
    uint8_t chunk[256];
    for (uint32_t left = length; left;) {
        const uint32_t n = std::min<uint32_t>(left, sizeof(chunk));
        take(chunk, n);
        bytes->append(chunk, n);
        left -= n;
    }
    if (QmfReadTables* reads = readTablesOf(context_)) reads->addObject(bytes);
    return bytes;
}

QmfXml* QmfReader::readXml() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (m != QmfValue::kXml && m != QmfValue::kXmlDocument) {
        setError(kMalformed);
        return nullptr;
    }
    return readXmlBody(m);
}

QmfXml* QmfReader::readXmlBody(uint8_t marker) {
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfXml*>(referencedObject(h, marker));
    const uint32_t length = h >> 1;
    if (!hasBytes(length)) return nullptr;
    std::string text(length, '\0');
    if (length) take(reinterpret_cast<uint8_t*>(text.data()), length);
    QmfXml* xml = new QmfXml(marker, text.data(), length);
    if (QmfReadTables* reads = readTablesOf(context_)) reads->addObject(xml);
    return xml;
}

QmfVector* QmfReader::readVector(uint8_t expected, bool (*accepts)(uint8_t)) {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (error_ || !accepts(m)) {
        setError(kMalformed);
        return nullptr;
    }
    (void)expected;
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfVector*>(referencedObject(h, m));
    const uint32_t count = h >> 1;
    const bool fixed = readByte() != 0;
    if (error_) return nullptr;
    const uint32_t size = m == QmfValue::kDoubleVector ? 8 : m == QmfValue::kObjectVector ? 1 : 4;
    if (!hasBytes(uint64_t(count) * size)) return nullptr;
    QmfReadTables* reads = readTablesOf(context_);
    if (m != QmfValue::kObjectVector) {
        QmfVector* vector = new QmfVector(m, fixed);
        vector->reserve(count);
        if (reads) reads->addObject(vector);
        uint8_t b[8];
        for (uint32_t i = 0; i < count; ++i) {
            take(b, size);
            if (size == 8)
                vector->appendNumber(bitsToDouble(b));
            else
                vector->appendBits(bytes::loadBe32(b));
        }
        return vector;
    }
    QmfText typeName = readString();
    if (error_ || !enterComposite()) return nullptr;
    QmfVector* vector = new QmfVector(m, fixed, typeName.get());
    vector->reserve(count);
    pushInProgress(vector);
    if (reads) reads->addObject(vector);
    for (uint32_t i = 0; i < count && !error_; ++i) {
        QmfValue element;
        if (readValue(&element)) vector->appendValue(element);
    }
    popInProgress();
    leaveComposite();
    if (error_) {
        vector->release();
        return nullptr;
    }
    return vector;
}

QmfVector* QmfReader::readIntVector() {
    return readVector(QmfValue::kIntVector, acceptsIntVector);
}

QmfVector* QmfReader::readDoubleVector() {
    return readVector(QmfValue::kDoubleVector, acceptsDoubleVector);
}

QmfVector* QmfReader::readObjectVector() {
    return readVector(QmfValue::kObjectVector, acceptsObjectVector);
}

QmfDictionary* QmfReader::readDictionary() {
    const uint8_t m = takeMarker();
    if (m == QmfValue::kNull || m == QmfValue::kUndefined) return nullptr;
    if (m != QmfValue::kDictionary) {
        setError(kMalformed);
        return nullptr;
    }
    const uint32_t h = readU29();
    if (error_) return nullptr;
    if (!(h & 1)) return static_cast<QmfDictionary*>(referencedObject(h, QmfValue::kDictionary));
    const uint32_t count = h >> 1;
    const bool weak = readByte() != 0;
    if (error_ || !hasBytes(uint64_t(count) * 2) || !enterComposite()) return nullptr;
    QmfDictionaryFactory* factory = context_ ? context_->dictionaryFactory() : nullptr;
    QmfDictionary* dictionary = factory ? factory->newDictionary(weak) : new QmfDictionary(weak);
    if (!dictionary) {
        leaveComposite();
        setError(kAllocationFailed);
        return nullptr;
    }
    pushInProgress(dictionary);
    if (QmfReadTables* reads = readTablesOf(context_)) reads->addObject(dictionary);
    for (uint32_t i = 0; i < count && !error_; ++i) {
        QmfValue key, value;
        if (readValue(&key) && readValue(&value)) dictionary->set(key, value);
    }
    popInProgress();
    leaveComposite();
    if (error_) {
        dictionary->release();
        return nullptr;
    }
    return dictionary;
}

bool QmfReader::readValue(QmfValue* out) {
    out->destroy();
    const uint8_t m = peekMarker();
    if (error_) return false;
    QmfCounted* container = nullptr;
    switch (m) {
    case QmfValue::kUndefined:
    case QmfValue::kNull:
        forgetPeek();
        m == QmfValue::kNull ? out->setNull() : out->setUndefined();
        return true;
    case QmfValue::kFalse:
    case QmfValue::kTrue:
        out->setBoolean(readBoolean());
        break;
    case QmfValue::kInteger:
        out->setInteger(readInt());
        break;
    case QmfValue::kDouble:
        out->setDouble(readDouble());
        break;
    case QmfValue::kString: {
        QmfText text = readStringValue();
        if (!error_) out->setString(text.get());
        break;
    }
    case QmfValue::kXmlDocument:
    case QmfValue::kXml:
        container = readXml();
        break;
    case QmfValue::kDate:
        container = readDate();
        break;
    case QmfValue::kArray:
        container = readArray();
        break;
    case QmfValue::kObject:
        container = readObject();
        break;
    case QmfValue::kByteArray:
        container = readByteArray();
        break;
    case QmfValue::kIntVector:
    case QmfValue::kUIntVector:
        container = readIntVector();
        break;
    case QmfValue::kDoubleVector:
        container = readDoubleVector();
        break;
    case QmfValue::kObjectVector:
        container = readObjectVector();
        break;
    case QmfValue::kDictionary:
        container = readDictionary();
        break;
    default:
        forgetPeek();
        setError(kMalformed);
        return false;
    }
    if (error_) {
        if (container) container->release();
        out->destroy();
        return false;
    }
    if (m >= QmfValue::kXmlDocument) {
        if (container)
            out->setContainer(container->kind(), container, false);
        else
            out->setNull();
    }
    return true;
}

bool QmfReader::skipValue() {
    QmfValue value;
    return readValue(&value);
}

uint32_t QmfReader::transcode(TelemetryQmfWriter& writer, uint32_t n) {
    uint32_t copied = 0;
    for (; copied < n; ++copied) {
        QmfValue value;
        if (!readValue(&value)) break;
        if (value.marker() == QmfValue::kUndefined) value.setNull();
        writer.writeQmfValue(&value);
    }
    return copied;
}

} // namespace player
