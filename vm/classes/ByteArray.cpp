#include "vm/classes/ByteArray.h"

#include <algorithm>
#include <cstring>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/SafepointCoordinator.h"
#include "gc/SystemAlloc.h"
#include "vm/classes/ByteArrayTasks.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
// Capacity after doubling, never past what can be allocated when the
// needed size itself is allowed.
uint32_t grownCapacity(uint32_t capacity, uint32_t needed) {
    const uint64_t doubled = uint64_t(capacity) * 2;
    if (doubled <= needed) return needed;
    if (doubled >= ByteArray::kMaxCapacity) return std::max(needed, ByteArray::kMaxCapacity - 1);
    return uint32_t(doubled);
}
} // namespace

// ---- Buffer

ByteArray::Buffer::~Buffer() {
    if (array && !borrowed) HXgc::systemFree(array);
}

void ByteArray::Buffer::release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- Construction

ByteArray::ByteArray(Toplevel* toplevel)
    : toplevel_(toplevel), gc_(toplevel->core()->gc()), buffer_(Buffer::create(), true) {}

ByteArray::ByteArray(Toplevel* toplevel, Buffer* buffer, bool shareable)
    : toplevel_(toplevel), gc_(toplevel->core()->gc()), buffer_(buffer), shareable_(shareable) {
    if (!shareable && buffer->array && buffer->capacity && !buffer->borrowed)
        gc_->accountExternalAlloc(buffer->capacity, 0);
}

ByteArray::ByteArray(Toplevel* toplevel, const ByteArray& other)
    : toplevel_(toplevel), gc_(toplevel->core()->gc()) {
    if (other.shareable_) {
        buffer_ = other.buffer_;
        shareable_ = true;
    } else {
        buffer_ = BufferRef(copyBuffer(other.buffer_.get()), true);
    }
}

ByteArray::~ByteArray() {
    if (shareable_)
        owner_ = nullptr;
    else if (buffer_->refCount() == 1)
        clearUnshared();
}

QvmCore* ByteArray::core() const {
    return toplevel_->core();
}

// ---- Storage helpers

uint8_t* ByteArray::allocateStorage(uint32_t n) {
    if (n == 0) return nullptr;
    auto* p = static_cast<uint8_t*>(HXgc::systemMalloc(n, HXgc::kSystemCanFail | HXgc::kSystemZero));
    if (p) gc_->accountExternalAlloc(n, 0);
    return p;
}

void ByteArray::freeStorage(uint8_t* array, uint32_t capacity) {
    if (!array) return;
    if (capacity) gc_->accountExternalFree(capacity, 0);
    HXgc::systemFree(array);
}

ByteArray::Buffer* ByteArray::detachedCopy(const Buffer* source) {
    Buffer* b = Buffer::create();
    const uint32_t capacity = source->capacity > source->length ? source->capacity : source->length;
    if (source->array && capacity) {
        auto* p =
            static_cast<uint8_t*>(HXgc::systemMalloc(capacity, HXgc::kSystemCanFail | HXgc::kSystemZero));
        if (!p) {
            b->release();
            return nullptr;
        }
        std::memcpy(p, source->array, source->length);
        b->array = p;
        b->capacity = capacity;
    }
    b->length = b->array ? source->length : 0;
    return b;
}

ByteArray::Buffer* ByteArray::copyBuffer(const Buffer* source) {
    Buffer* b = Buffer::create();
    if (source->array) {
        uint8_t* p = allocateStorage(source->capacity);
        if (!p) {
            b->release();
            throwMemoryError();
        }
        std::memcpy(p, source->array, source->length);
        b->array = p;
    }
    b->capacity = source->capacity;
    b->length = source->length;
    return b;
}

// ---- Grower

ByteArray::Grower::Grower(ByteArray* owner, uint32_t minimumCapacity)
    : owner_(owner), oldArray_(owner->buffer_->array), oldLength_(owner->buffer_->length),
      oldCapacity_(owner->buffer_->capacity), oldBorrowed_(owner->buffer_->borrowed),
      minimumCapacity_(minimumCapacity) {}

ByteArray::Grower::~Grower() {
    Buffer* b = owner_->buffer_.get();
    if (b->array != oldArray_ || b->length != oldLength_) owner_->notifySubscribers();
    if (oldArray_ && oldArray_ != b->array && !oldBorrowed_) owner_->freeStorage(oldArray_, oldCapacity_);
}

