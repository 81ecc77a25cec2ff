// What the layout tests share: an allocator that counts its blocks and
// can be told to fail, and a buffer filled from UTF-32 text.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "player/fonts/layout/GlyphBuffer.h"

namespace fonts::test {

struct CountingAllocator : FontAllocator {
    int32_t live = 0;
    int32_t allocations = 0;
    int32_t failAfter = -1; // allocations left before failing; -1 never
    int32_t options = 0;    // the answer of every option query

    CountingAllocator() : FontAllocator{allocate, reallocate, release, option} {}

    static bool refuse(CountingAllocator* a) {
        if (a->failAfter == 0) return true;
        if (a->failAfter > 0) --a->failAfter;
        return false;
    }
    static void* allocate(FontAllocator* self, size_t size) {
        auto* a = static_cast<CountingAllocator*>(self);
        if (refuse(a)) return nullptr;
        ++a->live;
        ++a->allocations;
        return std::malloc(size ? size : 1);
    }
    static void* reallocate(FontAllocator* self, void* block, size_t size) {
        auto* a = static_cast<CountingAllocator*>(self);
        if (refuse(a)) return nullptr;
        if (!block) {
            ++a->live;
            ++a->allocations;
        }
        return std::realloc(block, size ? size : 1);
    }
    static void release(FontAllocator* self, void* block) {
        if (!block) return;
        --static_cast<CountingAllocator*>(self)->live;
        std::free(block);
    }
    static int32_t option(FontAllocator* self, int32_t which) {
        return which >= 0 && which <= 3 ? static_cast<CountingAllocator*>(self)->options : 0;
    }
};

inline std::u16string utf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

inline GlyphBuffer* bufferOf(FontAllocator* allocator, const std::u32string& text, int32_t baseLevel = 0) {
    int32_t err = 0;
    GlyphBuffer* b = GlyphBuffer::create(allocator, &err, baseLevel);
    if (!b) return nullptr;
    std::u16string units = utf16(text);
    b->appendText(units.data(), 0, static_cast<int32_t>(units.size()), decodeUtf16Text, 0);
    return b;
}

} // namespace fonts::test
