#include "player/telemetry/QmfReadTables.h"

#include <cstring>

#include "player/telemetry/QmfObject.h"

namespace player {

QmfReadTables::~QmfReadTables() {
    clearAll();
}

void QmfReadTables::addString(const char* text) {
    addString(text, text ? std::strlen(text) : 0);
}

void QmfReadTables::addString(const char* bytes, size_t length) {
    char* copy = new char[length + 1];
    if (length) std::memcpy(copy, bytes, length);
    copy[length] = 0;
    makeRoom(strings_);
    strings_.push_back(copy);
}

void QmfReadTables::addTraits(const QmfTraits* traits) {
    traits->retainTraits();
    makeRoom(traits_);
    traits_.push_back(traits);
}

void QmfReadTables::addObject(QmfCounted* object) {
    object->retain();
    makeRoom(objects_);
    objects_.push_back(object);
}

std::unique_ptr<char[]> QmfReadTables::getString(uint32_t index) const {
    const char* text = peekString(index);
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

const char* QmfReadTables::peekString(uint32_t index) const {
    return index < strings_.size() ? strings_[index] : nullptr;
}

const QmfTraits* QmfReadTables::getTraits(uint32_t index) const {
    return index < traits_.size() ? traits_[index] : nullptr;
}

QmfCounted* QmfReadTables::getObject(uint32_t index) const {
    return index < objects_.size() ? objects_[index] : nullptr;
}

void QmfReadTables::saveMark() {
    markStrings_ = strings_.size();
    markTraits_ = traits_.size();
    markObjects_ = objects_.size();
}

void QmfReadTables::restoreMark() {
    dropStrings(markStrings_);
    dropTraits(markTraits_);
    dropObjects(markObjects_);
}

void QmfReadTables::dropStrings(size_t keep) {
    while (strings_.size() > keep) {
        delete[] strings_.back();
        strings_.pop_back();
    }
    if (markStrings_ > keep) markStrings_ = keep;
}

void QmfReadTables::dropTraits(size_t keep) {
    while (traits_.size() > keep) {
        const QmfTraits* traits = traits_.back();
        traits_.pop_back();
        traits->releaseTraits();
    }
    if (markTraits_ > keep) markTraits_ = keep;
}

void QmfReadTables::dropObjects(size_t keep) {
    while (objects_.size() > keep) {
        QmfCounted* object = objects_.back();
        objects_.pop_back();
        object->release();
    }
    if (markObjects_ > keep) markObjects_ = keep;
}

void QmfReadTables::clearObjects() {
    dropObjects(0);
}

void QmfReadTables::clearStrings() {
    dropStrings(0);
}

void QmfReadTables::clearTraits() {
    dropTraits(0);
}

void QmfReadTables::clearAll() {
    clearObjects();
    clearStrings();
    clearTraits();
}

size_t QmfReadTables::memorySize() const {
    return sizeof(*this) + strings_.capacity() * sizeof(char*) + traits_.capacity() * sizeof(void*) +
           objects_.capacity() * sizeof(void*);
}

} // namespace player