void ByteArray::Grower::reallocate(uint32_t newCapacity, bool exact) {
    Buffer* b = owner_->buffer_.get();
    if (newCapacity >= kMaxCapacity) owner_->throwMemoryError();
    if (newCapacity == b->capacity && !b->borrowed) return;
    uint32_t n = std::max(newCapacity, minimumCapacity_);
    if (n < kMinimumCapacity && !(b->capacity == 0 && exact)) n = kMinimumCapacity;
    uint8_t* fresh = owner_->allocateStorage(n);
    if (!fresh) owner_->throwMemoryError();
    if (b->array) std::memcpy(fresh, b->array, std::min(n, b->length));
    // Storage this grower installed already is replaced again: free it now,
    // the destructor frees only what was there at the start.
    if (b->array && b->array != oldArray_) owner_->freeStorage(b->array, b->capacity);
    b->array = fresh;
    b->capacity = n;
    b->borrowed = false;
    owner_->owner_ = nullptr;
}

void ByteArray::Grower::ensureCapacity(uint32_t n) {
    if (n >= kMaxCapacity) owner_->throwMemoryError();
    Buffer* b = owner_->buffer_.get();
    if (b->capacity < n || b->borrowed) reallocate(grownCapacity(b->capacity, n), false);
}

void ByteArray::Grower::setLengthCommon(uint32_t newLength, bool exact) {
    Buffer* b = owner_->buffer_.get();
    if (exact && (newLength >= kLargeStep || b->length >= kLargeStep)) {
        uint64_t target = (uint64_t(newLength) + kLargeStep - 1) / kLargeStep * kLargeStep;
        if (target >= kMaxCapacity) target = newLength;
        if (target != b->capacity) reallocate(uint32_t(target), false);
    } else if (b->capacity < newLength) {
        if (minimumCapacity_ >= kMaxCapacity) owner_->throwMemoryError();
        if (minimumCapacity_ > b->capacity || b->borrowed)
            reallocate(grownCapacity(b->capacity, minimumCapacity_), exact);
    }
    b->length = newLength;
    if (owner_->position_ > newLength) owner_->position_ = newLength;
}

// ---- Streams

uint32_t ByteArray::available() {
    const uint32_t len = buffer_->length;
    return position_ < len ? len - position_ : 0;
}

void ByteArray::read(void* dst, uint32_t n) {
    requireAvailable(n);
    if (n) std::memmove(dst, buffer_->array + position_, n);
    position_ += n;
}

void ByteArray::write(const void* src, uint32_t n) {
    const uint64_t end = uint64_t(position_) + n;
    if (end >= kMaxCapacity) throwMemoryError();
    if (n == 0) return;
    if (uint32_t(end) > buffer_->length && sharedWithOthers()) setLength(uint32_t(end), false);
    Grower grower(this, uint32_t(end));
    Buffer* b = buffer_.get();
    if (b->capacity < end || b->borrowed) grower.reallocate(grownCapacity(b->capacity, uint32_t(end)), false);
    // src may lie in the old storage, which the grower frees only afterwards.
    std::memmove(b->array + position_, src, n);
    position_ = uint32_t(end);
    b->length = std::max(b->length, uint32_t(end));
}

String* ByteArray::readUTF() {
    const uint32_t start = position_;
    const uint32_t n = readUnsignedShort();
    if (available() < n) {
        position_ = start;
        throwEOFError();
    }
    return readUTFBytes(n);
}

// ---- Length

void ByteArray::setLength(uint32_t newLength, bool calledFromScript) {
    if (sharedWithOthers()) {
        ByteArraySetLengthTask task(this, newLength, calledFromScript);
        task.runAndRethrow();
        return;
    }
    setLengthUnshared(newLength, calledFromScript);
}

void ByteArray::setLengthUnshared(uint32_t newLength, bool calledFromScript) {
    if (newLength < kMinimumLength && subscriberCount() > 0) toplevel_->raiseRangeError(kInvalidRangeError);
    Grower grower(this, newLength);
    grower.setLengthCommon(newLength, calledFromScript);
}

void ByteArray::ensureCapacity(uint32_t n) {
    Grower grower(this, n);
    grower.ensureCapacity(n);
}

bool ByteArray::tryEnsureCapacity(uint32_t n, ScriptException** error) {
    QvmCore* c = core();
    TryFrame frame(c);
    try {
        ensureCapacity(n);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        *error = c->currentException;
        return false;
    }
    return true;
}

