#include "player/core/PlayerQuality.h"

#include "player/core/CorePlayer.h"

namespace player {

bool PlayerQuality::setQuality(bool high, bool best) {
    if (uint8_t(high) == highQuality_ && uint8_t(best) == bestQuality_) return false;
    highQuality_ = high;
    bestQuality_ = best;
    return true;
}

const char* PlayerQuality::currentQualityName() const {
    const PlayerLegacy& legacy = player_.legacy();
    return legacy.qualityName(legacy.qualityLevel(), bestQuality() || legacy.qualityBest());
}

// ---- Double-byte encodings

bool PlayerQuality::isDbcsEncoding(int32_t encoding) {
    return encoding == 1 || encoding == 2 || encoding == 3 || encoding == 25;
}

bool PlayerQuality::isDbcsLeadByteIn(int32_t encoding, uint8_t c) {
    switch (encoding) {
    case 1:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 2:
        return c >= 0xA1 && c <= 0xF9;
    case 3:
    case 25:
        return c >= 0xA1 && c <= 0xFE;
    default:
        return false;
    }
}

bool PlayerQuality::isDbcsSystemEncoding() {
    if (systemEncoding_ < 0) systemEncoding_ = player_.systemTextEncoding();
    return isDbcsEncoding(systemEncoding_);
}

bool PlayerQuality::isDbcsLeadByte(uint8_t c) {
    return isDbcsSystemEncoding() && isDbcsLeadByteIn(systemEncoding_, c);
}

} // namespace player
