#include "player/render/gl/program/ShaderTokenBuffer.h"

#include <cstring>
#include <new>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace player {

namespace {
constexpr uint32_t kMinimumCapacity = 16;
constexpr uint32_t kMaximumBindings = 0x3FFFFFFF;
} // namespace

uint32_t shaderBufferGrowth(uint32_t capacity, uint32_t length, uint32_t n) {
    const uint64_t needed = uint64_t(length) + n;
    if (needed < capacity) return capacity;
    uint64_t grown = needed > kMinimumCapacity ? needed : kMinimumCapacity;
    if (uint64_t(capacity) * 2 > grown) grown = uint64_t(capacity) * 2;
    if (grown > 0xFFFFFFFFu) HXgc::GCHeap::abortObjectTooLarge();
    return uint32_t(grown);
}

ShaderTokenBuffer::~ShaderTokenBuffer() {
    HXgc::systemFreeIfSet(data_);
}

void ShaderTokenBuffer::reserve(uint32_t n) {
    const uint32_t grown = shaderBufferGrowth(capacity_, length_, n);
    if (grown == capacity_) return;
    auto* block = static_cast<uint8_t*>(HXgc::systemMalloc(grown));
    if (length_) std::memcpy(block, data_, length_);
    HXgc::systemFreeIfSet(data_);
    data_ = block;
    capacity_ = grown;
}

void ShaderTokenBuffer::append(const void* bytes, uint32_t n) {
    if (n == 0) return;
    reserve(n);
    std::memcpy(data_ + length_, bytes, n);
    length_ += n;
}

void ShaderTokenBuffer::appendText(const char* text) {
    if (text) append(text, uint32_t(std::strlen(text)));
}

void ShaderTokenBuffer::appendByte(uint8_t byte) {
    append(&byte, 1);
}

ShaderBindingList::~ShaderBindingList() {
    clear();
    HXgc::systemFreeIfSet(items_);
}

void ShaderBindingList::add(uint32_t value, const char* name) {
    if (count_ >= kMaximumBindings) HXgc::GCHeap::abortObjectTooLarge();
    const uint32_t grown = shaderBufferGrowth(capacity_, count_, 1);
    if (grown != capacity_) {
        if (grown > kMaximumBindings) HXgc::GCHeap::abortObjectTooLarge();
        auto** block =
            static_cast<ShaderBinding**>(HXgc::systemMalloc(size_t(grown) * sizeof(ShaderBinding*)));
        if (count_) std::memcpy(block, items_, size_t(count_) * sizeof(ShaderBinding*));
        HXgc::systemFreeIfSet(items_);
        items_ = block;
        capacity_ = grown;
    }
    auto* entry = new (HXgc::systemMalloc(sizeof(ShaderBinding))) ShaderBinding;
    entry->value = value;
    if (name) {
        const size_t n = strnlen(name, ShaderBinding::kNameCapacity - 1);
        std::memcpy(entry->name, name, n);
        entry->name[n] = '\0';
    }
    items_[count_++] = entry;
}

void ShaderBindingList::clear() {
    for (uint32_t i = 0; i < count_; ++i) HXgc::systemFree(items_[i]);
    count_ = 0;
}

} // namespace player
