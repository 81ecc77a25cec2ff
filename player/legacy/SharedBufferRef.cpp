#include "player/legacy/SharedBufferRef.h"

#include <cstdlib>
#include <new>

#include "gc/GC.h"

namespace player {

namespace {
constexpr int32_t kExternalKind = 1;
}

SharedBufferRef::SharedBufferRef(HXgc::GC* gc) : gc_(gc) {}

SharedBufferRef::SharedBufferRef(const SharedBufferRef& other) : record_(other.record_), gc_(other.gc_) {
    if (record_) ++record_->references;
}

SharedBufferRef& SharedBufferRef::operator=(const SharedBufferRef& other) {
    if (other.record_) ++other.record_->references;
    release(record_);
    record_ = other.record_;
    gc_ = other.gc_;
    return *this;
}

SharedBufferRef::~SharedBufferRef() {
    release(record_);
}

void SharedBufferRef::release(Record* record) {
    if (!record || --record->references > 0) return;
    if (record->owned) {
        if (record->gc && record->charged) record->gc->accountExternalFree(record->charged, kExternalKind);
        std::free(record->data);
    }
    delete record;
}

void SharedBufferRef::replace(uint8_t* data, int32_t length, bool owned) {
    // The new record is charged to the collector of the one it replaces.
    HXgc::GC* gc = record_ ? record_->gc : gc_;
    auto* record = new Record{data, length, owned, gc, 0, 1};
    if (owned && gc) {
        record->charged = length == 0x7FFFFFFF ? 0 : uint32_t(length);
        if (record->charged) gc->accountExternalAlloc(record->charged, kExternalKind);
    }
    release(record_);
    record_ = record;
    gc_ = gc;
}

void SharedBufferRef::set(const uint8_t* data, int32_t length) {
    if (length < 0) return;
    replace(const_cast<uint8_t*>(data), length, false);
}

void SharedBufferRef::adopt(uint8_t* data, int32_t length) {
    if (length < 0) return;
    replace(data, length, true);
}

uint8_t* SharedBufferRef::take() {
    if (!record_ || !record_->owned || !record_->data || record_->references != 1) return nullptr;
    uint8_t* data = record_->data;
    if (record_->gc && record_->charged) record_->gc->accountExternalFree(record_->charged, kExternalKind);
    delete record_;
    record_ = nullptr;
    return data;
}

} // namespace player
