#include "api/services/ios/RestrictMap.h"

#include <new>

#include "bytes/AsciiCase.h"
#include "player/text/device/RestrictSet.h"

namespace qvmplus {

RestrictMap::RestrictMap(const std::u16string& pattern, bool enabled) : enabled_(enabled) {
    if (pattern.empty()) return;
    // Without memory the map stays absent, which allows nothing.
    map_.reset(new (std::nothrow) player::richtext::RestrictSet());
    if (map_) map_->compile(pattern);
}

RestrictMap::~RestrictMap() = default;

bool RestrictMap::isCharAvailable(char16_t c, bool ignoreCase) const {
    if (!enabled_) return true;
    if (!map_) return false;
    if (map_->allows(c)) return true;
    if (!ignoreCase) return false;
    const char16_t other = bytes::asciiOtherCase(c);
    return other != c && isCharAvailable(other, false);
}

void RestrictMap::ensureMap() {
    if (!map_) map_.reset(new (std::nothrow) player::richtext::RestrictSet());
}

void RestrictMap::setCode(char16_t c, bool on) {
    ensureMap();
    if (map_) map_->set(c, on);
}

void RestrictMap::setAll(bool on) {
    ensureMap();
    if (map_) map_->setAll(on);
}

} // namespace qvmplus
