#include "player/legacy/QuillonStack.h"

#include <algorithm>
#include <cstring>

#include "gc/GC.h"

namespace player {

namespace {

uintptr_t* blockOf(ScriptAtom* items) {
    return items ? reinterpret_cast<uintptr_t*>(items) - 2 : nullptr;
}

} // namespace

QuillonStack::QuillonStack(HXgc::GC* gc) : gc_(gc) {}

QuillonStack::~QuillonStack() {
    if (uintptr_t* block = blockOf(items_)) gc_->freeRCRoot(block);
}

void QuillonStack::reserve(uint32_t count) {
    const uint64_t needed = uint64_t(top_) + count;
    if (capacity_ >= needed) return;
    uint64_t capacity = capacity_;
    if (capacity != 0) capacity *= 2;
    if (capacity < needed) capacity = std::max<uint64_t>(needed, kMinimumCapacity);
    // The root segment's size is a 32-bit byte count.
    if (capacity > kMaximumCapacity || (kHeaderWords + capacity) * sizeof(uintptr_t) > 0xFFFFFF00u)
        HXgc::GC::abortObjectTooLarge();

    auto* block =
        static_cast<uintptr_t*>(gc_->allocRCRoot(uint32_t((kHeaderWords + capacity) * sizeof(uintptr_t))));
    block[0] = 4;
    block[1] = capacity;
    auto* items = reinterpret_cast<ScriptAtom*>(block + kHeaderWords);
    std::fill(items, items + capacity, ScriptAtom::undefined());
    std::copy(items_, items_ + top_, items);
    if (uintptr_t* old = blockOf(items_)) {
        std::memset(old, 0, (kHeaderWords + capacity_) * sizeof(uintptr_t));
        gc_->freeRCRoot(old);
    }
    items_ = items;
    capacity_ = uint32_t(capacity);
}

void QuillonStack::pushGrowing(ScriptAtom value) {
    reserve(1);
    items_[top_++] = value;
}

uint32_t QuillonStack::pushUndefined(uint32_t count) {
    reserve(count);
    const uint32_t first = top_;
    top_ += count; // the slots above the top already hold undefined
    return first;
}

void QuillonStack::drop(uint32_t count) {
    if (count > top_) return;
    top_ -= count;
    std::fill(items_ + top_, items_ + top_ + count, ScriptAtom::undefined());
}

} // namespace player
