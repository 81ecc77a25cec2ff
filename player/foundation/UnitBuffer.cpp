#include "player/foundation/UnitBuffer.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/StringRep16.h"

namespace player {

namespace {

char16_t* zeroedUnits(int64_t n) {
    if (n > INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
    return static_cast<char16_t*>(HXgc::systemMalloc(size_t(n) * sizeof(char16_t), HXgc::kSystemZero));
}

} // namespace

void UnitBuffer::init(int n) {
    capacity = n < 1 ? 1 : n;
    items = zeroedUnits(capacity);
    count = 0;
}

void UnitBuffer::reserve(int n) {
    if (n < count) n = count;
    char16_t* fresh = zeroedUnits(n);
    if (items) std::memcpy(fresh, items, size_t(count) * sizeof(char16_t));
    HXgc::systemFree(items);
    items = fresh;
    capacity = n;
}

void UnitBuffer::push(char16_t u) {
    if (!items) init(1);
    if (count + 1 >= capacity) {
        int64_t doubled = int64_t(capacity) * 2;
        if (doubled > INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
        reserve(int(doubled));
    }
    items[count++] = u;
}

void UnitBuffer::append(const char16_t* src, int n) {
    if (!src || n <= 0) return;
    if (!items) init(1);
    if (int64_t(n) + count >= capacity) {
        int64_t grown = int64_t(n) + 2 * int64_t(capacity);
        if (grown > INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
        reserve(int(grown));
    }
    std::memcpy(items + count, src, size_t(n) * sizeof(char16_t));
    count += n;
}

void UnitBuffer::append(StringRep16* s) {
    if (s) append(s->chars(), s->length());
}

void UnitBuffer::destroy() {
    HXgc::systemFree(items);
    items = nullptr;
    capacity = count = 0;
}

} // namespace player
