#include "player/fonts/engine/FontAllocator.h"

#include <cstdlib>

namespace fonts {
namespace {

void* heapAlloc(FontAllocator*, size_t size) {
    return std::malloc(size);
}
void* heapRealloc(FontAllocator*, void* block, size_t size) {
    return std::realloc(block, size);
}
void heapFree(FontAllocator*, void* block) {
    std::free(block);
}

FontAllocator heapAllocator{heapAlloc, heapRealloc, heapFree};

} // namespace

FontAllocator* heapFontAllocator() {
    return &heapAllocator;
}

const char* fontErrorName(int32_t code) {
    switch (code) {
#define FONT_ERROR(name, value)                                                                              \
    case static_cast<int32_t>(value):                                                                        \
        return #name;
#include "player/fonts/engine/FontErrors.def"
#undef FONT_ERROR
    }
    return nullptr;
}

} // namespace fonts
