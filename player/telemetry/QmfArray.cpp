#include "player/telemetry/QmfArray.h"

#include <cstring>

#include "player/telemetry/QmfValue.h"
#include "player/telemetry/TelemetryQmfWriter.h"

namespace player {

namespace {

// A clone of the given context (its registry and dictionary factory), or a
// fresh one with neither.
QmfCodecContext* privateContext(QmfCodecContext* context, QmfReferenceTables* references,
                                QmfReadTables* reads) {
    QmfCodecContext* own = context ? context->clone() : new QmfCodecContext(nullptr, nullptr, nullptr);
    own->setReferenceTables(references);
    own->setReadTables(reads);
    return own;
}

} // namespace

int32_t QmfArray::PrivateTables::addString(const char* bytes, size_t length) {
    reads_->addString(bytes, length);
    return QmfReferenceTables::addString(bytes, length);
}

int32_t QmfArray::PrivateTables::addObject(const void* object) {
    reads_->addObject(const_cast<QmfCounted*>(static_cast<const QmfCounted*>(object)));
    return QmfReferenceTables::addObject(object);
}

int32_t QmfArray::PrivateTables::findString(const char* bytes, size_t length) {
    const int32_t index = QmfReferenceTables::findString(bytes, length);
    return index >= 0 ? index : addString(bytes, length);
}

int32_t QmfArray::PrivateTables::findObject(const void* object) {
    const int32_t index = QmfReferenceTables::findObject(object);
    return index >= 0 ? index : addObject(object);
}

QmfArray::QmfArray(QmfCodecContext* context, bool isArray)
    : context_(privateContext(context, &references_, &reads_)), dense_(context_), associative_(context_),
      isArray_(isArray) {}

QmfArray::~QmfArray() {
    releaseContents();
    delete context_;
}

// The private tables hold what the streams refer to.
void QmfArray::releaseContents() {
    reads_.clearAll();
    references_.clearAll();
    dense_.clear();
    associative_.clear();
}

void QmfArray::appendValue(const QmfValue& value) {
    dense_.writer().writeQmfValue(&value);
}

TelemetryQmfWriter& QmfArray::beginMember(const char* name) {
    ++associativeCount_;
    associative_.writer().writeStringValue(name);
    return associative_.writer();
}

void QmfArray::setMember(const char* name, const QmfValue& value) {
    beginMember(name).writeQmfValue(&value);
}

bool QmfArray::denseValue(uint32_t index, QmfValue* out) const {
    if (index >= denseCount()) return false;
    dense_.rewind();
    QmfReader& reader = dense_.reader();
    for (uint32_t i = 0; i < index; ++i)
        if (!reader.skipValue()) return false;
    return reader.readValue(out);
}

const char* QmfArray::nextAssociativeName() const {
    QmfReader& reader = associative_.reader();
    if (associative_.readPosition() == 0) reader.clearError();
    if (reader.available() == 0) {
        associative_.rewind();
        lastName_.reset();
        return nullptr;
    }
    lastName_ = reader.readStringValue();
    if (reader.error() || !lastName_) {
        associative_.rewind();
        lastName_.reset();
        return nullptr;
    }
    return lastName_.get();
}

bool QmfArray::associativeValue(QmfValue* out) const {
    return associative_.reader().readValue(out);
}

void QmfArray::writeAssociative(TelemetryQmfWriter& writer) const {
    associative_.rewind();
    QmfReader& reader = associative_.reader();
    for (uint32_t i = 0; i < associativeCount_; ++i) {
        QmfText name = reader.readStringValue();
        if (reader.error() || !name) break;
        writer.writeString(name.get());
        if (reader.transcode(writer, 1) != 1) writer.writeNull();
    }
    associative_.rewind();
}

void QmfArray::writeDense(TelemetryQmfWriter& writer) const {
    dense_.rewind();
    const uint32_t count = denseCount();
    const uint32_t copied = dense_.reader().transcode(writer, count);
    // The count is already on the wire: a value that cannot be read back
    // still takes its place.
    for (uint32_t i = copied; i < count; ++i) writer.writeNull();
    dense_.rewind();
}

int32_t QmfArray::referencesInto(const QmfCycleGroup* group) const {
    int32_t count = 0;
    for (uint32_t i = 0; i < reads_.objectCount(); ++i) {
        const QmfCounted* held = reads_.getObject(i);
        if (held && held->cycleGroup() == group) ++count;
    }
    return count;
}

} // namespace player
