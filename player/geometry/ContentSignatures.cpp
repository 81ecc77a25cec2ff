#include "player/geometry/ContentSignatures.h"

#include <cstring>

namespace player {

bool isPngSignature(const uint8_t* data, size_t length) {
    static const uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return data && length >= 8 && std::memcmp(data, png, 8) == 0;
}

bool isGifSignature(const uint8_t* data, size_t length) {
    return data && length >= 6 &&
           (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool isJpegXrSignature(const uint8_t* data, size_t length) {
    static const uint8_t jxr[4] = {0x49, 0x49, 0xBC, 0x01};
    return data && length >= 4 && std::memcmp(data, jxr, 4) == 0;
}

bool isQtfSignature(const uint8_t* data, size_t length) {
    return data && length >= 3 && std::memcmp(data, "QTF", 3) == 0;
}

} // namespace player
