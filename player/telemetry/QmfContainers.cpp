// The codec's value containers: byte arrays, vectors, objects of unknown
// classes, reader-built traits, the class registry and dictionaries.
#include <algorithm>
#include <cstring>

#include "bytes/ByteCursor.h"
#include "gc/GC.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfClassRegistry.h"
#include "player/telemetry/QmfClassTraits.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfTypedObject.h"
#include "player/telemetry/QmfVector.h"

namespace player {

namespace {

bool inGroup(const QmfValue& value, const QmfCycleGroup* group) {
    const QmfCounted* held = value.container();
    return held && held->cycleGroup() == group;
}

char* copyText(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

} // namespace

QmfByteArray::QmfByteArray(QmfCodecContext* context) : reader_(this, context), writer_(this, context) {}

QmfByteArray::QmfByteArray(const uint8_t* data, uint32_t length)
    : storage_(const_cast<uint8_t*>(data)), capacity_(length), length_(length), writePosition_(length),
      ownsStorage_(false), reader_(this, nullptr), writer_(this, nullptr) {}

QmfByteArray::~QmfByteArray() {
    if (ownsStorage_) delete[] storage_;
}

void QmfByteArray::setContext(QmfCodecContext* context) {
    reader_.resetContext(context);
    writer_.resetContext(context);
}

void QmfByteArray::append(const uint8_t* bytes, size_t count) {
    const uint64_t needed = uint64_t(writePosition_) + count;
    if (needed > capacity_) {
        if (!ownsStorage_ || needed > UINT32_MAX) return;
        const uint32_t grown = uint32_t(std::max<uint64_t>(needed, uint64_t(capacity_) * 2 + 2));
        uint8_t* storage = new uint8_t[grown];
        if (length_) std::memcpy(storage, storage_, length_);
        delete[] storage_;
        storage_ = storage;
        capacity_ = grown;
    }
    if (count) std::memcpy(storage_ + writePosition_, bytes, count);
    writePosition_ += uint32_t(count);
    length_ = std::max(length_, writePosition_);
}

size_t QmfByteArray::StreamReader::take(uint8_t* destination, size_t n) {
    // The bytes written so far, read from the read position; a short take
    // consumes nothing.
    bytes::ByteCursor in(owner_->storage_, owner_->length_);
    if (!in.seek(owner_->readPosition_) || !in.copy(destination, n)) return 0;
    owner_->readPosition_ = uint32_t(in.position());
    return n;
}

int32_t QmfVector::referencesInto(const QmfCycleGroup* group) const {
    int32_t count = 0;
    for (const QmfValue& value : values_) count += inGroup(value, group);
    return count;
}

void QmfVector::checkCount(uint32_t count, uint32_t width) {
    if (count > (width == 8 ? 0x1FFFFFFFu : 0x3FFFFFFFu)) HXgc::GC::abortObjectTooLarge();
}

QmfIntVector::QmfIntVector(const int32_t* elements, uint32_t count, bool fixed)
    : QmfVector(QmfValue::kIntVector, fixed) {
    checkCount(count, 4);
    reserve(count);
    for (uint32_t i = 0; i < count; ++i) appendBits(uint32_t(elements[i]));
}

QmfUIntVector::QmfUIntVector(const uint32_t* elements, uint32_t count, bool fixed)
    : QmfVector(QmfValue::kUIntVector, fixed) {
    checkCount(count, 4);
    reserve(count);
    for (uint32_t i = 0; i < count; ++i) appendBits(elements[i]);
}

QmfDoubleVector::QmfDoubleVector(const double* elements, uint32_t count, bool fixed)
    : QmfVector(QmfValue::kDoubleVector, fixed) {
    checkCount(count, 8);
    reserve(count);
    for (uint32_t i = 0; i < count; ++i) appendNumber(elements[i]);
}

QmfDoubleVector::QmfDoubleVector(uint32_t count, bool fixed) : QmfVector(QmfValue::kDoubleVector, fixed) {
    checkCount(count, 8);
    reserve(count);
    for (uint32_t i = 0; i < count; ++i) appendNumber(0);
}

QmfObjectVector::QmfObjectVector(const char* typeName, uint32_t count, bool fixed)
    : QmfVector(QmfValue::kObjectVector, fixed, typeName) {
    checkCount(count, 8);
    reserve(count);
    for (uint32_t i = 0; i < count; ++i) appendValue(QmfValue());
}

QmfClassTraits::QmfClassTraits(const char* className, bool dynamic)
    : name_(copyText(className)), dynamic_(dynamic) {}

QmfClassTraits::~QmfClassTraits() {
    delete[] name_;
    for (char* member : members_) delete[] member;
}

QmfObject* QmfClassTraits::newInstance(QmfCodecContext* context) const {
    (void)context;
    return new QmfTypedObject(this);
}

void QmfClassTraits::addMemberName(const char* name) {
    members_.push_back(copyText(name));
}

QmfClassRegistry::~QmfClassRegistry() {
    table_.forEachValue(
        [](uintptr_t value, void*) {
            const QmfTraits* traits = reinterpret_cast<const QmfTraits*>(value);
            if (traits->owned()) delete traits;
        },
        nullptr);
}

bool QmfClassRegistry::registerTraits(const QmfTraits* traits) {
    if (!traits || !traits->className()) return false;
    uintptr_t old = 0;
    if (table_.lookup(traits->className(), &old) && old != reinterpret_cast<uintptr_t>(traits)) {
        const QmfTraits* replaced = reinterpret_cast<const QmfTraits*>(old);
        table_.remove(traits->className());
        if (replaced->owned()) delete replaced;
    }
    return table_.insert(traits->className(), reinterpret_cast<uintptr_t>(traits));
}

const QmfTraits* QmfClassRegistry::lookup(const char* className) const {
    uintptr_t value = 0;
    if (!className || !table_.lookup(className, &value)) return nullptr;
    return reinterpret_cast<const QmfTraits*>(value);
}

QmfTypedObject::QmfTypedObject(const QmfTraits* traits) : traits_(traits) {
    traits_->retainTraits();
    sealed_.resize(traits_->memberCount());
}

QmfTypedObject::~QmfTypedObject() {
    releaseContents();
    traits_->releaseTraits();
}

void QmfTypedObject::releaseContents() {
    for (QmfValue& value : sealed_) value.destroy();
    dynamicValues_.clear();
}

void QmfTypedObject::writeMembers(TelemetryQmfWriter& writer) const {
    for (const QmfValue& value : sealed_) {
        if (value.isEmpty())
            writer.writeNull();
        else
            writer.writeQmfValue(&value);
    }
}

bool QmfTypedObject::readMember(QmfReader& reader, const char* name) {
    for (uint32_t i = 0; i < sealed_.size(); ++i) {
        const char* member = traits_->memberName(i);
        if (member && std::strcmp(member, name) == 0 && sealed_[i].isEmpty()) {
            reader.readValue(&sealed_[i]);
            return true;
        }
    }
    return false;
}

const QmfValue* QmfTypedObject::member(const char* name) const {
    for (uint32_t i = 0; i < sealed_.size(); ++i) {
        const char* member = traits_->memberName(i);
        if (member && std::strcmp(member, name) == 0) return &sealed_[i];
    }
    return nullptr;
}

const char* QmfTypedObject::nextDynamicName() const {
    if (++iteration_ >= int32_t(dynamicNames_.size())) {
        iteration_ = -1;
        return nullptr;
    }
    return dynamicNames_[iteration_].get();
}

void QmfTypedObject::writeDynamicValue(TelemetryQmfWriter& writer) const {
    if (iteration_ >= 0 && iteration_ < int32_t(dynamicValues_.size()))
        writer.writeQmfValue(&dynamicValues_[iteration_]);
    else
        writer.writeNull();
}

bool QmfTypedObject::readDynamicMember(QmfReader& reader, const char* name) {
    QmfValue value;
    if (!reader.readValue(&value)) return true;
    if (dynamicNames_.size() == dynamicNames_.capacity()) {
        const size_t grown = dynamicNames_.capacity() ? dynamicNames_.capacity() * 2 : 2;
        dynamicNames_.reserve(grown);
        dynamicValues_.reserve(grown);
    }
    dynamicNames_.emplace_back(copyText(name));
    dynamicValues_.push_back(value);
    return true;
}

int32_t QmfTypedObject::referencesInto(const QmfCycleGroup* group) const {
    int32_t count = 0;
    for (const QmfValue& value : sealed_) count += inGroup(value, group);
    for (const QmfValue& value : dynamicValues_) count += inGroup(value, group);
    return count;
}

QmfDictionary::~QmfDictionary() {
    releaseContents();
}

void QmfDictionary::releaseContents() {
    for (Node*& head : buckets_) {
        for (Node* node = head; node;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = nullptr;
    }
    count_ = 0;
}

void QmfDictionary::set(const QmfValue& key, const QmfValue& value) {
    if (buckets_.empty()) buckets_.assign(kInitialBuckets, nullptr);
    const uint32_t h = key.hash();
    for (Node* node = buckets_[h % buckets_.size()]; node; node = node->next) {
        if (node->key.equals(key)) {
            node->value = value;
            return;
        }
    }
    if (count_ + 1 > buckets_.size()) {
        std::vector<Node*> grown(buckets_.size() * 2, nullptr);
        for (Node* head : buckets_) {
            for (Node* node = head; node;) {
                Node* next = node->next;
                const uint32_t b = node->key.hash() % grown.size();
                node->next = grown[b];
                grown[b] = node;
                node = next;
            }
        }
        buckets_.swap(grown);
    }
    Node*& head = buckets_[h % buckets_.size()];
    head = new Node{key, value, head};
    ++count_;
}

const QmfValue* QmfDictionary::find(const QmfValue& key) const {
    if (buckets_.empty()) return nullptr;
    for (const Node* node = buckets_[key.hash() % buckets_.size()]; node; node = node->next)
        if (node->key.equals(key)) return &node->value;
    return nullptr;
}

int32_t QmfDictionary::referencesInto(const QmfCycleGroup* group) const {
    int32_t count = 0;
    forEach([&](const QmfValue& key, const QmfValue& value) {
        count += inGroup(key, group) + inGroup(value, group);
    });
    return count;
}

} // namespace player