void ByteArray::clear() {
    if (subscriberCount() > 0) toplevel_->raiseRangeError(kInvalidRangeError);
    if (sharedWithOthers()) {
        ByteArrayClearTask task(this);
        task.runAndRethrow();
        return;
    }
    clearUnshared();
}

void ByteArray::clearUnshared() {
    Buffer* b = buffer_.get();
    if (b->array && !b->borrowed) freeStorage(b->array, b->capacity);
    b->array = nullptr;
    b->borrowed = false;
    b->capacity = 0;
    b->length = 0;
    owner_ = nullptr;
}

uint32_t ByteArray::compareAndSwapLength(uint32_t expected, uint32_t newLength) {
    if (sharedWithOthers()) {
        ByteArrayCompareAndSwapLengthTask task(this, expected, newLength);
        task.runAndRethrow();
        return task.result;
    }
    const uint32_t len = buffer_->length;
    if (len == expected) {
        Grower grower(this, newLength);
        grower.setLengthCommon(newLength, true);
    }
    return len;
}

int32_t ByteArray::compareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t newValue) {
    const uint32_t len = buffer_->length;
    if (len < 4 || byteIndex > len - 4 || (byteIndex & 3) != 0)
        toplevel_->raiseRangeError(kInvalidRangeError);
    // Borrowed bytes are never written in place.
    if (buffer_->borrowed) ensureCapacity(buffer_->capacity);
    auto* word = reinterpret_cast<int32_t*>(buffer_->array + byteIndex);
    int32_t seen = expected;
    if (__atomic_compare_exchange_n(word, &seen, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return expected;
    return seen;
}

uint8_t* ByteArray::writableAt(uint32_t index) {
    if (index == 0xFFFFFFFFu) throwMemoryError();
    if (index >= buffer_->length) setLength(index + 1, false);
    if (buffer_->borrowed) ensureCapacity(buffer_->capacity);
    return buffer_->array + index;
}

void ByteArray::setBorrowedData(void* owner, uint8_t* bytes, uint32_t len) {
    clear();
    Buffer* b = buffer_.get();
    b->array = bytes;
    b->borrowed = true;
    b->capacity = len;
    b->length = len;
    setOwner(owner);
}

void ByteArray::setOwner(void* object) {
    if (container_)
        gc_->barrierStore(container_, &owner_, object);
    else
        owner_ = object;
}

bool ByteArray::setShareable(bool flag) {
    if (flag == shareable_ || !flag) return false;
    shareable_ = true;
    return true;
}

// ---- Storage tasks

void ByteArrayTask::run() {
    QvmCore* c = byteArray->core();
    TryFrame frame(c);
    try {
        work();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        caught = c->currentException;
    }
}

void ByteArrayTask::runAndRethrow() {
    // A thread that takes part in a group of workers runs the change with the
    // others stopped; a thread alone runs it directly.
    HXgc::vmbase::SafepointParticipant* self = HXgc::vmbase::SafepointParticipant::current();
    if (self && self->coordinator) {
        atSafepoint = true;
        self->coordinator->runTaskAtSafepoint(this);
    } else {
        run();
    }
    byteArray->notifySubscribers();
    if (caught) byteArray->core()->throwException(caught);
}

void ByteArraySetLengthTask::work() {
    byteArray->setLengthUnshared(newLength, calledFromScript);
}

void ByteArrayClearTask::work() {
    byteArray->clearUnshared();
}

void ByteArrayCompareAndSwapLengthTask::work() {
    const uint32_t len = byteArray->buffer_->length;
    if (len == expected) {
        ByteArray::Grower grower(byteArray, newLength);
        grower.setLengthCommon(newLength, true);
    }
    result = len;
}

void ByteArraySwapBufferTask::work() {
    ByteArray::Buffer* priv = byteArray->buffer_.get();
    ByteArray::Buffer* target = shared.get();
    uint8_t* replaced = (target->array && !target->borrowed) ? target->array : nullptr;
    const uint32_t replacedCapacity = target->capacity;
    target->array = priv->array;
    target->borrowed = priv->borrowed;
    target->capacity = priv->capacity;
    target->length = priv->length;
    priv->array = nullptr;
    priv->borrowed = false;
    byteArray->buffer_ = shared;
    if (replaced && replaced != target->array) byteArray->freeStorage(replaced, replacedCapacity);
}

} // namespace qvmplus
