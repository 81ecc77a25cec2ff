#include "player/fonts/engine/FontSource.h"

namespace fonts {
namespace {

// One box glyph, 1000 units per em, every character unmapped.
constexpr uint8_t kFallbackFont[] = {
#include "player/fonts/engine/FallbackFontData.inc"
};

} // namespace

const uint8_t* fallbackFontBytes() {
    return kFallbackFont;
}
uint32_t fallbackFontLength() {
    return sizeof kFallbackFont;
}

FontSource* openFallbackFont(FontAllocator* allocator, int32_t* err) {
    if (err && *err != 0) return nullptr;
    return createMemoryFontSource(allocator, err, kFallbackFont, sizeof kFallbackFont, 0, nullptr);
}

} // namespace fonts
